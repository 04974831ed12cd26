/*
 * Carries one audio take from capture to its node in separate steps: start(), stop(), finish(),
 * then loadTakeIntoTarget() or keepTakeWithoutNode(). The state is held in two node ids and two
 * flags: sourceId is set while a capture is unwritten, takeWritten once its file waits for
 * delivery, and either one blocks a new start(). Nodes are kept by id and looked up again at each
 * step, because they may be deleted or replaced in between. The source's track holds the captured
 * audio, so losing the target does not lose the take.
 */
#include "core/recording/AudioTakeRecording.h"

#include "audio/AudioTakeWriter.h"
#include "audio/RecordingCapturePlugin.h"
#include "base/Logger.h"
#include "base/SampleStateIO.h"
#include "composition/nodes/NodeGraph.h"
#include "composition/nodes/PortType.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "core/project/NodePlaybackWiring.h"
#include "core/tracks/NodeTrackPlugins.h"

#include <utility>

namespace kalvo
{

AudioTakeRecording::AudioTakeRecording (NodeGraph& g, NodeTrackPlugins& t, NodePlaybackWiring& w)
    : graph (g), trackPlugins (t), wiring (w)
{
}

CompositionNode* AudioTakeRecording::findAudioSource (const NodeGraph& graph, const CompositionNode& node)
{
    // Connections are tried in their stored order and those whose source node no longer exists are
    // skipped, so with two audio inputs the earlier connection is the one recorded.
    for (const auto& connection : node.inputConnections)
        if (auto* source = graph.findNode (connection.sourceId))
            if (source->getOutputPortType (connection.sourcePort) == portAudio)
                return source;

    return nullptr;
}

CompositionNode* AudioTakeRecording::getTarget() const
{
    return targetId.isNull() ? nullptr : graph.findNode (targetId);
}

CompositionNode* AudioTakeRecording::findSource() const
{
    return sourceId.isNull() ? nullptr : graph.findNode (sourceId);
}

AudioTakeRecording::Outcome AudioTakeRecording::start (CompositionNode* node, double deviceSampleRate)
{
    // A pending take must be delivered first: starting over it would overwrite the ids that
    // finish() and the loading step rely on.
    if (node == nullptr || hasPendingTake())
        return {};

    auto* source = findAudioSource (graph, *node);

    if (source == nullptr)
        return { false, "No audio source connected  -  connect an audio source to record" };

    auto* capture = trackPlugins.getRecordingCapturePlugin (source);

    // The plug-in is added on first use and then looked up again; the second null check catches a
    // track that could not take one.
    if (capture == nullptr)
    {
        trackPlugins.ensureRecordingCapturePlugin (source);
        capture = trackPlugins.getRecordingCapturePlugin (source);
    }

    if (capture == nullptr)
        return { false, "Could not set up recording on source track" };

    const auto sampleRate = deviceSampleRate > 0.0 ? deviceSampleRate : fallbackSampleRate;
    // The buffer is sized before the capture starts, for the longest take: at 48000 Hz that is
    // 48000 * 30 = 1440000 samples for each of the two channels.
    capture->prepareCapture (sampleRate, juce::roundToInt (sampleRate * maxTakeSeconds), numTakeChannels);
    capture->startCapture();

    // State changes only once the capture has started, so each early return above leaves the
    // recorder idle. Setting sourceId is what makes the take pending.
    active = true;
    targetId = node->getId();
    sourceId = source->getId();
    KALVO_LOG_INFO ("Recording audio from %s into %s", source->name.toRawUTF8(), node->name.toRawUTF8());
    return { true, "Recording from " + source->name + "..." };
}

bool AudioTakeRecording::stop()
{
    if (! active)
    {
        // A take stopped already stays for finish() and its node.
        if (! hasPendingTake())
            targetId = sourceId = juce::Uuid::null();
        return false;
    }

    // The source may have been deleted while recording. The take still counts as stopped, and
    // finish() then finds no capture and forgets it.
    if (auto* source = findSource())
        if (auto* capture = trackPlugins.getRecordingCapturePlugin (source))
            capture->stopCapture();

    // sourceId stays set, so hasUnwrittenTake() remains true and finish() can still reach the
    // captured audio.
    active = false;
    return true;
}

bool AudioTakeRecording::involves (const juce::Uuid& nodeId) const noexcept
{
    return hasPendingTake() && ! nodeId.isNull() && (nodeId == targetId || nodeId == sourceId);
}

AudioTakeRecording::Outcome AudioTakeRecording::finish (const juce::File& folder)
{
    if (! hasUnwrittenTake())
        return {};

    // Ends the take without a file: clearing sourceId lifts the pending state so that start()
    // works again. lastTakeFile is untouched and may still name an earlier take.
    const auto forget = [this] (const juce::String& status)
    {
        active = false;
        targetId = sourceId = juce::Uuid::null();
        return Outcome { false, status };
    };

    // The capture is on the source's track: the take is written even when its node has gone.
    auto* source = findSource();
    auto* capture = source != nullptr ? trackPlugins.getRecordingCapturePlugin (source) : nullptr;

    if (capture == nullptr)
        return forget ({});

    capture->stopCapture(); // the audio thread leaves the buffer alone from here on

    if (capture->getNumCaptured() <= 0)
        return forget ("No audio captured");

    const auto written = AudioTakeWriter::write (capture->getCaptureBuffer(), capture->getNumCaptured(),
                                                 capture->getCaptureSampleRate(), folder);

    if (! written.wasOk() || ! written.file.existsAsFile())
        return forget ("Failed to write recorded audio");

    // The take passes from unwritten to written here: clearing sourceId and setting takeWritten
    // together keeps hasPendingTake() true throughout. targetId is kept because the loading step
    // needs it.
    lastTakeFile = written.file;
    active = false;
    sourceId = juce::Uuid::null();
    takeWritten = true;
    return { true, {} };
}

AudioTakeRecording::Outcome AudioTakeRecording::loadTakeIntoTarget (const TakeLoader& load)
{
    // The target must be looked up before the ids are cleared, since getTarget() reads targetId.
    // Clearing everything up front means that success and failure alike end the pending take, and
    // a second call returns an empty outcome.
    auto* target = takeWritten ? getTarget() : nullptr;
    targetId = sourceId = juce::Uuid::null();
    takeWritten = false;

    if (target == nullptr || ! lastTakeFile.existsAsFile())
        return {};

    const auto notLoaded = [this] (const juce::String& error)
    {
        KALVO_LOG_ERROR ("Could not load the take %s: %s", lastTakeFile.getFullPathName().toRawUTF8(),
                         error.toRawUTF8());
        return Outcome { false, "Audio recorded, but it could not be loaded: " + error };
    };

    // A given loader replaces the whole direct path, including the wiring for playback, which is
    // done here only in the branches below.
    if (load)
    {
        if (! load (*target, lastTakeFile))
            return notLoaded ("the take is at " + lastTakeFile.getFullPathName());
    }
    else if (auto* waveform = kindCast<Waveform> (target))
    {
        waveform->loadAudioFile (lastTakeFile);
        wiring.wireUpNodeForPlayback (target);
    }
    else if (auto* slicer = kindCast<Slicer> (target))
    {
        juce::String error;

        if (! slicer->loadAudioFile (lastTakeFile, &error))
            return notLoaded (error);

        slicer->applyTransientDetection();
        wiring.wireUpNodeForPlayback (target);
    }

    return { true, "Audio recorded: " + target->name };
}

void AudioTakeRecording::targetReplaced (const juce::Uuid& oldId, CompositionNode* replacement)
{
    if (! hasPendingTake() || targetId != oldId)
        return;

    const auto takesAudio = kindCast<Waveform> (replacement) != nullptr || kindCast<Slicer> (replacement) != nullptr;
    // With a null target the take is still pending through sourceId or takeWritten. Once written
    // it has to go through keepTakeWithoutNode(), because loadTakeIntoTarget() would find no
    // target, return an empty outcome and drop the written state.
    targetId = takesAudio ? replacement->getId() : juce::Uuid::null();
    KALVO_LOG_INFO ("The node of the audio take was replaced; the take goes to %s",
                    takesAudio ? replacement->name.toRawUTF8() : "into the sample store");
}

AudioTakeRecording::Outcome AudioTakeRecording::keepTakeWithoutNode()
{
    // Reads and clears the flag in one step, so the take is delivered at most once. If the import
    // fails, the take file stays where finish() wrote it and the status gives its path.
    const auto written = std::exchange (takeWritten, false);
    targetId = sourceId = juce::Uuid::null();

    if (! written || ! lastTakeFile.existsAsFile())
        return {};

    StoredSampleRef stored;

    if (! SampleStateIO::importSampleFile (lastTakeFile, stored))
    {
        KALVO_LOG_ERROR ("Could not keep the take %s in the sample store", lastTakeFile.getFullPathName().toRawUTF8());
        return { false, "Audio recorded, but its node is gone: the take is kept at " + lastTakeFile.getFullPathName() };
    }

    const auto file = SampleStateIO::storedSampleFile (stored);
    KALVO_LOG_INFO ("A take without its node was kept in the sample store as %s", file.getFullPathName().toRawUTF8());
    return { true, "Audio recorded, but its node is gone: the take is kept in the sample store as "
                       + file.getFullPathName() };
}

} // namespace kalvo
