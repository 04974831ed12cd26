#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

class CompositionNode;
class KalvoProject;

/** The names the drum kits a node plays give their sounds. Message thread. */
struct DrumKitNames
{
    /** The sound of a MIDI note in the first drum kit (a Dromko, or a Marzel's samples)
        among the nodes the node's notes go to directly that has one there; empty when none
        does, or the node sends to no kit. */
    static juce::String soundFor (const CompositionNode& node, const KalvoProject& project, int note);
};

} // namespace kalvo
