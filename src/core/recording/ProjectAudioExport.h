#pragma once

#include "core/recording/AudioExportFormat.h"
#include "core/recording/AudioExportLevels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace kalvo
{

class AtomicFileWriter;
class NodeGraph;
class NodeTracks;
class Transport;
namespace engine
{
class AudioTrack;
class OfflineRender;
} // namespace engine
namespace mastering
{
class TruePeakEstimator;
}

/** What one export renders and where it goes. */
struct AudioExportSettings
{
    juce::File target;
    AudioExportFormat format = AudioExportFormat::wav24;
    double sampleRate = 48000.0;
    /** From beat 0 (bar 1) on, along the project's tempo. */
    double lengthBeats = 32.0;
    /** Empty: the whole project. Otherwise only the tracks of these nodes (and the
        master track they play through). */
    juce::Array<juce::Uuid> nodeIds;
    int blockSize = 512;
};

/** Renders the open project offline into an audio file: from bar 1 for the chosen
    length, through the master track and its mastering chain (which does nothing
    while it is switched off), with the notes placed exactly where offline playback
    puts them (the project's clock is driven by the render). The file is written
    atomically: until the last block is in and the file is complete, the target is
    untouched, and a cancelled or failed export leaves no file behind.

    The owner pulls the render in slices (renderFor) between other work on the
    message thread, so that a progress bar and a cancel button keep working; run()
    renders it all at once. While an export lives, the project plays only for it
    (Transport::beginOfflineRender). Message thread. */
class ProjectAudioExport
{
public:
    enum class State
    {
        notStarted,
        rendering,
        finished,
        failed,
        cancelled
    };

    /** The graph and the tracks find the nodes' tracks; the transport renders. */
    ProjectAudioExport (Transport&, NodeGraph&, NodeTracks&, const AudioExportSettings&);
    /** An export that did not finish is cancelled: the target stays as it was. */
    ~ProjectAudioExport();

    /** Prepares the render and the file; false (state failed, getError) when it cannot. */
    bool start();

    /** Renders blocks for about that many milliseconds (at least one block), and
        finishes the file after the last. Returns the state after the slice. */
    State renderFor (double maxMilliseconds);

    /** Renders everything left; true when the file was written. */
    bool run();

    /** Stops the export and drops what was written; nothing happens once it ended. */
    void cancel();

    State getState() const noexcept { return state; }
    /** Why the export failed; empty otherwise. */
    const juce::String& getError() const noexcept { return error; }
    /** 0..1 of the samples to render. */
    double getProgress() const noexcept;
    double getLengthSeconds() const noexcept { return lengthSeconds; }
    /** The peak and true peak of what was rendered, and the samples beyond full scale;
        complete once the export finished. */
    const AudioExportLevels& getLevels() const noexcept { return levels; }
    const AudioExportSettings& getSettings() const noexcept { return settings; }

    /** The length playback of the project has (its song or arrangement), in beats;
        0 when it plays on without an end. */
    static double findSongLengthBeats (Transport&);

    /** The tracks of these nodes (their own tracks, Waveform lanes and extra output
        pairs), each once; nodes without tracks add none. */
    static juce::Array<const engine::AudioTrack*> collectNodeTracks (const NodeGraph&, const NodeTracks&,
                                                                     const juce::Array<juce::Uuid>&);

private:
    void fail (const juce::String& reason);
    void finishFile();
    void endRender();
    void measure (const juce::AudioBuffer<float>& block, int numSamples);

    Transport& transport;
    NodeGraph& graph;
    NodeTracks& tracks;
    AudioExportSettings settings;
    State state = State::notStarted;
    juce::String error;
    double lengthSeconds = 0.0;
    bool projectRendering = false;

    std::unique_ptr<AtomicFileWriter> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<engine::OfflineRender> render;
    bool writeFailed = false;
    std::unique_ptr<mastering::TruePeakEstimator> truePeak;
    float peak = 0.0f;
    AudioExportLevels levels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectAudioExport)
};

} // namespace kalvo
