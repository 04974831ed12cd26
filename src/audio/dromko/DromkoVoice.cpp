/*
 * Renders one drum channel sample by sample and adds it into a stereo pair. prepare clears the
 * voice, trigger turns the envelope times into per-sample steps, and render then runs oscillator,
 * noise, filter, drive and envelope in that order, with the state kept in members so that
 * consecutive blocks join up. The envelope times are taken at the hit, so a change to them waits
 * for the next one, while pitch, colour, filter, drive and gain follow the settings passed to each
 * render.
 */
#include "audio/dromko/DromkoVoice.h"

#include "base/FastMath.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kalvo
{

void DromkoVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    active = false;
    stage = idle;
    level = holdLeft = pitchEnvelope = velocity = 0.0f;
    phase = 0.0;
    noise1 = noise2 = tone1 = tone2 = 0.0;
}

void DromkoVoice::trigger (const DromkoSound& s, float newVelocity) noexcept
{
    const float sr = (float) sampleRate;
    // A drum that has finished its decay has level 0, so it starts clean below: with nothing
    // audible there is no jump to hide.
    const bool wasSounding = isSounding() && level > 0.0f;

    velocity = newVelocity;
    active = true;
    pitchEnvelope = 1.0f;
    // The fall from 1 to 0 is spread over the decay: 0.06 s at 48000 Hz is 2880 samples, so each
    // takes off 1/2880. The floor of minSeconds keeps a time of 0 from dividing by zero.
    pitchStep = 1.0f / (juce::jmax (s.pitchDecay, minSeconds) * sr);
    attackStep = 1.0f / (sr * (s.attack > minSeconds ? s.attack : minSeconds));
    decayStep = 1.0f / (sr * (s.decay > minSeconds ? s.decay : minSeconds));
    stage = attack; // from the current level
    holdLeft = s.hold * sr;

    if (! wasSounding)
    {
        phase = 0.0;
        noise1 = noise2 = tone1 = tone2 = 0.0;
    }
}

void DromkoVoice::lowPassCoefficients (double cutoff, double k, double sampleRate, double& a1, double& a2,
                                       double& a3) noexcept
{
    // A trapezoidal state-variable filter: g is the cutoff warped by tan and k the damping, where
    // 2 gives no resonant peak and smaller values raise one. tan grows without bound towards half
    // the sample rate, so the cutoff stops at 0.45 of the rate, 21600 Hz at 48000.
    const double g = std::tan (juce::MathConstants<double>::pi * juce::jmin (cutoff, 0.45 * sampleRate) / sampleRate);
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

inline float DromkoVoice::nextEnvelope() noexcept
{
    switch (stage)
    {
        case attack:
            level += attackStep;

            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = decay;
            }

            return level;

        case decay:
        case end:
            // The hold counts down in samples at full level, after the attack and before the first
            // decay step.
            if (holdLeft > 0.0f)
            {
                holdLeft -= 1.0f;
                level = 1.0f;
                stage = decay;
                return 1.0f;
            }

            if (stage == end)
                return level;

            level -= decayStep;

            if (level <= 0.0f)
            {
                level = 0.0f;
                stage = end;
            }

            return level;

        default: return 0.0f;
    }
}

void DromkoVoice::render (const DromkoSound& s, float* left, float* right, int numSamples) noexcept
{
    if (! active || (stage == end && holdLeft <= 0.0f))
        return;

    double n1, n2, n3, t1 = 0.0, t2 = 0.0, t3 = 0.0;
    lowPassCoefficients (s.noiseColor, 2.0, sampleRate, n1, n2, n3);
    const bool toneFilter = s.filterCutoff < filterOffHz;

    if (toneFilter)
        lowPassCoefficients (s.filterCutoff, 2.0 - 2.0 * s.filterReso, sampleRate, t1, t2, t3);

    const bool driven = s.drive > driveOn;
    // A drum of tone alone or of noise alone skips the other: its share of the mix is 0.
    const bool withNoise = s.noiseLevel != 0.0f;
    const bool withTone = s.noiseLevel != 1.0f;
    const float driveGain = 8.0f * s.drive + 1.0f;
    const float out = velocity * s.gain;
    // Read once: the output could alias the settings, so the loop would read them again after every store.
    const float noiseLevel = s.noiseLevel, leftGain = s.leftGain, rightGain = s.rightGain;
    const double baseHz = s.baseHz;
    const int waveShape = withTone ? s.waveShape : -1;

    for (int i = 0; i < numSamples; ++i)
    {
        const float p = pitchEnvelope;
        pitchEnvelope = juce::jmax (0.0f, p - pitchStep);

        const float f = (float) phase;
        float tone = 0.0f;

        switch (waveShape)
        {
            case 0: tone = fastmath::sinOfTurns (f); break;
            case 1: tone = f < 0.25f ? 4.0f * f : (f < 0.75f ? 2.0f - 4.0f * f : 4.0f * f - 4.0f); break;
            case 2: tone = 2.0f * f - 1.0f; break;
            case 3: tone = f < 0.5f ? 1.0f : -1.0f; break;
            default: break;
        }

        // The factor runs from 4 down to 1: a base of 65.4 Hz starts at 261.6 Hz, passes 163.5 Hz
        // when p is 0.5 and settles at 65.4 Hz.
        phase += baseHz * (3.0 * p + 1.0) / sampleRate;

        if (phase >= 1.0)
            phase -= std::floor (phase);

        float mix = tone;

        if (withNoise)
        {
            noiseState = noiseState * 1664525u + 1013904223u;
            // Scales the low 16 bits to -1 up to just below 1: 0 gives -1, 32768 gives 0.
            const double white = (double) (noiseState % 65536u) / 32768.0 - 1.0;
            const double d = white - noise2;
            const double band = n1 * noise1 + n2 * d;
            const double low = noise2 + n2 * noise1 + n3 * d;
            // Both outputs are computed from the old states before either state is updated.
            noise1 = 2.0 * band - noise1;
            noise2 = 2.0 * low - noise2;
            mix = (float) low * noiseLevel + tone * (1.0f - noiseLevel);
        }

        if (toneFilter)
        {
            const double td = mix - tone2;
            const double tb = t1 * tone1 + t2 * td;
            const double tl = tone2 + t2 * tone1 + t3 * td;
            tone1 = 2.0 * tb - tone1;
            tone2 = 2.0 * tl - tone2;
            mix = (float) tl;
        }

        if (driven)
            mix = fastmath::tanh (driveGain * mix);

        // nextEnvelope advances the envelope, so it must run once per sample. Applied after the
        // drive, it changes the loudness and not the amount of distortion.
        const float y = nextEnvelope() * out * mix;
        left[i] += y * leftGain;
        right[i] += y * rightGain;
    }
}

} // namespace kalvo
