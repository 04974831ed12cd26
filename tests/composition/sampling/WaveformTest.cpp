/*
 * Exercises the wave node and its library with real files in temporary folders. A wave reaches a
 * node here through loadAudioFile, which copies the source into the node's tempFolder, through
 * loadLibraryWave, or from a saved tree by loadState or the node factory. Playback is driven by
 * advance, which moves the lane playheads and carries out pending lane requests at beat crossings.
 * The library tests switch a content folder that lives outside them, so it has to be reset before
 * the temporary folder goes. The last test runs advance on a second thread while the test thread
 * changes a lane.
 */
#include "base/FactoryResources.h"
#include "base/SampleStateIO.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/sampling/SampleImport.h"
#include "composition/sampling/Waveform.h"
#include "support/AudioFileTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <sys/stat.h>
#include <thread>

using namespace kalvo;

namespace
{
// Declared first in the tests that use it, so it is destroyed last and the folder outlives the
// nodes that point into it.
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("kalvo_waves_test");
};

// Mono sine at half of full scale. The frame count is cut to a whole number, and the callback
// ignores the channel index because there is only one channel.
juce::AudioBuffer<float> tone (double seconds, double hz = 440.0)
{
    return test::makeBuffer (
        1, (int) (seconds * 44100.0),
        [=] (int, int i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 44100.0); });
}
} // namespace

TEST (Waveform, ANewNodePlaysLaneOneForwardAtFourBeats)
{
    Waveform w;
    EXPECT_EQ (w.name, "Waveform");
    EXPECT_TRUE (w.lanes[0].enabled);
    EXPECT_FALSE (w.lanes[1].enabled || w.lanes[2].enabled || w.lanes[3].enabled);
    EXPECT_DOUBLE_EQ (w.length, 4.0);
    EXPECT_DOUBLE_EQ (w.audioSampleRate, 44100.0);
    EXPECT_TRUE (w.capturesAudioInput());
    EXPECT_FLOAT_EQ (w.getParameterValue ("gain"), 1.0f);
}

TEST (Waveform, LengthSnapsToTheNearestPowerOfTwoBarLength)
{
    struct Case
    {
        double seconds, bpm, expected;
    };

    // Seconds times BPM over 60 gives beats. 3 s at 120 is 6 beats, as far from 4 as from 8, and
    // the lower one wins; 3 s at 170 is 8.5 and gives 8; 10 s at 200 is 33.3 and gives 32. 60 s at
    // 120 is 120 beats, yet the result stops at 64. With no duration or no tempo the length is
    // left alone.
    for (const auto& c :
         { Case { 2.0, 120.0, 4.0 }, Case { 3.0, 120.0, 4.0 }, Case { 3.0, 170.0, 8.0 }, Case { 10.0, 200.0, 32.0 },
           Case { 60.0, 120.0, 64.0 }, Case { 0.0, 120.0, 6.0 }, Case { 3.0, 0.0, 6.0 } })
    {
        Waveform w;
        w.lengthInSeconds = c.seconds;
        // Not a power of two, so the two cases that must leave the length alone cannot be confused
        // with a snapped result.
        w.length = 6.0;
        w.snapLengthToTempo (c.bpm);
        EXPECT_DOUBLE_EQ (w.length, c.expected) << c.seconds << " s at " << c.bpm << " BPM";
    }
}

