/*
 * Maps the strip's buttons to state operations on the node that the lookup returns. Each click
 * looks the node up afresh, changes it, then refreshes the label and the enabled buttons before
 * telling onStateChanged. Changes made to the node elsewhere show only once refresh is called.
 */
#include "ui/widgets/StateSelector.h"

#include "composition/nodes/CompositionNode.h"
#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

StateSelector::StateSelector()
{
    stateLabel.setJustificationType (juce::Justification::centred);
    stateLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));

    previousButton.onClick = [this]
    {
        // The range is checked again here because the button's enabled state dates from the last
        // refresh, and the node may have changed since.
        if (auto* target = findTarget(); target != nullptr && target->getActiveState() - 1 >= 0)
            activate (*target, target->getActiveState() - 1);
    };
    nextButton.onClick = [this]
    {
        if (auto* target = findTarget(); target != nullptr && target->getActiveState() + 1 < target->getNumStates())
            activate (*target, target->getActiveState() + 1);
    };
    duplicateButton.onClick = [this]
    {
        // A negative index means no state was made; then nothing is activated and no callback
        // runs. Otherwise the copy becomes the active state.
        if (auto* target = findTarget())
            if (const auto index = target->duplicateState (target->getActiveState()); index >= 0)
                activate (*target, index);
    };
    addButton.onClick = [this]
    {
        if (auto* target = findTarget())
            if (const auto index = target->addState(); index >= 0)
                activate (*target, index);
    };
    deleteButton.onClick = [this]
    {
        auto* target = findTarget();

        if (target == nullptr)
            return;

        // Which state is active after the removal is the node's decision, so it is read back for
        // the callback instead of being worked out here.
        target->removeState (target->getActiveState());
        refresh();

        if (onStateChanged)
            onStateChanged (target->getActiveState());
    };

    for (auto* c : std::initializer_list<juce::Component*> { &previousButton, &stateLabel, &nextButton,
                                                             &duplicateButton, &addButton, &deleteButton })
        addAndMakeVisible (c);

    // No lookup is set yet, so the strip starts with "-" and its buttons disabled.
    refresh();
}

void StateSelector::setTarget (TargetLookup newLookup)
{
    lookup = std::move (newLookup);
    refresh();
}

juce::String StateSelector::describe (int activeIndex, int numStates)
{
    // Indices count from 0 but are shown from 1: index 1 of 4 gives "B (2/4)". Letters end at
    // index 25, so index 26 of 30 gives "27 (27/30)".
    const auto letter = activeIndex >= 0 && activeIndex < 26
                            ? juce::String::charToString ((juce::juce_wchar) ('A' + activeIndex))
                            : juce::String (activeIndex + 1);
    return letter + " (" + juce::String (activeIndex + 1) + "/" + juce::String (numStates) + ")";
}

void StateSelector::refresh()
{
    auto* target = findTarget();

    if (target == nullptr)
    {
        stateLabel.setText ("-", juce::dontSendNotification);

        for (auto* b : { &previousButton, &nextButton, &duplicateButton, &addButton, &deleteButton })
            b->setEnabled (false);
        return;
    }

    const auto active = target->getActiveState(), count = target->getNumStates();
    stateLabel.setText (describe (active, count), juce::dontSendNotification);
    previousButton.setEnabled (active > 0);
    nextButton.setEnabled (active < count - 1);
    // The limit of maxStates is applied only by disabling these two buttons; the click handlers
    // rely on the node's returned index.
    duplicateButton.setEnabled (count < maxStates);
    addButton.setEnabled (count < maxStates);
    deleteButton.setEnabled (count > 1);
}

void StateSelector::activate (CompositionNode& target, int index)
{
    // The node changes first, so both refresh and the callback read the new active state.
    target.setActiveState (index);
    refresh();

    if (onStateChanged)
        onStateChanged (index);
}

void StateSelector::resized()
{
    struct Slot
    {
        juce::Component* component;
        int width, gapAfter;
    };

    const Slot slots[] = { { &previousButton, 24, 2 },  { &stateLabel, 56, 2 }, { &nextButton, 24, 4 },
                           { &duplicateButton, 32, 2 }, { &addButton, 24, 2 },  { &deleteButton, 32, 0 } };

    // The slots with their gaps need 204 pixels, 208 with the margins. In a narrower strip the
    // rightmost ones shrink first: at 180 wide, the delete button gets 4 pixels.
    auto row = getLocalBounds().reduced (2, 0);

    for (const auto& slot : slots)
    {
        slot.component->setBounds (row.removeFromLeft (std::min (slot.width, row.getWidth())));
        row.removeFromLeft (std::min (slot.gapAfter, row.getWidth()));
    }
}

} // namespace kalvo
