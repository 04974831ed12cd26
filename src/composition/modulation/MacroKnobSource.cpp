/*
 * Computes a modulation value afresh on each read, from a stored knob position plus an offset. The
 * offset gathers through addParamOffset() until clearParamOffsets() zeroes it, and the stored
 * position never changes with it. Saving and loading run the base class's version first and then
 * add the knob's own attributes.
 */
#include "composition/modulation/MacroKnobSource.h"

#include "base/FiniteRange.h"
#include "base/SavedValues.h"

namespace kalvo
{

namespace
{
const juce::Identifier valueKey ("value"), midiCCKey ("midiCC"), centredKey ("centred");
}

MacroKnobSource::MacroKnobSource() : ModSource (macroKnob, "Macro") {}

MacroKnobSource::~MacroKnobSource() = default;

float MacroKnobSource::getValue() const
{
    // The sum is clamped, not its parts: 0.8 with an offset of 0.5 gives 1. Centred output then
    // maps 1 to 1, 0.5 to 0 and 0 to -1.
    const auto v = limitFinite (0.0f, 1.0f, value.get() + valueOffset.get(), 0.0f);
    return centred.get() ? 2.0f * v - 1.0f : v;
}

std::vector<ModSource::SourceParamDescriptor> MacroKnobSource::getModulatableSourceParams() const
{
    return { { "value", "Value", 0.0f, 1.0f, 0.0f, [this] { return value.get(); } } };
}

void MacroKnobSource::addParamOffset (const juce::String& parameterId, float amount)
{
    if (parameterId == "value")
        valueOffset = valueOffset + amount;
}

juce::ValueTree MacroKnobSource::toValueTree() const
{
    auto tree = ModSource::toValueTree();
    tree.setProperty (valueKey, value.get(), nullptr);
    tree.setProperty (midiCCKey, midiCC.get(), nullptr);

    if (centred.get())
        tree.setProperty (centredKey, true, nullptr);

    return tree;
}

void MacroKnobSource::fromValueTree (const juce::ValueTree& tree)
{
    ModSource::fromValueTree (tree);
    value = readFinite (tree, valueKey, 0.0f);
    midiCC = SavedValues::readInt (tree, midiCCKey, -1);
    centred = (bool) tree.getProperty (centredKey, false);
}

} // namespace kalvo
