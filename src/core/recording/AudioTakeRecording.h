#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kalvo
{

class CompositionNode;
class NodeGraph;
class NodePlaybackWiring;
class NodeTrackPlugins;

/** One audio take at a time into a Waveform or Slicer node: the audio of the
    first node connected into it that has an audio output is captured on that
    node's track (a capture plug-in the audio thread fills, at most 30 seconds,
    two channels), and after the capture has stopped it is written, off the
    audio thread, as a 16-bit WAV take file and loaded into the node.

    Every outcome comes back as the status text the user sees. Message thread.
*/
class AudioTakeRecording
{
public:
    static constexpr double maxTakeSeconds = 30.0;
    static constexpr int numTakeChannels = 2;
    static constexpr double fallbackSampleRate = 44100.0;

    struct Outcome
    {
        bool ok = false;
        juce::String status; // empty: nothing to report
    };

    AudioTakeRecording (NodeGraph& graph, NodeTrackPlugins& trackPlugins, NodePlaybackWiring& wiring);

    /** The first input of the node whose source has an audio output, or null. */
    static CompositionNode* findAudioSource (const NodeGraph& graph, const CompositionNode& node);

    /** Starts capturing for the node at the device's rate (fallbackSampleRate when
        there is none). Nothing for a null node or while a take is pending. */
    Outcome start (CompositionNode* node, double deviceSampleRate);

    /** Stops the capture. True when the take was running (it is left for finish());
        without a pending take the target is forgotten. */
    bool stop();

    /** Writes what was captured into a take file in folder (getLastTakeFile()),
        also when the target has gone meanwhile. Not ok (target forgotten, status
        says why) when nothing was captured or the file could not be written; ok
        keeps the target for loadTakeIntoTarget. Nothing when no capture awaits writing. */
    Outcome finish (const juce::File& folder);

    /** Loads a take file into a Waveform or Slicer node; false when it could not. */
    using TakeLoader = std::function<bool (CompositionNode& node, const juce::File& take)>;

    /** Loads the take finish() wrote into the target, with load when given (else
        into the node directly, a Slicer's take sliced at its transients), and
        forgets the target; "Audio recorded: " and its name, or why it could not be loaded. */
    Outcome loadTakeIntoTarget (const TakeLoader& load = {});

    /** The target went while its take was captured or written: the take goes to
        the replacement when that is a Waveform or Slicer, else it stays without a
        node (finish() still writes it, keepTakeWithoutNode() keeps it). */
    void targetReplaced (const juce::Uuid& oldId, CompositionNode* replacement);
    /** A take is being captured, awaits finish() or, written, awaits its node,
        whether that is still there or not. */
    bool hasPendingTake() const noexcept { return hasUnwrittenTake() || takeWritten; }
    /** A capture runs or has stopped and finish() has not written it yet. */
    bool hasUnwrittenTake() const noexcept { return ! sourceId.isNull(); }
    /** finish() wrote the take; loadTakeIntoTarget() or keepTakeWithoutNode() delivers it. */
    bool hasWrittenTake() const noexcept { return takeWritten; }
    /** Whether the node is the target of the pending take, or the source it captures from. */
    bool involves (const juce::Uuid& nodeId) const noexcept;
    /** Copies the take finish() wrote into the sample store, for a take whose node
        is gone; the status names the stored file. */
    Outcome keepTakeWithoutNode();

    bool isRecording() const noexcept { return active; }
    /** The target node of the take being captured or written, looked up by id. */
    CompositionNode* getTarget() const;
    /** The last take file written. */
    const juce::File& getLastTakeFile() const noexcept { return lastTakeFile; }

private:
    NodeGraph& graph;
    NodeTrackPlugins& trackPlugins;
    NodePlaybackWiring& wiring;
    CompositionNode* findSource() const;

    juce::Uuid targetId = juce::Uuid::null();
    juce::Uuid sourceId = juce::Uuid::null(); // the node whose track the capture is on
    bool active = false;
    bool takeWritten = false;
    juce::File lastTakeFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioTakeRecording)
};

} // namespace kalvo
