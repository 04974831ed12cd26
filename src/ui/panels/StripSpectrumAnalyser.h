#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace kalvo
{

/** The spectrum of one mixer channel: a 1024-point FFT of a Hann-windowed mono
    block, read into 96 logarithmically spaced bands from 40 Hz to 18 kHz, each a
    level from 0 (-90 dB or below) to 1 (0 dB) that rises at once and falls
    smoothly, with a peak hold that falls 2 % a block.

    All buffers are the analyser's own, allocated with it; process allocates
    nothing. Message thread (it runs at the frame rate). */
class StripSpectrumAnalyser
{
public:
    static constexpr int fftOrder = 10, fftSize = 1 << fftOrder, numBins = fftSize / 2;
    static constexpr int numBands = 96;
    static constexpr double lowestHz = 40.0, highestHz = 18000.0;
    static constexpr float floorDb = -90.0f;

    StripSpectrumAnalyser();

    /** Analyses one block of fftSize samples at that sample rate. */
    void process (const float* samples, double sampleRate) noexcept;
    /** Levels, peaks and the work buffer back to zero. */
    void reset() noexcept;

    /** The frequency band b starts at (b = numBands is where the last one ends). */
    static double bandEdgeHz (int b) noexcept;
    /** The FFT bins band b averages, [first, last) (one bin when the band is narrower). */
    static juce::Range<int> binsOfBand (int b, double sampleRate) noexcept;
    /** 0..1 from decibels: (dB + 90) / 90 with dB clamped to -90..0. */
    static float levelForDecibels (float dB) noexcept;

    std::array<float, numBands> level {}, peak {};

private:
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    std::array<float, 2 * fftSize> fftData {};
};

} // namespace kalvo
