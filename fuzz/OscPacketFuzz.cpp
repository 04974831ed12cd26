// Random UDP payloads through the packet reader the OSC service's receiving
// thread uses, then through the service's reading of every message. JUCE's
// OSC module is compiled into this target, instrumented like the code under
// test. A crash, a sanitizer report, a hang or a broken promise below is a
// finding; a refused packet is not.

// The module's sources come first: its packet writer lives in the file itself.
#include <juce_osc/juce_osc.cpp>

#include "core/control/OscCommand.h"
#include "core/control/OscPacketReader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using kalvo::OscCommand;
using kalvo::OscPacketReader;

namespace
{
void requireAt (bool condition, int line)
{
    if (condition)
        return;

    std::fprintf (stderr, "broken promise at OscPacketFuzz.cpp:%d\n", line);
    std::abort();
}

#define require(condition) requireAt ((condition), __LINE__)

// A zero-terminated field of that many characters, padded to four bytes.
size_t paddedFieldSize (size_t length) { return (length + 4) / 4 * 4; }

void checkCommand (const OscCommand& c)
{
    switch (c.kind)
    {
        case OscCommand::Kind::scene: require (c.number >= 0 && c.number < 16); break;
        case OscCommand::Kind::noteOn:
            require (c.number >= 0 && c.number <= 127);
            require (c.value >= 0.0f && c.value <= 1.0f);
            break;
        case OscCommand::Kind::noteOff: require (c.number >= 0 && c.number <= 127); break;
        case OscCommand::Kind::tempo:
        case OscCommand::Kind::value: require (std::isfinite (c.value)); break;
        case OscCommand::Kind::play:
        case OscCommand::Kind::stop:
        case OscCommand::Kind::ignore: break;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::optional<juce::OSCMessage> message;
    juce::String whyNot;
    const auto result = OscPacketReader::read (data, size, message, whyNot);

    require (message.has_value() == (result == OscPacketReader::Result::message));
    require ((result == OscPacketReader::Result::malformed) == whyNot.isNotEmpty());

    if (! message.has_value())
        return 0;

    checkCommand (OscCommand::interpret (*message, true));
    checkCommand (OscCommand::interpret (*message, false));

    // What the reader accepts, JUCE's own writer (the service's sender) writes
    // back byte for byte, but for the trailing slashes JUCE trims off an address.
    juce::OSCOutputStream written;
    require (written.writeMessage (*message));

    const auto* out = static_cast<const uint8_t*> (written.getData());
    const auto inAddress = std::strlen (reinterpret_cast<const char*> (data));
    const auto outAddress = std::strlen (reinterpret_cast<const char*> (out));
    const auto inRest = paddedFieldSize (inAddress), outRest = paddedFieldSize (outAddress);

    require (outAddress <= inAddress && std::memcmp (out, data, outAddress) == 0);
    for (auto i = outAddress; i < inAddress; ++i)
        require (data[i] == '/');

    require (written.getDataSize() - outRest == size - inRest);
    require (std::memcmp (out + outRest, data + inRest, size - inRest) == 0);
    return 0;
}
