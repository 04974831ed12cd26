/*
 * Renders an edit's playback graph block by block on the audio thread while the message thread
 * swaps in new graphs. rebuildGraph publishes a graph through latest, and renderBlock claims it
 * through inUse, so an old graph is deleted only when neither points to it. Each block is cut into
 * chunks the graph can take, and renderChunk turns each one into a span of edit time, applying
 * jumps, stops and the loop. Position requests cross to the audio thread through pendingPosition,
 * where NaN means that none is waiting.
 */
#include "engine/EditPlaybackContext.h"

#include "engine/DeviceManager.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/TransportControl.h"

#include <limits>

namespace kalvo::engine
{

static constexpr int retiredGraphPollMs = 50;
static constexpr int maxDeviceChannels = 64;

EditPlaybackContext::EditPlaybackContext (TransportControl& t)
    : transport (t), pendingPosition (std::numeric_limits<double>::quiet_NaN())
{
    position.store (transport.getPosition());
}

// The audio thread must have left renderBlock for good by now, as the graphs are deleted here
// without a wait.
EditPlaybackContext::~EditPlaybackContext()
{
    stopTimer();
    latest.store (nullptr);
    jassert (inUse.load() == nullptr);
    graphs.clear();
}

// Falls back to 44100 Hz and 512 samples when given no usable format, so a graph can be built
// without a device. The offline settings are read only here, so setOfflineRender has to come
// before the build for its track list to count.
void EditPlaybackContext::rebuildGraph (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = newBlockSize > 0 ? newBlockSize : 512;

    auto& edit = transport.edit;
    PlaybackGraph::Options options;
    options.sampleRate = sampleRate;
    options.blockSize = blockSize;
    options.isRendering = edit.isRendering() || offline;
    options.playInStop = edit.playInStopEnabled;
    options.tracksToRender = offlineTracks;

    if (auto* device = edit.engine.getDeviceManager().getDefaultWaveOutDevice())
        options.defaultDeviceID = device->getDeviceID();

    graphs.push_back (std::make_unique<PlaybackGraph> (edit, options));
    // The new graph must be published before the release below, which would otherwise still see
    // the old one as current and keep it.
    latest.store (graphs.back().get());
    releaseRetiredGraphs();
}

// Keeps the newest graph and the one being rendered and deletes the rest. While an old graph is
// still in use, the timer tries again every 50 ms; it stops once only the newest is left.
bool EditPlaybackContext::releaseRetiredGraphs()
{
    auto* current = latest.load();
    auto* used = inUse.load();

    for (auto it = graphs.begin(); it != graphs.end();)
    {
        if (it->get() != current && it->get() != used)
            it = graphs.erase (it);
        else
            ++it;
    }

    bool done = graphs.size() <= (current != nullptr ? 1u : 0u);

    if (done)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (retiredGraphPollMs);

    return done;
}

void EditPlaybackContext::timerCallback() { releaseRetiredGraphs(); }

int EditPlaybackContext::getLatencySamples() const noexcept
{
    auto* g = latest.load();
    return g != nullptr ? g->getOutputLatencySamples() : 0;
}

int EditPlaybackContext::getLiveMidiLatencySamples() const noexcept
{
    auto* g = latest.load();
    return g != nullptr ? g->getLiveMidiLatencySamples() : 0;
}

void EditPlaybackContext::setOfflineRender (const juce::Array<const AudioTrack*>& tracksToRender)
{
    offline = true;
    offlineTracks = tracksToRender;
}

// Only the last position posted before a chunk counts, and negative ones become 0. NaN and
// infinity are dropped, because a stored NaN would wipe out a jump that is still waiting.
void EditPlaybackContext::postPosition (double seconds) noexcept
{
    if (std::isfinite (seconds))
        pendingPosition.store (juce::jmax (0.0, seconds));
}

void EditPlaybackContext::renderBlock (float* const* outputs, int numOutputChannels, const float* const* inputs,
                                       int numInputChannels, int numSamples, double blockStartMs) noexcept
{
    PlaybackGraph* graph = nullptr;

    // Hazard slot: the graph cannot be deleted while it is marked in use.
    for (;;)
    {
        graph = latest.load();
        inUse.store (graph);

        // The second read catches a swap between the load and the claim: the message thread may
        // have looked at inUse before the claim was stored and deleted that graph. If latest has
        // changed, the claim is made again for the new graph.
        if (latest.load() == graph)
            break;
    }

    if (graph != nullptr)
    {
        const float* in[maxDeviceChannels] {};
        float* out[maxDeviceChannels] {};
        numOutputChannels = juce::jmin (numOutputChannels, maxDeviceChannels);
        numInputChannels = juce::jmin (numInputChannels, maxDeviceChannels);

        for (int done = 0; done < numSamples;)
        {
            // A device block may be longer than the graph was built for. With 1024 samples and a
            // graph of 512 at 48000 Hz there are two chunks, the second stamped about 10.67 ms
            // later. A negative start time means no time is known, and it stays negative.
            auto chunk = juce::jmin (numSamples - done, graph->getBlockSize());

            for (int c = 0; c < numOutputChannels; ++c)
                out[c] = outputs[c] != nullptr ? outputs[c] + done : nullptr;
            for (int c = 0; c < numInputChannels; ++c)
                in[c] = inputs[c] != nullptr ? inputs[c] + done : nullptr;

            renderChunk (*graph, out, numOutputChannels, in, numInputChannels, chunk,
                         blockStartMs >= 0.0 ? blockStartMs + 1000.0 * done / graph->getSampleRate() : -1.0);
            done += chunk;
        }
    }

    inUse.store (nullptr);
}

void EditPlaybackContext::renderChunk (PlaybackGraph& graph, float* const* outputs, int numOutputChannels,
                                       const float* const* inputs, int numInputChannels, int numSamples,
                                       double blockStartMs) noexcept
{
    PlaybackGraph::BlockState block;
    block.blockStartMs = blockStartMs;

    // The exchange takes the jump and clears it in one step, so it is applied once and a position
    // posted meanwhile waits for the next chunk.
    auto jump = pendingPosition.exchange (std::numeric_limits<double>::quiet_NaN());
    auto pos = position.load (std::memory_order_relaxed);

    if (std::isfinite (jump))
    {
        pos = jump;
        block.resetPlugins = true;
    }

    const bool playing = offline || transport.isPlaying();
    block.isPlaying = playing;
    block.justStopped = wasPlaying && ! playing;
    wasPlaying = playing;

    // The chunk right after a stop is still processed, so the graph sees justStopped even when it
    // does not play while stopped.
    if (! playing && ! graph.isPlayInStopEnabled() && ! block.justStopped)
    {
        position.store (pos, std::memory_order_relaxed);
        return;
    }

    const auto speed = offline ? 1.0 : transport.getPlaybackSpeedRatio();
    // Edit seconds covered by the chunk: 480 samples at 48000 Hz are 0.01 s, or 0.02 s at double
    // speed. Stopped, it is 0, so the graph can run for live MIDI while the position stands still.
    const auto duration = numSamples / graph.getSampleRate() * (playing ? speed : 0.0);
    auto loop = transport.getLoopRange();

    if (playing && ! offline && transport.isLooping() && loop.getLength() > 0.0 && pos < loop.getEnd()
        && pos + duration > loop.getEnd() && speed > 0.0)
    {
        // Split at the loop end: the rest of the block continues from the loop start.
        auto first =
            juce::jlimit (1, numSamples - 1, juce::roundToInt ((loop.getEnd() - pos) / speed * graph.getSampleRate()));
        // With the loop end at 4.0 s, the position at 3.995 s and normal speed at 48000 Hz, the
        // first part of a 512-sample chunk is 240 samples. The other 272 start at the loop start
        // and leave the position about 0.00567 s after it.
        block.editTime = { pos, loop.getEnd() };
        graph.process (block, outputs, numOutputChannels, inputs, numInputChannels, first);

        float* out[maxDeviceChannels] {};
        const float* in[maxDeviceChannels] {};
        for (int c = 0; c < numOutputChannels; ++c)
            out[c] = outputs[c] != nullptr ? outputs[c] + first : nullptr;
        for (int c = 0; c < numInputChannels; ++c)
            in[c] = inputs[c] != nullptr ? inputs[c] + first : nullptr;

        auto rest = numSamples - first;
        auto restDuration = rest / graph.getSampleRate() * speed;
        // A jump belongs to the first part only; left set, the flag would reset the plug-ins again
        // in the middle of the chunk.
        block.resetPlugins = false;
        block.justStopped = false;
        block.blockStartMs = blockStartMs >= 0.0 ? blockStartMs + 1000.0 * first / graph.getSampleRate() : -1.0;
        block.editTime = { loop.getStart(), loop.getStart() + restDuration };
        graph.process (block, out, numOutputChannels, in, numInputChannels, rest);
        position.store (loop.getStart() + restDuration, std::memory_order_relaxed);
        return;
    }

    block.editTime = { pos, pos + duration };
    graph.process (block, outputs, numOutputChannels, inputs, numInputChannels, numSamples);
    position.store (pos + duration, std::memory_order_relaxed);
}

} // namespace kalvo::engine
