/*
 * Keeps the input choice and gain of an audio input node and passes the gain to its track's volume
 * plug-in. Wiring, loading and direct edits all go through setGainDb, so the stored gain and the
 * plug-in agree.
 */
#include "composition/io/AudioInputNode.h"

#include "base/SavedValues.h"
#include "engine/AudioTrack.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier gainDb ("gainDb");
static const juce::Identifier monoInput ("monoInput");
static const juce::Identifier inputDevice ("inputDevice");
}
}

AudioInputNode::AudioInputNode() : CompositionNode (NodeType::audioInput) { setName ("Audio Input"); }

void AudioInputNode::setGainDb (float dB)
{
    // 12 dB becomes 6; NaN or infinity becomes 0 dB, since a clamp alone would let NaN through.
    gainDb = std::isfinite (dB) ? juce::jlimit (minGainDb, maxGainDb, dB) : 0.0f;

    if (track != nullptr)
        if (auto* volume = track->getVolumePlugin())
            volume->setVolumeDb (gainDb);
}

void AudioInputNode::setTrack (engine::AudioTrack* newTrack)
{
    track = newTrack;
    // Applies a gain that was set or loaded before there was a track.
    setGainDb (gainDb);
}

juce::ValueTree AudioInputNode::saveState() const
{
    auto state = CompositionNode::saveState();
    state.setProperty (ids::gainDb, (double) gainDb, nullptr);
    state.setProperty (ids::monoInput, monoInput, nullptr);

    // Left out when empty; loading reads the missing property as an empty name again.
    if (inputDevice.isNotEmpty())
        state.setProperty (ids::inputDevice, inputDevice, nullptr);

    return state;
}

void AudioInputNode::loadState (const juce::ValueTree& state)
{
    CompositionNode::loadState (state);
    monoInput = (bool) state.getProperty (ids::monoInput, false);
    inputDevice = state.getProperty (ids::inputDevice).toString();
    setGainDb (SavedValues::readFloat (state, ids::gainDb, 0.0f, minGainDb, maxGainDb));
}

} // namespace kalvo
