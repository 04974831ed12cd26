#pragma once

#include "composition/sampling/WaveLibrary.h"

namespace kalvo
{

class CompositionNode;

/** Library waves of the sample source nodes (Waveform, Slicer, Granular), which
    save the wave's id instead of its audio. Message thread. */
namespace LibraryWaves
{
/** Gives a sample node the entry's audio and the entry's id as its presetWaveId; the node
    keeps its name. False for another kind of node or an entry without audio. */
bool load (CompositionNode& node, const WaveLibraryEntry& entry);

/** Brings back the library wave a sample node names; false when it names none, or one that
    is not installed (the node then stays silent). */
bool restore (CompositionNode& node);

/** The presetWaveId of a sample node; empty for any other node. */
juce::String presetWaveIdOf (const CompositionNode& node);
} // namespace LibraryWaves

} // namespace kalvo
