#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Bytes kept inside a document as JUCE writes a memory block: the size in
    decimal, a dot, then the bytes in JUCE's base-64 form ("4.AAAAAA"). The
    size is checked before anything is allocated: a document from outside may
    claim a negative size (which JUCE would take as an enormous one), or far
    more than the text after it holds (JUCE would allocate and zero it all).
    Any thread. */
namespace EmbeddedData
{
/** The largest block read back: as large as a whole document may be. */
inline constexpr juce::int64 defaultMaxBytes = (juce::int64) 256 * 1024 * 1024;

/** The most bytes a text of that many base-64 digits can hold. */
juce::int64 maxBytesHeldBy (juce::int64 numDigits) noexcept;

/** Decodes the text into bytes; false with the reason (for a log line) when its
    form or its claimed size is refused. An empty block ("0.") decodes. */
bool decode (const juce::String& text, juce::MemoryBlock& bytes, juce::String& reason,
             juce::int64 maxBytes = defaultMaxBytes);
} // namespace EmbeddedData

} // namespace kalvo
