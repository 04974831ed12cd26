#pragma once

#include <cstdint>
#include <vector>

namespace kalvo::mastering
{

/** One channel of a look-ahead limiter stage. Each step takes a target gain
    (0 < t <= 1) and returns the gain to apply to the sample pushed W steps
    earlier: the smallest target of the last W + 1 steps (a monotonic queue),
    released by a one-pole and averaged over S steps (S <= W + 1), so the gain
    has reached each peak's target when that peak leaves the delay.

    prepare allocates; step and reset do not. */
class LookaheadGainStage
{
public:
    void prepare (int windowLength, int averageLength, float releaseCoefficient);
    void setReleaseCoefficient (float c) noexcept { releaseCoefficient = c; }

    float step (float target) noexcept;

    /** step for each of n targets in turn, the gains into gains (which may be targets). */
    void process (const float* targets, float* gains, int n) noexcept;

    /** Back to gain 1. */
    void reset() noexcept;

private:
    struct Entry
    {
        float gain;
        std::int64_t index;
    };

    std::vector<Entry> queue;
    int head = 0, tail = 0, size = 0, window = 0;
    std::int64_t counter = 0;
    float envelope = 1.0f, releaseCoefficient = 0.0f;
    std::vector<float> average;
    int averageIndex = 0;
    double averageSum = 0.0;
};

} // namespace kalvo::mastering
