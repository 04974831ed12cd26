#pragma once

#include "audio/mastering/BiquadSection.h"
#include "audio/mastering/MeterSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace kalvo::mastering
{

/** Loudness as BS.1770-4 defines it (K-weighting, 400 ms blocks every 100 ms,
    gates at -70 LUFS and -10 LU), the loudness range of EBU Tech 3342, sample
    and true peak (4x interpolation of BS.1770-4 Annex 2) and the stereo
    correlation, for one or two channels.

    Not thread-safe: each owner uses its meter on one thread. prepare allocates
    (the 3 s ring); process and reset do not.
*/
class LoudnessMeter
{
public:
    LoudnessMeter();

    /** A non-finite rate is measured as 48000 Hz, others within [8000, 384000]; 1 or 2 channels. */
    void prepare (double sampleRate, int numChannels);

    /** Restarts every measurement; the result becomes neutral. */
    void reset() noexcept;

    /** Measures up to the first two channels of [start, start + count) (a negative
        or too long count: up to the end of the buffer). */
    void process (const juce::AudioBuffer<float>&, int startSample, int numSamples) noexcept;

    /** Measures min(given, prepared) channels of raw channel pointers. */
    void process (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Pushes zeros through the true-peak interpolator, so that the last samples'
        inter-sample peaks count. After the last block of a file. */
    void flush() noexcept;

    const MeterSnapshot& getResult() const noexcept { return result; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }

private:
    static constexpr int numBins = 2000;
    static constexpr int truePeakTaps = 12;

    struct Histogram
    {
        std::array<std::uint64_t, numBins> count {};
        std::array<double, numBins> energy {};
        void clear() noexcept;
        void add (float lufs, double power) noexcept;
        double gatedMeanPower (double threshold) const noexcept;
    };

    void measureFrame (const float* const* in, int frame) noexcept;
    void pushTruePeak (int channel, double x) noexcept;
    void hopStep() noexcept;

    bool prepared = false;
    double sampleRate = 48000.0;
    int channels = 2, n400 = 19200, n3 = 144000, hop = 4800;

    std::array<BiquadSection, 2> shelf, highPass;
    std::vector<double> ring;
    int ringWrite = 0;
    double sum400 = 0.0, sum3 = 0.0;

    std::array<std::array<double, 2 * truePeakTaps>, 2> truePeakRing {};
    int truePeakPhase = 0;

    Histogram blocks, shortTermWindows;
    std::uint64_t windowsCount = 0;
    double windowsEnergy = 0.0;
    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;

    std::uint64_t frames = 0, largest400Frame = 0;
    int hopCounter = 0;
    double largest400 = 0.0, largestSample = 0.0, largestInterpolated = 0.0;

    MeterSnapshot result;
};

} // namespace kalvo::mastering
