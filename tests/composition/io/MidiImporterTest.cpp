/*
 * Builds MIDI files in memory, imports them and checks the notes, the pattern length and the
 * reasons for a refusal. makeMidiBytes and notesFile produce the bytes, which go in through
 * importBytes, through a file on disk or as a parsed juce::MidiFile, so that several entry points
 * are held to the same rules. A refused import must leave the target pattern as it was;
 * patternHolding and expectHoldsOnlyTheKeptNote set up and check that. The last two tests cover
 * the limits on notes and events, including how little memory a refusal may take.
 */
#include "composition/io/MidiImporter.h"
#include "support/AllocationCounter.h"
#include "support/MidiTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// The tick is absolute, counted from the start of the track, not from the event before.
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
        // Goes through the whole list for each track, so events of one track at the same tick keep
        // their order in the list. An event whose track is not below numTracks is left out.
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
    // The cast picks JUCE's overload for velocities from 0 to 127; the other one takes a float
    // from 0 to 1.
    return juce::MidiMessage::noteOn (channel, key, (juce::uint8) velocity);
}
juce::MidiMessage off (int channel, int key) { return juce::MidiMessage::noteOff (channel, key); }

/** Quarter notes, one after another, on the keys 36 to 95 in turn. */
juce::MemoryBlock notesFile (int count)
{
    std::vector<Event> events;

    for (int i = 0; i < count; ++i)
    {
        // Each note ends 240 ticks before the next begins, and a key returns only after 60 notes.
        // No two notes overlap, so a file made with count holds exactly that many notes.
        events.push_back ({ 0, i * 480, on (1, 36 + i % 60) });
        events.push_back ({ 0, i * 480 + 240, off (1, 36 + i % 60) });
    }

    return makeMidiBytes (events);
}

/** A pattern holding one note at beat 1.5 in its active state, and notesElsewhere in a second state. */
std::unique_ptr<Pattern> patternHolding (int notesElsewhere)
{
    auto p = std::make_unique<Pattern>();

    if (notesElsewhere > 0)
    {
        // These notes sit outside the active state, where clearing for an import doesn't reach
        // them, yet they count towards what the pattern may hold.
        p->addStateWithNotes (std::vector<Note> ((size_t) notesElsewhere), 4.0);
    }

    Note kept;
    kept.start = 1.5;
    p->addNote (kept);
    return p;
}

void expectHoldsOnlyTheKeptNote (const Pattern& p, const char* name)
{
    // An ASSERT leaves only this helper, not the test that called it. It keeps the next line from
    // indexing an empty list.
    ASSERT_EQ (p.getActiveStateData().notes.size(), 1u) << name;
    EXPECT_DOUBLE_EQ (p.getActiveStateData().notes[0].start, 1.5) << name;
    EXPECT_DOUBLE_EQ (p.getActiveStateData().length, 4.0) << name;
}
}

TEST (MidiImporter, TicksBecomeBeatsWithoutATempo)
{
    // Tick 480 of 480 a quarter is beat 1.0, and the 240 ticks up to the note-off are half a beat.
    // Velocity 127 maps to 1.0, and a note ending at beat 1.5 still fills one bar of 4.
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
    // Position comes from ticks alone: 960 / 480 = 2.0. Going through seconds at 90 BPM and back
    // to beats at 120 would give 1.333 s * 2 = 2.667.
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
    // Such a file has no quarter notes, so time has to go through seconds: tick 1000 is 1 s, which
    // is 2 beats at 120 BPM, and the 500 ticks of the note are one beat.
    frames.setSmpteTimeFormat (25, 40);
    juce::MidiMessageSequence track;
    track.addEvent (on (1, 60), 1000);
    track.addEvent (off (1, 60), 1500);
    frames.addTrack (track);
    juce::MemoryOutputStream framesOut;
    frames.writeTo (framesOut, 1);

    // Tick 1920 is beat 4.0. Following the tempo change in seconds would take 1 s + 2 s = 3 s, or
    // beat 6 at 120 BPM.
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
    // On channel 1 the note-off at 480 closes the note from 0 (1.0 beat), and the one at 960
    // closes the note from 240 (1.5 beats). Closing the latest first would give 0.5 and 2.0.
    // Channel 2 uses the same key and must be paired separately, or its note would be ended by
    // channel 1's note-offs.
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
    // Finds the notes by channel and start rather than by index, since two of them start at 0 and
    // their order isn't part of the check.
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
    // The note-off for 67 at tick 960 comes before its note-on at the same tick, with no other 67
    // open. It still ends that note, which gets the short length of 0.0625 beats, or 30 ticks.
    // That is why the note-off at 1440 finds nothing left to close. The two stray note-offs must
    // not create notes.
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
    // Bars have 4 beats: tick 2160 is beat 4.5 and rounds up to 8, tick 3840 is exactly beat 8 and
    // adds no further bar, and half a beat still gets a full bar.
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

    // -1 takes both tracks. Index 5 is past the last track, which counts as a failed import
    // without notes, not as a request for everything.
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
    // Six bytes less removes the end-of-track event and the two data bytes of the note-off, while
    // the chunk length still counts them. The note-on before the cut is intact but must not be
    // imported by itself.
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
        // Differs from the default of 4.0, so an import that reset the length before failing would
        // show up.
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
    // TemporaryFile deletes its path as a single file, which doesn't work on a directory with
    // contents, so the folder has to be emptied here.
    folder.getFile().deleteRecursively();
}

