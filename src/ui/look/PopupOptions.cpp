/*
 * Builds the options that tie a popup menu to a component. popupOptionsFor accepts null, while
 * popupOptionsWithTarget asserts on it in debug builds.
 */
#include "ui/look/PopupOptions.h"

namespace kalvo
{

juce::PopupMenu::Options popupOptionsWithTarget (juce::Component* target)
{
    jassert (target != nullptr);

    if (target == nullptr)
        return {};

    return juce::PopupMenu::Options().withTargetComponent (target).withDeletionCheck (*target);
}

juce::PopupMenu::Options popupOptionsFor (juce::Component* target)
{
    return target != nullptr ? popupOptionsWithTarget (target) : juce::PopupMenu::Options();
}

} // namespace kalvo
