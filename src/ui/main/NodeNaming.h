#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <set>

namespace kalvo
{

class CompositionNode;

/** Names of new nodes: the base, a blank and a number. The number starts one
    above the count of names that begin with the base and moves on past any
    name that exists, so a deletion never leads to a repeated name. */
juce::String makeUniqueName (const juce::String& base, const juce::StringArray& existingNames);

/** makeUniqueName for many new nodes at once (a patch, a paste): each name it
    gives counts as existing for the next, as if the node were already there,
    without going over every name again for each one. */
class UniqueNameMaker
{
public:
    explicit UniqueNameMaker (const juce::StringArray& existingNames);

    juce::String next (const juce::String& base);

private:
    std::set<juce::String> names;
    /** For each base asked for: how many names begin with it. */
    std::map<juce::String, int> prefixCounts;
};

/** The base a copied name is numbered from: trailing blanks, then trailing
    digits, then trailing blanks dropped ("Pattern 3" -> "Pattern", "Lead 1 2"
    -> "Lead 1"); a name that would become empty ("808") is its own base. */
juce::String nameBaseOf (const juce::String& name);

/** The name a person sees: the user's label, else the kind name. */
juce::String shownName (const CompositionNode& node);

} // namespace kalvo
