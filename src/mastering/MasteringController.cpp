/*
 * Runs the mastering workflow on the message thread and hands slow work to one background job at a
 * time. A task copies what it needs, runs on the worker thread and leaves a Result; update(),
 * which has to be called regularly, collects it and turns it into changes of the model. The same
 * call follows the host's live state, its saved session and a running capture. A generation
 * counter separates hosts and sessions, so that a job started under an earlier one is dropped when
 * it ends. Changes that make a rendered comparison stale return playback to the live mix.
 */
#include "mastering/MasteringController.h"

#include "audio/mastering/MasteringChainTree.h"
#include "base/RegularFile.h"
#include "mastering/AudioImport.h"
#include "mastering/ComparisonPreview.h"
#include "mastering/EncodedDelivery.h"
#include "mastering/MasteringProposals.h"
#include "mastering/MasteringSessionTree.h"

#include <cmath>
#include <limits>
#include <thread>

namespace kalvo::mastering
{

namespace
{
constexpr int copyChunkBytes = 262144;
constexpr int copyWriteBufferBytes = 16384;
constexpr int mp3OutputFormat = 3;

bool exists (const MasteringTake& take)
{
    return juce::File::isAbsolutePath (take.file) && juce::File (take.file).existsAsFile();
}

juce::String missingAudioStatus (const std::vector<MasteringTake>& takes, const std::vector<MasteringTake>& references)
{
    juce::StringArray missing;
    for (const auto* list : { &takes, &references })
        for (const auto& take : *list)
            if (! exists (take))
                missing.add (take.name);

    return missing.isEmpty() ? juce::String()
                             : "Missing audio: " + missing.joinIntoString (", ") + ". Reimport the files to continue.";
}

/** The proposal a delivery renders and the loudness it said it lands at. */
struct ProposalAim
{
    juce::String name;
    float lufs = std::numeric_limits<float>::quiet_NaN();
};

constexpr float aimToleranceLu = 0.5f;

/** Empty when the delivery measures what its proposal said; otherwise which loudness it has instead, and why. */
juce::String describeMissedAim (const ProposalAim& aim, const DeliveryReport& delivery)
{
    // An aim that is NaN or a measurement that is not finite cannot be compared, so neither
    // produces a text.
    const auto measured = delivery.measurement.loudness.integratedLufs;
    if (aim.name.isEmpty() || ! std::isfinite (aim.lufs) || ! std::isfinite (measured)
        || std::abs (measured - aim.lufs) <= aimToleranceLu)
        return {};

    juce::String text;
    text << "This delivery measures " << juce::String (measured, 1) << " LUFS, not the " << juce::String (aim.lufs, 1)
         << " LUFS that " << aim.name << " was to land at: ";
    // For an aim of -9.0 LUFS and a measurement of -10.1, the difference of 1.1 is over the
    // tolerance; a trim of -1.10 dB then gives the ceiling as the reason. A trim within 0.05 dB of
    // zero is too small to explain the miss, so the text points to the part of the take that was
    // fitted instead.
    if (delivery.trimDb < -0.05f)
        text << "it was lowered by " << juce::String (-delivery.trimDb, 2)
             << " dB to keep its true peak under the ceiling.";
    else
        text << "the whole take is " << (measured < aim.lufs ? "quieter" : "louder")
             << " through the master than the part of it the proposal was fitted on.";
    return text;
}
} // namespace

// State and steps behind the controller. Its members belong to the message thread; a worker
// touches its Job and what the work captured, so the controller can change host or model while a
// job runs.
class MasteringController::Impl
{
public:
    struct Result
    {
        int kind = JobKind::analysis;
        juce::String message; // non-empty: the job failed with this status
        MasteringTake importedTake;
        bool isReference = false;
        std::vector<MasteringTake> takes, references;
        MeasurementReport analysis;
        std::vector<MasteringCandidate> candidates;
        DeliveryReport delivery;
        ProposalAim aim; // the proposal a delivery renders, when it renders one
        std::shared_ptr<MasteringPreview> preview;
        juce::String note;
        bool codecComparison = false;
    };

    /** Shared by the controller and its worker: the worker writes `result`, then sets `finished`. */
    struct Job
    {
        CancelFlag cancelled { false }; // written by the message thread
        std::atomic<bool> finished { false };
        std::uint64_t generation = 0;
        int kind = JobKind::analysis;
        Result result;
    };

    using Work = std::function<Result (const CancelFlag&)>;

    MasteringChainHost host;
    Model model;
    // Non-null from a successful start until reportResult collects the job, so the controller
    // still counts as busy for a moment after the worker has finished.
    std::shared_ptr<Job> job;
    std::shared_ptr<std::atomic<float>> deliveryProgress; // of the running delivery, written by its job
    std::thread worker;
    std::uint64_t generation = 0;
    ProposalAim appliedAim; // the proposal applied last, while the live settings are still its
    // The live settings as they stood after that proposal was applied; deliver compares against
    // them to tell whether the aim still holds.
    juce::ValueTree appliedTree;
    // captureActive means that a capture still has to be followed to its end, including a finished
    // one whose take is not in the list yet. deepAnalysisRequested is set by finishCapture and
    // becomes a path in pendingAnalysisFile once the take exists.
    bool needsScan = false, captureActive = false, analysisActive = false, deepAnalysisRequested = false;
    juce::String pendingAnalysisFile;
    // A deep copy of the session last read or written; readSession compares the host's tree with
    // it to notice outside changes such as an undo.
    juce::ValueTree cachedSession;

