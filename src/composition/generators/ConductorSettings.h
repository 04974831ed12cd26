#pragma once

#include <atomic>

namespace kalvo
{

/** The project's harmonic conductor. The project owns one and moves it on the
    clock thread under the graph lock; every adopted Generator reads it through
    a pointer, and the user interface may read it at any time, so each field is
    a single atomic value. */
struct ConductorSettings
{
    std::atomic<bool> enabled { false }; // saved as "conductorEnabled"
    std::atomic<int> currentChordDegree { 1 }; // chord degree 1..7
    std::atomic<float> harmonicRhythmBars { 1.0f }; // bars per chord, "conductorHarmonicRhythmBars"
    std::atomic<int> progressionTemplate { -1 }; // -1 = free walk, "conductorProgressionTemplate"
    std::atomic<float> energy { 0.5f }; // 0..1, "conductorEnergy"
    std::atomic<float> tension { 0.5f };
    /** Generators multiply their density by (energy x 0.8 + 0.4) x densityScale. */
    std::atomic<float> densityScale { 1.0f };
    std::atomic<int> role { -1 }; // copied from an arrangement section
};

} // namespace kalvo
