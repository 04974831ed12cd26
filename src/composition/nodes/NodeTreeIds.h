#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo
{

/** The names of the saved "CompositionNode" tree that more than one node class
    (or the node factory) writes or reads. A name that only one class uses stays
    in that class's serialization file. */
namespace NodeTreeIds
{
inline const juce::Identifier compositionNode ("CompositionNode");
inline const juce::Identifier type ("type"); // the NodeType code
inline const juce::Identifier id ("id");
inline const juce::Identifier name ("name");
inline const juce::Identifier nodeType ("nodeType"); // the kind's name, "Pattern", "Generator", ...
inline const juce::Identifier transformerType ("transformerType");

// The states of a node with states: "States" holds one "State" per slot.
inline const juce::Identifier states ("States");
inline const juce::Identifier state ("State");
inline const juce::Identifier activeState ("activeState");
inline const juce::Identifier numStates ("numStates");
inline const juce::Identifier index ("index");

// Properties of a pattern's and a rhythm's state.
inline const juce::Identifier length ("length");
inline const juce::Identifier loopStart ("loopStart");
inline const juce::Identifier loopEnd ("loopEnd");
inline const juce::Identifier outputRouting ("outputRouting");
inline const juce::Identifier notes ("Notes");
} // namespace NodeTreeIds

} // namespace kalvo
