/*
 * Drives MasteringController through a fake chain whose host callbacks hand out state and record
 * what the controller sends back. An action such as an import or a delivery starts a job, and the
 * tests call update() until the model reports that none is running; the status text, the lists in
 * the model and the files on disk are then checked. Sessions travel through the chain's ValueTree,
 * so a second controller bound to the same chain can restore them. Capture tests add a
 * CaptureService that is fed from the test thread, and the death test runs in a child process
 * because it lowers a process limit.
 */
#include "MasteringFileHelpers.h"
#include "mastering/LameMasteringCodec.h"
#include "support/ChildProcessHelpers.h"
#include "mastering/MasteringController.h"
#include "mastering/MasteringSessionTree.h"
#include "mastering/WavDelivery.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <thread>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
/** What a chain plug-in offers the controller, recorded for the test. */
struct FakeChain
{
    MasteringState state = initDefaultState();
    juce::ValueTree session;
    std::shared_ptr<MasteringPreview> preview;
    std::vector<std::pair<int, bool>> previewModes;
    std::vector<bool> edits;
    bool storesSessions = true;

    // The callbacks capture this, so the FakeChain must stay at its address and outlive every
    // controller given the host. storesSessions is read when the host is built; changing it later
    // has no effect on hosts already handed out.
    MasteringChainHost host (const juce::File& folder, std::shared_ptr<MasteringCodec> codec = {})
    {
        MasteringChainHost h;
        h.getState = [this] { return state; };
        h.setState = [this] (const MasteringState& s) { state = s; };
        // Without these two callbacks the host offers no session storage, which is the case that
        // makes a controller look through its folder instead.
        if (storesSessions)
        {
            h.getSessionTree = [this] { return session; };
            // A ValueTree is a handle to shared data. The copy keeps the saved session from
            // changing along with a tree the controller may still hold.
            h.setSessionTree = [this] (const juce::ValueTree& t) { session = t.createCopy(); };
        }
        h.getProcessSpec = [] { return ProcessSpec { 48000.0, 512, 2, 0 }; };
        h.setPreview = [this] (std::shared_ptr<MasteringPreview> p) { preview = std::move (p); };
        h.setPreviewMode = [this] (PreviewMode m, bool matched) { previewModes.push_back ({ (int) m, matched }); };
        h.notifyEdited = [this] (bool complete) { edits.push_back (complete); };
        h.codec = std::move (codec);
        h.folder = folder;
        return h;
    }
};

/** Polls the controller as the frame clock would until no job is left. */
void runUntilIdle (MasteringController& controller)
{
    // Two minutes at most, so a job that hangs fails the test instead of blocking it. The ASSERT
    // leaves this helper alone; the calling test goes on after a timeout.
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    controller.update();
    while (controller.getModel().jobRunning && juce::Time::getMillisecondCounter() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        controller.update();
    }
    ASSERT_FALSE (controller.getModel().jobRunning);
}

// Members are built in the order written and destroyed in reverse. scratch must come first because
// work is a path inside it, and with controller last it is gone before the chains and before the
// folder is deleted.
struct ControllerFixture : ::testing::Test
{
    ScratchFolder scratch;
    juce::File work = scratch / "work";
    FakeChain chain, otherChain; // outlive the controller, which calls them until it is gone
    MasteringController controller;

    // The default of 48 kHz equals the rate in the fake process spec; tests that want a differing
    // take rate pass another one. For example, 3 seconds give 144000 frames.
    juce::File source (const juce::String& name, double seconds = 3.0, double rate = 48000.0)
    {
        const auto file = scratch / name;
        EXPECT_TRUE (writeAudioFile (file, rate, 2, (juce::int64) (seconds * rate), programMaterial (rate, 0.4f)));
        return file;
    }

    void importTake (const juce::File& file, bool asReference = false)
    {
        controller.importAudio (file, asReference);
        runUntilIdle (controller);
    }
};
} // namespace