TEST (Waveform, LanePlayheadsWrapInsideTheLoopAndPendingStartsWaitForTheBeat)
{
    // An end of -1 means not set, so the node's length of 4 then bounds the loop. Direction 0 runs
    // forward and 1 runs in reverse.
    struct Case
    {
        double loopStart, loopEnd, sampleEnd;
        int direction;
        double advanceBy, expected;
    };

    // length 4 throughout
    const Case cases[] = {
        { 1.0, -1.0, 3.0, 0, 2.5, 1.5 }, // wraps from 3 back to 1 (span 2)
        { 1.0, -1.0, -1.0, 1, 1.5, 2.5 }, // reverse wraps below the loop start
        { 0.0, 1.0, 3.0, 0, 1.5, 0.5 }, // the earlier of the two ends bounds the loop
        { 0.0, -1.0, -1.0, 0, 1.0e9, 0.0 }, // a far jump wraps at once
    };

    // The playhead starts at loopStart after reset, so the loop fields are set first. Forward: 1 +
    // 2.5 = 3.5 passes the end at 3, and taking off the span of 2 leaves 1.5. Reverse: 1 - 1.5 =
    // -0.5 falls below 1, and adding the span of 3 gives 2.5. The jump of 1e9 is a multiple of 4
    // and so lands on 0.
    for (const auto& c : cases)
    {
        Waveform w;
        w.loopStart = c.loopStart;
        w.loopEnd = c.loopEnd;
        w.sampleEnd = c.sampleEnd;
        w.reset();
        w.lanes[0].direction = c.direction;
        w.advance (c.advanceBy);
        EXPECT_NEAR (w.lanes[0].playhead, c.expected, 1.0e-9) << "loop " << c.loopStart << " advance " << c.advanceBy;
    }

    // The clock goes from 0 to 0.5 and then to 1.1, so only the second step crosses a beat and
    // starts lane 2.
    Waveform w;
    w.loopStart = 1.0;
    w.lanes[1].pendingAction = WaveLane::start;
    w.advance (0.5);
    EXPECT_FALSE (w.lanes[1].enabled);
    w.advance (0.6);
    EXPECT_TRUE (w.lanes[1].enabled);
    EXPECT_EQ (w.lanes[1].pendingAction, WaveLane::none);
    // Playheads are reported as a fraction of the length: 1.6 / 4 = 0.4. The starting lane moves
    // by the whole step of 0.6, not just by the 0.1 that lies past the beat.
    EXPECT_DOUBLE_EQ (w.getLanePlayheads()[1], (1.0 + 0.6) / 4.0) << "from the loop start, moved by the step";
    EXPECT_DOUBLE_EQ (w.getLanePlayheads()[2], 0.0) << "a disabled lane shows no playhead";
}

TEST (Waveform, ImportCleansTheNameAndNeverOverwritesADifferentFile)
{
    TempFolder temp;
    const auto a = temp.folder.getChildFile ("a");
    const auto b = temp.folder.getChildFile ("b");
    a.createDirectory();
    b.createDirectory();
    const auto first = a.getChildFile ("My #1 & 50%.wav");
    const auto other = b.getChildFile ("My #1 & 50%.wav");
    // The two sources share a name but differ in length and pitch, so a copy that replaced the
    // other would show up in the content checks below.
    ASSERT_TRUE (test::writeWavFile (first, tone (3.0), 44100.0));
    ASSERT_TRUE (test::writeWavFile (other, tone (1.0, 880.0), 44100.0));

    Waveform one, two, three;
    one.tempFolder = two.tempFolder = three.tempFolder = temp.folder.getChildFile ("waves");

    one.loadAudioFile (first);
    // The characters #, & and % become underscores in the stored file name, while the node's
    // display name keeps them and drops only the extension.
    EXPECT_EQ (one.audioFile.getFileName(), "My _1 _ 50_.wav");
    EXPECT_EQ (one.name, "My #1 & 50%");
    EXPECT_NEAR (one.lengthInSeconds, 3.0, 1.0e-6);
    // Two beats per second: 3 s gives 6 beats. Importing does not snap to a power of two; that is
    // left to snapLengthToTempo.
    EXPECT_DOUBLE_EQ (one.length, 6.0);
    EXPECT_EQ (one.numChannels, 1);

    two.loadAudioFile (other);
    EXPECT_NE (two.audioFile, one.audioFile) << "a different file of the same name gets a name of its own";
    EXPECT_TRUE (two.audioFile.hasIdenticalContentTo (other));
    EXPECT_TRUE (one.audioFile.hasIdenticalContentTo (first)) << "the first node's copy is untouched";

    // The folder now holds two files made from that name, so the import has to find the one with
    // the same content instead of adding a third.
    three.loadAudioFile (first);
    EXPECT_EQ (three.audioFile, one.audioFile) << "the same file again shares its copy";

    const auto before = three.audioFile;
    three.loadAudioFile (temp.folder.getChildFile ("missing.wav"));
    EXPECT_EQ (three.audioFile, before) << "a missing source leaves the node as it was";
}