    //==============================================================================
    void startJob (int kind, const juce::String& startText, Work work)
    {
        if (job != nullptr)
        {
            model.status = "Finish or cancel the current task first.";
            return;
        }

        // Assigning to a std::thread that is still joinable would end the program.
        if (worker.joinable())
            worker.join();

        auto newJob = std::make_shared<Job>();
        newJob->generation = generation;
        newJob->kind = kind;

        try
        {
            // The lambda holds its own reference to the job, so the worker's data stays valid
            // whatever the controller does with its pointer. The member is set after the thread
            // exists, so a failed start leaves it null and a later task can still begin.
            worker = std::thread ([newJob, work = std::move (work)] { runJob (*newJob, work); });
        }
        catch (const std::exception&)
        {
            // The system refused a thread: nothing runs, and the user is told.
            model.status = "The mastering task could not be started.";
            return;
        }

        job = std::move (newJob);
        model.jobRunning = true;
        model.status = startText;
    }

    // Worker side of a job. An exception that left this function would end the program, so both
    // handlers turn it into a failure message and discard a partly filled result.
    static void runJob (Job& j, const Work& work)
    {
        Result result;
        try
        {
            result = work (j.cancelled);
        }
        catch (const std::exception& e)
        {
            result = {};
            result.message = e.what();
        }
        catch (...)
        {
            result = {};
            result.message = "The mastering task could not be completed.";
        }

        j.result = std::move (result);
        j.result.kind = j.kind;
        // The release store comes last: paired with the acquire load in reportResult, it
        // guarantees that the message thread sees the completed result.
        j.finished.store (true, std::memory_order_release);
    }

    // Collects a finished job and moves its result into the model. The job is released first, so
    // the rest of update() finds the controller free. Results from an earlier generation,
    // cancelled jobs and failed jobs return before the switch and leave the takes, proposals and
    // comparison as they are.
    void reportResult()
    {
        if (job == nullptr || ! job->finished.load (std::memory_order_acquire))
            return;

        if (worker.joinable())
            worker.join();

        auto done = std::move (job);
        model.jobRunning = false;

        // Tested before the cancel flag: setHost and readSession also cancel the job, and the
        // status they have set must not be replaced by the one for a cancelled task.
        if (done->generation != generation)
            return;

        if (done->cancelled.load())
        {
            model.status = "Task cancelled.";
            return;
        }

        auto& r = done->result;
        if (r.message.isNotEmpty())
        {
            model.status = r.message;
            return;
        }

        switch (r.kind)
        {
            case loadSaved:
                model.takes = r.takes;
                model.references = r.references;
                if (! model.takes.empty())
                    model.selectedTake = (int) model.takes.size() - 1;
                if (! model.references.empty())
                    model.selectedReference = 0;
                model.status = "Ready.";
                break;

            case import:
                if (r.isReference)
                {
                    model.references.push_back (r.importedTake);
                    model.selectedReference = (int) model.references.size() - 1;
                }
                else
                {
                    model.takes.push_back (r.importedTake);
                    model.selectedTake = (int) model.takes.size() - 1;
                    // The proposals were made for the take selected before; a new reference leaves
                    // them valid.
                    clearProposals();
                }
                dropComparison();
                model.status = "Imported " + r.importedTake.name + ".";
                writeSession();
                break;

            case analysis:
                model.analysisReport = measurementReportText (r.analysis);
                model.status = "Analysis complete. Audition changes before applying them.";
                break;

            case proposals:
                model.analysisReport = measurementReportText (r.analysis);
                if (r.note.isNotEmpty())
                    model.analysisReport << "\n\n" << r.note;
                model.candidates = r.candidates;
                // With a proposal selected, getCandidateState merges it in, so comparisons and
                // deliveries use the first one even before it is applied to the chain.
                model.selectedCandidate = 0;
                dropComparison();
                model.status = "Three proposals are ready. Your live settings have not changed.";
                break;

            case comparison:
                // The clips are handed over while the mode stays on the live mix; playback changes
                // when setPreviewMode is called.
                if (host.setPreview)
                    host.setPreview (r.preview);
                model.comparisonReady = true;
                model.comparisonNote = r.note;
                model.codecComparison = r.codecComparison;
                model.status = r.codecComparison
                                   ? "Codec preview ready. Compare PCM and MP3 or audition codec artifacts."
                                   : "Preview ready. Choose Original, Master, Reference, or Difference.";
                break;

            case delivery:
            {
                model.deliveredFile = r.delivery.take.file;
                const auto missedAim = describeMissedAim (r.aim, r.delivery);
                model.deliveryReport =
                    measurementReportText (r.delivery.measurement) + "\n\n" + r.note
                    + (missedAim.isNotEmpty() ? "\n" + missedAim : juce::String())
                    + (r.delivery.ceilingPassed ? "\nCeiling check passed." : "\nCeiling check did not pass.");
                // The ceiling outranks the loudness: a file that is over is reported as such even
                // when it also missed its aim.
                model.status = ! r.delivery.ceilingPassed ? "Rendered file requires review: ceiling check did not pass."
                               : missedAim.isNotEmpty()   ? missedAim
                                                          : "Rendered file measured. Delivery report is ready.";
                break;
            }

            default: break;
        }
    }

