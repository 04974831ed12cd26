/*
 * Tests the catalogues of factory MIDI clips and drum patterns, from file name to loaded content.
 * File names are parsed into name, category or kit, and tempo; records are then sorted into lists,
 * and an entry is loaded into a Pattern or Rhythm. Most tests use made-up records and MIDI bytes
 * built in memory. The last one reads the generated files from the resource folder beside the test
 * binary and is skipped when that folder isn't there.
 */
#include "composition/patterns/FactoryDrumPatterns.h"
#include "composition/patterns/FactoryMidiClips.h"
#include "composition/io/MidiImporter.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// The default path doesn't exist on disk. The clip list still accepts such a record, while the
// drum list drops it unless it has built-in bytes.
resources::FactoryFile recordNamed (const juce::String& name, const juce::File& file = juce::File ("/nowhere/x.mid"))
{
    resources::FactoryFile f;
    f.name = name;
    f.fileName = name + ".mid";
    f.file = file;
    return f;
}

juce::MemoryBlock makeClipBytes (std::initializer_list<std::pair<int, int>> pitchAndTick, int channel = 1)
{
    juce::MidiMessageSequence track;
    for (auto [pitch, tick] : pitchAndTick)
    {
        track.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) 100), tick);
        track.addEvent (juce::MidiMessage::noteOff (channel, pitch), tick + 120);
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

juce::File factoryFolder (const char* kind)
{
    return juce::File (KALVO_TEST_BIN_DIR).getChildFile ("KalvoResources").getChildFile (kind);
}
}

TEST (FactoryMidiClips, FileNamesGiveNameCategoryAndTempo)
{
    struct Case
    {
        const char* fileName;
        const char* name;
        const char* category;
        int bpm;
    };
    // A name is split at underscores only when it has at least three parts, so "Half_Way" stays
    // whole with category "?". An empty middle part is kept as an empty category, as in "A__90". A
    // tempo that is not a positive number, such as "fast" or -5, becomes 120, and parts after the
    // third are ignored.
    const Case cases[] = {
        { "Walking Bass_Bass_110", "Walking Bass", "Bass", 110 },
        { "Arp_Synth_fast", "Arp", "Synth", 120 },
        { "Lead", "Lead", "?", 120 },
        { "A_B_90_extra", "A", "B", 90 },
        { "A__90", "A", "", 90 },
        { "Pad_Keys_-5", "Pad", "Keys", 120 },
        { "Half_Way", "Half_Way", "?", 120 },
        { "", "", "?", 120 },
    };

    for (const auto& c : cases)
    {
        const auto clip = FactoryMidiClip::fromFileName (c.fileName);
        EXPECT_EQ (clip.name, c.name) << c.fileName;
        EXPECT_EQ (clip.category, c.category) << c.fileName;
        EXPECT_EQ (clip.bpm, c.bpm) << c.fileName;
    }
}

TEST (FactoryMidiClips, CatalogueSortsByCategoryThenName)
{
    std::vector<resources::FactoryFile> files { recordNamed ("Zed_Bass_100"), recordNamed ("Up_arp_100"),
                                                recordNamed ("Beta_Arp_100"), recordNamed ("Alpha_Bass_100"),
                                                recordNamed ("Alpha_Arp_100") };
    files.push_back ({}); // no file and no bytes: skipped

    const auto clips = buildFactoryMidiClipList (files);
    std::vector<juce::String> order;
    for (const auto& c : clips)
        order.push_back (c.category + "/" + c.name);

    // The order is case-sensitive: capitals sort before small letters, so "arp" comes after
    // "Bass".
    EXPECT_EQ (order, (std::vector<juce::String> { "Arp/Alpha", "Arp/Beta", "Bass/Alpha", "Bass/Zed", "arp/Up" }));
}