TEST_F (ControllerFixture, ImportingStoresAFixedCopyAndSavesTheSession)
{
    controller.setHost (chain.host (work));
    EXPECT_EQ (controller.getModel().status, "Realtime mastering is ready.");
    const auto song = source ("Song.wav");

    // The first import is spelled out to see the status while the job is under way. The same file
    // is then imported again to show that equal names do not collide.
    controller.importAudio (song, false);
    EXPECT_EQ (controller.getModel().status, "Importing audio...");
    runUntilIdle (controller);
    importTake (song);

    const auto& m = controller.getModel();
    EXPECT_EQ (m.status, "Imported Song.");
    ASSERT_EQ (m.takes.size(), 2u);
    EXPECT_EQ (m.selectedTake, 1);
    EXPECT_EQ (m.takes[0].name, "Song");
    EXPECT_EQ (m.takes[1].name, "Song");
    EXPECT_NE (m.takes[0].file, m.takes[1].file);
    EXPECT_NE (m.takes[0].id, m.takes[1].id);
    const juce::File copy (m.takes[0].file);
    EXPECT_EQ (copy.getParentDirectory(), work.getChildFile ("Takes"));
    // The length of "Song-.wav" is 9, so the stored name must have 41 characters: the original
    // name, a hyphen and 32 more that keep the copies apart.
    EXPECT_EQ (copy.getFileName().length(), juce::String ("Song-.wav").length() + 32);
    EXPECT_EQ (bytesOf (copy), bytesOf (song));

    // The tree the chain received is parsed again, so this checks the saved form and not just the
    // model in memory.
    EXPECT_EQ (readSessionTree (chain.session).takes, m.takes);
    EXPECT_EQ (chain.edits.back(), true);

    importTake (source ("Other.wav"), true);
    // m refers to the controller's own model, so it shows the new reference without being fetched
    // again.
    EXPECT_EQ (m.references.size(), 1u);
    EXPECT_EQ (m.selectedReference, 0);
    EXPECT_EQ (juce::File (m.references[0].file).getParentDirectory(), work.getChildFile ("References"));

    // The saved session brings the same lists back to a new controller.
    MasteringController restored;
    // The new controller is bound to the same chain and so reads the tree the first one saved. The
    // lists are expected right after setHost, with no update() in between.
    restored.setHost (chain.host (work));
    EXPECT_EQ (restored.getModel().takes, m.takes);
    EXPECT_EQ (restored.getModel().references, m.references);
    EXPECT_EQ (restored.getModel().selectedTake, 1);
}

