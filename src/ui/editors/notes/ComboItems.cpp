/*
 * Builds the scale list, loads lists into combos and finds an item's id by its text; fill and idOf
 * number items alike, so an id from one fits the other.
 */
#include "ui/editors/notes/ComboItems.h"

#include "composition/theory/MusicTheory.h"

namespace kalvo::ComboItems
{

juce::StringArray scales()
{
    juce::StringArray items;
    for (const auto& category : MusicTheory::getScaleCategories())
    {
        // Skipped so that no heading stands without items.
        if (category.names.isEmpty())
            continue;
        items.add ("#" + category.name);
        items.addArray (category.names);
    }
    return items;
}

void fill (juce::ComboBox& combo, const juce::StringArray& items)
{
    int id = 0;
    for (const auto& item : items)
    {
        if (item.startsWith ("#"))
            combo.addSectionHeading (item.substring (1));
        else
            combo.addItem (item, ++id);
    }
}

int idOf (const juce::StringArray& items, const juce::String& text)
{
    int id = 0;
    for (const auto& item : items)
    {
        if (item.startsWith ("#"))
            continue;
        // Headings use no id: in "#A", "x", "y" the id of "y" is 2.
        ++id;
        if (item == text)
            return id;
    }
    return 0;
}

} // namespace kalvo::ComboItems
