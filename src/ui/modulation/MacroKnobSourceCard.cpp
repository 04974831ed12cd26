/*
 * Shows one macro knob and keeps it in step with its MacroKnobSource. Turning the knob writes to
 * the source; a value written elsewhere, such as by a bound controller, comes back through
 * frameTick. MIDI learn hands the binding manager a binding aimed at this source's id, and
 * pollLearn then waits for learning to end before it copies the controller number into the source.
 * The macro pointer is borrowed: retire() clears it before the source goes, so handlers test it
 * first.
 */
#include "ui/modulation/MacroKnobSourceCard.h"

#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "core/control/MidiCCBindingManager.h"
#include "ui/modulation/RouteDropTargets.h"
#include "ui/modulation/SourceCardLayout.h"

#include <cmath>

namespace kalvo
{

namespace
{
// Must stay equal to the "macro_knob" literal in ModulationMatrixPanel::reconnectMacroCCBindings,
// which finds these bindings by that text.
const juce::String macroTargetType ("macro_knob");

MidiCCBindingManager* bindingManager (const SourceCardContext& context)
{
    return context.getMidiCCBindingManager ? context.getMidiCCBindingManager() : nullptr;
}
} // namespace

MacroKnobSourceCard::MacroKnobSourceCard (MacroKnobSource* source, ModulationMatrix* matrix, SourceCardContext ctx)
    : SourceCardBase (source, matrix), macro (source), context (std::move (ctx))
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (0.0, 1.0, 0.001);
    // Set without notification, so the slider's rounding to steps of 0.001 is not written back: a
    // stored 0.5004 shows as 0.5 and stays 0.5004 in the source.
    knob.setValue (macro->value.get(), juce::dontSendNotification);
    knob.setTooltip ("Macro value (0-1)");
    knob.setViewportIgnoreDragFlag (true);
    knob.onValueChange = [this]
    {
        if (macro != nullptr)
            macro->value = juce::jlimit (0.0f, 1.0f, (float) knob.getValue());
    };
    addAndMakeVisible (knob);
    RouteDropTargets::setTargetId (knob, makeSourceParamTargetId (source->id, "value"));

    learnButton.setClickingTogglesState (true);
    learnButton.onClick = [this]
    {
        auto* manager = bindingManager (context);
        if (manager == nullptr || macro == nullptr)
            return;
        // The button has already flipped its state when this runs, so "on" means that learning was
        // just requested.
        if (learnButton.getToggleState())
            startLearning();
        else
            manager->cancelLearn();
    };
    addAndMakeVisible (learnButton);

    setUpCardLabel (statusLabel, {});
    statusLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (statusLabel);

    centredToggle.setTooltip ("Centred: the knob's middle is \"no change\" and routes swing both ways (e.g. a tempo "
                              "drift knob centred on the project tempo)");
    centredToggle.onClick = [this]
    {
        if (macro == nullptr)
            return;
        macro->centred = ! macro->centred.get();
        if (macro->centred.get())
        {
            // The silent setValue below does not reach onValueChange, so the source needs its own
            // write. Switching centred off leaves the value where it is.
            macro->value = 0.5f;
            knob.setValue (0.5, juce::dontSendNotification);
        }
        updateCentred();
        // Last on purpose: the panel's handler rebuilds the cards and retires this one, which
        // leaves macro null.
        if (onChanged)
            onChanged();
    };
    addAndMakeVisible (centredToggle);

    UiFrameClock::Pump::instance().addListener (this, followHz);
    MacroKnobSourceCard::refresh();
}

MacroKnobSourceCard::~MacroKnobSourceCard() { UiFrameClock::Pump::instance().removeListener (this); }