TEST_F (ControllerFixture, ImportRuleTextsBecomeTheStatusAndNothingIsListed)
{
    controller.setHost (chain.host (work));
    ASSERT_TRUE (writeAudioFile (scratch / "six.wav", 48000.0, 6, 1000, sineWave (440.0, 48000.0, 0.1f)));
    importTake (scratch / "six.wav");
    EXPECT_EQ (controller.getModel().status, "Mastering currently supports mono and stereo audio.");
    EXPECT_TRUE (controller.getModel().takes.empty());
    // The count is also 0 if the folder was never made, so both outcomes of the refused import are
    // accepted.
    EXPECT_EQ (work.getChildFile ("Takes").getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (ControllerFixture, AJobIsRefusedWhileAnotherRunsAndACancelledOneAppliesNothing)
{
    controller.setHost (chain.host (work));
    // Two minutes of audio keep the next job busy long enough for the calls below to arrive while
    // it still runs.
    importTake (source ("Long.wav", 120.0));

    controller.generateCandidates();
    EXPECT_EQ (controller.getModel().status, "Analyzing and preparing proposals...");
    // The refusal replaces the status text but must leave the running job alone, which is why it
    // can still be cancelled below.
    controller.analyzeTake();
    EXPECT_EQ (controller.getModel().status, "Finish or cancel the current task first.");
    controller.selectTake (0); // ignored while a job exists
    controller.cancelJob();
    EXPECT_EQ (controller.getModel().status, "Cancelling...");
    runUntilIdle (controller);

    EXPECT_EQ (controller.getModel().status, "Task cancelled.");
    EXPECT_TRUE (controller.getModel().candidates.empty());
    EXPECT_EQ (controller.getModel().analysisReport, "");
}

TEST_F (ControllerFixture, AReplacedSessionCancelsTheImportAndDeletesItsCopy)
{
    controller.setHost (chain.host (work));
    const auto big = source ("Big.wav", 120.0);

    controller.importAudio (big, false);
    // The tree is swapped behind the controller's back while the import runs. No callback
    // announces this, so the controller has to notice it during update().
    chain.session = writeSessionTree ({}); // a project state restored from outside
    // The generation is read before the next update(), which is where the replaced session is
    // picked up; reading it later could already give the new value.
    const auto generation = controller.getModel().hostGeneration;
    runUntilIdle (controller);

    EXPECT_EQ (controller.getModel().status, "Mastering takes and references restored from project state.");
    EXPECT_NE (controller.getModel().hostGeneration, generation);
    EXPECT_TRUE (controller.getModel().takes.empty());
    // The import source lies in the scratch folder itself, so what must be gone here is the copy
    // made under Takes.
    EXPECT_EQ (work.getChildFile ("Takes").getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (ControllerFixture, AJobOfAReplacedHostIsDroppedSilentlyAndTheNextCanStart)
{
    controller.setHost (chain.host (work));
    importTake (source ("Song.wav", 60.0));
    controller.analyzeTake();

    controller.setHost (otherChain.host (scratch / "other"));
    EXPECT_EQ (controller.getModel().status, "Realtime mastering is ready.");
    // The old job is still counted as running after the switch, because its work has to end first.
    // Its result must then change neither the status nor the report of the new host.
    EXPECT_TRUE (controller.getModel().jobRunning);
    runUntilIdle (controller);
    EXPECT_EQ (controller.getModel().status, "Realtime mastering is ready.");
    EXPECT_EQ (controller.getModel().analysisReport, "");

    importTake (source ("Next.wav"));
    EXPECT_EQ (controller.getModel().status, "Imported Next.");
}

TEST_F (ControllerFixture, MissingAudioIsNamedAfterBindingAndStaysListed)
{
    controller.setHost (chain.host (work));
    importTake (source ("Song.wav"));
    // This deletes the stored copy that the session points to, not the file it was imported from.
    juce::File (controller.getModel().takes[0].file).deleteFile();

    MasteringController later;
    later.setHost (chain.host (work));
    EXPECT_EQ (later.getModel().status, "Missing audio: Song. Reimport the files to continue.");
    EXPECT_EQ (later.getModel().takes.size(), 1u);
    // A missing file does not block the request. The job starts, fails to decode, and its error
    // becomes the status.
    later.analyzeTake();
    runUntilIdle (later);
    EXPECT_EQ (later.getModel().status, "The audio file could not be decoded.");
}

TEST_F (ControllerFixture, AHostWithoutSessionsFindsTheTakesInItsFolder)
{
    controller.setHost (chain.host (work));
    // B is imported before A, so the order found by the scan differs from the order of import.
    importTake (source ("B.wav"));
    importTake (source ("A.wav"));
    importTake (source ("Ref.wav"), true);

    FakeChain plain;
    plain.storesSessions = false;
    MasteringController scanning;
    scanning.setHost (plain.host (work));
    runUntilIdle (scanning);
    EXPECT_EQ (scanning.getModel().status, "Ready.");
    ASSERT_EQ (scanning.getModel().takes.size(), 2u);
    // The stored file name is longer than the name "A" the import gave the take. The hyphen shows
    // that the scan has just the file name to go by.
    EXPECT_EQ (scanning.getModel().takes[0].name.substring (0, 2), "A-"); // sorted by path, named by file
    // With two takes found, index 1 is the last one, the same choice as after an import.
    EXPECT_EQ (scanning.getModel().selectedTake, 1);
    EXPECT_EQ (scanning.getModel().selectedReference, 0);
}

TEST_F (ControllerFixture, ProposalsApplyAndLockOnlyWhatTheyChange)
{
    controller.setHost (chain.host (work));
    importTake (source ("Song.wav", 6.0));
    controller.generateCandidates();
    runUntilIdle (controller);

    const auto& m = controller.getModel();
    EXPECT_EQ (m.status, "Three proposals are ready. Your live settings have not changed.");
    ASSERT_EQ (m.candidates.size(), 3u);
    EXPECT_EQ (m.selectedCandidate, 0);
    EXPECT_TRUE (m.analysisReport.startsWith ("Song\nEstimated measurements\n")) << m.analysisReport;
    // The take is too quiet for "Dense" to reach its aim within the drive limit: the report says so.
    EXPECT_TRUE (m.analysisReport.contains ("\n\nOpen lands at about")
                 || m.analysisReport.contains ("\n\nBalanced lands at about"))
        << m.analysisReport;
    EXPECT_TRUE (m.analysisReport.contains ("Dense lands at about")
                 && m.analysisReport.endsWith ("the drive is limited to 9.0 dB."))
        << m.analysisReport;
    // Proposals are only offered at this point; nothing may have been written to the live chain.
    EXPECT_EQ (chain.state, initDefaultState());

    // The live chain equals "Balanced" except for the drive: applying it locks only the maximizer.
    auto balanced = m.candidates[1].state;
    // Picks a drive that surely differs from the proposal: a proposed 7.0 becomes 0.0, a proposed
    // 0.5 becomes 3.0. The drives are thus more than 1 dB apart, and the maximizer is the one
    // changed module.
    balanced.maximizerDriveDb = balanced.maximizerDriveDb > 1.0f ? 0.0f : 3.0f;
    chain.state = sanitizeState (balanced);
    // The state was changed directly in the chain, so update() lets the controller see it before
    // the proposal is compared and applied.
    controller.update();
    controller.selectCandidate (1);
    controller.applyCandidate (true);
    EXPECT_EQ (m.status, "Applied proposal and locked its changed modules.");
    // Applying clears the selection, but the list of proposals stays, as the drive check below
    // still reads it.
    EXPECT_EQ (m.selectedCandidate, -1);
    for (int i = 0; i < numModules; ++i)
        EXPECT_EQ (chain.state.locked[(size_t) i], i == maximizerModule) << moduleId (i);
    EXPECT_FLOAT_EQ (chain.state.maximizerDriveDb, m.candidates[1].state.maximizerDriveDb);
    EXPECT_EQ (chain.edits.back(), true);
}

TEST_F (ControllerFixture, AComparisonIsPreparedAndAnEditCancelsItsRender)
{
    controller.setHost (chain.host (work));
    importTake (source ("Song.wav", 20.0, 44100.0));

    // No comparison has been rendered yet, so choosing a clip is refused with a status text.
    controller.setPreviewMode (masterClip);
    EXPECT_EQ (controller.getModel().status, "Render a comparison first.");

    controller.prepareComparison (4.0, 0, 0.0);
    EXPECT_EQ (controller.getModel().status, "Rendering the Finalize preview...");
    // The edit arrives while the render runs. The preview would no longer match the settings, so
    // the job ends as cancelled and the chain receives no preview.
    controller.editState ([] (MasteringState& s) { s.inputGainDb = -1.0f; }, false);
    runUntilIdle (controller);
    EXPECT_EQ (controller.getModel().status, "Task cancelled.");
    EXPECT_EQ (chain.preview, nullptr);
    EXPECT_EQ (chain.previewModes.back().first, (int) liveMix);

    controller.prepareComparison (4.0, 0, 0.0);
    runUntilIdle (controller);
    const auto& m = controller.getModel();
    EXPECT_EQ (m.status, "Preview ready. Choose Original, Master, Reference, or Difference.");
    EXPECT_EQ (m.comparisonNote, "Finalize WAV preview. Original and master are the same captured performance. "
                                 "Matching uses the selected regions.");
    ASSERT_NE (chain.preview, nullptr);
    // The take has 44.1 kHz but the preview follows the 48 kHz of the host's process spec, so the
    // clips are resampled. Twelve seconds then make 576000 frames.
    EXPECT_EQ (chain.preview->sampleRate, 48000.0);
    EXPECT_EQ (chain.preview->original.getNumSamples(), 12 * 48000);
    EXPECT_EQ (chain.preview->master.getNumSamples(), 12 * 48000);
    EXPECT_EQ (chain.preview->reference.getNumSamples(), 0);
    // No reference was imported, so its clip is empty and the third gain stays at unity.
    EXPECT_EQ (chain.preview->gains[2], 1.0f);
    // The files a render needs on the way must not pile up in the work folder.
    EXPECT_EQ (work.getChildFile ("Previews").getNumberOfChildFiles (juce::File::findFiles), 0);

    controller.setPreviewMode (referenceClip);
    EXPECT_EQ (m.status, "Import a reference first.");
    controller.setPreviewMode (masterClip);
    EXPECT_EQ (m.previewMode, (int) masterClip);
    controller.setLoudnessMatch (false);
    // Switching the loudness match sends the current mode again with the new flag, so the chain
    // hears of the change without a new mode being chosen.
    EXPECT_EQ (chain.previewModes.back(), std::make_pair ((int) masterClip, false));
}

TEST_F (ControllerFixture, DeliveriesRenderAtFinalizeQualityAndReportTheirCheck)
{
    // The MP3 case needs a codec from the host; the other fixture tests bind hosts without one.
    controller.setHost (chain.host (work, LameMasteringCodec::create()));
    importTake (source ("Song.wav", 5.0, 44100.0));

    struct Case
    {
        int format;
        const char* file;
    };
    for (const auto [format, name] : { Case { 1, "master.wav" }, Case { 3, "master.mp3" } })
    {
        SCOPED_TRACE (name);
        controller.deliver (scratch / name, format, 0.0, 320);
        runUntilIdle (controller);
        const auto& m = controller.getModel();
        EXPECT_EQ (m.status, "Rendered file measured. Delivery report is ready.");
        EXPECT_EQ (m.deliveredFile, (scratch / name).getFullPathName());
        EXPECT_TRUE (m.deliveryReport.endsWith ("\nCeiling check passed.")) << m.deliveryReport;
        EXPECT_TRUE ((scratch / name).existsAsFile());
    }
    // Deliveries render at finalize quality on their own copy of the state; this shows that the
    // setting did not leak into the chain.
    EXPECT_EQ (chain.state.quality, (int) MasteringState::performance); // the live chain is untouched
}

TEST (MasteringControllerDeathTest, AThreadTheSystemRefusesBecomesAStatusText)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs the address space this test takes away";
#endif
    // In this style the child process runs the test again from its start, instead of continuing
    // from a fork of a process that may already have threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    ScratchFolder scratch;
    ASSERT_TRUE (writeAudioFile (scratch / "Song.wav", 48000.0, 2, 4800, sineWave (440.0, 48000.0, 0.1f)));

    // Runs in the child process alone. Lowering the hard limit cannot be undone by an ordinary
    // process, so it must not happen in the one that runs the other tests. The host is bound
    // before the limit is set, leaving the start of the import job to meet the shortage.
    const auto refusedThread = [&]
    {
        FakeChain chain;
        MasteringController controller;
        controller.setHost (chain.host (scratch / "work"));
        // Too little address space left for a thread's stack.
        long pages = 0;
        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose (statm);
        }
        // The first figure in statm is the mapped size in pages. With 50000 pages of 4096 bytes
        // the limit is 204800000 bytes plus 2 MiB, while a thread's stack is commonly 8 MiB.
        const rlim_t limit = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + (rlim_t) (2 << 20);
        const rlimit rl { limit, limit };
        setrlimit (RLIMIT_AS, &rl);
        controller.importAudio (scratch / "Song.wav", false);
        const bool told = controller.getModel().status == "The mastering task could not be started.";
        // _Exit ends the child without running destructors, which might need memory that is no
        // longer available. Code 0 requires both the status text and that no job is reported as
        // running.
        std::_Exit (told && ! controller.getModel().jobRunning ? 0 : 1);
    };
    EXPECT_EXIT (refusedThread(), ::testing::ExitedWithCode (0), "");
}

namespace
{
/** Pushes `frames` into a running capture, as the audio thread would. */
void pushTake (CaptureService& capture, juce::int64 frames, double rate)
{
    // Whole blocks of 441 frames are pushed, so a length that is no multiple of 441 is rounded up:
    // 500 frames would push 882. The callers pass 441000 and 132300, which are exactly 1000 and
    // 300 blocks.
    juce::AudioBuffer<float> block (2, 441);
    const auto tone = sineWave (440.0, rate, 0.2f);
    for (juce::int64 p = 0; p < frames; p += block.getNumSamples())
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, tone (c, p + i));
        capture.pushAudio (block.getArrayOfReadPointers(), 2, block.getNumSamples(), rate);
        // True for the first block and then for every hundredth one, as 100 blocks of 441 make
        // 44100 frames.
        if (p % 44100 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1)); // the writer drains the queue
    }
}

