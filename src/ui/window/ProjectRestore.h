#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo
{

class KalvoProject;

/** Replaces the project's nodes with those of a saved project tree (an undo
    snapshot, or the project as it was before a failed load) and reconnects
    them. False, with the reason, when the tree was refused or reading it threw;
    the project may then be half filled and the caller restores another tree.
    Message thread. */
bool replaceProjectContents (KalvoProject& project, const juce::ValueTree& tree, juce::String& failure);

} // namespace kalvo
