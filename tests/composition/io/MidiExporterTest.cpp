/*
 * Exports patterns and rhythms to MIDI files in a scratch folder, then checks them against literal
 * bytes, against note events read back through JUCE, or by importing the file again. noteAt builds
 * the input, ExportFolder owns the files, and readEvents turns a written file into tuples that can
 * be compared. Positions go in as beats and come out at 480 ticks a beat, counted from the loop
 * start. The audio test at the end writes its WAV outside the scratch folder and removes it
 * itself.
 */
#include "composition/io/MidiExporter.h"
#include "composition/io/MidiImporter.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// Lives as long as one test. createTempFile only picks an unused path, so the constructor has to
// create the directory; the destructor removes it with its contents, also when an ASSERT leaves
// the test early.
struct ExportFolder
{
    ExportFolder() { folder.createDirectory(); }
    ~ExportFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder = juce::File::createTempFile ("kalvo_export");
};

Note noteAt (double start, double duration, int pitch, float velocity)
{
    Note n;
    n.start = start;
    n.duration = duration;
    n.pitch = pitch;
    n.velocity = velocity;
    return n;
}

// The status byte keeps its channel nibble: 0x90 is a note-on on channel 1, 0x99 one on channel
// 10. A file that can't be read, or that hasn't exactly one track, gives the same empty list as a
// track without notes.
std::vector<std::array<int, 4>> readEvents (const juce::File& file) // {tick, status, data1, data2}
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    std::vector<std::array<int, 4>> events;

    // Passing false stops JUCE from adding note-offs of its own for overlapping notes, so the list
    // holds only stored events.
    if (! midi.readFrom (in, false) || midi.getNumTracks() != 1)
        return events;

    for (const auto* holder : *midi.getTrack (0))
    {
        const auto& m = holder->message;
        if (m.isNoteOnOrOff())
            events.push_back ({ (int) m.getTimeStamp(), m.getRawData()[0], m.getRawData()[1], m.getRawData()[2] });
    }
    return events;
}
}

TEST (MidiExport, PatternFileMatchesTheGoldenBytes)
{
    Pattern p;
    p.addNote (noteAt (0.0, 1.0, 60, 0.5f));
    p.addNote (noteAt (3.5, 1.0, 64, 1.0f)); // clipped at the loop end

    ExportFolder folder;
    const auto file = folder.file ("pattern.mid");
    ASSERT_TRUE (MidiExporter::exportPatternAsMidi (p, file));

    // Delta times are variable-length, seven bits a byte: 0x83 0x60 is 3 * 128 + 96 = 480, and
    // 0x89 0x30 is 9 * 128 + 48 = 1200, which leads from tick 480 to 1680. The second note would
    // end at beat 4.5, but the loop ends at beat 4, so its note-off comes 240 ticks later, at
    // 1920. The division 0x01E0 is 480, and 23 is the track's byte count including the
    // end-of-track event.
    const unsigned char expected[] = {
        'M',  'T',  'h',  'd', 0,   0, 0, 6, 0,  1,    0,    1,  0x01,
        0xE0, 'M',  'T',  'r', 'k', 0, 0, 0, 23, 0x00, 0x90, 60, 63, // tick 0: note-on, velocity 0.5 -> 63
        0x83, 0x60, 0x80, 60,  0, // tick 480: note-off
        0x89, 0x30, 0x90, 64,  127, // tick 1680: note-on
        0x81, 0x70, 0x80, 64,  0, // tick 1920: note-off at the loop end
        0x00, 0xFF, 0x2F, 0x00 // end of track
    };

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    // The sizes must match first, or memcmp would read past the shorter block.
    ASSERT_EQ (written.getSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (written.getData(), expected, sizeof (expected)), 0);
}

