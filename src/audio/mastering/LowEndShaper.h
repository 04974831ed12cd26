#pragma once

#include "audio/mastering/CrossfadingBiquad.h"
#include "audio/mastering/LinkwitzRiley.h"
#include "audio/mastering/ParameterSmoother.h"

#include <array>

namespace kalvo::mastering
{

/** The Bass module: a low shelf at 110 Hz for the weight, a transient detector
    on the band below 140 Hz that raises or lowers its attack (punch) and body
    (sustain) by up to 3 dB, and a soft saturator for harmonics of that band.
    Audio thread; allocates nothing. */
class LowEndShaper
{
public:
    void prepare (double sampleRate) noexcept;

    /** The shelf: at once the first time, else over a 20 ms crossfade. */
    void setWeight (double sampleRate, float weightDb, bool firstTime) noexcept;

    /** Targets of the 10 ms smoothers; the first time their values jump there. */
    void setTargets (float punch, float sustain, float harmonics, bool firstTime) noexcept;

    void process (float& left, float& right) noexcept;

    void reset() noexcept;

    float getFastEnvelope() const noexcept { return fast; }
    float getSlowEnvelope() const noexcept { return slow; }

private:
    std::array<CrossfadingBiquad, 2> shelf;
    std::array<LinkwitzRiley, 2> lowBand;
    float fast = 0.0f, slow = 0.0f, fastCoefficient = 0.0f, slowCoefficient = 0.0f;
    ParameterSmoother punch, sustain, harmonics;
};

} // namespace kalvo::mastering
