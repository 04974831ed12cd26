#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kalvo
{

/** One control of the toolbar, in toolbar order. */
struct ToolbarItem
{
    juce::Component* component = nullptr;
    int width = 0;
    bool separatorBefore = false; // else a 4-pixel gap
    int hidingPriority = 0; // higher leaves first
    int group = 0; // 0 none; items of one group leave together
    juce::String overflowText;
};

/** A control that did not fit, as the overflow menu lists it. */
struct ToolbarOverflowEntry
{
    juce::Component* component = nullptr;
    juce::String text;
    int itemIndex = 0;
};

/** Where everything goes for one toolbar width. */
struct ToolbarFit
{
    std::vector<bool> shown; // per item
    std::vector<juce::Rectangle<int>> bounds; // per item, empty when hidden
    std::vector<int> separatorX;
    std::vector<ToolbarOverflowEntry> overflow; // in toolbar order
    juce::Rectangle<int> overflowButton; // empty when nothing overflows
};

/** Fits the items into the inner area: the highest hiding priority leaves
    first (a group leaves together) until the rest fits beside the overflow
    button. Pure: the caller shows and places the components. */
ToolbarFit fitToolbar (const std::vector<ToolbarItem>& items, juce::Rectangle<int> inner);

} // namespace kalvo
