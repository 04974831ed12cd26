#pragma once

#include "audio/mastering/MasteringChainBridge.h"
#include "engine/Plugin.h"

#include <atomic>

namespace kalvo
{

class Metronome;

/** The mastering chain on the master track "~Master": the host master gain, the
    chain with its meters, analysis, capture and comparison previews, and the
    project's metronome after it. The chain itself is its bridge (mastering::
    MasteringChainBridge), whose operations this plug-in offers.

    Threads: as engine::Plugin; the chain's own rules are the bridge's. Its
    saved state is one "MasteringChain" tree (with "hostMasterGainDb" and the
    "MasteringSession" child), kept as a child of the plug-in state.
*/
class MasteringChainPlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (MasteringChainPlugin, engine::Plugin)
public:
    explicit MasteringChainPlugin (const engine::PluginCreationInfo&);
    ~MasteringChainPlugin() override;

    static constexpr const char* xmlTypeName = "kalvo_mastering_chain";

    juce::String getName() const override { return "Mastering Chain"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Mastering Chain Plugin"; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    void initialiseWithoutStopping (const engine::PluginInitialisationInfo&) override;
    void deinitialise() override;
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;
    double getLatencySeconds() override { return bridge.getLatencySeconds(); }

    //==============================================================================
    /** The saved state: a "MasteringChain" tree with "hostMasterGainDb" and the session. */
    juce::ValueTree createStateTree() const;

    /** Applies a saved tree (older forms are upgraded); a tree that is not a
        mastering chain changes nothing and returns false. Message thread. */
    bool restoreStateTree (const juce::ValueTree&);

    void flushPluginStateToValueTree() override;
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    //==============================================================================
    // The chain's operations (message thread unless noted).
    mastering::MasteringState getState() const { return bridge.getState(); }
    void setState (const mastering::MasteringState& s) { bridge.setState (s); }
    void setBypassed (bool b) { bridge.setBypassed (b); }
    void setInputGainDb (float db) { bridge.setInputGainDb (db); }
    float getInputGainDb() const noexcept { return bridge.getInputGainDb(); }
    juce::ValueTree getSessionState() const { return bridge.getSessionState(); }
    void setSessionState (const juce::ValueTree& t) { bridge.setSessionState (t); }
    mastering::MeterSnapshot getMeterSnapshot() { return bridge.getMeterSnapshot(); }
    mastering::ProcessSpec getProcessSpec() const noexcept { return bridge.getProcessSpec(); }
    void setParameterOverride (size_t row, float value) noexcept { bridge.setParameterOverride (row, value); }
    void clearParameterOverrides() noexcept { bridge.clearParameterOverrides(); }
    float getParameterValue (size_t row) const { return bridge.getParameterValue (row); }
    bool consumeBypassChange() noexcept { return bridge.consumeBypassChange(); }
    std::shared_ptr<mastering::CaptureService> getCaptureService() const { return bridge.getCaptureService(); }

    mastering::MasteringChainBridge& getBridge() noexcept { return bridge; }

    /** Set by the project at each transport start; rendered after the chain and
        the preview. The project owns the metronome and outlives the plug-in's use of it. */
    void setMetronome (Metronome* m) noexcept { metronome.store (m, std::memory_order_release); }
    Metronome* getMetronome() const noexcept { return metronome.load (std::memory_order_acquire); }

    static const juce::Identifier hostMasterGainProperty, sessionType, chainType;

private:
    mastering::MasteringChainBridge bridge;
    std::atomic<Metronome*> metronome { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringChainPlugin)
};

} // namespace kalvo
