#pragma once

namespace kalvo
{

/** How a pattern state's notes drift from pass to pass (see Pattern::mutate). */
struct MutationSettings
{
    bool enabled = false;
    float pitchDrift = 0.0f; // probability per note and pass
    float timingDrift = 0.0f; // amount
    float velocityDrift = 0.0f; // amount
    float noteDrop = 0.0f; // probability per note and pass
    float noteAdd = 0.0f; // probability per pass
    float driftAccumulation = 0.0f; // 0.5 or more: drift accumulates from pass to pass
    int maxPitchDeviation = 7; // semitones

    bool accumulates() const noexcept { return driftAccumulation >= 0.5f; }
};

} // namespace kalvo
