#pragma once

#include "audio/mastering/CrossfadingBiquad.h"

#include <array>
#include <cstddef>

namespace kalvo::mastering
{

/** The Clean module: eight narrow bands spread logarithmically between a low
    and a high frequency; a band whose level stands out from its neighbours by
    more than 5 dB is cut, by the excess times the amount, at most by the
    maximum cut. Parallel: each band's signal is added back with gain
    10^(cut/20) - 1, so an uncut band leaves the signal untouched.
    Audio thread; allocates nothing. */
class ResonanceControl
{
public:
    static constexpr int numBands = 8;

    /** Sets the envelope and cut time constants (the engine's prepare). */
    void prepare (double sampleRate) noexcept;

    /** Re-tunes the bands: at once the first time, else over a 20 ms crossfade. */
    void configure (double sampleRate, float lowHz, float highHz, bool firstTime) noexcept;

    /** One stereo sample in place; returns the smallest cut in dB (never positive). */
    float process (float& left, float& right, float amount, float maxCutDb) noexcept;

    void reset() noexcept;

    float getCutDb (int band) const noexcept { return cut[(size_t) band]; }

private:
    std::array<std::array<CrossfadingBiquad, numBands>, 2> filters;
    std::array<float, numBands> envelope {}, cut {};
    float attack = 0.0f, release = 0.0f, cutSmoothing = 1.0f;
};

} // namespace kalvo::mastering
