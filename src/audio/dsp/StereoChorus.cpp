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

    for (int i = 0; i < numSamples; ++i)
    {
        left[(size_t) writeIndex] = l[i];
        right[(size_t) writeIndex] = r[i];

        const double angle = juce::MathConstants<double>::twoPi * phase;
        double dL = writeIndex - (sweepSamples * depth * std::sin (angle) + centreDelaySamples);
        double dR = writeIndex - (sweepSamples * depth * std::cos (angle) + centreDelaySamples);

        if (dL < 0.0)
            dL += lineLength;
        if (dR < 0.0)
            dR += lineLength;

        l[i] = (1.0f - mix) * l[i] + mix * readLine (left, dL);
        r[i] = (1.0f - mix) * r[i] + mix * readLine (right, dR);

        phase += phaseStep;

        if (phase >= 1.0)
            phase -= 1.0;

        writeIndex = (writeIndex + 1) & (lineLength - 1);
    }
}

} // namespace kalvo
