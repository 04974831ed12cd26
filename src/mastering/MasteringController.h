#pragma once

#include "mastering/MasteringCandidate.h"
#include "mastering/MasteringChainHost.h"

#include <memory>
#include <vector>

namespace kalvo::mastering
{

/** Drives the guided mastering workflow: binds to one chain through a
    MasteringChainHost, mirrors its state, meters and analysis, keeps the takes
    and references, runs the long operations as one job at a time on a worker
    thread and reports every outcome as a one-line status text.

    Message thread only, including the destructor, which waits for a running job.
    Job bodies work on copies and never touch the model or the host.
*/
class MasteringController
{
public:
    enum JobKind
    {
        loadSaved = 0,
        import = 1,
        analysis = 2,
        proposals = 3,
        comparison = 4,
        delivery = 5
    };

    /** What the editor reads every frame. */
    struct Model
    {
        MasteringState state;
        MeterSnapshot meters;
        MasteringVisualSnapshot visual;
        std::vector<MasteringTake> takes, references;
        std::vector<MasteringCandidate> candidates;
        int selectedTake = -1, selectedReference = -1, selectedCandidate = -1;
        juce::String status, analysisReport, deliveryReport, comparisonNote, deliveredFile;
        bool chainBound = false, jobRunning = false, capturing = false, comparisonReady = false;
        bool codecAvailable = false, codecComparison = false, loudnessMatch = true;
        int previewMode = liveMix;
        float jobProgress = 0.0f; // the running WAV delivery's share done, 0 to 1; 0 for other jobs
        std::uint64_t hostGeneration = 0; // changes whenever the host or the saved session is replaced
    };

    MasteringController();
    ~MasteringController();

    /** Binds to a chain, or unbinds with an all-empty host. Never waits for a job. */
    void setHost (MasteringChainHost);

    /** The per-frame poll (60 Hz): mirrors the chain, collects a finished job, follows a capture. */
    void update();

    const Model& getModel() const noexcept;

    void importAudio (const juce::File&, bool asReference);
    void analyzeTake();
    void generateCandidates();
    void applyCandidate (bool lockChangedModules);

    /** The live state with the selected proposal merged in, or the live state. */
    MasteringState getCandidateState() const;

    /** bitrateKbps 0 or less: a WAV comparison; else through the host's codec at that bitrate. */
    void prepareComparison (double previewStartSeconds, int bitrateKbps, double referenceStartSeconds);

    /** Delivers the selected take with the chosen master settings at finalize quality.
        outputFormat: 0 WAV 16-bit + dither, 1 WAV 24-bit + dither, 2 WAV float, 3 MP3.
        sampleRate 0 keeps the take's rate. */
    void deliver (const juce::File& file, int outputFormat, double sampleRate, int bitrateKbps);

    void selectTake (int index);
    void selectReference (int index);
    void selectCandidate (int index);
    void setPreviewMode (PreviewMode);
    void setLoudnessMatch (bool);
    void setAnalysisActive (bool);

    /** Applies the edit to the live state, sanitises and publishes it; complete = the gesture ended. */
    void editState (const std::function<void (MasteringState&)>& edit, bool complete);

    void cancelJob();
    /** Starts the chain's capture into a new take file below "Takes" and follows it;
        update() turns the finished recording into the selected take. */
    void startCapture();
    /** Ends the followed capture and proposes masters for it once it is complete. */
    void finishCapture();
    void stopCapture();

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringController)
};

} // namespace kalvo::mastering