TEST (FactoryMidiClips, LoadingReplacesNotesAndRenamesThePattern)
{
    const auto bytes = makeClipBytes ({ { 60, 0 }, { 64, 2160 } }); // ends at 4.75 beats
    FactoryMidiClip clip = FactoryMidiClip::fromFileName ("Tiny_Test_100");
    // The clip only points at these bytes, so the memory block must outlive each load that uses
    // them.
    clip.data = bytes.getData();
    clip.size = (int) bytes.getSize();

    Pattern p;
    Note old;
    old.pitch = 30;
    p.addNote (old);

    ASSERT_TRUE (loadFactoryMidiClip (clip, p));
    EXPECT_EQ (p.name, "Tiny");
    ASSERT_EQ (p.getActiveStateData().notes.size(), 2u);
    EXPECT_EQ (p.getActiveStateData().notes[0].pitch, 60);
    // The last note ends at 4.75 beats, and the length is rounded up to whole groups of 4 beats,
    // giving 8.
    EXPECT_DOUBLE_EQ (p.getActiveStateData().length, 8.0);

    FactoryMidiClip broken = clip;
    // The text starts with the MIDI header tag but no valid header follows, so parsing has to fail
    // after the tag has matched.
    const char garbage[] = "MThd garbage";
    broken.data = garbage;
    broken.size = (int) sizeof (garbage);
    EXPECT_FALSE (loadFactoryMidiClip (broken, p));

    FactoryMidiClip missing = clip;
    missing.filePath = "/nowhere/gone.mid"; // a set path wins over the bytes
    EXPECT_FALSE (loadFactoryMidiClip (missing, p));
    // Both failed loads left the two notes in place: a load that returns false must not clear the
    // pattern first.
    EXPECT_EQ (p.getActiveStateData().notes.size(), 2u);
}

TEST (FactoryDrumPatterns, FileNamesGiveKitAndTempo)
{
    struct Case
    {
        const char* fileName;
        int kit;
        int bpm;
        const char* displayName;
    };
    // Kit and tempo come from the third and fourth parts, so "a_b_c", with only three, keeps its
    // full name with kit 0 and 120 BPM. An empty kit part reads as 0 and a tempo of 0 becomes 120.
    // A kit number without a name is shown as "Kit" and the number.
    const Case cases[] = {
        { "drums_funk_07_95", 7, 95, "Plywood (95 BPM)" },  { "groove", 0, 120, "groove" },
        { "drums_x_03_fast", 3, 120, "Ratchet (120 BPM)" }, { "drums_x_31_100", 31, 100, "Kit 31 (100 BPM)" },
        { "drums_x__0", 0, 120, "Kit 0 (120 BPM)" },        { "a_b_c", 0, 120, "a_b_c" },
    };

    for (const auto& c : cases)
    {
        const auto info = DrumPatternInfo::fromFileName (c.fileName);
        EXPECT_EQ (info.kitIndex, c.kit) << c.fileName;
        EXPECT_EQ (info.bpm, c.bpm) << c.fileName;
        EXPECT_EQ (info.displayName, c.displayName) << c.fileName;
    }

    // Kit numbers start at 1, not 0, and 25 is the last one with a name; 26 and -3 get the
    // numbered form.
    EXPECT_EQ (drumKitName (1), "Cardboard");
    EXPECT_EQ (drumKitName (25), "Trapdoor");
    EXPECT_EQ (drumKitName (26), "Kit 26");
    EXPECT_EQ (drumKitName (-3), "Kit -3");
}

TEST (FactoryDrumPatterns, ListSortsByKitThenTempoAndSkipsMissingFiles)
{
    // The file is deleted when temp goes out of scope, so the list has to be built while temp is
    // alive. Its content isn't MIDI, which shows that listing checks for the file but doesn't
    // parse it.
    const juce::TemporaryFile temp (".mid");
    ASSERT_TRUE (temp.getFile().replaceWithText ("x"));
    const auto exists = temp.getFile();

    std::vector<resources::FactoryFile> files {
        recordNamed ("drums_a_03_120", exists), recordNamed ("drums_a_03_90", exists),
        recordNamed ("drums_a_02_140", exists), recordNamed ("groove", exists),
        recordNamed ("drums_a_01_100") // neither on disk nor built in
    };

    const auto list = buildFactoryDrumPatternList (files);
    std::vector<juce::String> names;
    for (const auto& e : list)
        names.push_back (e.displayName);

    // Tempo is compared as a number: as text, "120" would come before "90". "groove" has kit 0 and
    // so comes first.
    EXPECT_EQ (names,
               (std::vector<juce::String> { "groove", "Tinfoil (140 BPM)", "Ratchet (90 BPM)", "Ratchet (120 BPM)" }));
}

