/*
 * Holds the sidechain card's controls by value and overrides the base card's height, refresh,
 * layout and retirement hooks; the getters hand out the live controls, so a caller's changes take
 * effect on the card.
 */
#pragma once

#include "ui/modulation/AdsrShapeEditor.h"
#include "ui/modulation/CaptionedKnob.h"
#include "ui/modulation/GlyphToggle.h"
#include "ui/modulation/NodeChooser.h"
#include "ui/modulation/SourceCardBase.h"

namespace kalvo
{

class AudioSidechainSource;

/** The card of an audio sidechain: the plug-in node it listens to, envelope or gate
    mode, the threshold and the envelope shape. Message thread. */
class AudioSidechainSourceCard : public SourceCardBase
{
public:
    // Equals the sum of the rows and gaps in layoutBody(), 22 + 4 + 30 + 4 + 80, so the two have
    // to change together.
    static constexpr int bodyHeight = 140;

    AudioSidechainSourceCard (AudioSidechainSource* source, ModulationMatrix* matrix, SourceCardContext context);

    int getBodyHeight() const override { return bodyHeight; }
    void refresh() override;
    void layoutBody (juce::Rectangle<int> body) override;
    void retire() override;

    NodeChooser& getInputChooser() noexcept { return inputChooser; }
    GlyphToggle& getEnvelopeToggle() noexcept { return envelopeToggle; }
    GlyphToggle& getGateToggle() noexcept { return gateToggle; }
    CaptionedKnob& getThresholdKnob() noexcept { return thresholdKnob; }
    AdsrShapeEditor& getShapeEditor() noexcept { return shapeEditor; }

private:
    void updateLitStates();

    // Not owned; null once retire() has run.
    AudioSidechainSource* sidechain = nullptr;
    // Kept as a member because the chooser's callback and refresh() use it long after
    // construction.
    SourceCardContext context;
    NodeChooser inputChooser;
    GlyphToggle envelopeToggle { "Env" }, gateToggle { "Gate" };
    CaptionedKnob thresholdKnob { "Thresh", "Threshold (dB)" };
    AdsrShapeEditor shapeEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSidechainSourceCard)
};

} // namespace kalvo
