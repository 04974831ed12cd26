#pragma once

#include "audio/mastering/CrossfadingCrossover.h"
#include "audio/mastering/MasteringState.h"
#include "audio/mastering/ParameterSmoother.h"

#include <array>

namespace kalvo::mastering
{

/** The Imager module: scales the side signal of four crossover bands by their
    widths (0 mono, 1 unchanged, 2 twice as wide) and sums the bands again.
    Audio thread; allocates nothing. */
class StereoImager
{
public:
    void configure (double sampleRate, const std::array<float, 3>& crossoverHz, bool firstTime) noexcept;

    /** One stereo sample in place; `widths` (one per band) and `active` are the
        engine's smoothers. */
    void process (float& left, float& right, ParameterSmoother* widths, ParameterSmoother& active) noexcept;

    void reset() noexcept;

private:
    std::array<CrossfadingCrossover, 2> crossover;
};

} // namespace kalvo::mastering
