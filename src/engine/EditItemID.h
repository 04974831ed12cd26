#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::engine
{

/** The identity of a track or plug-in inside an edit, stored as "id" in its state. */
struct EditItemID
{
    juce::int64 value = 0;

    bool isValid() const noexcept { return value > 0; }
    juce::String toString() const { return juce::String (value); }
    static EditItemID fromString (const juce::String& s) { return { s.getLargeIntValue() }; }
    static EditItemID fromVar (const juce::var& v) { return fromString (v.toString()); }

    bool operator== (const EditItemID& other) const noexcept { return value == other.value; }
    bool operator!= (const EditItemID& other) const noexcept { return value != other.value; }
};

} // namespace kalvo::engine
