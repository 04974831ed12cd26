/*
 * Answers the engine's queries about channels, sidechain and MIDI from values given at
 * construction, and leaves each buffer as it came.
 */
#pragma once

#include "engine/Edit.h"
#include "engine/Plugin.h"

namespace kalvo::test
{

/** A built-in plug-in whose output channels, sidechain input and MIDI input a test chooses. */
class PortTestPlugin : public engine::Plugin
{
public:
    PortTestPlugin (engine::Edit& e, int outputChannels, bool sidechain, bool midiInput)
        : engine::Plugin ({ e, juce::ValueTree (engine::Plugin::pluginTag), true }), channels (outputChannels),
          sidechainInput (sidechain), midiIn (midiInput)
    {
    }

    juce::String getName() const override { return "Port Test"; }
    juce::String getPluginType() override { return "porttest"; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override {}
    bool canSidechain() override { return sidechainInput; }
    bool takesMidiInput() override { return midiIn; }
    // The input count is ignored: with channels at 4, the answer is 4 for 0 inputs as for 2.
    int getNumOutputChannelsGivenInputs (int) override { return channels; }

    // Read afresh at each query, so a later change shows in the next answer.
    int channels;
    bool sidechainInput, midiIn;
};

} // namespace kalvo::test