TEST (Waveform, SavedLanesAndLoopReadBackAndMissingKeysTakeDefaults)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("loop.wav");
    ASSERT_TRUE (test::writeWavFile (file, tone (2.0), 44100.0));

    Waveform w;
    w.tempFolder = temp.folder.getChildFile ("waves");
    w.loadAudioFile (file);
    w.loopStart = 1.0;
    w.loopEnd = 3.0;
    w.timeStretchMode = 1;
    w.outputRouting = 1;
    auto& lane = w.lanes[2];
    lane.enabled = true;
    // Set on purpose, so that the check for none below fails if a request ever gets into the saved
    // tree.
    lane.pendingAction = WaveLane::start;
    lane.speedRatio = 0.5f;
    lane.direction = 1;
    lane.gainScale = 0.25f;
    lane.looping = false;
    lane.playhead = 2.0;

    Waveform restored;
    restored.loadState (w.saveState());
    EXPECT_DOUBLE_EQ (restored.loopStart, 1.0);
    EXPECT_DOUBLE_EQ (restored.loopEnd, 3.0);
    EXPECT_EQ (restored.timeStretchMode, 1);
    EXPECT_EQ (restored.outputRouting, 1);
    // The restored node was never given a tempFolder, so this path can only come from the saved
    // tree.
    EXPECT_EQ (restored.audioFile, w.audioFile);
    EXPECT_TRUE (restored.lanes[2].enabled);
    EXPECT_FLOAT_EQ (restored.lanes[2].speedRatio, 0.5f);
    EXPECT_EQ (restored.lanes[2].direction, 1);
    EXPECT_FLOAT_EQ (restored.lanes[2].gainScale, 0.25f);
    EXPECT_FALSE (restored.lanes[2].looping);
    EXPECT_EQ (restored.lanes[2].pendingAction, WaveLane::none) << "requests are not saved";

    // A tree with a type and no properties at all: each value checked below must come from the
    // defaults, with -1 standing for an end that is not set.
    juce::ValueTree bare ("CompositionNode");
    Waveform defaults;
    defaults.loadState (bare);
    EXPECT_DOUBLE_EQ (defaults.length, 4.0);
    EXPECT_DOUBLE_EQ (defaults.sampleEnd, -1.0);
    EXPECT_DOUBLE_EQ (defaults.loopEnd, -1.0);
    EXPECT_TRUE (defaults.lanes[0].enabled);
}

TEST (Waveform, ZeroCrossingSnapFindsTheNearestCrossing)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("sine.wav");
    // 100 Hz at 44.1 kHz: crossings every 220.5 samples.
    ASSERT_TRUE (test::writeWavFile (file, tone (1.0, 100.0), 44100.0, 24));

    Waveform w;
    w.tempFolder = temp.folder.getChildFile ("waves");
    w.loadAudioFile (file);
    // Checked with ASSERT because the conversion below relies on it: 2 beats in 1 s makes 22050
    // samples per beat.
    ASSERT_DOUBLE_EQ (w.length, 2.0);

    const auto samplesPerBeat = 44100.0 / 2.0;
    // Positions go in and come out in beats. Sample 900 lies 18 past the crossing at 882 and about
    // 202 before the next one at 1102.5, so the search has to go backwards here.
    const auto snapped = w.findNearestTransient (900.0 / samplesPerBeat);
    EXPECT_NEAR (snapped * samplesPerBeat, 882.0, 1.5) << "the crossing at 4 half periods";

    // With no audio there is nothing to search, and the position comes back unchanged.
    Waveform empty;
    EXPECT_DOUBLE_EQ (empty.findNearestTransient (1.25), 1.25);
}

