/*
 * Packs a performance's events into one Base64 text and unpacks them again. An event is stored as
 * beat, time stamp, message size and message bytes, with the numbers in little-endian order, so
 * writer and reader must change together. Events beyond the limits are written without "data",
 * which the reader refuses. The reader checks sizes before it allocates and needs the
 * performance's length to be set already.
 */
#include "song/performances/SongMidiData.h"

#include "song/performances/PerformanceRevision.h"

#include <cmath>
#include <cstring>

namespace kalvo::song
{

namespace
{
namespace ids
{
const juce::Identifier encoding ("encoding");
const juce::Identifier count ("count");
const juce::Identifier data ("data");
}

// The reader accepts no other number, so a changed layout needs a new one.
constexpr int packedEncoding = 1;
/** The Base64 length of the largest packed block. */
constexpr size_t maxDataCharacters = 89478488;
/** The smallest event: its header and one byte. */
constexpr size_t minEventBytes = PerformanceRevision::packedEventHeaderBytes + 1;

/** The value of a standard Base64 character, -1 for any other. */
int base64Value (unsigned char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

/** Strict standard Base64 (length a multiple of 4, "=" only as the last one or
    two characters); false for anything else. */
bool decodeBase64 (const char* text, size_t length, juce::MemoryBlock& out)
{
    if (length % 4 != 0)
        return false;

    size_t padding = 0;

    if (length > 0 && text[length - 1] == '=')
        padding = (length > 1 && text[length - 2] == '=') ? 2 : 1;

    // Four characters give three bytes, less the padding: "TQ==" gives 4 / 4 * 3 - 2 = 1 byte.
    out.setSize (length / 4 * 3 - padding);
    auto* dest = static_cast<juce::uint8*> (out.getData());
    size_t written = 0;

    for (size_t i = 0; i < length; i += 4)
    {
        const bool last = i + 4 == length;
        int v[4];

        for (size_t j = 0; j < 4; ++j)
        {
            const auto c = (unsigned char) text[i + j];

            // Padding counts as zero bits at the very end; an "=" anywhere else has no Base64
            // value and fails.
            if (c == '=' && last && j >= 4 - padding)
                v[j] = 0;
            else if ((v[j] = base64Value (c)) < 0)
                return false;
        }

        // Four 6-bit values form 24 bits, taken from the top byte down. In "TQ==", 19 and 16 make
        // the single byte 0x4D.
        const auto bits = (juce::uint32) ((v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3]);
        const auto bytes = last ? 3 - padding : 3;

        for (size_t b = 0; b < bytes; ++b)
            dest[written++] = (juce::uint8) (bits >> (16 - 8 * b));
    }

    return true;
}

double readDoubleLE (const juce::uint8* p) noexcept
{
    // Goes through an integer and memcpy because packed events follow each other without
    // alignment.
    juce::uint64 bits = juce::ByteOrder::littleEndianInt64 (p);
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

void writeDoubleLE (juce::uint8* p, double value) noexcept
{
    juce::uint64 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    bits = juce::ByteOrder::swapIfBigEndian (bits);
    std::memcpy (p, &bits, sizeof (bits));
}

/** The packed size, or 0 when an event is out of the stored limits. */
size_t packedSize (const std::vector<SongMidiEvent>& events) noexcept
{
    if (events.size() > PerformanceRevision::maxEvents)
        return 0;

    size_t packed = 0;

    for (const auto& e : events)
    {
        const auto n = (size_t) e.message.getRawDataSize();

        // The header is taken off the limit instead of added to the sum: a 3-byte message still
        // fits after 67,108,841 bytes, but not after one more.
        if (n < 1 || n > (size_t) PerformanceRevision::maxMessageBytes
            || packed + n > PerformanceRevision::maxPackedBytes - PerformanceRevision::packedEventHeaderBytes)
            return 0;

        packed += PerformanceRevision::packedEventHeaderBytes + n;
    }

    return events.empty() ? 0 : packed;
}
}

juce::ValueTree writeMidiData (const std::vector<SongMidiEvent>& events)
{
    juce::ValueTree tree (midiDataTreeType);
    tree.setProperty (ids::encoding, packedEncoding, nullptr);
    tree.setProperty (ids::count, (juce::int64) events.size(), nullptr);

    // An empty list still gets a "data" property, because the reader takes its absence as a
    // failure. Handling it here also leaves a packedSize of 0 with one meaning, events out of
    // limits.
    if (events.empty())
    {
        tree.setProperty (ids::data, juce::String(), nullptr);
        return tree;
    }

    const auto size = packedSize (events);

    if (size == 0)
        return tree;

    juce::MemoryBlock packed (size);
    auto* p = static_cast<juce::uint8*> (packed.getData());

    // Fills the block exactly, since packedSize added up the same steps: 20 bytes plus the
    // message, 23 for a note-on.
    for (const auto& e : events)
    {
        const auto n = e.message.getRawDataSize();
        writeDoubleLE (p, e.beat);
        writeDoubleLE (p + 8, e.message.getTimeStamp());
        const auto count = juce::ByteOrder::swapIfBigEndian ((juce::uint32) n);
        std::memcpy (p + 16, &count, 4);
        std::memcpy (p + 20, e.message.getRawData(), (size_t) n);
        p += PerformanceRevision::packedEventHeaderBytes + (size_t) n;
    }

    // Reserves the final text length up front, rounded up to whole groups: 23 bytes need 32
    // characters, plus one spare.
    juce::MemoryOutputStream text ((size + 2) / 3 * 4 + 1);
    juce::Base64::convertToBase64 (text, packed.getData(), packed.getSize());
    tree.setProperty (ids::data, text.toString(), nullptr);
    return tree;
}

bool readMidiData (const juce::ValueTree& tree, PerformanceRevision& performance)
{
    // Read as doubles so that a fractional count such as 2.5 is refused instead of truncated. The
    // negated range test also catches NaN, and a missing count becomes -1.
    const auto count = (double) tree.getProperty (ids::count, -1);
    const auto encoding = (double) tree.getProperty (ids::encoding, 0);

    if (! (count >= 0.0 && count <= (double) PerformanceRevision::maxEvents) || count != std::floor (count)
        || encoding != (double) packedEncoding || ! tree.hasProperty (ids::data))
        return false;

    const auto& text = tree[ids::data].toString();
    const auto numBytes = text.getNumBytesAsUTF8();

    // Tested before decoding allocates: 67,108,864 bytes make 22,369,622 groups of four
    // characters.
    if (numBytes > maxDataCharacters)
        return false;

    juce::MemoryBlock packed;

    if (! decodeBase64 (text.toRawUTF8(), numBytes, packed))
        return false;

    const auto numEvents = (size_t) count;

    // Keeps a false count from reserving memory: 23 bytes hold at most one event of 21 or more, so
    // a count of 2 fails.
    if (packed.getSize() > PerformanceRevision::maxPackedBytes || packed.getSize() / minEventBytes < numEvents)
        return false;

    auto& events = performance.events;
    // Events are appended directly, so a later failure leaves some behind; fromValueTree then
    // discards the whole performance.
    events.reserve (events.size() + numEvents);
    const auto* p = static_cast<const juce::uint8*> (packed.getData());
    auto remaining = packed.getSize();

    for (size_t i = 0; i < numEvents; ++i)
    {
        if (remaining < PerformanceRevision::packedEventHeaderBytes)
            return false;

        const auto beat = readDoubleLE (p);
        const auto timeStamp = readDoubleLE (p + 8);
        const auto n = (juce::int32) juce::ByteOrder::littleEndianInt (p + 16);
        p += PerformanceRevision::packedEventHeaderBytes;
        remaining -= PerformanceRevision::packedEventHeaderBytes;

        // A stored size of 2^31 or more turns negative in the signed conversion and fails the
        // lower bound. The comparison with the remaining bytes keeps the message inside the block.
        if (! std::isfinite (beat) || beat < 0.0 || beat > performance.lengthBeats || ! std::isfinite (timeStamp)
            || n < 1 || n > PerformanceRevision::maxMessageBytes || (size_t) n > remaining)
            return false;

        events.push_back ({ beat, juce::MidiMessage (p, (int) n, timeStamp) });
        p += n;
        remaining -= (size_t) n;
    }

    // Leftover bytes mean that the count and the block disagree, so the data is refused.
    return remaining == 0;
}

} // namespace kalvo::song