    //==============================================================================
    void dropComparison()
    {
        // Returns playback to the live mix and marks the comparison as unusable. The clips
        // themselves are not withdrawn here; clearHostSide does that.
        if (host.setPreviewMode)
            host.setPreviewMode (liveMix, model.loudnessMatch);
        model.previewMode = liveMix;
        model.comparisonReady = false;
        model.comparisonNote = {};
        model.codecComparison = false;
    }

    void clearProposals()
    {
        model.analysisReport = {};
        model.candidates.clear();
        model.selectedCandidate = -1;
        appliedAim = {}; // its loudness was that of another take
    }

    // Other kinds of job go on with the settings they copied at the start, while a comparison
    // would present settings that are no longer live.
    void cancelRunningComparison()
    {
        if (job != nullptr && job->kind == comparison)
            job->cancelled.store (true);
    }

    bool hasSelectedTake() const { return model.selectedTake >= 0 && (size_t) model.selectedTake < model.takes.size(); }

    //==============================================================================
    void writeSession()
    {
        if (! host.setSessionTree)
            return;

        const auto tree =
            writeSessionTree ({ model.takes, model.references, model.selectedTake, model.selectedReference });
        host.setSessionTree (tree);
        // Reads the tree back after writing, as the host may hand out a different form of it, and
        // deep-copies it, as ValueTree handles share their data. Otherwise the next readSession
        // could take the controller's own write for an outside change, or miss a real one made in
        // the shared tree.
        cachedSession = (host.getSessionTree ? host.getSessionTree() : tree).createCopy();

        if (host.notifyEdited)
            host.notifyEdited (true);
    }

    void fillFromSession (const juce::ValueTree& session)
    {
        auto lists = readSessionTree (session);
        model.takes = std::move (lists.takes);
        model.references = std::move (lists.references);
        model.selectedTake = lists.selectedTake;
        model.selectedReference = lists.selectedReference;
    }

    // Runs on each update(). An equal tree ends the call; a different one, from an undo or a
    // loaded project for example, replaces the takes and references and clears the proposals, the
    // report and the comparison.
    void readSession()
    {
        if (! host.getSessionTree)
            return;

        const auto fetched = host.getSessionTree();
        if (fetched.isEquivalentTo (cachedSession))
            return;

        cachedSession = fetched.createCopy();
        deepAnalysisRequested = false;
        pendingAnalysisFile = {};
        // The new generation makes reportResult ignore a job that was started for the previous
        // session, even one that finishes before it notices the cancel.
        model.hostGeneration = ++generation;

        if (job != nullptr)
            job->cancelled.store (true);

        dropComparison();
        model.takes.clear();
        model.references.clear();
        model.candidates.clear();
        model.selectedCandidate = -1;
        model.analysisReport = {};
        fillFromSession (fetched);
        model.status = "Mastering takes and references restored from project state.";
    }

    // Rebuilds the lists from the folders for a host without a saved session. Files that cannot be
    // inspected are left out, and a cancel returns a partial list that reportResult discards.
    void scan()
    {
        const auto folder = host.folder;
        startJob (loadSaved, "Loading saved takes...",
                  [folder] (const CancelFlag& cancel)
                  {
                      Result result;
                      for (auto* list : { &result.takes, &result.references })
                      {
                          auto files = folder.getChildFile (list == &result.takes ? "Takes" : "References")
                                           .findChildFiles (juce::File::findFiles, false);
                          // The order of a directory listing depends on the file system; sorting
                          // makes the list, and with it the default selection, repeatable.
                          std::sort (files.begin(), files.end(),
                                     [] (const juce::File& a, const juce::File& b)
                                     { return a.getFullPathName().compare (b.getFullPathName()) < 0; });

                          for (const auto& file : files)
                          {
                              if (cancel.load())
                                  return result;
                              if (MasteringTake take; inspectAudioFile (file, take).isEmpty())
                                  list->push_back (take);
                          }
                      }
                      return result;
                  });
    }

