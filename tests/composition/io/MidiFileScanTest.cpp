/*
 * Checks a scan that counts events and note-ons straight from the bytes of a MIDI file. The small
 * builders put files together chunk by chunk, writtenByJuce supplies an ordinary one, and
 * juceCounts gives the reference: the scan has to reach the same totals as JUCE's reader. A second
 * test covers the limits on events and note-ons and the choice of a single track.
 */
#include "composition/io/MidiFileScan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// The first two values cap events and note-ons, far above what these files hold; -1 as the track
// counts all tracks.
constexpr MidiFileScan::Limits noLimits { 1 << 30, 1 << 30, -1 };

juce::MemoryBlock bytesOf (std::initializer_list<juce::uint8> bytes) { return { bytes.begin(), bytes.size() }; }

juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryOutputStream out;

    for (const auto& part : parts)
        out << part;

    return out.getMemoryBlock();
}

// The tag must have four characters, since exactly four are written. The length is big-endian and
// leaves out the eight bytes of tag and length: three content bytes give 0, 0, 0, 3.
juce::MemoryBlock chunk (const char* tag, const juce::MemoryBlock& content)
{
    juce::MemoryOutputStream out;
    out.write (tag, 4);
    out.writeIntBigEndian ((int) content.getSize());
    out << content;
    return out.getMemoryBlock();
}

// Type 1 at 0x01e0 = 480 ticks a quarter. Only the low byte of the count is filled, so numChunks
// must stay below 256.
juce::MemoryBlock header (int numChunks)
{
    return chunk ("MThd", bytesOf ({ 0, 1, 0, (juce::uint8) numChunks, 0x01, 0xe0 }));
}

/** Written by JUCE: two tracks of notes with a tempo and a track name. */
juce::MemoryBlock writtenByJuce()
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);

    for (int t = 0; t < 2; ++t)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
        track.addEvent (juce::MidiMessage::textMetaEvent (3, "a name longer than eight bytes"), 0);

        for (int i = 0; i < 5 + t; ++i)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 90), i * 480);
            track.addEvent (juce::MidiMessage::noteOff (1, 60 + i), i * 480 + 240);
        }

        file.addTrack (track);
    }

    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

/** Events JUCE's reader makes of the bytes, and how many are note-ons; -1 when it reads no file. */
std::pair<std::int64_t, std::int64_t> juceCounts (const juce::MemoryBlock& bytes)
{
    // The stream reads from bytes without copying them, so the block must outlive it.
    juce::MemoryInputStream in (bytes, false);
    juce::MidiFile file;

    if (! file.readFrom (in, false))
        return { -1, -1 };

    std::int64_t events = 0, noteOns = 0;

    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* holder : *file.getTrack (t))
        {
            ++events;
            noteOns += holder->message.isNoteOn() ? 1 : 0;
        }

    return { events, noteOns };
}
} // namespace

TEST (MidiFileScan, CountsTheEventsJucesReaderMakesOfTheSameBytes)
{
    // Running status, a note-on of velocity 0, a system-exclusive message and a meta event.
    const auto mixedTrack =
        chunk ("MTrk", bytesOf ({ 0x00, 0x90, 60,   100,  0x10, 64, 100, 0x10, 60,   0,    0x00, 0xf0,
                                  0x03, 0x01, 0x02, 0xf7, 0x00, 64, 0,   0x00, 0xff, 0x2f, 0x00 }));
    // Both size fields of the wrapper are zero, yet the MThd behind its 20 bytes has to be found.
    const auto riff =
        joined ({ bytesOf ({ 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0 }),
                  header (1), mixedTrack });

    // In mixedTrack the pair 64, 0 after the system-exclusive message has no status byte of its
    // own. It reads as a note-off only if 0x90 is remembered across that message, so the scan must
    // keep the running status there, as JUCE does. Two note-ons remain: 60 and 64 with velocity
    // 100.
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "written by JUCE", writtenByJuce() },
        { "running status, sysex and meta", joined ({ header (1), mixedTrack }) },
        { "inside a RIFF wrapper", riff },
        { "a chunk of another kind first", joined ({ header (2), chunk ("XFIH", bytesOf ({ 1, 2, 3 })), mixedTrack }) },
    };

    for (const auto& [name, bytes] : files)
    {
        const auto [events, noteOns] = juceCounts (bytes);
        // Rules out the -1 of a failed read and the 0 of an empty one, so that the comparison
        // below means something.
        ASSERT_GT (events, 0) << name;

        const auto counts = MidiFileScan::count (bytes.getData(), bytes.getSize(), noLimits);
        EXPECT_TRUE (counts.isMidiFile) << name;
        EXPECT_EQ (counts.events, events) << name;
        EXPECT_EQ (counts.noteOns, noteOns) << name;
        EXPECT_FALSE (counts.tooManyEvents || counts.tooManyNoteOns) << name;
    }

    const auto garbage = bytesOf ({ 'n', 'o', 't', ' ', 'M', 'I', 'D', 'I' });
    EXPECT_FALSE (MidiFileScan::count (garbage.getData(), garbage.getSize(), noLimits).isMidiFile);
    // The size claims 100 bytes, so the null pointer has to be caught before anything is read.
    EXPECT_FALSE (MidiFileScan::count (nullptr, 100, noLimits).isMidiFile);
}

TEST (MidiFileScan, StopsOnceALimitIsPassedAndCountsNotesOfOneTrackWhenAsked)
{
    const auto bytes = writtenByJuce(); // 5 notes in track 0, 6 in track 1; 3 end-of-track events more

    struct Case
    {
        MidiFileScan::Limits limits;
        bool tooManyEvents, tooManyNoteOns;
        std::int64_t noteOns;
    };

    // A limit may be reached but not passed: 5 note-ons in track 0 with a limit of 5 are accepted,
    // while the 11th with a limit of 10 sets the flag and is still counted. With 10 events
    // allowed, tempo, name and four on/off pairs use them up; the 11th event is the fifth note-on,
    // which stops the scan uncounted, so noteOns stays at 4.
    const Case cases[] = {
        { { 100, 100, -1 }, false, false, 11 }, { { 100, 100, 1 }, false, false, 6 },
        { { 100, 10, -1 }, false, true, 11 },   { { 100, 5, 0 }, false, false, 5 },
        { { 10, 100, -1 }, true, false, 4 },
    };

    for (const auto& c : cases)
    {
        const auto counts = MidiFileScan::count (bytes.getData(), bytes.getSize(), c.limits);
        EXPECT_EQ (counts.tooManyEvents, c.tooManyEvents) << c.limits.maxEvents << " " << c.limits.maxNoteOns;
        EXPECT_EQ (counts.tooManyNoteOns, c.tooManyNoteOns) << c.limits.maxEvents << " " << c.limits.maxNoteOns;
        EXPECT_EQ (counts.noteOns, c.noteOns) << c.limits.maxEvents << " " << c.limits.maxNoteOns;
    }
}
