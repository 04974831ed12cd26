#include "audio/tabora/TaboraVoice.h"

#include "audio/dsp/SineTable.h"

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

/** One step of the state-variable filter: low (mode 1), high (2) or band pass. */
inline double filterStep (double x, double a1, double a2, double a3, double k, double& s1, double& s2,
                          int mode) noexcept
{
    const double d = x - s2;
    const double band = a1 * s1 + a2 * d;
    const double low = s2 + a2 * s1 + a3 * d;
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
    return mode == 1 ? low : (mode == 2 ? x - k * band - low : band);
}

/** Equal-power gains of a pan position -1..1. */
void panGains (float pan, float& left, float& right) noexcept
{
    if (pan == 0.0f)
    {
        left = right = std::sqrt (0.5f); // exactly alike, so a centred voice can filter once
        return;
    }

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
    lastCutoff = -1.0; // coefficients for the new rate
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

template <int wave>
void TaboraVoice::fillLfo (const TaboraSettings& s, float* values, int numSamples) noexcept
{
    const double step = (double) s.lfoRate / sampleRate;
    const float depth = s.lfoDepth;

    for (int i = 0; i < numSamples; ++i)
    {
        lfoPhase += step;

        if (lfoPhase >= 1.0)
        {
            lfoPhase -= std::floor (lfoPhase);
            sampleAndHold = (float) (randomState % 65536u) / 32768.0f - 1.0f;
            randomState = randomState * 1664525u + 1013904223u;
        }

        const float p = (float) lfoPhase;
        float shape = 0.0f;

        if constexpr (wave == 0)
            shape = SineTable::sineOfPhase (lfoPhase);
        else if constexpr (wave == 1)
            shape = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        else if constexpr (wave == 2)
            shape = 2.0f * p - 1.0f;
        else if constexpr (wave == 3)
            shape = p < 0.5f ? 1.0f : -1.0f;
        else if constexpr (wave == 4)
            shape = sampleAndHold;

        values[i] = shape * depth;
    }
}

void TaboraVoice::fillLfo (const TaboraSettings& s, float* values, int numSamples) noexcept
{
    // One loop per wave: the choice is made once a run.
    switch (s.lfoWave)
    {
        case 0: fillLfo<0> (s, values, numSamples); break;
        case 1: fillLfo<1> (s, values, numSamples); break;
        case 2: fillLfo<2> (s, values, numSamples); break;
        case 3: fillLfo<3> (s, values, numSamples); break;
        case 4: fillLfo<4> (s, values, numSamples); break;
        default: fillLfo<-1> (s, values, numSamples); break;
    }
}

double TaboraVoice::filterSample (double x, int ch, int mode) noexcept
{
    return filterStep (x, a1, a2, a3, k, s1[(size_t) ch], s2[(size_t) ch], mode);
}

void TaboraVoice::updateFilter (double cutoff) noexcept
{
    const double newK = 2.0 - 2.0 * (double) settings->filterReso;
    samplesSinceFilterUpdate = 0;

    // The same cutoff and resonance give the same coefficients: a held note needs no tangent.
    if (cutoff == lastCutoff && newK == k)
        return;

    const double g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    k = newK;
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    lastCutoff = cutoff;
}

bool TaboraVoice::isSteady (int filterMode, bool cutoffMoves, bool firstFilteredSample) const noexcept
{
    // Both envelopes holding and no glide: every sample has the same gain and cutoff.
    if (velocityGlideLeft > 0 || ampEnvelope.getStage() != LinearAdsr::sustain
        || filterEnvelope.getStage() != LinearAdsr::sustain)
        return false;

    if (filterMode == 0)
        return true;

    if (cutoffMoves || firstFilteredSample)
        return false;

    // What the per-sample path would find: the exponent, hence the target, unchanged and already set.
    const float exponent = (filterEnvelope.getLevel() * settings->filterEnvAmount + 0.0f) * envelopeOctaves;
    return exponent == lastCutoffExponent && targetCutoff == lastCutoff
           && 2.0 - 2.0 * (double) settings->filterReso == k;
}

template <int mode>
void TaboraVoice::renderSteady (const SteadyRun& run) noexcept
{
    const auto& s = *settings;
    const float level1 = s.osc1.level, level2 = s.osc2.level;
    const float gain = ampEnvelope.getLevel() * velocity * run.outputGain;
    const double c1 = a1, c2 = a2, c3 = a3, damping = k;
    double bandL = s1[0], lowL = s2[0], bandR = s1[1], lowR = s2[1];

    // The per-sample filter, with the state in registers.
    auto filter = [c1, c2, c3, damping] (double x, double& i1, double& i2) noexcept
    { return filterStep (x, c1, c2, c3, damping, i1, i2, mode); };

    for (int i = 0; i < run.numSamples; ++i)
    {
        double l = (double) (run.o2L[i] * level2 * run.left2 + run.o1L[i] * level1 * run.left1);
        double r = run.centred ? l : (double) (run.o2R[i] * level2 * run.right2 + run.o1R[i] * level1 * run.right1);

        if constexpr (mode != 0)
        {
            l = filter (l, bandL, lowL);
            r = run.centred ? l : filter (r, bandR, lowR);
        }

        run.outL[i] += (float) l * gain;

        if (run.outR != nullptr)
            run.outR[i] += (float) r * gain;
    }

    if constexpr (mode != 0)
    {
        s1 = { bandL, run.centred ? bandL : bandR };
        s2 = { lowL, run.centred ? lowL : lowR };
        samplesSinceFilterUpdate = (samplesSinceFilterUpdate + run.numSamples) % samplesPerFilterUpdate;
    }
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

    // Both sides alike: the filter runs once and the right side copies the left.
    const bool centred = left1 == right1 && osc1.isCentred (s.osc1.unison, s.osc1.detune)
                         && (! osc2Audible || (left2 == right2 && osc2.isCentred (s.osc2.unison, s.osc2.detune)));

    float morph1[subBlockSamples], morph2[subBlockSamples], pitchFactors[subBlockSamples],
        cutoffOffsets[subBlockSamples];
    float o1L[subBlockSamples], o1R[subBlockSamples], o2L[subBlockSamples] = {}, o2R[subBlockSamples] = {};
    bool firstFilteredSample = true;

    for (int done = 0; done < numSamples;)
    {
        const int n = juce::jmin (subBlockSamples, numSamples - done);
        const bool morph1Moves = lfoActive && s.lfoDest == osc1Morph, morph2Moves = lfoActive && s.lfoDest == osc2Morph;
        const bool pitchMoves = lfoActive && s.lfoDest == pitch, cutoffMoves = lfoActive && s.lfoDest == cutoff;

        if (lfoActive)
        {
            float lfo[subBlockSamples];
            fillLfo (s, lfo, n);

            for (int i = 0; i < n; ++i)
            {
                const float v = lfo[i];
                morph1[i] = juce::jlimit (0.0f, 1.0f, s.osc1.morph + v);
                morph2[i] = juce::jlimit (0.0f, 1.0f, s.osc2.morph + v);
                pitchFactors[i] = pitchMoves ? std::exp2 (2.0f * v / 12.0f) : 1.0f;
                cutoffOffsets[i] = v;
            }
        }

        osc1.render (*bank, s.osc1.wavetable, s.osc1.morph, morph1Moves ? morph1 : nullptr, f1,
                     pitchMoves ? pitchFactors : nullptr, sampleRate, s.osc1.unison, s.osc1.detune, o1L, o1R, n);

        if (osc2Audible)
            osc2.render (*bank, s.osc2.wavetable, s.osc2.morph, morph2Moves ? morph2 : nullptr, f2,
                         pitchMoves ? pitchFactors : nullptr, sampleRate, s.osc2.unison, s.osc2.detune, o2L, o2R, n);

        float* outL = left + done;
        float* outR = right != nullptr ? right + done : nullptr;

        int i = 0;

        for (; i < n; ++i)
        {
            // The first sample of a call sets the filter; from the next on a held note may go the quick way.
            if (i < 2 && isSteady (filterMode, cutoffMoves, firstFilteredSample))
                break;

            double l = (double) (o2L[i] * s.osc2.level * left2 + o1L[i] * s.osc1.level * left1);
            double r = centred ? l : (double) (o2R[i] * s.osc2.level * right2 + o1R[i] * s.osc1.level * right1);

            const float e = filterEnvelope.getNextSample();

            if (filterMode != 0)
            {
                const float offset = cutoffMoves ? cutoffOffsets[i] : 0.0f;
                const float exponent = (e * s.filterEnvAmount + offset) * envelopeOctaves;

                // The cutoff only moves while its envelope or the LFO does.
                if (exponent != lastCutoffExponent || firstFilteredSample)
                {
                    lastCutoffExponent = exponent;
                    targetCutoff =
                        juce::jlimit (minCutoffHz, maxCutoffHz, (double) (s.filterFreq * std::exp2 (exponent)));
                }

                if (firstFilteredSample || ++samplesSinceFilterUpdate >= samplesPerFilterUpdate
                    || std::abs (targetCutoff - lastCutoff) > filterRetuneHz)
                    updateFilter (targetCutoff);

                firstFilteredSample = false;
                l = filterSample (l, 0, filterMode);

                if (centred)
                {
                    s1[1] = s1[0];
                    s2[1] = s2[0];
                    r = l;
                }
                else
                {
                    r = filterSample (r, 1, filterMode);
                }
            }

            if (velocityGlideLeft > 0)
            {
                velocity += velocityStep;
                --velocityGlideLeft;
            }

            const float a = ampEnvelope.getNextSample();
            const float gain = a * velocity * outputGain;
            outL[i] += (float) l * gain;

            if (outR != nullptr)
                outR[i] += (float) r * gain;

            if (ampEnvelope.isIdle())
                return false;
        }

        if (i < n)
        {
            const SteadyRun run { o1L + i, o1R + i, o2L + i, o2R + i, outL + i, outR != nullptr ? outR + i : nullptr,
                                  n - i,   left1,   right1,  left2,   right2,   outputGain,
                                  centred };

            switch (filterMode)
            {
                case 1: renderSteady<1> (run); break;
                case 2: renderSteady<2> (run); break;
                case 3: renderSteady<3> (run); break;
                default: renderSteady<0> (run); break;
            }
        }

        done += n;
    }

    return isActive();
}

} // namespace kalvo