TEST (MidiExport, OnlyTheLoopRegionIsExportedFromItsStart)
{
    struct Case
    {
        double loopStart;
        Note note;
        std::vector<std::array<int, 4>> expected;
    };
    // A note running into the loop start is cut there: 1.5 to 2.5 with the loop at 2.0 becomes
    // ticks 0 to 240. One that ends exactly at the loop start gives nothing. A negative loop start
    // counts as 0, so beat 1.0 stays at tick 480 instead of moving to 960.
    const Case cases[] = {
        { 2.0, noteAt (1.5, 1.0, 60, 0.0f), { { 0, 0x90, 60, 1 }, { 240, 0x80, 60, 0 } } },
        { 2.0, noteAt (1.0, 1.0, 60, 0.8f), {} },
        { -1.0, noteAt (1.0, 0.5, 62, 1.0f), { { 480, 0x90, 62, 127 }, { 720, 0x80, 62, 0 } } },
        { 0.0, noteAt (6.0, 1.0, 62, 1.0f), {} }, // after the loop end: still a file, empty
    };

    ExportFolder folder;
    for (const auto& c : cases)
    {
        Pattern p;
        p.addNote (c.note);
        p.getActiveStateData().loopStart = c.loopStart;
        const auto file = folder.file ("region.mid");
        ASSERT_TRUE (MidiExporter::exportPatternAsMidi (p, file));
        EXPECT_EQ (readEvents (file), c.expected) << c.loopStart << " " << c.note.start;
    }
}

TEST (MidiExport, OverlappingNotesOfOneKeyRoundTripThroughImport)
{
    Pattern p;
    // At tick 1680 the old 62 ends and a new 62 starts. The note-off has to come first, or a
    // player would cut the new note short. Velocity 0.8 * 127 = 101.6 is truncated to 101.
    p.addNote (noteAt (2.0, 1.0, 60, 0.8f));
    p.addNote (noteAt (2.5, 1.0, 60, 0.8f));
    p.addNote (noteAt (3.5, 0.5, 62, 0.8f)); // ends where the next note of its key starts
    p.addNote (noteAt (0.0, 3.5, 62, 0.8f)); // listed out of order

    ExportFolder folder;
    const auto file = folder.file ("overlap.mid");
    ASSERT_TRUE (MidiExporter::exportPatternAsMidi (p, file));

    // Each note-off goes out at its own note's end; the importer pairs them first in, first out.
    EXPECT_EQ (readEvents (file), (std::vector<std::array<int, 4>> { { 0, 0x90, 62, 101 },
                                                                     { 960, 0x90, 60, 101 },
                                                                     { 1200, 0x90, 60, 101 },
                                                                     { 1440, 0x80, 60, 0 },
                                                                     { 1680, 0x80, 62, 0 },
                                                                     { 1680, 0x80, 60, 0 },
                                                                     { 1680, 0x90, 62, 101 },
                                                                     { 1920, 0x80, 62, 0 } }));

    auto imported = MidiImporter::createPatternFromFile (file);
    ASSERT_NE (imported, nullptr);
    std::vector<std::pair<double, double>> notes;

    for (const auto& n : imported->getActiveStateData().notes)
        notes.emplace_back (n.start, n.duration);

    // First in, first out gives both 60s their length of 1.0 back. Closing the latest note first
    // would turn them into 1.5 and 0.5 beats. Exact comparison works because these half beats have
    // exact double values.
    EXPECT_EQ (notes,
               (std::vector<std::pair<double, double>> { { 0.0, 3.5 }, { 2.0, 1.0 }, { 2.5, 1.0 }, { 3.5, 0.5 } }));
}

TEST (MidiExport, VelocitiesMapToOneTo127)
{
    // 0.5 * 127 = 63.5 is truncated to 63. Zero is raised to 1 because a note-on of velocity 0
    // means note-off in MIDI, and values above 1 stop at 127.
    EXPECT_EQ (MidiExporter::toMidiVelocity (0.5f), 63);
    EXPECT_EQ (MidiExporter::toMidiVelocity (0.0f), 1);
    EXPECT_EQ (MidiExporter::toMidiVelocity (1.0f), 127);
    EXPECT_EQ (MidiExporter::toMidiVelocity (3.0f), 127);
}

