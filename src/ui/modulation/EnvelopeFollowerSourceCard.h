/*
 * Declares a card that edits one envelope follower through a raw pointer, kept beside the one
 * handed to its base class. The control callbacks use it until retire() drops it.
 */
#pragma once

#include "ui/modulation/CaptionedKnob.h"
#include "ui/modulation/NodeChooser.h"
#include "ui/modulation/SourceCardBase.h"

namespace kalvo
{

class EnvelopeFollowerSource;

/** The card of an envelope follower: the plug-in node whose level it follows, attack,
    release and sensitivity. Message thread. */
class EnvelopeFollowerSourceCard : public SourceCardBase
{
public:
    // The input row's 22, the gap's 4 and the knobs' 46 make 72, which leaves 4 free at the
    // bottom.
    static constexpr int bodyHeight = 76;

    EnvelopeFollowerSourceCard (EnvelopeFollowerSource* source, ModulationMatrix* matrix, SourceCardContext context);

    int getBodyHeight() const override { return bodyHeight; }
    void refresh() override;
    void layoutBody (juce::Rectangle<int> body) override;
    void retire() override;

    NodeChooser& getInputChooser() noexcept { return inputChooser; }
    CaptionedKnob& getAttackKnob() noexcept { return attackKnob; }
    CaptionedKnob& getReleaseKnob() noexcept { return releaseKnob; }
    CaptionedKnob& getSensitivityKnob() noexcept { return sensitivityKnob; }

private:
    // Null after retire(); the callbacks and refresh() test it before use.
    EnvelopeFollowerSource* follower = nullptr;
    // Held as a member because refresh() and the input callback need it after construction.
    SourceCardContext context;
    juce::Label inputLabel;
    NodeChooser inputChooser;
    CaptionedKnob attackKnob { "Attack", "Attack" }, releaseKnob { "Release", "Release" },
        sensitivityKnob { "Sens", "Sensitivity" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeFollowerSourceCard)
};

} // namespace kalvo
