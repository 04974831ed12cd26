#pragma once

#include "audio/mastering/MasteringTake.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kalvo::mastering
{

/** The takes and references of a mastering session and the two selections,
    as saved with the project in a "MasteringSession" tree. */
struct MasteringSessionLists
{
    std::vector<MasteringTake> takes, references;
    int selectedTake = -1, selectedReference = -1; // -1 = none

    bool operator== (const MasteringSessionLists&) const = default;
};

/** A "MASTERING_TAKE" tree of the take. */
juce::ValueTree writeTakeTree (const MasteringTake&);

/** The take of a "MASTERING_TAKE" tree; an empty take for another type or an
    impossible format. A "file" that is not an absolute path of this platform
    is read as no file. */
MasteringTake readTakeTree (const juce::ValueTree&);

/** The "MasteringSession" tree of the lists. */
juce::ValueTree writeSessionTree (const MasteringSessionLists&);

/** The lists of a "MasteringSession" tree: unusable records are skipped and a
    selection beyond its list becomes -1. */
MasteringSessionLists readSessionTree (const juce::ValueTree&);

} // namespace kalvo::mastering
