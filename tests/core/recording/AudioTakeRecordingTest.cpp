/*
 * Runs audio takes from start to end with a hosted test instrument as the source. The order of
 * calls is fixed: start, render some audio, stop, finish to write the file, and last
 * loadTakeIntoTarget or keepTakeWithoutNode to give the take its place. Between these calls
 * AudioTakeRecording holds the state: the node the take is meant for, the last file and whether a
 * take is still pending. Where a take is written, the tests read the file back and compare its
 * length, and in places its format and tone, with what was rendered.
 */
#include "HostedTestPlugins.h"

#include "audio/AudioTakeWriter.h"
#include "base/SampleStateIO.h"
#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "core/recording/AudioTakeRecording.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

/** The multi-out test instrument (a steady tone) feeding a Waveform node that records it. */
struct TakeRig
{
    TakeRig()
    {
        folder.createDirectory();
        waveform = dynamic_cast<Waveform*> (project.addNode (std::make_unique<Waveform>()));
        waveform->name = "Take";
    }

    ~TakeRig() { folder.deleteRecursively(); }

    // Separate from the constructor so that a test can leave the node without a source. A failed
    // ASSERT returns from this function only, not from the calling test.
    void connectToneSource()
    {
        source = project.loadPluginAsNode (test::multiOutPluginName, "VST3");
        ASSERT_NE (source, nullptr);
        source->name = "Tone";
        project.connectNodes (source, 0, waveform, 0);
    }

    juce::Array<juce::File> takesWritten() const
    {
        return folder.findChildFiles (juce::File::findFiles, false, juce::String (AudioTakeWriter::filePrefix) + "*");
    }

    // The order matters: members are built from top to bottom, so the project exists before the
    // reference to it. The recording refers to the project, so it comes last and is destroyed
    // first.
    test::HostingProject p;
    KalvoProject& project = *p.project;
    juce::File folder = juce::File::createTempFile ("kalvo_takes");
    // Borrowed from the project, which owns the nodes; not to be used once the node is removed.
    Waveform* waveform = nullptr;
    CompositionNode* source = nullptr;
    AudioTakeRecording recording { project, project.getNodeTrackPlugins(), project };
};

TEST (AudioTakeRecording, ATakeOfTheConnectedSourceIsWrittenAndLoadedIntoTheNode)
{
    TakeRig rig;
    ASSERT_TRUE (rig.p.multiOutKnown);
    rig.connectToneSource();

    const auto started = rig.recording.start (rig.waveform, 48000.0);
    EXPECT_TRUE (started.ok);
    EXPECT_EQ (started.status, "Recording from Tone...");
    EXPECT_FALSE (rig.recording.start (rig.waveform, 48000.0).ok) << "one take at a time";

    test::renderProject (rig.p, 1.0);
    // True says that a take was running, not that it holds audio. An empty take is reported by
    // finish.
    ASSERT_TRUE (rig.recording.stop());
    EXPECT_FALSE (rig.recording.isRecording());
    ASSERT_TRUE (rig.recording.finish (rig.folder).ok);

    const auto take = rig.recording.getLastTakeFile();
    ASSERT_TRUE (take.existsAsFile());
    EXPECT_EQ (rig.takesWritten().size(), 1);

    juce::WavAudioFormat wav;
    // The reader takes over the stream, hence release(); the true has the stream deleted if it
    // cannot be opened as WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_DOUBLE_EQ (reader->sampleRate, 48000.0);
    // One second at 48 kHz is 48000 samples, and 480 allows 10 ms either way.
    EXPECT_NEAR ((double) reader->lengthInSamples, 48000.0, 480.0);

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_GT (test::toneLevelDb (audio, 0, test::multiOutMainHz), -30.0) << "the source's tone is in the take";

    const auto loaded = rig.recording.loadTakeIntoTarget();
    EXPECT_EQ (loaded.status, "Audio recorded: " + rig.waveform->name) << "the node as it is named after the load";
    EXPECT_TRUE (rig.waveform->audioFile.existsAsFile());
    EXPECT_EQ (rig.recording.getTarget(), nullptr);
}

TEST (AudioTakeRecording, RefusalsSayWhyAndWriteNothing)
{
    struct Case
    {
        const char* what;
        bool connectPattern, connectTone, render;
        const char* startStatus;
        const char* finishStatus;
    };

    // In the first two rows start refuses, so finish has no take and gives an empty status. In the
    // third row start succeeds and finish refuses, because nothing was rendered in between.
    const Case cases[] = {
        { "nothing connected", false, false, false, "No audio source connected  -  connect an audio source to record",
          "" },
        { "only a note source", true, false, false, "No audio source connected  -  connect an audio source to record",
          "" },
        { "stopped before any audio", false, true, false, "Recording from Tone...", "No audio captured" },
    };

    for (const auto& c : cases)
    {
        TakeRig rig;

        if (c.connectPattern)
            rig.project.connectNodes (rig.project.addNode (std::make_unique<Pattern>()), 0, rig.waveform, 0);

        if (c.connectTone)
            rig.connectToneSource();

        EXPECT_EQ (rig.recording.start (rig.waveform, 48000.0).status, c.startStatus) << c.what;
        const auto left = rig.recording.stop();
        // Only the row with an audio source began a take, so connectTone is also the result
        // expected of stop.
        EXPECT_EQ (left, c.connectTone) << c.what;
        EXPECT_EQ (rig.recording.finish (rig.folder).status, c.finishStatus) << c.what;
        EXPECT_TRUE (rig.takesWritten().isEmpty()) << c.what;
        EXPECT_EQ (rig.recording.getTarget(), nullptr) << c.what;
    }
}

