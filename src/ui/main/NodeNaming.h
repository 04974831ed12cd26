#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

class CompositionNode;

/** Names of new nodes: the base, a blank and a number. The number starts one
    above the count of names that begin with the base and moves on past any
    name that exists, so a deletion never leads to a repeated name. */
juce::String makeUniqueName (const juce::String& base, const juce::StringArray& existingNames);

/** The base a copied name is numbered from: trailing blanks, then trailing
    digits, then trailing blanks dropped ("Pattern 3" -> "Pattern", "Lead 1 2"
    -> "Lead 1"); a name that would become empty ("808") is its own base. */
juce::String nameBaseOf (const juce::String& name);

/** The name a person sees: the user's label, else the kind name. */
juce::String shownName (const CompositionNode& node);

} // namespace kalvo
