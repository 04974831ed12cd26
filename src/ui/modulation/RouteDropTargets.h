#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** Knobs and card parameters that a dragged route handle can land on carry the
    id of the modulation target they stand for as a component property. */
namespace RouteDropTargets
{
/** Marks the component (and what lies inside it) as standing for the target id. */
void setTargetId (juce::Component&, const juce::String& targetId);
juce::String getTargetId (const juce::Component&);
/** The target id of the component under the screen point or of its nearest marked parent; empty for none. */
juce::String findTargetIdAt (juce::Point<int> screenPosition);
} // namespace RouteDropTargets

} // namespace kalvo
