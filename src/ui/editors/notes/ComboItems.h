#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** Item lists of the note editors' combos: a text starting with "#" is a
    section heading, every other text an item with ids counted from 1. */
namespace ComboItems
{
/** The scale names under their category headings. */
juce::StringArray scales();
/** Adds the items (and headings) to the combo. */
void fill (juce::ComboBox& combo, const juce::StringArray& items);
/** The id of the first item with that text, headings not counted; 0 for none. */
int idOf (const juce::StringArray& items, const juce::String& text);
} // namespace ComboItems

} // namespace kalvo
