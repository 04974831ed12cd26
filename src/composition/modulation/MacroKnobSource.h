#pragma once

#include "composition/modulation/ModSource.h"

namespace kalvo
{

/** A knob the user turns (0..1), which a MIDI CC binding can also move. No
    state of its own: it reads its value (plus route offset) when asked. */
class MacroKnobSource : public ModSource
{
    KALVO_CLASS_TAG (MacroKnobSource, ModSource)
public:
    MacroKnobSource();
    ~MacroKnobSource() override;

    float getValue() const override;
    void advance (double) override {}
    void reset() override {}

    std::vector<SourceParamDescriptor> getModulatableSourceParams() const override;
    void clearParamOffsets() override { valueOffset = 0.0f; }
    void addParamOffset (const juce::String& parameterId, float amount) override;

    juce::ValueTree toValueTree() const override;
    void fromValueTree (const juce::ValueTree& tree) override;

    /** From the card or a bound controller (the binding clamps to 0..1 first). */
    void setValue (float newValue) { value = newValue; }

    SourceSetting<float> value { 0.0f }; // knob position 0..1
    SourceSetting<int> midiCC { -1 }; // the controller bound to the knob, -1 none
    SourceSetting<bool> centred { false }; // output 2v - 1

private:
    SourceSetting<float> valueOffset { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroKnobSource)
};

} // namespace kalvo
