/*
 * Shows a step-sequencer source as a card and writes each control's change straight into it. The
 * constructor fills the controls from the source and then installs the handlers.
 * updateModeControls() decides whether the rate knob or the division chooser shows, and refresh()
 * reads the colour, division, mode and smoothing again. Once retire() has cleared the sequencer
 * pointer, the handlers return without touching the source.
 */
#include "ui/modulation/StepSeqSourceCard.h"

#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/StepSequencerSource.h"
#include "ui/modulation/SourceCardLayout.h"
#include "ui/modulation/RouteDropTargets.h"

namespace kalvo
{

StepSeqSourceCard::StepSeqSourceCard (StepSequencerSource* source, ModulationMatrix* matrix)
    : SourceCardBase (source, matrix), sequencer (source), grid (source)
{
    addAndMakeVisible (grid);

    freeToggle.setTooltip ("Free rate in steps per beat");
    syncToggle.setTooltip ("Step length locked to a musical division");
    smoothToggle.setTooltip ("Smooth between steps");
    for (auto* toggle : { &freeToggle, &syncToggle, &smoothToggle })
        addAndMakeVisible (*toggle);

    rateKnob.configure ("Steps per beat", StepSequencerSource::minRate, StepSequencerSource::maxRate, 0.25,
                        sequencer->rate.get(), 1.0);
    addAndMakeVisible (rateKnob);
    divisionChooser.setTooltip ("Step length as a note division");
    fillNoteDivisionChooser (divisionChooser, sequencer->noteDivision.get());
    addAndMakeVisible (divisionChooser);
    // The knob shows at most 32 steps. A source with 40 starts it at 32 but keeps its 40 until the
    // knob's handler writes a new count.
    stepsKnob.configure ("Number of steps", 1.0, (double) maxKnobSteps, 1.0,
                         (double) juce::jmin (maxKnobSteps, sequencer->getNumSteps()),
                         (double) StepSequencerSource::defaultSteps);
    addAndMakeVisible (stepsKnob);
    RouteDropTargets::setTargetId (rateKnob, makeSourceParamTargetId (source->id, "rate"));

    // The mode is stored first, because updateModeControls() reads it back to light the buttons
    // and pick the control to show.
    const auto setSyncMode = [this] (int mode)
    {
        if (sequencer == nullptr)
            return;
        sequencer->syncMode = mode;
        updateModeControls();
    };
    freeToggle.onClick = [setSyncMode] { setSyncMode (0); };
    syncToggle.onClick = [setSyncMode] { setSyncMode (1); };
    rateKnob.slider.onValueChange = [this]
    {
        if (sequencer == nullptr)
            return;
        sequencer->rate = (float) rateKnob.slider.getValue();
        updateModeControls();
    };
    divisionChooser.onChange = [this]
    {
        // Item ids are the division index plus 1, as a ComboBox uses id 0 for no selection: id 3
        // stores division 2, and id 0 stores nothing.
        if (sequencer != nullptr && divisionChooser.getSelectedId() > 0)
            sequencer->noteDivision = divisionChooser.getSelectedId() - 1;
    };
    stepsKnob.slider.onValueChange = [this]
    {
        if (sequencer == nullptr)
            return;
        sequencer->setNumSteps ((int) stepsKnob.slider.getValue());
        grid.repaint();
    };
    smoothToggle.onClick = [this]
    {
        if (sequencer == nullptr)
            return;
        // The source holds the state: the click flips its value, and the button is then lit from
        // what was stored.
        sequencer->smooth = ! sequencer->smooth.get();
        smoothToggle.setOn (sequencer->smooth.get());
    };

    getLiveScope().setBipolar (true);
    // In a constructor the call runs this class's refresh() and no further override, which the
    // qualified name spells out.
    StepSeqSourceCard::refresh();
}

void StepSeqSourceCard::updateModeControls()
{
    if (sequencer == nullptr)
        return;
    // Just mode 1 counts as synced; another value shows the free controls. The rate knob and the
    // chooser share one place in layoutBody(), so one of them has to be hidden.
    const auto synced = sequencer->syncMode.get() == 1;
    rateKnob.setVisible (! synced);
    divisionChooser.setVisible (synced);
    freeToggle.setOn (! synced);
    syncToggle.setOn (synced);
    rateKnob.caption.setText (juce::String (rateKnob.slider.getValue(), 2) + " st/bt", juce::dontSendNotification);
}

void StepSeqSourceCard::refresh()
{
    SourceCardBase::refresh();
    if (sequencer == nullptr)
        return;
    const auto colour = getSourceColour();
    grid.setColour (colour);
    for (auto* toggle : { &freeToggle, &syncToggle, &smoothToggle })
        toggle->setAccent (colour);
    smoothToggle.setOn (sequencer->smooth.get());
    // Sent without a notification, so showing the stored division does not run onChange and write
    // it back.
    divisionChooser.setSelectedId (sequencer->noteDivision.get() + 1, juce::dontSendNotification);
    updateModeControls();
}

void StepSeqSourceCard::retire()
{
    // The grid has its own pointer to the source and polls it on a timer, so it has to let go as
    // well as the card.
    grid.detach();
    sequencer = nullptr;
    SourceCardBase::retire();
}

void StepSeqSourceCard::layoutBody (juce::Rectangle<int> body)
{
    const auto x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    // At the full body height of 124 the grid takes 80, the gap 4 and the control row the last 40.
    // A shorter body shrinks the row first, then the gap, and the grid last.
    const auto gridHeight = juce::jmin (h, 80);
    grid.setBounds (x, y, w, gridHeight);

    auto rest = h - gridHeight;
    const auto gap = juce::jmin (4, rest);
    rest -= gap;
    const auto y2 = y + gridHeight + gap;
    const auto r2 = juce::jmin (rest, 40);

    auto cx = x + layoutModeColumn (freeToggle, syncToggle, x, y2, w, r2);
    auto widthLeft = w - (cx - x);
    // Hands out the next piece of the row from the left, cut to what remains: with 50 pixels left,
    // take (60) returns a width of 50 and later pieces get 0.
    const auto take = [&] (int amount)
    {
        amount = juce::jmin (amount, widthLeft);
        const auto start = cx;
        cx += amount;
        widthLeft -= amount;
        return std::pair { start, amount };
    };

    take (4);
    const auto [rateX, rateWidth] = take (60);
    rateKnob.setBounds (rateX, y2, rateWidth, r2);
    // Lies in the rate knob's slot, inset: a slot of 60 by 40 gives a chooser of 56 by 24.
    divisionChooser.setBounds (rateX + 2, y2 + 8, juce::jmax (0, rateWidth - 4), juce::jmax (0, r2 - 16));
    take (4);
    const auto [stepsX, stepsWidth] = take (60);
    stepsKnob.setBounds (stepsX, y2, stepsWidth, r2);
    take (4);
    smoothToggle.setBounds (cx + 2, y2 + 8, juce::jmax (0, juce::jmin (widthLeft, 44) - 4), juce::jmax (0, r2 - 16));
}

} // namespace kalvo
