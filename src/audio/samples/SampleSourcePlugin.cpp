/*
 * Prepares a block for sample plug-ins: picks the snapshot, silences the block's range and handles
 * the waiting MIDI.
 */
#include "audio/samples/SampleSourcePlugin.h"

namespace kalvo
{

SampleSourcePlugin::SampleSourcePlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}

SampleSourcePlugin::~SampleSourcePlugin() = default;

void SampleSourcePlugin::setAudioSnapshot (NodeAudioSnapshotPtr snapshot) { snapshots.publish (std::move (snapshot)); }

const NodeAudioSnapshot& SampleSourcePlugin::beginBlock (const engine::PluginRenderContext& rc) noexcept
{
    // Acquired once, so every message and the caller work on the same audio even if a newer
    // snapshot is published during the block.
    const auto& snapshot = snapshots.acquire();
    auto& dest = *rc.destBuffer;

    for (int c = 0; c < dest.getNumChannels(); ++c)
        dest.clear (c, rc.bufferStartSample, rc.bufferNumSamples);

    if (rc.bufferForMidiMessages != nullptr)
        for (const auto& m : *rc.bufferForMidiMessages)
            handleMessage (m, snapshot);

    // Queued messages are handled after the block's own.
    midiQueue.drain ([&] (const juce::MidiMessage& m) { handleMessage (m, snapshot); });
    return snapshot;
}

} // namespace kalvo
