#pragma once

#include "composition/notes/Note.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

class CompositionNode;
class KalvoProject;

/** The patterns and rhythms a learning node can learn from. */
namespace LearningSources
{
struct Source
{
    juce::Uuid id;
    juce::String text; // "Pattern: " or "Rhythm: " + the name
    juce::String name;
};

/** The user's label, else the kind's name. */
juce::String displayNameOf (const CompositionNode& node);
/** Patterns with notes and rhythms with hits in their active state, in project order. */
std::vector<Source> find (const KalvoProject& project);
/** A pattern's active notes, or a rhythm's hits lane by lane as quarter-beat notes
    on channel 1; copied under the graph lock. */
std::vector<Note> notesOf (const CompositionNode& node);
} // namespace LearningSources

} // namespace kalvo
