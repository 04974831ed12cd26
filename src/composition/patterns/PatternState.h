#pragma once

#include "composition/patterns/LaneSettings.h"
#include "composition/patterns/MutationSettings.h"
#include "composition/notes/Note.h"
#include "composition/patterns/PatternNoteList.h"

#include <array>
#include <vector>

namespace kalvo
{

/** One stored alternative of a pattern. */
struct PatternState
{
    static constexpr int numLanes = 4;

    PatternState() { laneSettings[0].enabled = true; }

    PatternNoteList notes; // kept sorted by start
    double length = 4.0; // beats
    double loopStart = 0.0; // beats
    double loopEnd = -1.0; // beats; negative stands for the length
    std::array<LaneSettings, numLanes> laneSettings;
    MutationSettings mutation;
    int outputRouting = 0; // 1: each lane's notes leave on the port of its number
    std::vector<Note> originalNotes; // mutation's baseline; not saved

    double getEffectiveLoopEnd() const noexcept { return loopEnd < 0.0 ? length : loopEnd; }
};

} // namespace kalvo
