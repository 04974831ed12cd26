#include "audio/tabora/TaboraVoice.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kalvo
{

namespace
{
constexpr float lfoActiveDepth = 1.0e-6f;
constexpr double minCutoffHz = 20.0, maxCutoffHz = 20000.0;
constexpr float envelopeOctaves = 4.0f;

enum LfoDestination
{
    osc1Morph = 0,
    osc2Morph,
    pitch,
    cutoff
};

double noteFrequency (int note, float bendSemitones) noexcept
{
    return 440.0 * std::pow (2.0, ((double) note + (double) bendSemitones - 69.0) / 12.0);
}

/** Equal-power gains of a pan position -1..1. */
void panGains (float pan, float& left, float& right) noexcept
{
    const float angle = (pan + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
    left = std::cos (angle);
    right = std::sin (angle);
}
}

void TaboraVoice::bind (const TaboraSettings* s, const WavetableBank* b) noexcept
{
    settings = s;
    bank = b;
}

void TaboraVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void TaboraVoice::reset() noexcept
{
    ampEnvelope.reset();
    filterEnvelope.reset();
    velocityGlideLeft = 0;
}

void TaboraVoice::noteStarted (int newNote, float newVelocity, int newChannel) noexcept
{
    const bool wasSounding = isActive();
    note = newNote;
    channel = juce::jlimit (1, 16, newChannel);

    if (wasSounding)
    {
        // Glide to the new velocity instead of jumping the gain.
        const int glide = juce::jmax (1, (int) (velocityGlideSeconds * sampleRate));
        velocityStep = (newVelocity - velocity) / (float) glide;
        velocityGlideLeft = glide;
    }
    else
    {
        velocity = newVelocity;
        velocityGlideLeft = 0;
        osc1.resetPhases();
        osc2.resetPhases();
        s1 = {};
        s2 = {};
        lfoPhase = 0.0;
        sampleAndHold = 0.0f;
    }

    const auto& s = *settings;
    ampEnvelope.set (s.ampAttack, s.ampDecay, s.ampSustain, s.ampRelease, sampleRate);
    ampEnvelope.noteOn();
    filterEnvelope.set (s.filtAttack, s.filtDecay, s.filtSustain, s.filtRelease, sampleRate);
    filterEnvelope.noteOn();
    lastCutoff = -1.0;
}

void TaboraVoice::noteStopped (bool allowTailOff) noexcept
{
    if (allowTailOff)
    {
        ampEnvelope.noteOff();
        filterEnvelope.noteOff();
    }
    else
    {
        ampEnvelope.reset();
        filterEnvelope.reset();
    }
}

void TaboraVoice::stopQuickly() noexcept
{
    if (! isActive())
        return;

    // A release of a few milliseconds from wherever the level is.
    const float level = ampEnvelope.getLevel();
    ampEnvelope.set (0.0f, 0.0f, 0.0f, (float) quickStopSeconds * juce::jmax (level, 0.001f), sampleRate);
    ampEnvelope.noteOff();
}

float TaboraVoice::nextLfoValue (const TaboraSettings& s) noexcept
{
    lfoPhase += (double) s.lfoRate / sampleRate;

    if (lfoPhase >= 1.0)
    {
        lfoPhase -= std::floor (lfoPhase);
        sampleAndHold = (float) (randomState % 65536u) / 32768.0f - 1.0f;
        randomState = randomState * 1664525u + 1013904223u;
    }

    const float p = (float) lfoPhase;
    float shape = 0.0f;

    switch (s.lfoWave)
    {
        case 0: shape = std::sin (juce::MathConstants<float>::twoPi * p); break;
        case 1: shape = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; break;
        case 2: shape = 2.0f * p - 1.0f; break;
        case 3: shape = p < 0.5f ? 1.0f : -1.0f; break;
        case 4: shape = sampleAndHold; break;
        default: shape = 0.0f; break;
    }

    return shape * s.lfoDepth;
}

void TaboraVoice::updateFilter (double cutoff) noexcept
{
    const double g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    k = 2.0 - 2.0 * (double) settings->filterReso;
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    lastCutoff = cutoff;
    samplesSinceFilterUpdate = 0;
}

bool TaboraVoice::render (float* left, float* right, int numSamples, const float* channelBendSemitones) noexcept
{
    if (! isActive())
        return false;

    const auto& s = *settings;
    const double base = noteFrequency (note, channelBendSemitones != nullptr ? channelBendSemitones[channel] : 0.0f);
    const double f1 = base * std::pow (2.0, ((double) s.osc1.fine * 0.01 + (double) s.osc1.tune) / 12.0);
    const double f2 = base * std::pow (2.0, ((double) s.osc2.fine * 0.01 + (double) s.osc2.tune) / 12.0);
    const float outputGain = s.masterLevel * s.outputTrim;

    float left1, right1, left2, right2;
    panGains (s.osc1.pan, left1, right1);
    panGains (s.osc2.pan, left2, right2);

    const bool lfoActive = std::abs (s.lfoDepth) > lfoActiveDepth;
    const int filterMode = s.filterType >= 1 && s.filterType <= 3 ? s.filterType : 0;
    const bool osc2Audible = s.osc2.level != 0.0f; // a silent second oscillator costs nothing
    bool firstFilteredSample = true;

    for (int i = 0; i < numSamples; ++i)
    {
        float morph1 = s.osc1.morph, morph2 = s.osc2.morph, cutoffOffset = 0.0f;
        double pitchFactor = 1.0;

        if (lfoActive)
        {
            const float v = nextLfoValue (s);

            switch (s.lfoDest)
            {
                case osc1Morph: morph1 = juce::jlimit (0.0f, 1.0f, morph1 + v); break;
                case osc2Morph: morph2 = juce::jlimit (0.0f, 1.0f, morph2 + v); break;
                case pitch: pitchFactor = std::pow (2.0, 2.0 * (double) v / 12.0); break;
                case cutoff: cutoffOffset = v; break;
                default: break;
            }
        }

        float o1L, o1R, o2L = 0.0f, o2R = 0.0f;
        osc1.getNextSample (*bank, s.osc1.wavetable, morph1, f1 * pitchFactor, sampleRate, s.osc1.unison,
                            s.osc1.detune, o1L, o1R);

        if (osc2Audible)
            osc2.getNextSample (*bank, s.osc2.wavetable, morph2, f2 * pitchFactor, sampleRate, s.osc2.unison,
                                s.osc2.detune, o2L, o2R);

        double l = (double) (o2L * s.osc2.level * left2 + o1L * s.osc1.level * left1);
        double r = (double) (o2R * s.osc2.level * right2 + o1R * s.osc1.level * right1);

        const float e = filterEnvelope.getNextSample();

        if (filterMode != 0)
        {
            const double cutoff =
                juce::jlimit (minCutoffHz, maxCutoffHz,
                              (double) s.filterFreq
                                  * std::pow (2.0, (double) (e * s.filterEnvAmount + cutoffOffset) * envelopeOctaves));

            if (firstFilteredSample || ++samplesSinceFilterUpdate >= samplesPerFilterUpdate
                || std::abs (cutoff - lastCutoff) > filterRetuneHz)
                updateFilter (cutoff);

            firstFilteredSample = false;

            for (int ch = 0; ch < 2; ++ch)
            {
                double& x = ch == 0 ? l : r;
                const double d = x - s2[(size_t) ch];
                const double band = a1 * s1[(size_t) ch] + a2 * d;
                const double low = s2[(size_t) ch] + a2 * s1[(size_t) ch] + a3 * d;
                s1[(size_t) ch] = 2.0 * band - s1[(size_t) ch];
                s2[(size_t) ch] = 2.0 * low - s2[(size_t) ch];
                x = filterMode == 1 ? low : (filterMode == 2 ? x - k * band - low : band);
            }
        }

        if (velocityGlideLeft > 0)
        {
            velocity += velocityStep;
            --velocityGlideLeft;
        }

        const float a = ampEnvelope.getNextSample();
        const float gain = a * velocity * outputGain;
        left[i] += (float) l * gain;

        if (right != nullptr)
            right[i] += (float) r * gain;

        if (ampEnvelope.isIdle())
            return false;
    }

    return isActive();
}

} // namespace kalvo