    // Copies the source into the folder, so that later changes to the original do not alter the
    // take. The source is inspected before the copy, so a file that is not usable audio leaves no
    // copy behind, and the copy is inspected afterwards, so the take describes the stored file.
    static Result importBody (const juce::File& source, bool asReference, const juce::File& folder,
                              const CancelFlag& cancel)
    {
        Result result;
        result.isReference = asReference;

        if (auto created = folder.createDirectory(); created.failed())
            return result.message = created.getErrorMessage(), result;

        if (cancel.load())
            return result;

        MasteringTake inspected;
        if (result.message = inspectAudioFile (source, inspected); result.message.isNotEmpty())
            return result;

        const auto copy =
            folder.getChildFile (source.getFileNameWithoutExtension() + "-" + newTakeId() + source.getFileExtension());
        {
            // This scope closes both streams before the copy is deleted or inspected below.
            juce::String refusal;
            const auto in = RegularFile::openStream (source, -1, refusal);
            juce::FileOutputStream out (copy, copyWriteBufferBytes);

            if (in == nullptr || ! out.openedOk())
            {
                result.message = "Could not store a fixed copy of the imported audio.";
            }
            else
            {
                juce::HeapBlock<char> chunk (copyChunkBytes);
                while (! in->isExhausted() && ! cancel.load())
                {
                    const int got = in->read (chunk.get(), copyChunkBytes);
                    // Getting no bytes before the end of the stream counts as a failure, which
                    // also keeps the loop from spinning.
                    if (got <= 0 || ! out.write (chunk.get(), (size_t) got))
                    {
                        result.message = "Copying the imported audio failed.";
                        break;
                    }
                }
                out.flush();
                if (result.message.isEmpty() && out.getStatus().failed())
                    result.message = out.getStatus().getErrorMessage();
            }
        }

        if (cancel.load() || result.message.isNotEmpty())
        {
            copy.deleteFile();
            return result;
        }

        result.message = inspectAudioFile (copy, result.importedTake);
        result.importedTake.name = source.getFileNameWithoutExtension();
        if (result.message.isNotEmpty())
            copy.deleteFile();
        return result;
    }

    //==============================================================================
    void followCapture()
    {
        // Polled by update() while a capture is open. A finished take is added or found in the
        // list, selected and saved, and the proposals and comparison of the earlier selection are
        // cleared. A take that is not usable ends the capture without touching the list.
        if (! captureActive || host.capture == nullptr)
            return;

        const int captureState = host.capture->getState();
        model.capturing = captureState == CaptureService::running || captureState == CaptureService::stopping;

        if (captureState == CaptureService::finished)
        {
            const auto take = host.capture->getCompletedTake();
            captureActive = false;

            if (! take.isUsable())
            {
                deepAnalysisRequested = false;
                pendingAnalysisFile = {};
                return;
            }

            // Keeps the path instead of starting the analysis, because another job may be running;
            // update() picks it up when the controller is free.
            if (deepAnalysisRequested)
                pendingAnalysisFile = take.file;
            deepAnalysisRequested = false;

            // The take may already have come in through the session, so it is looked up by path to
            // avoid a duplicate.
            const auto found = std::find_if (model.takes.begin(), model.takes.end(),
                                             [&] (const MasteringTake& t) { return t.file == take.file; });
            if (found == model.takes.end())
            {
                model.takes.push_back (take);
                model.selectedTake = (int) model.takes.size() - 1;
            }
            else
            {
                model.selectedTake = (int) std::distance (model.takes.begin(), found);
            }

            clearProposals();
            dropComparison();
            model.status = "Captured " + juce::String ((double) take.frames / take.sampleRate, 1)
                           + " seconds. This performance is fixed for comparison.";
            writeSession();
        }
        else if (captureState == CaptureService::failed)
        {
            captureActive = false;
            deepAnalysisRequested = false;
            pendingAnalysisFile = {};
            model.status = host.capture->getError();
        }
    }

