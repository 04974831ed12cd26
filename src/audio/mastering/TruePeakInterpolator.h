#pragma once

#include <vector>

namespace kalvo::mastering
{

/** Estimates the inter-sample peak around each new sample with a Blackman-
    windowed sinc of N taps in P phases (each phase normalised to a DC gain of
    1). Phase 0 reproduces the sample N/2 - 1 places back, so the estimate
    belongs to that sample. design allocates; step and reset do not. */
class TruePeakInterpolator
{
public:
    void design (int taps, int phases);

    /** Pushes a sample; returns the largest magnitude of the interpolated phases. */
    float step (float x) noexcept;

    /** step for each of n samples in turn, the results into peaks: the same
        figures, two samples at a time where the ring allows. */
    void process (const float* x, float* peaks, int n) noexcept;

    void reset() noexcept;

    int getNumTaps() const noexcept { return numTaps; }

    static constexpr int maxPhases = 16;

private:
    /** phases 0: the designed count, in a loop of variable length. */
    template <int phases>
    float stepWith (float x) noexcept;

    /** Two samples in a row at once (index must not be 0); false where no fixed-length loop serves. */
    bool stepPair (float x0, float x1, float& peak0, float& peak1) noexcept;

    using PairSums = void (*) (const float*, const float*, const float*, int, float&, float&) noexcept;

    int numTaps = 0, numPhases = 0, index = 0;
    PairSums pairSums = nullptr; // chosen by design for the phase count and the processor
    std::vector<float> coefficients; // per tap, one coefficient per phase
    std::vector<float> ring; // numTaps samples, stored twice in a row
};

} // namespace kalvo::mastering