// The file is completed on another thread after the stop request, so the state has to be polled. A
// failed ASSERT returns from this helper alone.
void waitUntilFinished (CaptureService& capture)
{
    ASSERT_TRUE (kalvo::test::waitUntil ([&] { return capture.getState() == CaptureService::finished; },
                                         kalvo::test::conditionWaitMs));
}

void captureTake (CaptureService& capture, juce::int64 frames, double rate)
{
    pushTake (capture, frames, rate);
    capture.requestStop();
    waitUntilFinished (capture);
}
} // namespace

TEST_F (ControllerFixture, AFinishedCaptureBecomesTheSelectedTakeOnce)
{
    auto capture = std::make_shared<CaptureService>();
    const auto takeFile = work.getChildFile ("Takes").getChildFile ("Capture.wav");
    // The capture starts before the controller is bound, so the test makes the folder itself.
    work.getChildFile ("Takes").createDirectory();

    // The session already lists the file the capture writes, after another take.
    const MasteringTake listed { newTakeId(), "Capture", takeFile.getFullPathName(), 44100.0, 2, 1000 };
    const MasteringTake other { newTakeId(), "Other", (scratch / "Other.wav").getFullPathName(), 44100.0, 2, 1000 };
    chain.session = writeSessionTree ({ { other, listed }, {}, 0, -1 });

    // The capture already runs when the host is bound, so the controller has to adopt one it did
    // not start.
    ASSERT_EQ (capture->start (newTakeId(), "Capture", takeFile, 44100.0, 2), "");
    auto host = chain.host (work);
    host.capture = capture;
    controller.setHost (std::move (host));
    controller.update();
    EXPECT_TRUE (controller.getModel().capturing);

    captureTake (*capture, 441000, 44100.0);
    // Checked again because a timeout inside captureTake does not stop this test.
    ASSERT_EQ (capture->getState(), (int) CaptureService::finished);
    controller.update();

    const auto& m = controller.getModel();
    // 441000 frames at 44100 Hz are 10.0 seconds; the 1000 frames in the old entry must not be
    // used.
    EXPECT_EQ (m.status, "Captured 10.0 seconds. This performance is fixed for comparison.");
    EXPECT_FALSE (m.capturing);
    // Still two takes: the existing entry was reused, not doubled, and the selection moved from 0
    // to 1.
    EXPECT_EQ (m.takes.size(), 2u);
    EXPECT_EQ (m.selectedTake, 1);
    EXPECT_EQ (readSessionTree (chain.session).selectedTake, 1);

    // Finishing a capture that is no longer followed is refused.
    controller.finishCapture();
    EXPECT_EQ (m.status, "Capture a performance before finishing Deep Analysis.");
}

