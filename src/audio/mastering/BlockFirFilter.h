#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo::mastering
{

/** A FIR filter of one channel over blocks. Each output sample is exactly what
    juce::dsp::FIR::Filter<float> gives sample by sample with the same
    coefficients: its products summed from the newest sample back, a multiply
    then an add. It keeps a linear history that moves once a block and works
    out many output samples at once.

    prepare allocates (message thread); process and reset do not.
*/
class BlockFirFilter
{
public:
    void prepare (const float* coefficients, int numTaps, int maximumBlockSize);

    /** Filters n samples (at most the prepared block size); out may be in. */
    void process (const float* in, float* out, int n) noexcept;

    void reset() noexcept;

private:
    using Sums = void (*) (const float* newest, const float* taps, int numTaps, float* sums, int n) noexcept;

    std::vector<float> taps, history, sums;
    int numTaps = 0;
    Sums sumsOf = nullptr; // chosen by prepare for the processor

    JUCE_LEAK_DETECTOR (BlockFirFilter)
};

} // namespace kalvo::mastering
