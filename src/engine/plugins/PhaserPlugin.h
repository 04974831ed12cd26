/*
 * Declares a phaser that keeps each setting twice: as a CachedValue tied to the stored state, and
 * as an atomic copy for the audio thread.
 */
#pragma once

#include "engine/Plugin.h"
#include "engine/dsp/StereoPhaser.h"

namespace kalvo::engine
{

/** Phaser. Its settings are stored values, not automatable parameters:
    "depth" (0..1), "rate" (Hz, 0.1..10), "feedback" (0..0.95). */
class PhaserPlugin : public Plugin, private juce::ValueTree::Listener
{
    KALVO_CLASS_TAG (PhaserPlugin, Plugin)
public:
    explicit PhaserPlugin (const PluginCreationInfo&);
    ~PhaserPlugin() override;

    static constexpr const char* xmlTypeName = "phaser";

    juce::String getName() const override { return "Phaser"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override;

    juce::CachedValue<float> depth, rate, feedback;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    // Refreshes all three copies from the state; called by the constructor and on each property
    // change of the state.
    void copySettingsForAudio();

    StereoPhaser phaser;
    // Given no value here: the constructor fills them through copySettingsForAudio.
    std::atomic<float> depthForAudio, rateForAudio, feedbackForAudio;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaserPlugin)
};

} // namespace kalvo::engine