TEST (FactoryDrumPatterns, LoadingFallsBackToBuiltInBytesAndTouchesOnlyTheActiveState)
{
    // Pitches 36, 38 and 42 belong to lanes 0, 1 and 2, so each of these lanes must end up with
    // one hit.
    const auto bytes = makeClipBytes ({ { 36, 0 }, { 38, 480 }, { 42, 240 } }, 10);
    DrumPatternInfo entry = DrumPatternInfo::fromFileName ("drums_rock_01_120");
    // Unlike a clip, whose set path wins even when the file is gone, a drum entry with a missing
    // file falls back to its built-in bytes.
    entry.file = juce::File ("/nowhere/deleted.mid");
    entry.builtInData = bytes.getData();
    entry.builtInSize = (int) bytes.getSize();

    Rhythm r;
    r.addState();
    // This hit is in the second state while the first is active. It must still be there after
    // loading, which may replace the hits of the active state only.
    r.states[1].lanes[0].hits.push_back ({ 2.0, 1.0f });

    ASSERT_TRUE (loadFactoryDrumPattern (entry, r));
    EXPECT_EQ (r.name, "Cardboard (120 BPM)");
    EXPECT_EQ (r.getActiveStateData().lanes[0].hits.size(), 1u);
    EXPECT_EQ (r.getActiveStateData().lanes[1].hits.size(), 1u);
    EXPECT_EQ (r.getActiveStateData().lanes[2].hits.size(), 1u);
    EXPECT_EQ (r.states[1].lanes[0].hits.size(), 1u);

    DrumPatternInfo nothing = entry;
    nothing.builtInData = nullptr;
    nothing.builtInSize = 0;
    // A name set by hand shows that a failed load doesn't rename the rhythm.
    r.setName ("Mine");
    EXPECT_FALSE (loadFactoryDrumPattern (nothing, r));
    EXPECT_EQ (r.name, "Mine");
}

TEST (FactoryContent, GeneratedClipsAndDrumPatternsAllLoad)
{
    const auto clipFolder = factoryFolder ("pattern_midi");
    const auto drumFolder = factoryFolder ("drum_midi");

    if (! clipFolder.isDirectory() || ! drumFolder.isDirectory())
        GTEST_SKIP() << "factory MIDI not generated in " << clipFolder.getParentDirectory().getFullPathName();

    const auto clipFiles = clipFolder.findChildFiles (juce::File::findFiles, false, "*.mid");
    EXPECT_GE (clipFiles.size(), 10);

    for (const auto& file : clipFiles)
    {
        const auto clip = FactoryMidiClip::fromFileName (file.getFileNameWithoutExtension());
        EXPECT_NE (clip.category, "?") << file.getFileName();

        auto pattern = MidiImporter::createPatternFromFile (file);
        // A null result has to end the test here, because the next line dereferences the pattern.
        ASSERT_NE (pattern, nullptr) << file.getFileName();
        EXPECT_EQ (std::fmod (pattern->getActiveStateData().length, 4.0), 0.0);
    }

    const auto drumFiles = drumFolder.findChildFiles (juce::File::findFiles, false, "*.mid");
    // The set drops repeated kit numbers and keeps them in ascending order, so its size is the
    // number of different kits and its first element the lowest kit number.
    std::set<int> kits;

    for (const auto& file : drumFiles)
    {
        auto entry = DrumPatternInfo::fromFileName (file.getFileNameWithoutExtension());
        entry.file = file;
        kits.insert (entry.kitIndex);

        Rhythm rhythm;
        ASSERT_TRUE (loadFactoryDrumPattern (entry, rhythm)) << file.getFileName();

        int hits = 0;
        for (const auto& lane : rhythm.getActiveStateData().lanes)
            hits += (int) lane.hits.size();
        EXPECT_GT (hits, 8) << file.getFileName();

        // Every drum the generator writes is a default lane note.
        for (int lane = 0; lane < Rhythm::numLanes; ++lane)
            EXPECT_EQ (rhythm.getLaneNote (lane), RhythmState::defaultNotes[(size_t) lane]);
    }

    EXPECT_EQ (kits.size(), 25u);
    EXPECT_EQ (*kits.begin(), 1);
}
