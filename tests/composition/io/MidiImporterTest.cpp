#include "composition/io/MidiImporter.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
struct Event
{
    int track;
    int tick;
    juce::MidiMessage message;
};

/** A type-1 file at 480 ticks per quarter, written and read back as bytes. */
juce::MemoryBlock makeMidiBytes (const std::vector<Event>& events, int numTracks = 1)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);

    for (int t = 0; t < numTracks; ++t)
    {
        juce::MidiMessageSequence track;
        for (const auto& e : events)
            if (e.track == t)
                track.addEvent (e.message, e.tick);
        file.addTrack (track);
    }

    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

std::unique_ptr<Pattern> importBytes (const juce::MemoryBlock& bytes)
{
    return MidiImporter::importDataIntoPattern (bytes.getData(), bytes.getSize(), "clip");
}

juce::MidiMessage on (int channel, int key, int velocity = 100)
{
    return juce::MidiMessage::noteOn (channel, key, (juce::uint8) velocity);
}
juce::MidiMessage off (int channel, int key) { return juce::MidiMessage::noteOff (channel, key); }
}

TEST (MidiImporter, TicksBecomeBeatsWithoutATempo)
{
    auto p = importBytes (makeMidiBytes ({ { 0, 480, on (1, 60, 127) }, { 0, 720, off (1, 60) } }));
    ASSERT_NE (p, nullptr);
    const auto& notes = p->getActiveStateData().notes;
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_NEAR (notes[0].start, 1.0, 1e-9);
    EXPECT_NEAR (notes[0].duration, 0.5, 1e-9);
    EXPECT_FLOAT_EQ (notes[0].velocity, 1.0f);
    EXPECT_EQ (p->name, "clip");
    EXPECT_DOUBLE_EQ (p->getActiveStateData().length, 4.0);
}

TEST (MidiImporter, FirstTempoThatIsNotAbout120Wins)
{
    // At 90 BPM in the file, one quarter lasts 2/3 s and still reads as one beat.
    auto p = importBytes (makeMidiBytes ({ { 0, 0, juce::MidiMessage::tempoMetaEvent (500000) },
                                           { 1, 0, juce::MidiMessage::tempoMetaEvent (666667) },
                                           { 1, 960, on (1, 62) },
                                           { 1, 1440, off (1, 62) } },
                                         2));
    ASSERT_NE (p, nullptr);
    const auto& n = p->getActiveStateData().notes.at (0);
    EXPECT_NEAR (n.start, 2.0, 1e-9);
    EXPECT_NEAR (n.duration, 1.0, 1e-9);
}

TEST (MidiImporter, TempoChangesDoNotBendTheBeatGrid)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        double start, duration;
    };

    // 120 BPM, then 60 BPM from tick 960: a quarter note is still 480 ticks.
    const auto withTempoChange = makeMidiBytes ({ { 0, 0, juce::MidiMessage::tempoMetaEvent (500000) },
                                                  { 0, 960, juce::MidiMessage::tempoMetaEvent (1000000) },
                                                  { 0, 1920, on (1, 60) },
                                                  { 0, 2400, off (1, 60) } });

    // Timed in frames (25 fps, 40 ticks each: 1000 ticks a second), read at 120 BPM.
    juce::MidiFile frames;
    frames.setSmpteTimeFormat (25, 40);
    juce::MidiMessageSequence track;
    track.addEvent (on (1, 60), 1000);
    track.addEvent (off (1, 60), 1500);
    frames.addTrack (track);
    juce::MemoryOutputStream framesOut;
    frames.writeTo (framesOut, 1);

    const Case cases[] = { { "ticks per quarter with a tempo change", withTempoChange, 4.0, 1.0 },
                           { "frames", framesOut.getMemoryBlock(), 2.0, 1.0 } };

    for (const auto& c : cases)
    {
        auto p = importBytes (c.bytes);
        ASSERT_NE (p, nullptr) << c.name;
        const auto& n = p->getActiveStateData().notes.at (0);
        EXPECT_NEAR (n.start, c.start, 1e-9) << c.name;
        EXPECT_NEAR (n.duration, c.duration, 1e-9) << c.name;
    }
}

TEST (MidiImporter, PairsOverlappingNotesFirstInFirstOut)
{
    auto p = importBytes (makeMidiBytes ({ { 0, 0, on (1, 60, 10) },
                                           { 0, 240, on (1, 60, 20) },
                                           { 0, 480, off (1, 60) },
                                           { 0, 960, off (1, 60) },
                                           { 0, 0, on (2, 60, 30) },
                                           { 0, 1920, off (2, 60) } }));
    ASSERT_NE (p, nullptr);
    const auto& notes = p->getActiveStateData().notes;
    ASSERT_EQ (notes.size(), 3u);

    const Note* first = nullptr;
    const Note* second = nullptr;
    const Note* otherChannel = nullptr;
    for (const auto& n : notes)
        (n.channel == 2 ? otherChannel : (n.start == 0.0 ? first : second)) = &n;

    ASSERT_TRUE (first != nullptr && second != nullptr && otherChannel != nullptr);
    EXPECT_NEAR (first->duration, 1.0, 1e-9);
    EXPECT_NEAR (second->start, 0.5, 1e-9);
    EXPECT_NEAR (second->duration, 1.5, 1e-9);
    EXPECT_NEAR (otherChannel->duration, 4.0, 1e-9);
    EXPECT_EQ (otherChannel->pitch, 60);
}

