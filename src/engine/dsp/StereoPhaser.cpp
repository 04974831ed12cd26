/*
 * Sends each channel through a chain of all-pass stages, feeds the chain's last output back into
 * its input and averages it with the dry sample. Depth and feedback glide per sample, while the
 * coefficient is worked out at intervals because it takes a sine, a power and a tangent. Both
 * channels share the LFO phase and the coefficient, so their notches move together.
 */
#include "engine/dsp/StereoPhaser.h"

#include "base/FiniteRange.h"
#include <cmath>

namespace kalvo::engine
{

namespace
{
constexpr double glideSeconds = 0.05;
}

void StereoPhaser::prepare (double newRate) noexcept
{
    sampleRate = newRate;
    depth.reset (newRate, glideSeconds);
    feedback.reset (newRate, glideSeconds);
    depth.setCurrentAndTargetValue (depth.getTargetValue());
    feedback.setCurrentAndTargetValue (feedback.getTargetValue());
    reset();
}

void StereoPhaser::reset() noexcept
{
    for (auto& channel : stageState)
        channel.fill (0.0f);

    lastOutput.fill (0.0f);
    lfoPhase = 0.0;
}

void StereoPhaser::setSettings (const Settings& s) noexcept
{
    const Settings defaults;
    depth.setTargetValue (limitFinite (0.0f, 1.0f, s.depth, defaults.depth));
    // All-pass stages pass every frequency at unit gain, so the limit of 0.95 is also the loop's
    // gain and the feedback dies away.
    feedback.setTargetValue (limitFinite (0.0f, 0.95f, s.feedback, defaults.feedback));
    rateHz = limitFinite (0.01f, 20.0f, s.rateHz, defaults.rateHz);
}

void StereoPhaser::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    const double phaseStep = (double) rateHz / sampleRate;
    // Keeps the tangent's argument below pi / 2, where it would blow up.
    const double nyquistLimit = sampleRate * 0.45;

    for (int s = 0; s < numSamples; ++s)
    {
        const float sweep = depth.getNextValue();
        const float fb = feedback.getNextValue();

        // The count restarts with each call, so a block's first sample always gets a fresh
        // coefficient.
        if (s % coefficientIntervalSamples == 0)
        {
            const double lfo = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * lfoPhase);
            // At the LFO's peak, depth 1 reaches 100 * 2^7 = 12800 Hz and depth 0.5 about 1131 Hz.
            const double hz = juce::jmin (nyquistLimit, lowestHz * std::exp2 (sweep * sweepOctaves * lfo));
            const double t = std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
            coefficient = (float) ((t - 1.0) / (t + 1.0));
        }

        lfoPhase += phaseStep;

        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = buffer.getWritePointer (ch, startSample);
            auto& state = stageState[(size_t) ch];
            const float dry = data[s];
            float x = dry + fb * lastOutput[(size_t) ch];

            for (auto& z : state)
            {
                // First-order all-pass, transposed direct form.
                const float y = coefficient * x + z;
                z = x - coefficient * y;
                x = y;
            }

            // Stops a fading tail from circulating as denormals, which are slow on many CPUs.
            if (std::abs (x) < 1.0e-20f)
                x = 0.0f;

            lastOutput[(size_t) ch] = x;
            data[s] = 0.5f * (dry + x);
        }
    }

    for (size_t ch = 0; ch < stageState.size(); ++ch)
    {
        auto& channel = stageState[ch];

        // A NaN or infinity that came in would otherwise circulate in the feedback for good.
        if (! std::isfinite (lastOutput[ch]))
        {
            channel.fill (0.0f);
            lastOutput[ch] = 0.0f;
        }

        for (auto& z : channel)
            if (! std::isfinite (z) || std::abs (z) < 1.0e-20f)
                z = 0.0f;
    }
}

} // namespace kalvo::engine