void MacroKnobSourceCard::startLearning()
{
    auto* manager = bindingManager (context);
    MidiCCBindingManager::Binding binding;
    binding.ccNumber = -1;
    binding.channel = 0;
    binding.targetType = macroTargetType;
    binding.targetId = macro->id.toString();
    binding.displayName = macro->name;
    // Runs for each incoming controller value. The source is looked up by id and written at once,
    // while the slider is updated through the message thread. By then the card may be deleted,
    // which the SafePointer catches, or retired but still alive, which the macro test catches.
    binding.apply = [card = juce::Component::SafePointer<MacroKnobSourceCard> (this), m = getMatrix(),
                     sourceId = macro->id] (float v)
    {
        const auto value = juce::jlimit (0.0f, 1.0f, v);
        if (auto* knobSource = kindCast<MacroKnobSource> (m->findSource (sourceId)))
            knobSource->value = value;
        juce::MessageManager::callAsync (
            [card, value]
            {
                if (card != nullptr && card->macro != nullptr)
                    card->knob.setValue (value, juce::dontSendNotification);
            });
    };
    manager->startLearn (binding);
    delayedCalls.callAfter (learnPollMs, [this] { pollLearn(); });
}

// Reschedules itself every learnPollMs while the manager is learning. Once learning ends, by a
// controller or by cancelLearn, the first binding with this source's id supplies the number; with
// no match, the button just pops back up. A retired card stops the chain by returning early.
void MacroKnobSourceCard::pollLearn()
{
    auto* manager = bindingManager (context);
    if (manager == nullptr || macro == nullptr)
        return;
    if (manager->isLearning())
    {
        delayedCalls.callAfter (learnPollMs, [this] { pollLearn(); });
        return;
    }

    const auto sourceId = macro->id.toString();
    for (const auto& binding : manager->getBindings())
    {
        if (binding.targetType != macroTargetType || binding.targetId != sourceId)
            continue;
        macro->midiCC = binding.ccNumber;
        updateStatusText();
        learnButton.setToggleState (false, juce::dontSendNotification);
        if (context.onBindingLearned)
            context.onBindingLearned();
        return;
    }
    learnButton.setToggleState (false, juce::dontSendNotification);
}

bool MacroKnobSourceCard::wantsFrameTick() { return macro != nullptr && UiFrameClock::isShowing (*this); }

// Skipped while the mouse holds the knob, so a controller can't pull it out of the user's hand.
// The tolerance avoids needless slider updates for tiny float-to-double differences.
void MacroKnobSourceCard::frameTick()
{
    if (macro == nullptr || knob.isMouseButtonDown())
        return;
    const auto value = (double) macro->value.get();
    if (std::abs (knob.getValue() - value) > 0.0001)
        knob.setValue (value, juce::dontSendNotification);
}

// Needs a non-null macro, which the callers check. A negative number means that no controller is
// bound.
void MacroKnobSourceCard::updateStatusText()
{
    const auto cc = macro->midiCC.get();
    statusLabel.setText (cc < 0 ? juce::String ("(no CC)") : "CC " + juce::String (cc), juce::dontSendNotification);
}

void MacroKnobSourceCard::updateCentred()
{
    centredToggle.setOn (macro->centred.get());
    getLiveScope().setBipolar (macro->centred.get());
}

void MacroKnobSourceCard::refresh()
{
    SourceCardBase::refresh();
    if (macro == nullptr)
        return;
    knob.setValue (macro->value.get(), juce::dontSendNotification);
    centredToggle.setAccent (getSourceColour());
    updateCentred();
    updateStatusText();
}

// Stops the clock and the pending polls before dropping the pointer they use. The panel can retire
// a card twice, once on removal and again on rebuild, so this has to stay repeatable.
void MacroKnobSourceCard::retire()
{
    UiFrameClock::Pump::instance().removeListener (this);
    delayedCalls.cancelAll();
    macro = nullptr;
    SourceCardBase::retire();
}

void MacroKnobSourceCard::layoutBody (juce::Rectangle<int> body)
{
    const auto x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    knob.setBounds (x + (w - knobSize) / 2, y, knobSize, knobSize);

    // The row sits at the bottom of the body: at the full height of 124 it starts at 100, 4 px
    // below the 96 px knob. A body lower than 24 px gives the row its whole height.
    auto row = juce::Rectangle<int> (x, y + h - juce::jmin (h, 24), w, juce::jmin (h, 24));
    learnButton.setBounds (row.removeFromLeft (juce::jmin (w, 90)));
    row.removeFromLeft (juce::jmin (8, row.getWidth()));
    centredToggle.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), 28)));
    statusLabel.setBounds (row);
}

} // namespace kalvo
