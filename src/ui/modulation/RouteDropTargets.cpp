/*
 * Stores a modulation target id as a property on a component and finds it again from a screen
 * position. A component without the property reads as an empty id, which the search treats as
 * unmarked.
 */
#include "ui/modulation/RouteDropTargets.h"

namespace kalvo::RouteDropTargets
{

namespace
{
const juce::Identifier targetIdProperty ("kalvoModTargetId");
}

void setTargetId (juce::Component& component, const juce::String& targetId)
{
    component.getProperties().set (targetIdProperty, targetId);
}

juce::String getTargetId (const juce::Component& component)
{
    return component.getProperties()[targetIdProperty].toString();
}

juce::String findTargetIdAt (juce::Point<int> screenPosition)
{
    // The walk starts at the innermost component, so a marked child wins over a marked parent, and
    // a slider inside a marked knob finds the knob's id.
    for (auto* c = juce::Desktop::getInstance().findComponentAt (screenPosition); c != nullptr;
         c = c->getParentComponent())
        if (const auto id = getTargetId (*c); id.isNotEmpty())
            return id;
    return {};
}

} // namespace kalvo::RouteDropTargets