TEST (MidiImporter, LoneNoteOnLastsOneBeatAndEarlyNoteOffMakesAShortNote)
{
    auto p = importBytes (makeMidiBytes ({ { 0, 480, on (1, 64) }, // never ends
                                           { 0, 960, off (1, 67) },
                                           { 0, 960, on (1, 67) }, // stored off first
                                           { 0, 1440, off (1, 67) }, // nothing open: dropped
                                           { 0, 2040, off (1, 69) } })); // dropped
    ASSERT_NE (p, nullptr);
    const auto& notes = p->getActiveStateData().notes;
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].pitch, 64);
    EXPECT_NEAR (notes[0].duration, 1.0, 1e-9);
    EXPECT_EQ (notes[1].pitch, 67);
    EXPECT_NEAR (notes[1].start, 2.0, 1e-9);
    EXPECT_NEAR (notes[1].duration, 0.0625, 1e-9);
}

TEST (MidiImporter, LengthRoundsUpToWholeBars)
{
    struct Case
    {
        int endTick;
        double expectedLength;
    };
    for (const auto& c : { Case { 2160, 8.0 }, Case { 3840, 8.0 }, Case { 240, 4.0 } })
    {
        auto p = importBytes (makeMidiBytes ({ { 0, 0, on (1, 60) }, { 0, c.endTick, off (1, 60) } }));
        ASSERT_NE (p, nullptr);
        EXPECT_DOUBLE_EQ (p->getActiveStateData().length, c.expectedLength) << c.endTick;
    }
}

TEST (MidiImporter, TrackIndexImportsOnlyThatTrack)
{
    const auto bytes = makeMidiBytes (
        { { 0, 0, on (1, 60) }, { 0, 480, off (1, 60) }, { 1, 0, on (1, 72) }, { 1, 480, off (1, 72) } }, 2);

    for (auto [trackIndex, expectedCount] : { std::pair { 1, 1 }, { -1, 2 }, { 5, 0 } })
    {
        juce::MemoryInputStream in (bytes, false);
        juce::MidiFile file;
        ASSERT_TRUE (MidiImporter::readMidiFile (in, file));

        Pattern p;
        const auto result = MidiImporter::importMidiFile (file, p, { true, trackIndex });
        EXPECT_EQ (result, expectedCount > 0);
        EXPECT_EQ ((int) p.getActiveStateData().notes.size(), expectedCount);
        if (trackIndex == 1)
        {
            EXPECT_EQ (p.getActiveStateData().notes[0].pitch, 72);
        }
    }
}

TEST (MidiImporter, GarbageOrTruncatedFileLeavesThePatternUnchanged)
{
    const auto good = makeMidiBytes ({ { 0, 0, on (1, 60) }, { 0, 480, off (1, 60) } });
    const juce::MemoryBlock truncated (good.getData(), good.getSize() - 6);
    const juce::MemoryBlock garbage ("not a midi file at all", 22);

    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();

    for (const auto* bytes : { &truncated, &garbage })
    {
        const auto file = folder.getFile().getChildFile ("broken.mid");
        ASSERT_TRUE (file.replaceWithData (bytes->getData(), bytes->getSize()));

        Pattern p;
        Note kept;
        kept.start = 1.5;
        p.addNote (kept);
        p.getActiveStateData().length = 12.0;

        EXPECT_FALSE (MidiImporter::importFileIntoPattern (p, file, {}));
        ASSERT_EQ (p.getActiveStateData().notes.size(), 1u);
        EXPECT_DOUBLE_EQ (p.getActiveStateData().notes[0].start, 1.5);
        EXPECT_DOUBLE_EQ (p.getActiveStateData().length, 12.0);
        EXPECT_EQ (importBytes (*bytes), nullptr);
    }

    Pattern p;
    EXPECT_FALSE (MidiImporter::importFileIntoPattern (p, folder.getFile().getChildFile ("missing.mid"), {}));
    EXPECT_EQ (MidiImporter::createPatternFromFile (folder.getFile().getChildFile ("missing.mid")), nullptr);
    folder.getFile().deleteRecursively();
}

TEST (MidiImporter, CreatePatternFromFileNamesItAfterTheFile)
{
    const juce::TemporaryFile temp (".mid");
    const auto file = temp.getFile().getSiblingFile ("Night Walk.mid");
    const auto bytes = makeMidiBytes ({ { 0, 0, on (1, 60) }, { 0, 480, off (1, 60) } });
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    auto p = MidiImporter::createPatternFromFile (file);
    file.deleteFile();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->name, "Night Walk");
}

TEST (MidiImporter, AFileWhoseTimeDivisionHasNoUnitIsRejected)
{
    // Header bytes 12 and 13: 0 ticks per quarter note, and 25 fps with 0 ticks per frame.
    const juce::uint8 divisions[][2] = { { 0x00, 0x00 }, { 0xe7, 0x00 } };

    for (const auto& division : divisions)
    {
        auto bytes = makeMidiBytes ({ { 0, 480, on (1, 60) }, { 0, 960, off (1, 60) } });
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        data[12] = division[0];
        data[13] = division[1];

        EXPECT_EQ (importBytes (bytes), nullptr) << (int) division[0];
    }
}