TEST (WaveLibrary, IdsNameTheFactoryWaves)
{
    struct Case
    {
        const char* id;
        const char* name;
    };

    // An id without a name of its own falls back to "Wave " followed by the id, whether or not it
    // is a number.
    for (const auto& c :
         { Case { "01", "Amber" }, Case { "09", "Ivory" }, Case { "12", "Wave 12" }, Case { "x", "Wave x" } })
        EXPECT_EQ (getWaveDisplayName (c.id), c.name) << c.id;

    const auto& library = getWaveLibrary();

    // Strictly less, so this rules out duplicate ids as well as a wrong order. An empty library
    // passes.
    for (size_t i = 1; i < library.size(); ++i)
        EXPECT_LT (library[i - 1].id.compare (library[i].id), 0);

    Waveform w;
    w.presetWaveId = "no such wave";
    EXPECT_FALSE (w.restorePresetWave());
    EXPECT_FALSE (w.audioFile.exists());
}

TEST (WaveLibrary, AContentFolderChosenWhileRunningIsListedAtOnce)
{
    TempFolder temp;
    const auto makeContent = [&temp] (const juce::String& name, const juce::StringArray& waves)
    {
        const auto content = temp.folder.getChildFile (name);

        for (const auto& wave : waves)
        {
            const auto file = content.getChildFile ("waves").getChildFile (wave + ".wav");
            file.getParentDirectory().createDirectory();
            // Four bytes that no decoder could play: listing a wave must depend on the file being
            // there, not on decoding it.
            file.replaceWithText ("RIFF");
        }

        return content;
    };

    const auto ids = []
    {
        juce::StringArray result;
        for (const auto& entry : getWaveLibrary())
            result.add (entry.id);
        return result.joinIntoString (",");
    };

    ASSERT_TRUE (resources::chooseContentFolder (makeContent ("first", { "01" })));
    EXPECT_EQ (ids(), "01");
    // Points into the first list. The second choice builds a new list, and this pointer must
    // survive that, so old entries may not be freed or overwritten on a switch.
    const auto* kept = findWaveLibraryEntry ("01");
    ASSERT_NE (kept, nullptr);

    ASSERT_TRUE (resources::chooseContentFolder (makeContent ("second", { "01", "02", "03" })));
    EXPECT_EQ (ids(), "01,02,03");
    EXPECT_EQ (kept->id, "01") << "an entry taken before stays readable";

    // The choice outlasts this test while temp deletes the folder on return, so a later test would
    // otherwise look in a folder that is gone.
    resources::resetForTesting();
}

TEST (WaveLibrary, BuiltInBytesStandInOnlyForAWaveWhoseFileIsNotThere)
{
    TempFolder temp;
    const auto builtIn = temp.folder.getChildFile ("built in.wav");
    ASSERT_TRUE (test::writeWavFile (builtIn, tone (1.0), 44100.0));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (builtIn.loadFileAsData (bytes));
    const auto pipe = temp.folder.getChildFile ("01.wav");
    // Opening a pipe for reading blocks until something writes to it, so a load that tried would
    // hang here instead of failing.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    Waveform w;
    w.tempFolder = temp.folder.getChildFile ("waves");

    // Something exists at this path, so the built-in bytes must not stand in for it, even though
    // they would decode. The failed load also leaves the node's name and file as they were.
    const WaveLibraryEntry unreadable { "01", "Amber", pipe, bytes.getData(), (int) bytes.getSize() };
    EXPECT_FALSE (w.loadLibraryWave (unreadable));
    EXPECT_EQ (w.name, "Waveform");
    EXPECT_EQ (w.audioFile, juce::File());

    // Nothing exists at 02.wav, which is the one case where the same bytes are used.
    const WaveLibraryEntry notThere { "02", "Breeze", temp.folder.getChildFile ("02.wav"), bytes.getData(),
                                      (int) bytes.getSize() };
    EXPECT_TRUE (w.loadLibraryWave (notThere));
    EXPECT_EQ (w.name, "Breeze");
    EXPECT_NEAR (w.lengthInSeconds, 1.0, 1.0e-3);
}

