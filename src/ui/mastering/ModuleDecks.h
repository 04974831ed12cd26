#pragma once

#include "ui/mastering/ControlDeck.h"
#include "ui/mastering/EditorView.h"

namespace kalvo::mastering
{

class MasteringController;

/** Builds the Chain tab's deck of the selected module: every control shows one
    field of the displayed state and writes the live chain through the controller.
    Message thread. */
class ModuleDecks
{
public:
    ModuleDecks (MasteringController&, EditorView&);

    /** The rows of the selected module's deck; nothing for an index outside 0 to 6. */
    void chain (ControlDeck&);

    /** The automation id of a scalar field of the state, empty when it has none. */
    static juce::String scalarParameterId (float MasteringState::*field);

    /** The state the controls show: the inspected proposal's or the live one. */
    const MasteringState& displayed() const;

private:
    bool editable() const;
    void eqControls (ControlDeck&);
    void dynamicsControls (ControlDeck&);
    void crossovers (ControlDeck&, bool dynamics);
    void scalar (ControlDeck&, const juce::String& label, float MasteringState::*field, float minimum, float maximum,
                 const juce::String& suffix, bool skewed, std::function<bool()> extra = {});
    /** A slider on one float of the state, reached through `at`. */
    void stateSlider (ControlDeck&, const juce::String& label, std::function<float&(MasteringState&)> at,
                      double minimum, double maximum, double step, const juce::String& suffix, bool skewed,
                      std::function<bool()> enabled, const juce::String& id);

    MasteringController& controller;
    EditorView& view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleDecks)
};

} // namespace kalvo::mastering
