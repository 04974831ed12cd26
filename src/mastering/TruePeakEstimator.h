#pragma once

#include "mastering/SampleRateConverter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace kalvo::mastering
{

/** A true-peak estimate independent of the loudness meter's: the larger of the
    sample peak and the peak of the signal oversampled 16 times, the filter's
    ringing after the last sample included (flush). A conversion that fails is
    kept as the error, and the peak of what follows is the sample peak only.

    Not thread-safe; one estimator per job. Allocates in the constructor only.
*/
class TruePeakEstimator
{
public:
    static constexpr int oversampling = 16;

    TruePeakEstimator (double sampleRate, int channels);
    virtual ~TruePeakEstimator() = default;

    /** Measures the first `numFrames` of up to the estimator's channels; non-finite samples count as 0. */
    void process (const juce::AudioBuffer<float>& block, int numFrames);

    /** Ends the signal; call once after the last block. */
    void flush();

    /** Linear. */
    double getPeak() const noexcept { return peak; }

    /** Empty while the estimate is whole: else why the converter could not be made,
        or the first conversion that failed. */
    juce::String getError() const;

protected:
    /** The 16x conversion of a block, and of what is left at the end (the
        converter's own by default); an error text, empty when it worked. */
    virtual juce::String oversample (const float* const* input, int numFrames, juce::AudioBuffer<float>& output,
                                     int& produced);
    virtual juce::String oversampleRemainder (juce::AudioBuffer<float>& output, int& produced);

private:
    void raiseFromOutput (int frames) noexcept;

    int channels = 0;
    SampleRateConverter converter;
    juce::AudioBuffer<float> input, output;
    double peak = 0.0;
    juce::String conversionError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TruePeakEstimator)
};

} // namespace kalvo::mastering
