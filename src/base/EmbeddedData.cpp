/*
 * Turns the text form of a memory block back into bytes, judging the size field before JUCE is
 * asked to allocate. decode() reads the digits before the dot, compares that claim with what the
 * rest of the text could hold and with the caller's limit, and only then decodes. Each refusal
 * sets a reason that reads on from a subject named by the caller.
 */
#include "base/EmbeddedData.h"

#include <new>

namespace kalvo::EmbeddedData
{

namespace
{
constexpr int maxSizeDigits = 18; // below the range of a 64-bit size
}

// Rounds up: the 6 digits of "4.AAAAAA" give (36 + 7) / 8 = 5, so a claim of 5 passes and one of 6
// is refused.
juce::int64 maxBytesHeldBy (juce::int64 numDigits) noexcept
{
    // Six bits a digit; a partial last byte still counts.
    return (juce::jmax ((juce::int64) 0, numDigits) * 6 + 7) / 8;
}

bool decode (const juce::String& text, juce::MemoryBlock& bytes, juce::String& reason, juce::int64 maxBytes)
{
    bytes.reset();
    const auto dot = text.indexOfChar ('.');
    const auto size = text.substring (0, juce::jmax (0, dot));

    if (size.startsWithChar ('-') && size.length() > 1 && size.substring (1).containsOnly ("0123456789"))
    {
        reason = "it claims a negative size (" + size + " bytes)";
        return false;
    }

    // Without a dot, indexOfChar gives -1 and the size is empty, which dot <= 0 catches. The
    // length limit keeps getLargeIntValue below from overflowing.
    if (dot <= 0 || size.length() > maxSizeDigits || ! size.containsOnly ("0123456789"))
    {
        reason = "it is not embedded data (it should begin with its size in bytes and a dot)";
        return false;
    }

    const auto claimed = size.getLargeIntValue();
    const auto digits = (juce::int64) text.length() - dot - 1;

    if (claimed > maxBytesHeldBy (digits))
    {
        reason = "it claims " + juce::String (claimed) + " bytes, but its text holds at most "
                 + juce::String (maxBytesHeldBy (digits));
        return false;
    }

    if (claimed > maxBytes)
    {
        reason = "it claims " + juce::String (claimed) + " bytes, more than the "
                 + juce::File::descriptionOfSizeInBytes (maxBytes) + " Kalvo reads";
        return false;
    }

    try
    {
        if (! bytes.fromBase64Encoding (text))
        {
            reason = "it is not embedded data";
            return false;
        }
    }
    catch (const std::bad_alloc&)
    {
        bytes.reset();
        reason = "it is too large to read into memory";
        return false;
    }

    return true;
}

} // namespace kalvo::EmbeddedData
