#pragma once

#include "composition/patterns/DrumHit.h"

#include <vector>

namespace kalvo
{

/** A drum lane: one MIDI note and its hits, sorted by start. */
struct DrumLane
{
    int midiNote = 36; // 0..127
    std::vector<DrumHit> hits;

    void sortHits();
};

} // namespace kalvo
