#pragma once

namespace kalvo
{

/** The harmonic conductor that Generator nodes follow. The project owns it and
    hands Generators a pointer; the clock tick writes it under the graph lock. */
struct ConductorSettings
{
    bool enabled = false;               // saved as "conductorEnabled"
    int currentDegree = 1;              // chord degree 1..7
    float harmonicRhythmBars = 1.0f;    // bars per chord, "conductorHarmonicRhythmBars"
    int progressionTemplate = -1;       // -1 = free walk, "conductorProgressionTemplate"
    float energy = 0.5f;                // "conductorEnergy"
    float tension = 0.5f;
    /** Generators multiply their density by (energy x 0.8 + 0.4) x densityScale. */
    float densityScale = 1.0f;
    int role = -1;                      // copied from an arrangement section
};

} // namespace kalvo