TEST (MidiImporter, CreatePatternFromFileNamesItAfterTheFile)
{
    const juce::TemporaryFile temp (".mid");
    // temp only lends its directory: the test needs a known file name, so it writes this sibling
    // and has to delete it itself. It does so before the first ASSERT on the result.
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

TEST (MidiImporter, AnImportBringsInAsManyNotesAsAPatternHoldsAndNoMore)
{
    // notesInFile counts against what stays in the pattern after the import. With clearExisting
    // the one note in the active state makes room and isn't counted, so 40000 fit beside 10000
    // elsewhere and 40001 don't. Without it that note stays, so 49999 is the most that can be
    // added.
    struct Case
    {
        const char* name;
        int notesInFile;
        int notesElsewhere; // in another state of the pattern
        bool clearExisting;
        const char* refusal; // empty: imported
    };

    const Case cases[] = {
        { "a piece of 5000 notes", 5000, 0, true, "" },
        { "as many notes as a pattern holds", MidiImporter::maxPatternNotes, 0, true, "" },
        { "one note more", MidiImporter::maxPatternNotes + 1, 0, true,
          "It holds more than 50000 notes; a pattern holds at most 50000." },
        { "the rest of what the pattern holds", 40000, 10000, true, "" },
        { "one more than the rest", 40001, 10000, true,
          "With the 10000 notes the pattern holds already, it would hold more than 50000; a pattern holds at most "
          "50000." },
        { "added to the note there", 49999, 0, false, "" },
        { "one more added to the note there", 50000, 0, false,
          "With the 1 note the pattern holds already, it would hold more than 50000; a pattern holds at most "
          "50000." },
    };

    const juce::TemporaryFile temp (".mid");

    for (const auto& c : cases)
    {
        const auto bytes = notesFile (c.notesInFile);
        ASSERT_TRUE (temp.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
        auto p = patternHolding (c.notesElsewhere);
        juce::String refusal;

        const auto imported =
            MidiImporter::importFileIntoPattern (*p, temp.getFile(), { c.clearExisting, -1 }, &refusal);

        // The text stays empty on success, so it must be empty exactly when the import reports
        // true.
        EXPECT_EQ (refusal, c.refusal) << c.name;
        EXPECT_EQ (imported, juce::String (c.refusal).isEmpty()) << c.name;

        // A refusal leaves the kept note in place even when clearExisting is set, so the count has
        // to be checked before anything is cleared.
        if (imported)
            EXPECT_EQ (p->getActiveStateData().notes.size(), (size_t) c.notesInFile + (c.clearExisting ? 0 : 1))
                << c.name;
        else
            expectHoldsOnlyTheKeptNote (*p, c.name);

        // A parsed file is held to the same bound.
        juce::MemoryInputStream in (bytes, false);
        juce::MidiFile file;
        ASSERT_TRUE (MidiImporter::readMidiFile (in, file)) << c.name;
        // Needs a pattern of its own, because the import above may already have filled p.
        auto q = patternHolding (c.notesElsewhere);
        juce::String parsedRefusal;
        EXPECT_EQ (MidiImporter::importMidiFile (file, *q, { c.clearExisting, -1 }, &parsedRefusal), imported)
            << c.name;
        EXPECT_EQ (parsedRefusal, c.refusal) << c.name;
    }
}

TEST (MidiImporter, AHostileFileIsRefusedFromItsBytesBeforeItFillsTheMemory)
{
    // The note bytes lean on running status: after one 0x90, the bytes 0x01, 60, 0 end a note
    // through velocity 0 and 0x01, 60, 100 start the next. Six bytes a note make 60 MB for
    // 10,000,000 notes. The controller file has one event more than the limit, and no notes, so
    // only the event limit can refuse it.
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* refusal;
    };

    // Each a size a hostile program writes: note-ons on one key and short notes stay
    // under the 64 MB the importer reads at all; controller changes carry no notes.
    const Case cases[] = {
        { "2,000,000 note-ons on one key (6 MB)", test::noteOnFlood (2000000),
          "It holds more than 50000 notes; a pattern holds at most 50000." },
        { "10,000,000 short notes (60 MB)",
          test::handMadeMidiFile ({ 0x00, 0x90, 60, 100 }, { 0x01, 60, 0, 0x01, 60, 100 }, 9999999),
          "It holds more than 50000 notes; a pattern holds at most 50000." },
        { "1,000,001 controller changes", test::handMadeMidiFile ({ 0x00, 0xb0, 1, 0 }, { 0x00, 1, 64 }, 1000000),
          "It holds more than 1000000 MIDI events; Kalvo reads at most 1000000." },
    };

    const juce::TemporaryFile temp (".mid");

    for (const auto& c : cases)
    {
        ASSERT_TRUE (temp.getFile().replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.name;
        auto p = patternHolding (0);
        juce::String refusal;

        // Only the import runs while counting is armed, so the setup before it and the checks
        // after it don't add to the total. The reset drops what an earlier case left behind.
        test::AllocationCounter::reset();
        test::AllocationCounter::setCountingOnThisThread (true);
        test::AllocationCounter::arm (true);
        const auto imported = MidiImporter::importFileIntoPattern (*p, temp.getFile(), {}, &refusal);
        test::AllocationCounter::arm (false);
        test::AllocationCounter::setCountingOnThisThread (false);

        EXPECT_FALSE (imported) << c.name;
        EXPECT_EQ (refusal, c.refusal) << c.name;
        expectHoldsOnlyTheKeptNote (*p, c.name);
        // The file's bytes and a few small things: no object per event.
        EXPECT_LT (test::AllocationCounter::getAllocations(), 1000) << c.name;

        // Creating a new pattern must refuse for the same reason as importing into an existing
        // one, and the import from memory has to return null as well.
        juce::String dropped;
        EXPECT_EQ (MidiImporter::createPatternFromFile (temp.getFile(), &dropped), nullptr) << c.name;
        EXPECT_EQ (dropped, c.refusal) << c.name;
        EXPECT_EQ (importBytes (c.bytes), nullptr) << c.name;
    }
}