TEST_F (ControllerFixture, ACaptureStartedHereIsFinishedIntoProposals)
{
    controller.startCapture();
    EXPECT_EQ (controller.getModel().status, "This host does not provide capture.");

    auto capture = std::make_shared<CaptureService>();
    auto host = chain.host (work);
    host.capture = capture;
    // The capture started below takes its rate from this spec, so it must equal the rate of the
    // pushed blocks.
    host.getProcessSpec = [] { return ProcessSpec { 44100.0, 512, 2, 0 }; };
    controller.setHost (std::move (host));

    controller.startCapture();
    EXPECT_EQ (controller.getModel().status, "Capturing the performance...");
    EXPECT_TRUE (controller.getModel().capturing);
    pushTake (*capture, 3 * 44100, 44100.0);
    // The stop is only requested here. The take is complete later, and the update() after the wait
    // both lists it and starts the proposals.
    controller.finishCapture();
    EXPECT_EQ (controller.getModel().status,
               "Finishing capture. Deep Analysis begins when the complete take is ready.");
    waitUntilFinished (*capture);
    controller.update();
    ASSERT_EQ (controller.getModel().takes.size(), 1u);
    EXPECT_EQ (controller.getModel().status, "Analyzing and preparing proposals...");
    runUntilIdle (controller);
    EXPECT_EQ (controller.getModel().status, "Three proposals are ready. Your live settings have not changed.");
    EXPECT_EQ (juce::File (controller.getModel().takes[0].file).getParentDirectory(), work.getChildFile ("Takes"));
}