TEST (Waveform, ASavedNodeNamingAPipeADeviceAFolderOrAHugeFilePlaysNothingRatherThanReadingIt)
{
    TempFolder temp;
    const auto pipe = temp.folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto endless = temp.folder.getChildFile ("endless.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (endless, true));
    const auto folder = temp.folder.getChildFile ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    // Sparse: larger than any file that can decode, without taking the disk.
    const auto huge = temp.folder.getChildFile ("huge.wav");
    {
        // The inner scope closes the stream, so the file has its full size on disk before a node
        // is asked to load it.
        juce::FileOutputStream out (huge);
        // Seeking to the limit and writing one byte makes the file exactly one byte larger than
        // maxImportBytes, the smallest size that must be refused.
        ASSERT_TRUE (out.setPosition (SampleStateIO::maxImportBytes));
        out.writeByte (0);
    }

    for (const auto& file : { pipe, endless, folder, huge })
    {
        SCOPED_TRACE (file.getFileName());
        // Goes through the factory, as a saved node does, so the path in the tree is the only
        // thing that names the file. The node itself must still be created, with no audio file.
        const auto node = NodeFactory::getDefault()
                              .create (juce::ValueTree ("CompositionNode", { { "type", (int) NodeType::waveform },
                                                                             { "id", juce::Uuid().toString() },
                                                                             { "audioFile", file.getFullPathName() } }))
                              .node;
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (dynamic_cast<Waveform&> (*node).audioFile, juce::File());
    }
}

TEST (WaveformLanes, AToggleCancelledWhileTheClockCrossesABeatIsEitherCancelledOrCarriedOut)
{
    // The editor asks for lane 2 on and takes the request back at once, while the clock thread
    // steps over whole beats. Exactly one of them takes the request: when the cancel found it,
    // the lane stays off; when the clock found it first, the lane is on. Never both.
    Waveform w;
    std::atomic<bool> stop { false };
    std::atomic<int> steps { 0 };
    std::thread clock (
        [&]
        {
            while (! stop.load())
            {
                w.advance (1.0); // a whole beat every step
                ++steps;
                // On one core each side runs only when the other yields: a round then costs
                // two switches rather than a whole time slice.
                std::this_thread::yield();
            }
        });

    // A fixed seed gives the same spin lengths on each run; only the thread timing varies.
    std::mt19937 random (7);
    auto& lane = w.lanes[1];
    int wrong = 0, cancelled = 0, carriedOut = 0;

    for (int round = 0; round < 200000; ++round)
    {
        // Switched off before the request is posted. The other way round, the clock could carry
        // out the request in between and this store would then wipe out its result.
        lane.enabled = false;
        lane.pendingAction = WaveLane::start;
        // Short and long waits, and now and then the core handed over (on one core the
        // clock runs only then), so that both sides win some rounds on any machine.
        if (round % 4 == 0)
            std::this_thread::yield();
        // Up to 199 turns on even rounds and up to 19999 on odd ones. The fence costs no
        // instruction but keeps the compiler from removing the empty loop.
        for (auto spin = random() % (round % 2 == 0 ? 200u : 20000u); spin > 0; --spin)
            std::atomic_signal_fence (std::memory_order_seq_cst);
        // Reads and clears in one atomic step, so the request goes to one side only. Getting start
        // back means the clock had not taken it yet.
        const bool cancelledHere = lane.pendingAction.exchange (WaveLane::none) == WaveLane::start;

        // Whatever the clock was doing with the request, it has done it two steps on.
        const auto seen = steps.load();
        // The clock may have taken the request without having switched the lane on yet. The first
        // increment ends the step that was under way, and the second covers a whole step after it.
        while (steps.load() < seen + 2)
            std::this_thread::yield();

        const bool on = lane.enabled.load();
        // The two flags must differ. Both true means a cancelled request was carried out anyway;
        // both false means the request was lost.
        wrong += on == cancelledHere ? 1 : 0;
        (cancelledHere ? cancelled : carriedOut) += 1;
    }

    stop = true;
    clock.join();
    EXPECT_EQ (wrong, 0) << cancelled << " cancelled, " << carriedOut << " carried out by the clock";
    // Both outcomes met, or the race was never run.
    EXPECT_GT (cancelled, 0);
    EXPECT_GT (carriedOut, 0);
}
