/*
 * Mixes each channel with a delayed copy of itself whose delay is swept slowly. process writes the
 * input into the delay lines, reads them back between samples through readLine, and carries
 * writeIndex and phase over to the next block, so consecutive blocks continue one sweep.
 */
#include "audio/dsp/StereoChorus.h"

#include <cmath>

namespace kalvo
{

void StereoChorus::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    left.fill (0.0f);
    right.fill (0.0f);
    writeIndex = 0;
    phase = 0.0;
}

namespace
{
float readLine (const std::array<float, StereoChorus::lineLength>& line, double position) noexcept
{
    const double whole = std::floor (position);
    // The mask wraps because lineLength is a power of two: i0 = 4095 gives i1 = 0.
    const int i0 = ((int) whole) & (StereoChorus::lineLength - 1);
    const int i1 = (i0 + 1) & (StereoChorus::lineLength - 1);
    const float t = (float) (position - whole);
    return line[(size_t) i0] + (line[(size_t) i1] - line[(size_t) i0]) * t;
}
}

void StereoChorus::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, float rateHz,
                            float depth, float mix) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    auto* l = buffer.getWritePointer (0, startSample);
    auto* r = buffer.getWritePointer (1, startSample);
    const double phaseStep = (double) rateHz / sampleRate;

    // The sweep's sine and cosine start from the phase and turn by one step's angle a sample: a
    // rotation instead of a sin and cos per sample (it drifts by about 1e-16 a sample).
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    // Derived again from phase at each call, so the rotation's drift does not build up across
    // blocks.
    double sine = std::sin (twoPi * phase), cosine = std::cos (twoPi * phase);
    const double turnSine = std::sin (twoPi * phaseStep), turnCosine = std::cos (twoPi * phaseStep);

    for (int i = 0; i < numSamples; ++i)
    {
        // Stored before the mix overwrites the samples, so the lines hold only dry input and
        // nothing feeds back.
        left[(size_t) writeIndex] = l[i];
        right[(size_t) writeIndex] = r[i];

        // At depth 1 the delay runs from 100 to 700 samples, shorter than the line, so one wrap is
        // enough: writeIndex 0 with a delay of 700 reads at 3396.
        double dL = writeIndex - (sweepSamples * depth * sine + centreDelaySamples);
        double dR = writeIndex - (sweepSamples * depth * cosine + centreDelaySamples);

        if (dL < 0.0)
            dL += lineLength;
        if (dR < 0.0)
            dR += lineLength;

        l[i] = (1.0f - mix) * l[i] + mix * readLine (left, dL);
        r[i] = (1.0f - mix) * r[i] + mix * readLine (right, dR);

        phase += phaseStep;

        if (phase >= 1.0)
            phase -= 1.0;

        // The cosine below still needs the old sine, hence the temporary.
        const double nextSine = sine * turnCosine + cosine * turnSine;
        cosine = cosine * turnCosine - sine * turnSine;
        sine = nextSine;

        writeIndex = (writeIndex + 1) & (lineLength - 1);
    }
}

} // namespace kalvo
