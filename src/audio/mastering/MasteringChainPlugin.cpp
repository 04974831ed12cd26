/*
 * Connects the host engine's plug-in callbacks to the chain's bridge and keeps the chain's
 * settings in the plug-in state. A block first has its non-finite samples zeroed, then runs
 * through the chain and, in live playback, on through the preview and the metronome. Saving
 * collects state, gain and session into one tree, and loading upgrades such a tree before handing
 * its parts back to the bridge.
 */
#include "audio/mastering/MasteringChainPlugin.h"

#include "audio/Metronome.h"
#include "audio/mastering/MasteringChainTree.h"
#include "base/FiniteRange.h"
#include "engine/Edit.h"

namespace kalvo
{

const juce::Identifier MasteringChainPlugin::hostMasterGainProperty ("hostMasterGainDb"),
    MasteringChainPlugin::sessionType ("MasteringSession"), MasteringChainPlugin::chainType ("MasteringChain");

MasteringChainPlugin::MasteringChainPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info)
{
    // Set before the restore below, because the bridge's setters report their changes through
    // these callbacks.
    bridge.setHostCallbacks ({ [this] { changed(); }, [this] { edit.restartPlayback(); } });

    if (! info.isNewPlugin)
        if (const auto saved = state.getChildWithName (chainType); saved.isValid())
            restoreStateTree (saved);
}

MasteringChainPlugin::~MasteringChainPlugin() = default;

void MasteringChainPlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    bridge.prepareChain (info.sampleRate, info.blockSizeSamples);

    if (auto* m = getMetronome(); m != nullptr && info.sampleRate > 0.0)
        m->prepare (info.sampleRate);
}

void MasteringChainPlugin::initialiseWithoutStopping (const engine::PluginInitialisationInfo& info)
{
    bridge.prepareChainIfQualityChanged (info.sampleRate, info.blockSizeSamples);
}

void MasteringChainPlugin::deinitialise() { bridge.releaseChain(); }

void MasteringChainPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    auto* buffer = rc.destBuffer;

    if (buffer == nullptr || buffer->getNumChannels() < 1 || rc.bufferNumSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    // Covers every channel of the buffer, although the chain and the preview handle at most two.
    for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
    {
        auto* data = buffer->getWritePointer (ch, rc.bufferStartSample);

        for (int i = 0; i < rc.bufferNumSamples; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }

    bridge.processChain (*buffer, rc.bufferStartSample, rc.bufferNumSamples, rc.isRendering);

    // An offline render ends here, so neither the preview nor the metronome gets into the rendered
    // audio.
    if (rc.isRendering)
        return;

    bridge.renderPreview (*buffer, rc.bufferStartSample, rc.bufferNumSamples);

    if (auto* m = getMetronome())
        m->render (*buffer, rc.bufferStartSample, rc.bufferNumSamples, bridge.getHostSampleRate());
}

juce::ValueTree MasteringChainPlugin::createStateTree() const
{
    auto tree = mastering::writeState (bridge.getState());
    tree.setProperty (hostMasterGainProperty, (double) bridge.getInputGainDb(), nullptr);
    tree.appendChild (bridge.getSessionState(), nullptr);
    return tree;
}

bool MasteringChainPlugin::restoreStateTree (const juce::ValueTree& tree)
{
    // An upgraded older tree has no gain property and no session child, so it restores 0 dB and an
    // empty session.
    const auto current = mastering::readLegacyState (tree);
    auto s = mastering::initDefaultState();

    // The bridge is touched only after the tree is accepted; a refused one leaves gain, session
    // and state alone.
    if (! mastering::readState (current, s))
        return false;

    bridge.setInputGainDb (
        (float) limitFinite (-60.0, 24.0, (double) current.getProperty (hostMasterGainProperty, 0.0), 0.0));
    bridge.setSessionState (current.getChildWithName (sessionType));
    bridge.setState (s);
    return true;
}

void MasteringChainPlugin::flushPluginStateToValueTree()
{
    // The constructor takes the first child of this type, so a leftover one would win over the
    // newer tree at the next load.
    if (const auto old = state.getChildWithName (chainType); old.isValid())
        state.removeChild (old, nullptr);

    state.appendChild (createStateTree(), nullptr);
}

void MasteringChainPlugin::restorePluginStateFromValueTree (const juce::ValueTree& tree)
{
    restoreStateTree (tree.hasType (chainType) ? tree : tree.getChildWithName (chainType));
}

} // namespace kalvo
