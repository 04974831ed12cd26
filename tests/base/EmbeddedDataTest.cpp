/*
 * Runs EmbeddedData::decode over texts made of a decimal byte count, a dot and encoded characters.
 * One table covers both outcomes: an empty reason means the text decodes, and the other rows give
 * the message expected with the refusal.
 */
#include "base/EmbeddedData.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

TEST (EmbeddedData, ASizeTheTextCannotHoldIsRefusedBeforeAnythingIsAllocated)
{
    const juce::MemoryBlock wave ("RIFF....WAVEfmt ", 16);
    const auto encoded = wave.toBase64Encoding();

    struct Case
    {
        const char* name;
        juce::String text;
        const char* reason; // empty: decodes
        size_t size;
        juce::int64 maxBytes = EmbeddedData::defaultMaxBytes;
    };
    // Each encoded character carries 6 bits, so "AAAA" holds 24 bits, or 3 bytes; a claim of 4 is
    // the smallest one it must refuse.
    const Case cases[] = {
        { "what JUCE writes", encoded, "", 16 },
        { "empty", "0.", "", 0 },
        { "negative", "-1.AAAA", "it claims a negative size (-1 bytes)", 0 },
        { "a gigabyte in a few digits", "1073741824.AAAA", "it claims 1073741824 bytes, but its text holds at most 3",
          0 },
        { "as large as an int goes", "2147483647." + encoded.fromFirstOccurrenceOf (".", false, false),
          "it claims 2147483647 bytes, but its text holds at most", 0 },
        { "more than the reader takes", encoded, "it claims 16 bytes, more than the 8 bytes Kalvo reads", 0, 8 },
        { "beyond 64 bits", "99999999999999999999999.AAAA", "it is not embedded data", 0 },
        { "no size", ".AAAA", "it is not embedded data", 0 },
        { "no dot", "AAAA", "it is not embedded data", 0 },
        { "not a number", "1e9.AAAA", "it is not embedded data", 0 },
        { "a little too much", "4.AAAA", "it claims 4 bytes, but its text holds at most 3", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts with 9 bytes so that the size check below also proves that a refused or empty
        // text leaves the block cleared.
        juce::MemoryBlock bytes ("left over", 9);
        juce::String reason;
        const auto decoded = EmbeddedData::decode (c.text, bytes, reason, c.maxBytes);
        EXPECT_EQ (decoded, juce::String (c.reason).isEmpty());
        // Looks for a part of the message, which lets the 2147483647 row stop before the number
        // that depends on the length of the text.
        EXPECT_TRUE (reason.contains (c.reason)) << reason;
        EXPECT_EQ (bytes.getSize(), c.size);

        if (decoded && c.size > 0)
        {
            EXPECT_EQ (bytes, wave);
        }
    }
}

} // namespace
} // namespace kalvo
