#include "core/control/OscCommand.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr int numScenes = 16;

/** An int32 as it is, a float32 cut towards zero, anything else 0. */
int readNote (const juce::OSCArgument& argument)
{
    if (argument.isInt32())
        return juce::jlimit (0, 127, (int) argument.getInt32());

    if (argument.isFloat32())
    {
        const auto f = argument.getFloat32();
        return std::isfinite (f) ? (int) juce::jlimit (0.0f, 127.0f, std::trunc (f)) : 0;
    }

    return 0;
}

/** A float32 as it is, an int32 / 127, anything else 0; clamped to 0..1. */
float readVelocity (const juce::OSCArgument& argument)
{
    auto v = 0.0f;

    if (argument.isFloat32())
        v = argument.getFloat32();
    else if (argument.isInt32())
        v = (float) argument.getInt32() / 127.0f;

    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

/** The integer at the start of the text after the last "/": an optional sign and digits, else 0. */
int readSceneNumber (const juce::String& address)
{
    const auto text = address.fromLastOccurrenceOf ("/", false, false);
    auto p = text.getCharPointer();
    auto negative = false;

    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    long long number = 0;

    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        number = juce::jmin (number * 10 + (*p - '0'), (long long) 1000000);

    return (int) (negative ? -number : number);
}
}

OscCommand OscCommand::interpret (const juce::OSCMessage& message, bool projectAttached)
{
    OscCommand command;
    const auto address = message.getAddressPattern().toString();
    const auto firstIsFloat = message.size() > 0 && message[0].isFloat32();

    if (projectAttached)
    {
        if (address == "/transport/play")
            return { Kind::play };

        if (address == "/transport/stop")
            return { Kind::stop };

        if (address == "/transport/tempo" && firstIsFloat)
            return std::isfinite (message[0].getFloat32()) ? OscCommand { Kind::tempo, 0, message[0].getFloat32() }
                                                           : command;

        if (address.startsWith ("/scene/"))
        {
            const auto number = readSceneNumber (address);
            const auto pressed = ! firstIsFloat || message[0].getFloat32() > 0.0f;

            if (number >= 1 && number <= numScenes && pressed)
                return { Kind::scene, number - 1 };

            return command;
        }
    }

    if (address == "/note" && message.size() >= 2)
        return { Kind::noteOn, readNote (message[0]), readVelocity (message[1]) };

    if (address == "/noteoff" && message.size() >= 1)
        return { Kind::noteOff, readNote (message[0]) };

    // A value that is not a number would reach every modulation it drives.
    if (firstIsFloat && std::isfinite (message[0].getFloat32()))
        return { Kind::value, 0, message[0].getFloat32() };

    return command;
}

} // namespace kalvo