    // Detaches the controller from the host that is still bound, for setHost and the destructor.
    // The mode goes back to the live mix before the clips are withdrawn, so playback is not left
    // on a clip that is gone.
    void clearHostSide()
    {
        if (host.setAnalysisActive)
            host.setAnalysisActive (false);
        analysisActive = false;
        if (host.setPreviewMode)
            host.setPreviewMode (liveMix, model.loudnessMatch);
        if (host.setPreview)
            host.setPreview (nullptr);
        model.previewMode = liveMix;
        model.comparisonReady = false;
        model.comparisonNote = {};
        model.codecComparison = false;
    }
};

//==============================================================================
MasteringController::MasteringController() : impl (std::make_unique<Impl>()) {}

// The cancel is cooperative: the join waits until the work returns. It cannot be skipped, as
// destroying a joinable std::thread ends the program.
MasteringController::~MasteringController()
{
    impl->clearHostSide();

    if (impl->captureActive && impl->host.capture != nullptr)
        impl->host.capture->requestStop();

    if (impl->job != nullptr)
        impl->job->cancelled.store (true);

    if (impl->worker.joinable())
        impl->worker.join();
}

const MasteringController::Model& MasteringController::getModel() const noexcept { return impl->model; }

// Releases the old host first and then rebuilds the model from the new one. A job of the old host
// is not waited for: it is cancelled, runs on with its own copies and is ignored through the
// raised generation. Until update() collects it, jobRunning stays true and new tasks are refused.
void MasteringController::setHost (MasteringChainHost newHost)
{
    auto& d = *impl;
    d.clearHostSide();

    if (d.captureActive && d.host.capture != nullptr)
        d.host.capture->requestStop();

    if (d.job != nullptr)
        d.job->cancelled.store (true);

    ++d.generation;
    d.host = std::move (newHost);
    d.captureActive = false;
    d.deepAnalysisRequested = false;
    d.pendingAnalysisFile = {};

    d.model = {};
    d.model.chainBound = static_cast<bool> (d.host.getState);
    d.model.hostGeneration = d.generation;
    d.model.jobRunning = d.job != nullptr;
    d.model.codecAvailable = d.host.codec != nullptr;
    if (d.model.chainBound)
        d.model.state = d.host.getState();

    const auto session = d.host.getSessionTree ? d.host.getSessionTree() : juce::ValueTree();
    d.cachedSession = session.createCopy();
    if (session.isValid())
        d.fillFromSession (session);

    // Scanning the folder is the fallback for a chain without a saved session. It waits for
    // update(), because the old job may still occupy the controller.
    d.needsScan = d.model.chainBound && ! d.host.getSessionTree && d.host.folder != juce::File();

    if (d.host.capture != nullptr)
    {
        const int state = d.host.capture->getState();
        d.captureActive = state == CaptureService::running || state == CaptureService::stopping;
        if (state == CaptureService::finished)
        {
            const auto take = d.host.capture->getCompletedTake();
            // A capture that has ended without its take reaching the list is picked up here, and
            // the next update() adds it. A take already listed is not announced again.
            d.captureActive = take.isUsable()
                              && std::none_of (d.model.takes.begin(), d.model.takes.end(),
                                               [&] (const MasteringTake& t) { return t.file == take.file; });
        }
        d.model.capturing = d.captureActive && state != CaptureService::finished;
    }

    d.model.status = missingAudioStatus (d.model.takes, d.model.references);
    if (d.model.status.isEmpty())
        d.model.status = d.model.chainBound ? "Realtime mastering is ready." : "No mastering engine connected.";
}

// Polls the host and advances the work. The order matters: readSession runs before reportResult,
// so a session change also discards a job that has just finished, and followCapture runs before
// the pending analysis, so a capture that ends now can be analysed in the same call.
void MasteringController::update()
{
    auto& d = *impl;

    if (d.host.getState)
    {
        const auto live = d.host.getState();
        // An edit made through editState is already in the model, so a difference usually comes
        // from elsewhere, such as an undo, and makes the comparison stale.
        if (! (live == d.model.state))
        {
            d.model.state = live;
            d.cancelRunningComparison();
            d.dropComparison();
        }
    }

    if (d.host.getMeterSnapshot)
        d.model.meters = d.host.getMeterSnapshot();

    if (d.analysisActive && d.host.getVisualSnapshot)
        d.model.visual = d.host.getVisualSnapshot();

    d.readSession();
    d.reportResult();
    d.model.jobProgress = d.job != nullptr && d.deliveryProgress != nullptr ? d.deliveryProgress->load() : 0.0f;
    if (d.job == nullptr)
        d.deliveryProgress.reset();

    if (d.needsScan && d.job == nullptr)
    {
        d.needsScan = false;
        d.scan();
    }

    d.followCapture();

    if (d.pendingAnalysisFile.isNotEmpty() && d.job == nullptr)
    {
        // Clears the request as it is taken, so the analysis starts once. The take is looked up
        // again because the list may have changed while another job ran, and it is selected
        // because generateCandidates works on the selection.
        const auto path = std::exchange (d.pendingAnalysisFile, {});
        const auto found = std::find_if (d.model.takes.begin(), d.model.takes.end(),
                                         [&] (const MasteringTake& t) { return t.file == path; });
        if (found != d.model.takes.end())
        {
            d.model.selectedTake = (int) std::distance (d.model.takes.begin(), found);
            generateCandidates();
        }
    }
}

void MasteringController::importAudio (const juce::File& file, bool asReference)
{
    const auto folder = impl->host.folder.getChildFile (asReference ? "References" : "Takes");
    impl->startJob (import, "Importing audio...",
                    [file, asReference, folder] (const CancelFlag& cancel)
                    { return Impl::importBody (file, asReference, folder, cancel); });
}

void MasteringController::analyzeTake()
{
    auto& d = *impl;
    if (! d.hasSelectedTake())
    {
        d.model.status = "Capture or import a take first.";
        return;
    }

    // Copied, because the worker must not read the model while the message thread changes it.
    const auto take = d.model.takes[(size_t) d.model.selectedTake];
    d.startJob (analysis, "Measuring the complete take...",
                [take] (const CancelFlag& cancel)
                {
                    Impl::Result result;
                    result.analysis = measureTake (take, &cancel);
                    result.message = result.analysis.error;
                    return result;
                });
}

// Measures the selected take, derives proposals from the measurement and the current settings, and
// then fits their drives on a clip of the take. A failed measurement or a cancel skips the last
// two steps.
void MasteringController::generateCandidates()
{
    auto& d = *impl;
    if (! d.hasSelectedTake())
    {
        d.model.status = "Capture or import a take first.";
        return;
    }

    const auto take = d.model.takes[(size_t) d.model.selectedTake];
    const auto live = d.model.state;
    d.startJob (proposals, "Analyzing and preparing proposals...",
                [take, live] (const CancelFlag& cancel)
                {
                    Impl::Result result;
                    result.analysis = measureTake (take, &cancel);
                    result.message = result.analysis.error;
                    if (result.message.isEmpty() && ! cancel.load())
                    {
                        result.candidates = makeProposals (result.analysis, live);

                        // Without a clip the drives stay as the measurement alone gives them.
                        juce::AudioBuffer<float> clip;
                        if (readPreviewClip (take, proposalFitStartSeconds (result.analysis), proposalFitSeconds,
                                             take.sampleRate, clip)
                                .isEmpty())
                            result.note =
                                fitProposalDrives (result.candidates, result.analysis, clip, take.sampleRate, &cancel);
                    }
                    return result;
                });
}

// The settings that a comparison or a delivery renders: the live ones, with the selected proposal
// merged in. An index outside the list, such as -1, gives the live settings alone.
MasteringState MasteringController::getCandidateState() const
{
    const auto& m = impl->model;
    if (m.selectedCandidate >= 0 && (size_t) m.selectedCandidate < m.candidates.size())
        return mergeCandidate (m.state, m.candidates[(size_t) m.selectedCandidate].state);
    return m.state;
}

void MasteringController::applyCandidate (bool lockChangedModules)
{
    auto& d = *impl;
    if (d.model.selectedCandidate < 0 || (size_t) d.model.selectedCandidate >= d.model.candidates.size())
        return;

    const auto candidate = d.model.candidates[(size_t) d.model.selectedCandidate].state;
    editState (
        [&] (MasteringState& s)
        {
            const auto before = s;
            s = mergeCandidate (before, candidate);
            if (lockChangedModules)
            {
                const auto changed = changedModules (before, s);
                // Locks set before are kept; a module that the proposal left unchanged does not
                // gain one.
                for (size_t i = 0; i < changed.size(); ++i)
                    s.locked[i] = s.locked[i] || changed[i];
            }
        },
        true);

    // The index is still valid, as editState changes neither the list nor the selection. The tree
    // is taken from the model after the edit, so it holds the sanitised settings that deliver will
    // compare.
    const auto& applied = d.model.candidates[(size_t) d.model.selectedCandidate];
    d.appliedAim = { applied.name, applied.expectedLufs };
    d.appliedTree = writeState (d.model.state);
    // Deselected so that getCandidateState does not merge the proposal a second time into settings
    // that already contain it.
    d.model.selectedCandidate = -1;
    d.model.status =
        lockChangedModules ? "Applied proposal and locked its changed modules." : "Applied proposal to the live chain.";
}

// Starts a render of clips for the host to audition. A bitrate below 1 asks for a WAV comparison
// and needs no codec. The previous comparison is dropped before the new one starts, so a stale
// clip does not play in the meantime.
void MasteringController::prepareComparison (double previewStartSeconds, int bitrateKbps, double referenceStartSeconds)
{
    auto& d = *impl;
    if (! d.hasSelectedTake())
        return void (d.model.status = "Capture or import a take first.");
    if (! d.host.setPreview || ! d.host.setPreviewMode)
        return void (d.model.status = "This host does not provide preview playback.");
    if (bitrateKbps >= 1 && d.host.codec == nullptr)
        return void (d.model.status = "This host does not provide a codec.");

    d.dropComparison();

    ComparisonRequest request;
    request.take = d.model.takes[(size_t) d.model.selectedTake];
    request.state = getCandidateState();
    request.state.quality = MasteringState::finalize;
    if (d.model.selectedReference >= 0 && (size_t) d.model.selectedReference < d.model.references.size())
        request.reference = d.model.references[(size_t) d.model.selectedReference];
    request.previewRate = d.host.getProcessSpec ? d.host.getProcessSpec().sampleRate : request.take.sampleRate;
    request.folder = d.host.folder.getChildFile ("Previews");
    request.previewStartSeconds = previewStartSeconds;
    request.referenceStartSeconds = referenceStartSeconds;
    request.codec = d.host.codec;
    request.bitrateKbps = bitrateKbps;

    d.startJob (comparison, "Rendering the Finalize preview...",
                [request] (const CancelFlag& cancel)
                {
                    auto rendered = renderComparison (request, &cancel);
                    Impl::Result result;
                    result.message = rendered.message;
                    result.preview = rendered.preview;
                    result.note = rendered.note;
                    result.codecComparison = rendered.codecComparison;
                    return result;
                });
}

// Renders the selected take to a file, through the codec for MP3 and directly otherwise. The job
// works on copies of the take, settings, codec pointer and aim, so edits or a change of host do
// not alter what it renders.
void MasteringController::deliver (const juce::File& file, int outputFormat, double sampleRate, int bitrateKbps)
{
    auto& d = *impl;
    if (! d.hasSelectedTake())
        return void (d.model.status = "Capture or import a take first.");
    if (outputFormat == mp3OutputFormat && d.host.codec == nullptr)
        return void (d.model.status = "This host does not provide a codec.");

    const auto take = d.model.takes[(size_t) d.model.selectedTake];
    auto state = getCandidateState();
    state.quality = MasteringState::finalize; // files are always rendered at the higher quality
    const auto codec = d.host.codec;
    ProposalAim aim;
    // The aim is the loudness the file will be checked against. A selected proposal supplies its
    // own. Without one, the proposal applied last still counts as long as the live settings equal
    // those stored at that time; after a further edit there is no aim, and the report says nothing
    // about a missed one.
    if (d.model.selectedCandidate >= 0 && (size_t) d.model.selectedCandidate < d.model.candidates.size())
    {
        const auto& chosen = d.model.candidates[(size_t) d.model.selectedCandidate];
        aim = { chosen.name, chosen.expectedLufs };
    }
    else if (d.appliedAim.name.isNotEmpty() && writeState (d.model.state).isEquivalentTo (d.appliedTree))
    {
        aim = d.appliedAim;
    }
    // Shared, because the job writes the progress while update() reads it; the captured copy keeps
    // the value alive for the raw pointer given to renderDelivery.
    const auto progress = std::make_shared<std::atomic<float>> (0.0f);

    d.startJob (delivery, "Rendering and verifying the delivery...",
                [=] (const CancelFlag& cancel)
                {
                    Impl::Result result;
                    if (outputFormat == mp3OutputFormat)
                    {
                        CodecDeliverySettings settings;
                        settings.file = file;
                        settings.bitrateKbps = bitrateKbps;
                        settings.sampleRate = sampleRate;
                        const auto encoded = deliverEncoded (take, state, settings, *codec, &cancel);
                        result.message = encoded.error;
                        // Fits the codec report into the shape of a WAV delivery, so reportResult
                        // needs one path for both. The measurement describes the decoded audio,
                        // while the take's path is that of the encoded file.
                        result.delivery.take = encoded.measurement.take;
                        result.delivery.take.file = encoded.file;
                        result.delivery.take.name = file.getFileNameWithoutExtension();
                        result.delivery.measurement = encoded.measurement;
                        result.delivery.ceilingPassed = encoded.ceilingPassed;
                        result.delivery.truePeakDb = encoded.measurement.loudness.truePeakDb;
                        // Both trims lower the result: -0.30 dB in the render and -0.65 dB before
                        // the encode give -0.95 dB, the figure that describeMissedAim uses.
                        result.delivery.trimDb = encoded.renderTrimDb + encoded.preEncodeTrimDb;
                        result.delivery.note = encoded.note;
                    }
                    else
                    {
                        const int format = juce::jlimit (0, 2, outputFormat);
                        result.delivery = renderDelivery (
                            take, state, { file, format, format != float32, sampleRate, progress.get() }, &cancel);
                        result.message = result.delivery.error;
                    }
                    result.note = result.delivery.note;
                    result.aim = aim;
                    return result;
                });
    if (d.job != nullptr && d.job->kind == delivery)
        d.deliveryProgress = progress;
}

// Ignored while a job runs, since its result belongs to the take that was selected when it
// started.
void MasteringController::selectTake (int index)
{
    auto& d = *impl;
    if (d.job != nullptr || index < 0 || (size_t) index >= d.model.takes.size())
        return;
    d.model.selectedTake = index;
    d.clearProposals();
    d.dropComparison();
    d.writeSession();
}

// An index outside the list deselects the reference. The proposals stay, as they do not depend on
// it, but a comparison may contain a clip of it and is dropped.
void MasteringController::selectReference (int index)
{
    auto& d = *impl;
    if (d.job != nullptr)
        return;
    d.model.selectedReference = index >= 0 && (size_t) index < d.model.references.size() ? index : -1;
    d.dropComparison();
    d.writeSession();
}

// An index outside the list goes back to the live settings alone. The selection is not part of the
// session, so nothing is saved.
void MasteringController::selectCandidate (int index)
{
    auto& d = *impl;
    if (d.job != nullptr)
        return;
    d.model.selectedCandidate = index >= 0 && (size_t) index < d.model.candidates.size() ? index : -1;
    d.dropComparison();
}

// Modes other than the live mix need a rendered comparison; a refused request changes the status
// and leaves the current mode playing.
void MasteringController::setPreviewMode (PreviewMode mode)
{
    auto& d = *impl;
    if (mode != liveMix && ! d.model.comparisonReady)
        return void (d.model.status = "Render a comparison first.");
    if (mode == referenceClip && d.model.selectedReference < 0)
        return void (d.model.status = "Import a reference first.");

    d.model.previewMode = mode;
    if (d.host.setPreviewMode)
        d.host.setPreviewMode (mode, d.model.loudnessMatch);
}

void MasteringController::setLoudnessMatch (bool on)
{
    auto& d = *impl;
    d.model.loudnessMatch = on;
    if (d.host.setPreviewMode)
        d.host.setPreviewMode ((PreviewMode) d.model.previewMode, on);
}

// A request takes effect with a bound chain that is not bypassed and otherwise counts as off.
// Repeated calls with the same outcome do not reach the host.
void MasteringController::setAnalysisActive (bool requested)
{
    auto& d = *impl;
    const bool effective = requested && d.model.chainBound && ! d.model.state.globalBypassed;
    if (effective == d.analysisActive)
        return;

    d.analysisActive = effective;
    if (! effective)
    {
        // Clears the last picture, which update() no longer refreshes, but keeps its sample rate.
        MasteringVisualSnapshot empty;
        empty.sampleRate = d.model.visual.sampleRate;
        d.model.visual = empty;
    }
    if (d.host.setAnalysisActive)
        d.host.setAnalysisActive (effective);
}

// Changes the live settings. It starts from the host's state where it can, so a change made since
// the last update() is not overwritten, and gives the same sanitised result to the model and the
// host, so the next update() does not mistake it for an outside edit. Without setState the edit is
// not run.
void MasteringController::editState (const std::function<void (MasteringState&)>& edit, bool complete)
{
    auto& d = *impl;
    if (! d.host.setState)
        return;

    d.cancelRunningComparison();
    auto s = d.host.getState ? d.host.getState() : d.model.state;
    edit (s);
    d.model.state = sanitizeState (s);
    d.host.setState (d.model.state);
    d.dropComparison();

    if (d.host.notifyEdited)
        d.host.notifyEdited (complete);
}

// Clears a requested deep analysis first, so that it does not start when the current job ends. The
// job itself stops when its work next tests the flag, and a running capture goes on.
void MasteringController::cancelJob()
{
    auto& d = *impl;
    const bool deepPending = d.deepAnalysisRequested || d.pendingAnalysisFile.isNotEmpty();
    d.deepAnalysisRequested = false;
    d.pendingAnalysisFile = {};

    if (d.job != nullptr)
    {
        d.job->cancelled.store (true);
        d.model.status = "Cancelling...";
    }
    else if (deepPending)
    {
        d.model.status = "Deep Analysis cancelled. The captured take will remain available.";
    }
}

// Opens a capture and leaves the rest to update(), which follows it through followCapture. The
// folder is created before the start, and a failure in either step returns before the controller
// counts a capture as active.
void MasteringController::startCapture()
{
    auto& d = *impl;
    if (! d.model.chainBound || d.host.capture == nullptr || d.host.folder == juce::File())
        return void (d.model.status = "This host does not provide capture.");

    const auto spec = d.host.getProcessSpec ? d.host.getProcessSpec() : ProcessSpec {};
    const auto now = juce::Time::getCurrentTime();
    const auto id = newTakeId();
    const auto folder = d.host.folder.getChildFile ("Takes");
    const auto file =
        folder.getChildFile ("Capture-" + now.formatted ("%Y%m%d-%H%M%S") + "-" + id.substring (0, 8) + ".wav");

    if (auto created = folder.createDirectory(); created.failed())
        return void (d.model.status = created.getErrorMessage());

    // The channel count is held to mono or stereo: 6 becomes 2 and 0 becomes 1.
    if (auto error = d.host.capture->start (id, "Capture " + now.formatted ("%Y-%m-%d %H.%M.%S"), file, spec.sampleRate,
                                            juce::jlimit (1, 2, spec.numChannels));
        error.isNotEmpty())
        return void (d.model.status = error);

    d.captureActive = true;
    d.model.capturing = true;
    d.deepAnalysisRequested = false;
    d.pendingAnalysisFile = {};
    d.model.status = "Capturing the performance...";
}

// Stops the capture and asks for proposals on it. The request passes from here to followCapture,
// which stores the file's path when the take is complete, and from there to update(), which calls
// generateCandidates.
void MasteringController::finishCapture()
{
    auto& d = *impl;
    if (d.captureActive && d.host.capture != nullptr)
    {
        d.deepAnalysisRequested = true;
        d.host.capture->requestStop();
        d.model.status = "Finishing capture. Deep Analysis begins when the complete take is ready.";
    }
    else
    {
        d.model.status = "Capture a performance before finishing Deep Analysis.";
    }
}

// Also withdraws an analysis requested by finishCapture, so the take is kept but not analysed.
void MasteringController::stopCapture()
{
    auto& d = *impl;
    d.deepAnalysisRequested = false;
    d.pendingAnalysisFile = {};
    if (d.captureActive && d.host.capture != nullptr)
    {
        d.host.capture->requestStop();
        d.model.status = "Finishing capture...";
    }
}

} // namespace kalvo::mastering
