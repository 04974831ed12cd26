/*
 * Finds the stored file behind a sample reference and, when the store lacks it, recreates it from
 * audio embedded as text. The decoder also serves the older one-child-per-event MIDI form, with a
 * much smaller byte limit. Malformed text yields no bytes at all, never a partial result.
 */
#include "song/performances/SongAudioReference.h"

#include "base/SampleStateIO.h"

#include <array>

namespace kalvo::song
{

namespace
{
// A character's position is its value: "." is 0, "A" is 1 and "+" is 63. Standard Base64 numbers
// its characters differently, so the two decoders cannot be exchanged.
constexpr const char* memoryBlockAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
// Ten digits can write the largest embedded size, 1,073,741,824, and fit easily in 64 bits.
constexpr int maxCountDigits = 10;
/** Embedded audio of older documents; the documents' own size limit is far below. */
constexpr size_t maxEmbeddedAudioBytes = (size_t) 1 << 30;

int memoryBlockValue (unsigned char c) noexcept
{
    static const auto table = []
    {
        std::array<signed char, 256> t {};
        t.fill (-1);

        for (int i = 0; memoryBlockAlphabet[i] != 0; ++i)
            t[(unsigned char) memoryBlockAlphabet[i]] = (signed char) i;

        return t;
    }();

    return table[c];
}
}

std::optional<juce::MemoryBlock> decodeMemoryBlockText (const juce::String& text, size_t maxBytes)
{
    const auto* chars = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();
    size_t dot = 0;

    // May step one past the digit limit, so that an eleventh digit is noticed and refused below.
    while (dot < length && dot <= (size_t) maxCountDigits && chars[dot] >= '0' && chars[dot] <= '9')
        ++dot;

    if (dot == 0 || dot > (size_t) maxCountDigits || dot >= length || chars[dot] != '.')
        return std::nullopt;

    const auto count = (juce::uint64) text.substring (0, (int) dot).getLargeIntValue();

    // The character count is the bit count divided by 6, rounded up: 3 bytes need 4 characters, 4
    // bytes need 6.
    if (count > maxBytes || length - dot - 1 != (size_t) ((count * 8 + 5) / 6))
        return std::nullopt;

    // Zeroed first, because the loop below only sets bits.
    juce::MemoryBlock bytes ((size_t) count, true);
    auto* dest = static_cast<juce::uint8*> (bytes.getData());
    size_t bit = 0;

    // For "1.A." the "A" sets bit 0 and gives the byte 1. The second character covers bits 6 to
    // 11, of which 8 to 11 lie past the end and are dropped.
    for (size_t i = dot + 1; i < length; ++i, bit += 6)
    {
        const auto value = memoryBlockValue ((unsigned char) chars[i]);

        if (value < 0)
            return std::nullopt;

        // Bits run from the lowest of each byte upwards, as MemoryBlock writes them.
        for (int b = 0; b < 6; ++b)
            if (const auto index = (bit + (size_t) b) >> 3; index < count && ((value >> b) & 1) != 0)
                dest[index] = (juce::uint8) (dest[index] | (1 << ((bit + (size_t) b) & 7)));
    }

    return bytes;
}

juce::File resolveAudioReference (juce::ValueTree& reference)
{
    const auto extension = reference.getProperty (SampleStateIO::sampleExt, ".wav").toString();
    const auto candidate =
        SampleStateIO::storedSampleFile ({ reference[SampleStateIO::sampleHash].toString(), extension });

    if (candidate != juce::File() && candidate.existsAsFile())
    {
        // The store has the audio, so the bulky text need not be carried into the next save.
        reference.removeProperty (SampleStateIO::embeddedAudio, nullptr);
        return candidate;
    }

    const auto bytes =
        decodeMemoryBlockText (reference[SampleStateIO::embeddedAudio].toString(), maxEmbeddedAudioBytes);
    StoredSampleRef stored;

    if (! bytes.has_value() || bytes->getSize() == 0
        || ! SampleStateIO::storeSampleBytes (bytes->getData(), bytes->getSize(), extension, stored))
        return {};

    // Later lookups go by what the store reported, which may differ from the old reference. A
    // failed import returns earlier and leaves the tree unchanged.
    reference.setProperty (SampleStateIO::sampleHash, stored.hash, nullptr);
    reference.setProperty (SampleStateIO::sampleExt, stored.extension, nullptr);
    reference.removeProperty (SampleStateIO::embeddedAudio, nullptr);
    return SampleStateIO::storedSampleFile (stored);
}

} // namespace kalvo::song
