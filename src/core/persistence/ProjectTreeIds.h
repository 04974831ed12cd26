#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo
{

/** The names of the project tree ("KalvoProject") that more than one part of
    the project file's code reads or writes. */
namespace ProjectTreeIds
{
inline const juce::Identifier project ("KalvoProject");
inline const juce::Identifier schemaVersion ("schemaVersion");
inline const juce::Identifier nodes ("Nodes");
inline const juce::Identifier songArrangement ("SongArrangement");
inline const juce::Identifier songDocument ("SongDocument");
inline const juce::Identifier masteringChain ("MasteringChain");
/** Marks the child that holds an embedded edit. */
inline const juce::Identifier editMarker ("kalvoEditMarker");
} // namespace ProjectTreeIds

} // namespace kalvo