TEST (MidiExport, RhythmHitsGoOutOnChannelTen)
{
    Rhythm r;
    // The hit at beat 1.0 comes out on key 38 at tick 480 and is released 120 ticks later, a
    // quarter of a beat.
    r.setHit (1, 1.0, 1.0f);
    r.setHit (0, 5.0, 1.0f); // past the loop end

    ExportFolder folder;
    const auto file = folder.file ("drums.mid");
    ASSERT_TRUE (MidiExporter::exportRhythmAsMidi (r, file));
    const std::vector<std::array<int, 4>> expected { { 480, 0x99, 38, 127 }, { 600, 0x89, 38, 0 } };
    EXPECT_EQ (readEvents (file), expected);
}

TEST (MidiExport, NothingToExportLeavesAnExistingFileAlone)
{
    ExportFolder folder;
    const auto file = folder.file ("keep.mid");
    ASSERT_TRUE (file.replaceWithText ("the user's file"));

    Pattern empty;
    EXPECT_FALSE (MidiExporter::exportPatternAsMidi (empty, file));

    // A rhythm whose only hit lies past the loop end counts as nothing to export, whereas a
    // pattern with only a late note still yields an empty file.
    Rhythm late;
    late.setHit (0, 4.5, 1.0f);
    EXPECT_FALSE (MidiExporter::exportRhythmAsMidi (late, file));
    EXPECT_EQ (file.loadFileAsString(), "the user's file");
}

TEST (MidiExport, ReplacingAFileLeavesNoTemporaryBehind)
{
    ExportFolder folder;
    const auto file = folder.file ("song.mid");
    ASSERT_TRUE (file.replaceWithText ("old contents"));

    Pattern p;
    p.addNote (noteAt (0.0, 1.0, 60, 1.0f));
    ASSERT_TRUE (MidiExporter::exportPatternAsMidi (p, file));

    // One file left means that whatever was written on the way to song.mid is gone; the import
    // below shows that the old text was replaced.
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    auto reimported = MidiImporter::createPatternFromFile (file);
    ASSERT_NE (reimported, nullptr);
    EXPECT_EQ (reimported->getActiveStateData().notes.size(), 1u);

    // A destination that cannot be written fails without a crash.
    EXPECT_FALSE (MidiExporter::exportPatternAsMidi (p, file.getChildFile ("inside_a_file.mid")));
}

TEST (AudioExport, WritesSixteenBitWavWithALegalName)
{
    ExportFolder folder;
    const auto source = folder.file ("source.wav");

    {
        juce::AudioBuffer<float> buffer (2, 480);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, std::sin (i * 0.1f) * 0.5f);

        juce::WavAudioFormat wav;
        // The source has 24 bits, so the 16 checked below can only come from a conversion, not
        // from a plain copy. The writer owns the stream, and leaving this block destroys it, which
        // completes the WAV header before the file is read.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (source), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    const auto exported = MidiExporter::makeAudioExportFile (source, "a/b:c");
    ASSERT_EQ (exported.getFileName(), "abc.wav");
    EXPECT_EQ (exported.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (exported));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 480);
    EXPECT_DOUBLE_EQ (reader->sampleRate, 48000.0);
    // The reader holds the file open, and Windows refuses to delete an open file. The export sits
    // in the system's temporary directory, so ExportFolder won't remove it.
    reader.reset();
    exported.deleteFile();

    EXPECT_EQ (MidiExporter::makeAudioExportFile (folder.file ("missing.wav"), {}), juce::File());
    EXPECT_FALSE (MidiExporter::writeAudioFileAsWav (folder.file ("notes.txt"), folder.file ("out.wav")));
}
