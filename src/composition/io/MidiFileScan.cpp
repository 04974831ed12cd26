#include "composition/io/MidiFileScan.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::MidiFileScan
{

namespace
{
/** Big-endian reads off the front of the bytes, as JUCE's reader takes them. */
struct Bytes
{
    const juce::uint8* data;
    std::size_t remaining;

    bool read32 (juce::uint32& value) noexcept
    {
        if (remaining < 4)
            return false;

        value = juce::ByteOrder::bigEndianInt (data);
        data += 4;
        remaining -= 4;
        return true;
    }

    bool read16 (juce::uint16& value) noexcept
    {
        if (remaining < 2)
            return false;

        value = juce::ByteOrder::bigEndianShort (data);
        data += 2;
        remaining -= 2;
        return true;
    }
};

const auto headerTag = juce::ByteOrder::bigEndianInt ("MThd");
const auto riffTag = juce::ByteOrder::bigEndianInt ("RIFF");
const auto trackTag = juce::ByteOrder::bigEndianInt ("MTrk");
constexpr int riffWordsSearched = 8;

/** The header: false when JUCE's reader would not take the file at all. */
bool readHeader (Bytes& in, short& numTracks)
{
    juce::uint32 tag = 0;

    if (! in.read32 (tag))
        return false;

    if (tag != headerTag)
    {
        if (tag != riffTag)
            return false;

        auto found = false;

        for (int i = 0; i < riffWordsSearched && ! found; ++i)
        {
            if (! in.read32 (tag))
                return false;

            found = tag == headerTag;
        }

        if (! found)
            return false;
    }

    // Like JUCE's reader, only the six bytes every header has are read: a
    // longer header's rest is taken as the start of the next chunk.
    juce::uint32 length = 0;
    juce::uint16 fileType = 0, tracks = 0, timeFormat = 0;

    if (! in.read32 (length) || length > in.remaining || ! in.read16 (fileType) || fileType > 2 || ! in.read16 (tracks)
        || (fileType == 0 && tracks != 1) || ! in.read16 (timeFormat))
        return false;

    numTracks = (short) tracks; // JUCE keeps the count in a short: above 32767 no track is read
    return true;
}

/** Walks one track chunk's events as JUCE's track reader does; false once a limit is passed. */
bool countTrack (const juce::uint8* data, int size, bool countsNotes, const Limits& limits, Counts& counts)
{
    juce::uint8 lastStatusByte = 0;

    while (size > 0)
    {
        const auto delay = juce::MidiMessage::readVariableLengthValue (data, size);

        if (! delay.isValid())
            break;

        data += delay.bytesUsed;
        size -= delay.bytesUsed;

        if (size <= 0)
            break;

        int used = 0;
        const juce::MidiMessage message (data, size, used, lastStatusByte, 0.0);

        if (used <= 0)
            break;

        data += used;
        size -= used;

        if (++counts.events > limits.maxEvents)
        {
            counts.tooManyEvents = true;
            return false;
        }

        if (countsNotes && message.isNoteOn() && ++counts.noteOns > limits.maxNoteOns)
        {
            counts.tooManyNoteOns = true;
            return false;
        }

        if (const auto first = *message.getRawData(); (first & 0xf0) != 0xf0)
            lastStatusByte = first;
    }

    return true;
}
} // namespace

Counts count (const void* data, std::size_t size, const Limits& limits)
{
    Counts counts;
    Bytes in { static_cast<const juce::uint8*> (data), data != nullptr ? size : 0 };
    short numTracks = 0;

    if (! readHeader (in, numTracks))
        return counts;

    counts.isMidiFile = true;
    int trackNumber = 0; // only "MTrk" chunks become tracks

    for (int chunk = 0; chunk < numTracks; ++chunk)
    {
        juce::uint32 tag = 0, length = 0;

        if (! in.read32 (tag) || ! in.read32 (length) || in.remaining < length)
            return counts;

        if (tag == trackTag)
        {
            const auto countsNotes = limits.trackIndex < 0 || limits.trackIndex == trackNumber;

            // JUCE hands the chunk's length on as an int: one above 2 GB reads as no events.
            if (! countTrack (in.data, (int) length, countsNotes, limits, counts))
                return counts;

            ++trackNumber;
        }

        in.data += length;
        in.remaining -= length;
    }

    return counts;
}

} // namespace kalvo::MidiFileScan
