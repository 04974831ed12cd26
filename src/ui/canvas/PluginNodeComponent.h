#pragma once

#include "ui/canvas/NodeComponent.h"

namespace kalvo
{

/** A plug-in card: instrument, audio effect or MIDI effect, its name and
    format, its extra output pairs (kept while patched even when the plug-in
    no longer offers them), its sidechain and MIDI inputs. */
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

    int activityCount = 0;
};

} // namespace kalvo
