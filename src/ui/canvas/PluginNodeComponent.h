#pragma once

#include "ui/canvas/NodeComponent.h"

namespace kalvo
{

/** A plug-in card: instrument, audio effect or MIDI effect, its name and
    format, its extra output pairs (kept while patched even when the plug-in
    no longer offers them), its sidechain and MIDI inputs; greyed with
    "PLUG-IN MISSING" when its hosted plug-in could not be found. */
class PluginNodeComponent : public NodeComponent
{
public:
    static constexpr int minimumHeight = 90;

    explicit PluginNodeComponent (CompositionNode* node);

    /** Main output, MIDI output when the plug-in makes MIDI, one per extra pair. */
    int countOutputs() const;
    /** Whether the plug-in's sidechain input can take a source. */
    static bool canSidechain (const PluginNode&);

    int getNumInputs() const override;
    int getNumOutputs() const override { return countOutputs(); }
    bool isOutputPortAvailable (int port) const override;
    juce::Colour getInputPortColour (int port) const override;
    juce::Colour getOutputPortColour (int port) const override;
    juce::Colour getNodeColour() const override;
    void refreshFromNode() override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;
    juce::String getTooltip() override;

private:
    int firstExtraPort() const;
    bool hasSidechainAndMidiShape() const;
    /** A node whose hosted plug-in could not be found says so in place of its kind. */
    void paintMissingPlugin (juce::Graphics&, juce::Rectangle<float> area);

    int activityCount = 0;
};

} // namespace kalvo
