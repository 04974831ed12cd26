#pragma once

#include "base/DelayedCalls.h"
#include "ui/modulation/GlyphToggle.h"
#include "ui/modulation/SourceCardBase.h"
#include "ui/modulation/SourceCardContext.h"

namespace kalvo
{

class MacroKnobSource;

/** The card of a macro knob: the knob, MIDI learn through the binding manager,
    the bound controller and the centred output. Follows moves made elsewhere
    (a bound controller) at 20 Hz while it shows. Message thread. */
class MacroKnobSourceCard : public SourceCardBase, private UiFrameClock::Listener
{
public:
    static constexpr int bodyHeight = 124;
    static constexpr int knobSize = 96;
    static constexpr int followHz = 20;
    static constexpr int learnPollMs = 200;

    MacroKnobSourceCard (MacroKnobSource* source, ModulationMatrix* matrix, SourceCardContext context);
    ~MacroKnobSourceCard() override;

    int getBodyHeight() const override { return bodyHeight; }
    void refresh() override;
    void layoutBody (juce::Rectangle<int> body) override;
    void retire() override;

    juce::Slider& getKnob() noexcept { return knob; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    GlyphToggle& getCentredToggle() noexcept { return centredToggle; }

    /** The frame clock's tick: the knob follows the source unless the mouse holds it. */
    void frameTick() override;
    bool wantsFrameTick() override;

private:
    void startLearning();
    void pollLearn();
    void updateStatusText();
    void updateCentred();

    MacroKnobSource* macro = nullptr;
    SourceCardContext context;
    juce::Slider knob;
    juce::TextButton learnButton { "MIDI Learn" };
    juce::Label statusLabel;
    GlyphToggle centredToggle { juce::String::charToString (0x00B1) };
    DelayedCalls delayedCalls; // the learn poll; cancelled with the card

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroKnobSourceCard)
};

} // namespace kalvo
