/*
 * Walks up from a component to its nearest dialog window, passing null through.
 */
#include "ui/dialogs/ParentDialogWindow.h"

namespace kalvo
{

juce::DialogWindow* findParentDialogWindow (juce::Component* component)
{
    return component != nullptr ? component->findParentComponentOfClass<juce::DialogWindow>() : nullptr;
}

} // namespace kalvo