TEST (AudioTakeRecording, ATakeHoldsAtMostThirtySeconds)
{
    TakeRig rig;
    ASSERT_TRUE (rig.p.multiOutKnown);
    rig.connectToneSource();
    rig.recording.start (rig.waveform, 48000.0);

    test::renderProject (rig.p, 32.0);
    rig.recording.stop();
    ASSERT_TRUE (rig.recording.finish (rig.folder).ok);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (rig.recording.getLastTakeFile().createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // The render runs 2 s past the limit. The length must be exact, 30 * 48000 = 1440000 samples,
    // with no tolerance.
    EXPECT_EQ (reader->lengthInSamples, 30 * 48000);
}

// The node recorded into is replaced while the take runs: the take is written all
// the same, and goes to the new node when that takes audio, else into the sample store.
TEST (AudioTakeRecording, ATakeWhoseNodeWasReplacedIsKept)
{
    struct Case
    {
        const char* what;
        // A factory, because each row hands a new node over to its own project. A null result
        // stands for removal without a replacement.
        std::function<std::unique_ptr<CompositionNode>()> make;
        bool intoNode;
    };
    const Case cases[] = {
        { "by a Slicer", [] { return std::make_unique<Slicer>(); }, true },
        { "by a Granular", [] { return std::make_unique<Granular>(); }, false },
        { "by nothing", [] { return std::unique_ptr<CompositionNode>(); }, false },
    };

    for (const auto& c : cases)
    {
        // Adds the row's name to each failure below, as the rows share their checks.
        SCOPED_TRACE (c.what);
        TakeRig rig;
        ASSERT_TRUE (rig.p.multiOutKnown);
        rig.connectToneSource();
        ASSERT_TRUE (rig.recording.start (rig.waveform, 48000.0).ok);
        test::renderProject (rig.p, 1.0);
        ASSERT_TRUE (rig.recording.stop());

        // As a replacement does it: the old node goes, a new one comes, the take is told.
        const auto oldId = rig.waveform->getId();
        // The id is copied first because the node cannot be asked for it afterwards; rig.waveform
        // is stale from here on.
        rig.project.removeNode (rig.waveform);
        CompositionNode* replacement = nullptr;
        // With nothing made, targetReplaced is not called, and the take has to cope with a target
        // that is simply gone.
        if (auto made = c.make())
        {
            replacement = rig.project.addNode (std::move (made));
            rig.project.connectNodes (rig.source, 0, replacement, 0);
            rig.recording.targetReplaced (oldId, replacement);
        }

        ASSERT_TRUE (rig.recording.finish (rig.folder).ok) << "written although its node went";
        juce::File kept;

        if (c.intoNode)
        {
            ASSERT_EQ (rig.recording.getTarget(), replacement);
            // A statement of its own, so that the load has renamed the node before
            // replacement->name is read. The arguments of a single call have no fixed order.
            const auto status = rig.recording.loadTakeIntoTarget().status; // the node takes the take's name
            EXPECT_EQ (status, "Audio recorded: " + replacement->name);
            kept = kindCast<Slicer> (replacement)->audioFile;
        }
        else
        {
            // Null for the Granular too, although targetReplaced was given it: a node that does
            // not take the audio is not kept as target.
            EXPECT_EQ (rig.recording.getTarget(), nullptr);
            const auto outcome = rig.recording.keepTakeWithoutNode();
            const juce::String prefix (
                "Audio recorded, but its node is gone: the take is kept in the sample store as ");
            ASSERT_TRUE (outcome.status.startsWith (prefix)) << outcome.status;
            // The path is whatever follows the prefix. The first false leaves the prefix out, the
            // second makes the match case-sensitive.
            kept = juce::File (outcome.status.fromFirstOccurrenceOf (prefix, false, false));
            EXPECT_TRUE (kept.isAChildOf (SampleStateIO::getSampleStoreDirectory())) << kept.getFullPathName();
        }

        ASSERT_TRUE (kept.existsAsFile()) << kept.getFullPathName();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (kept.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_NEAR ((double) reader->lengthInSamples, 48000.0, 480.0);
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        EXPECT_GT (test::toneLevelDb (audio, 0, test::multiOutMainHz), -30.0) << "the source's tone is in the take";
        // Both ways of placing the take have to use it up.
        EXPECT_FALSE (rig.recording.hasPendingTake());
    }
}

} // namespace
} // namespace kalvo
