#pragma once

#include "composition/patterns/DrumLane.h"

#include <array>

namespace kalvo
{

/** One stored alternative of a rhythm: eight drum lanes over a loop region. */
struct RhythmState
{
    static constexpr int numLanes = 8;

    /** General MIDI bass drum, snare, closed hi-hat, open hi-hat, hand clap,
        low tom, crash and ride. */
    static constexpr std::array<int, numLanes> defaultNotes { 36, 38, 42, 46, 39, 45, 49, 51 };

    RhythmState()
    {
        for (size_t i = 0; i < lanes.size(); ++i)
            lanes[i].midiNote = defaultNotes[i];
    }

    std::array<DrumLane, numLanes> lanes;
    double length = 4.0; // beats
    double loopStart = 0.0; // beats
    double loopEnd = -1.0; // beats; negative stands for the length
    int outputRouting = 0; // 1: each drum lane's notes leave on the port of its number

    double getEffectiveLoopEnd() const noexcept { return loopEnd < 0.0 ? length : loopEnd; }
};

} // namespace kalvo