TEST_F (ControllerFixture, TheDeliveryJobRendersExactlyWhatAFinalizeRenderGives)
{
    controller.setHost (chain.host (work));
    importTake (source ("Song.wav", 4.0));
    // Bitrate 0 is enough for the WAV format, and this host has no codec.
    controller.deliver (scratch / "job.wav", 1, 0.0, 0);
    runUntilIdle (controller);
    ASSERT_EQ (controller.getModel().status, "Rendered file measured. Delivery report is ready.");

    const auto take = controller.getModel().takes[0];
    // The performance pass is the counter-check: if both qualities gave the same bytes, the match
    // with finalize would prove nothing.
    for (int quality : { (int) MasteringState::finalize, (int) MasteringState::performance })
    {
        auto state = chain.state;
        state.quality = quality;
        ASSERT_EQ (renderDelivery (take, state, { scratch / "direct.wav", pcm24, true, 0.0 }, nullptr).error, "");
        EXPECT_EQ (bytesOf (scratch / "job.wav") == bytesOf (scratch / "direct.wav"),
                   quality == MasteringState::finalize);
    }
}

TEST_F (ControllerFixture, RefusalsNameWhatIsMissing)
{
    controller.setHost (chain.host (work));
    controller.analyzeTake();
    EXPECT_EQ (controller.getModel().status, "Capture or import a take first.");
    controller.prepareComparison (0.0, 0, 0.0);
    EXPECT_EQ (controller.getModel().status, "Capture or import a take first.");

    importTake (source ("Song.wav"));
    // A bitrate other than 0 asks for a preview through the codec, which this host lacks; the
    // calls with 0 do not need one.
    controller.prepareComparison (0.0, 192, 0.0);
    EXPECT_EQ (controller.getModel().status, "This host does not provide a codec.");

    auto host = chain.host (work);
    host.setPreview = nullptr;
    // Binding again restores the take from the session in the chain, so the next refusal is about
    // the missing preview callback and not about a missing take.
    controller.setHost (std::move (host));
    controller.selectTake (0);
    controller.prepareComparison (0.0, 0, 0.0);
    EXPECT_EQ (controller.getModel().status, "This host does not provide preview playback.");

    controller.setPreviewMode (liveMix);
    EXPECT_EQ (controller.getModel().previewMode, (int) liveMix);
    // With no job running, cancelling must leave the status as it was.
    controller.cancelJob();
    EXPECT_EQ (controller.getModel().status, "This host does not provide preview playback.");

    chain.state.globalBypassed = true;
    controller.update();
    controller.setAnalysisActive (true);
    // One take is listed, so index 5 is out of range and ignored. For references, -1 is a valid
    // choice that means none.
    controller.selectTake (5);
    EXPECT_EQ (controller.getModel().selectedTake, 0);
    controller.selectReference (-1);
    EXPECT_EQ (controller.getModel().selectedReference, -1);
}
