/*
 * Brings the playback graph in line with the project's wiring, putting the work off while a
 * plug-in loads or the audio device is not running. A direct call and a timer poll both go through
 * rebuild(), which asks readyNodes about the plug-ins first, then prepares tracks and sidechains,
 * then checks the device, and allocates the playback context last. Both waits share one timer and
 * one poll count, and the wait field tells which of them is running.
 */
#include "core/project/RebuildScheduler.h"

#include "base/Logger.h"
#include "composition/io/AudioInputNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/nodes/NodeGraph.h"
#include "core/routing/Sidechains.h"
#include "core/tracks/NodeTracks.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "core/routing/OutputRouting.h"
#include "engine/plugins/ExternalPlugin.h"

namespace kalvo
{

namespace
{
const char* yesNo (bool b) { return b ? "yes" : "no"; }
}

RebuildScheduler::RebuildScheduler (NodeGraph& g, NodeTracks& t, OutputRouting& o, Sidechains& chains)
    : graph (g), nodeTracks (t), outputRouting (o), sidechains (chains)
{
}

RebuildScheduler::~RebuildScheduler() { stopTimer(); }

// Clears all the wait state together, so isDeferred() turns false and a later wait starts counting
// from zero.
void RebuildScheduler::cancel()
{
    stopTimer();
    wait = Wait::none;
    pollCount = 0;
}

void RebuildScheduler::timerCallback()
{
    // Only the timer adds to the count. A direct rebuild() during a wait checks again without
    // using up a poll.
    ++pollCount;
    rebuild();
}

void RebuildScheduler::rebuild()
{
    auto* edit = nodeTracks.getEdit();

    if (edit == nullptr)
        return;

    auto forcedByPluginTimeout = false;

    if (readyNodes (forcedByPluginTimeout))
        return;

    // Plug-ins no longer hold the rebuild back, so their wait ends here. A device wait must keep
    // its count and timer, because this point is passed again on each of its polls: a reset would
    // stop pollCount from ever reaching maxPolls.
    if (wait != Wait::device)
    {
        stopTimer();
        pollCount = 0;
        wait = Wait::none;
    }

    outputRouting.prepareTracksForRebuild (reconnectedAfterLoad);
    // Cleared as soon as it is used, so the polls of a device wait that starts below prepare the
    // tracks without the after-load treatment.
    reconnectedAfterLoad = false;
    sidechains.refreshSidechains();
    logPluginDiagnostics();

    auto& devices = nodeTracks.getEngine().getDeviceManager();

    if (devices.getSampleRate() <= 0.0 || devices.getBlockSize() < 1)
    {
        // Only the first pass starts the timer. Later polls find wait already set to device and go
        // on counting.
        if (wait != Wait::device)
        {
            wait = Wait::device;
            pollCount = 0;
            KALVO_LOG_WARN ("Audio device not ready (sampleRate=0)  -  deferring graph rebuild");
            startTimer (pollMs);
        }

        // With 80 polls of 100 ms the wait lasts about 8 seconds before the rebuild goes ahead
        // without a running device.
        if (pollCount < maxPolls)
            return;

        KALVO_LOG_WARN ("Audio device wait timed out  -  forcing graph rebuild");
    }

    // Reached when the device is ready and also when its wait ran out, so the timer must stop in
    // either case or it would go on calling rebuild().
    stopTimer();
    wait = Wait::none;
    pollCount = 0;
    edit->getTransport().ensureContextAllocated (true);
    KALVO_LOG_INFO ("Playback graph rebuilt (asyncStillPending=%s)", forcedByPluginTimeout ? "yes" : "no");
}

// Walks the nodes in list order and returns at the first plug-in still loading, so nodes further
// down get their mute and MIDI refresh only in a pass that gets beyond it.
bool RebuildScheduler::readyNodes (bool& forced)
{
    for (auto& node : graph.getNodes())
    {
        // An input whose way to the Mixer went (a cable further on) stops playing.
        if (auto* input = kindCast<AudioInputNode> (node.get()))
            if (auto* track = input->getTrack())
                track->setMute (! outputRouting.hasPathToMixer (input));

        auto* plugin = node->asPluginNode();
        auto* external = plugin != nullptr ? kindCast<engine::ExternalPlugin> (plugin->getPlugin()) : nullptr;

        if (external == nullptr)
            continue;

        if (external->isInitialisingAsync())
        {
            // A running timer means a wait has already begun. Setting it up again on each poll
            // would zero the count and the timeout would never come.
            if (! isTimerRunning())
            {
                pollCount = 0;
                wait = Wait::plugin;
                KALVO_LOG_INFO ("Plugin '%s' still loading async  -  polling for completion", plugin->name.toRawUTF8());
                startTimer (pollMs);
            }

            if (pollCount < maxPolls)
                return true;

            KALVO_LOG_WARN ("Plugin '%s' async init timed out after %d polls  -  forcing graph rebuild",
                            plugin->name.toRawUTF8(), pollCount);
            // Returning false lets rebuild() carry on although this plug-in is not ready; the flag
            // only changes what the final log line says.
            forced = true;
            return false;
        }

        plugin->refreshMidiCapabilities();

        if (external->getAudioPluginInstance() == nullptr)
            KALVO_LOG_WARN ("Plugin '%s' async init completed but instance is null", plugin->name.toRawUTF8());
    }

    return false;
}

void RebuildScheduler::logPluginDiagnostics()
{
    // A rebuild follows every edit: a project of hundreds of plug-in nodes would
    // otherwise write hundreds of lines each time.
    std::map<juce::String, juce::String> current;

    for (auto& node : graph.getNodes())
    {
        auto* plugin = node->asPluginNode();

        if (plugin == nullptr)
            continue;

        auto* track = plugin->getTrack();
        auto* external = kindCast<engine::ExternalPlugin> (plugin->getPlugin());
        auto* instance = external != nullptr ? external->getAudioPluginInstance() : nullptr;

        auto lines = juce::String::formatted (
            "  Plugin '%s': track=%s, hasInstance=%s, enabled=%s, isSynth=%s, muted=%s, output='%s'",
            plugin->name.toRawUTF8(), track != nullptr ? track->getName().toRawUTF8() : "null",
            yesNo (instance != nullptr), yesNo (plugin->getPlugin() != nullptr && plugin->getPlugin()->isEnabled()),
            yesNo (external != nullptr && external->isSynth()), yesNo (track != nullptr && track->isMuted()),
            track != nullptr ? track->getOutput().getDescriptiveOutputName().toRawUTF8() : "n/a");

        if (instance != nullptr)
            lines << juce::String::formatted (
                "\n    Plugin instance: acceptsMidi=%s, producesMidi=%s, outCh=%d, sampleRate=%.0f, latency=%d",
                yesNo (instance->acceptsMidi()), yesNo (instance->producesMidi()),
                instance->getTotalNumOutputChannels(), instance->getSampleRate(), instance->getLatencySamples());

        // Keyed by node id, so two plug-in nodes with the same name are compared separately.
        const auto& id = node->idString;
        const auto previous = loggedDiagnostics.find (id);

        if (previous == loggedDiagnostics.end() || previous->second != lines)
            KALVO_LOG_INFO ("%s", lines.toRawUTF8());

        current[id] = std::move (lines);
    }

    // The new map replaces the old one whole, so deleted nodes drop out and the map does not grow
    // with them.
    loggedDiagnostics = std::move (current);
}

} // namespace kalvo
