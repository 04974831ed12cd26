#pragma once

#include "composition/notes/Note.h"
#include "core/song/structure/StructureTypes.h"

namespace kalvo
{

class Generator;
class Pattern;
class Rhythm;

/** Gives every element's node one state per role (state i serves roles[i]) as far
    as the 16-state limit allows: from the Generator's nudged rules when there is
    one, else from the node's current notes transformed for the role. */
void createRoleVariations (const ProjectAnalysis& analysis, const std::vector<int>& roles, Generator* generator,
                           int keyRoot, const juce::String& scaleName, StructureRandom& random);
void addPatternRoleVariations (Pattern& pattern, int kind, const std::vector<int>& roles, Generator* generator,
                               int keyRoot, const juce::String& scaleName, StructureRandom& random);
void addRhythmRoleVariations (Rhythm& rhythm, const std::vector<int>& roles, Generator* generator,
                              StructureRandom& random);
/** The notes as the role plays them; drums are never transposed or snapped. */
std::vector<Note> transformNotesForRole (std::vector<Note> notes, int role, int kind, int keyRoot,
                                         const juce::String& scaleName, StructureRandom& random);

} // namespace kalvo
