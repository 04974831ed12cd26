/*
 * Turns ids into hexadecimal text and back, two digits to each of the 16 bytes, high half first,
 * so that fromDigits restores what toHex or toDashed wrote.
 */
#include "song/document/SongUuid.h"

namespace kalvo::song::SongUuid
{

juce::String toHex (const juce::Uuid& id)
{
    static constexpr const char* digits = "0123456789abcdef";
    const auto* bytes = id.getRawData();
    juce::String text;
    text.preallocateBytes (33);

    for (size_t i = 0; i < 16; ++i)
    {
        text << digits[bytes[i] >> 4];
        text << digits[bytes[i] & 15];
    }

    return text;
}

juce::String toDashed (const juce::Uuid& id)
{
    const auto hex = toHex (id);
    return hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16) + "-"
           + hex.substring (16, 20) + "-" + hex.substring (20, 32);
}

juce::Uuid fromDigits (const juce::String& text)
{
    juce::uint8 bytes[16] {};
    int digitCount = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && digitCount < 32;)
    {
        const auto value = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

        // Dashes are skipped here, but a stray letter from a to f still counts as a digit.
        if (value < 0)
            continue;

        // Even digits fill the high half of a byte and odd ones the low half: "3f" makes 0x30,
        // then 0x3f.
        bytes[digitCount / 2] = (juce::uint8) (bytes[digitCount / 2] | (value << ((digitCount % 2) == 0 ? 4 : 0)));
        ++digitCount;
    }

    return juce::Uuid (bytes);
}

juce::Uuid readProperty (const juce::ValueTree& tree, const juce::Identifier& name)
{
    const auto* value = tree.getPropertyPointer (name);

    if (value == nullptr)
        return juce::Uuid::null();

    return fromDigits (value->toString());
}

} // namespace kalvo::song::SongUuid
