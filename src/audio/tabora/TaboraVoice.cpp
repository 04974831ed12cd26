/*
 * Renders one synth voice by adding it into the caller's buffers. Each call fixes pitch, pans and
 * filter mode once, then works in sub-blocks of up to 32 samples: the LFO and oscillators fill
 * buffers, and a per-sample loop applies filter, envelopes and gain. Once a held note stops
 * changing, a quicker loop with constant gain and coefficients finishes the sub-block. Filter
 * states, LFO phase, velocity glide and envelopes carry over between calls. Settings must be bound
 * and the sample rate prepared before a note starts. Rendering two voices together runs the same
 * stages, interleaved so that the sum keeps its order.
 */
#include "audio/tabora/TaboraVoice.h"

#include "audio/dsp/SineTable.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <iterator>

namespace kalvo
{

namespace
{
// At or below this depth the LFO is not run at all, so its phase stands still until the depth
// rises again.
constexpr float lfoActiveDepth = 1.0e-6f;
// Limits of the swept cutoff. At 44100 Hz the upper one stays under 22050 Hz, where the tangent in
// updateFilter has its pole.
constexpr double minCutoffHz = 20.0, maxCutoffHz = 20000.0;
// Scales envelope and LFO offset to octaves: a full envelope at amount 1 raises the cutoff by 4
// octaves, a factor of 16.
constexpr float envelopeOctaves = 4.0f;

// The values are those of the lfoDest setting, so their order must not change. Any other number
// leaves the LFO running but moves nothing.
enum LfoDestination
{
    osc1Morph = 0,
    osc2Morph,
    pitch,
    cutoff
};

// Equal temperament around note 69 at 440 Hz; the bend may be fractional. Note 60 without bend
// gives 440 * 2^(-9/12), about 261.6 Hz.
double noteFrequency (int note, float bendSemitones) noexcept
{
    return 440.0 * std::pow (2.0, ((double) note + (double) bendSemitones - 69.0) / 12.0);
}

/** One step of the state-variable filter: low (mode 1), high (2) or band pass. */
inline double filterStep (double x, double a1, double a2, double a3, double k, double& s1, double& s2,
                          int mode) noexcept
{
    // s1 and s2 are the integrator states. Band and low must both be worked out from the old
    // states before either is overwritten.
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

    // Maps -1..1 to a quarter circle, so the squares of the gains add up to 1. Pan 0.5 gives 67.5
    // degrees: left about 0.38, right about 0.92.
    const float angle = (pan + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
    left = std::cos (angle);
    right = std::sin (angle);
}
}

// Only the pointers are kept, so both objects must outlive the voice. New values in the settings
// are seen by the next render call without binding again.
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

// Ends the sound without a fade. Oscillator phases, filter states and the LFO stay as they are,
// because noteStarted clears them for a voice that is not active.
void TaboraVoice::reset() noexcept
{
    ampEnvelope.reset();
    filterEnvelope.reset();
    velocityGlideLeft = 0;
}

void TaboraVoice::noteStarted (int newNote, float newVelocity, int newChannel) noexcept
{
    // Must be read before the envelope is started below, since isActive asks that same envelope.
    const bool wasSounding = isActive();
    note = newNote;
    // The channel indexes the bend table in beginCall, so a table passed to render needs entries
    // up to index 16.
    channel = juce::jlimit (1, 16, newChannel);

    if (wasSounding)
    {
        // Glide to the new velocity instead of jumping the gain.
        const int glide = juce::jmax (1, (int) (velocityGlideSeconds * sampleRate));
        // Velocity holds the glided value, so a second takeover during a glide goes on from where
        // the first one got to. At 44100 Hz a glide is 88 samples: from 0.4 to 0.84 each step is
        // 0.005.
        velocityStep = (newVelocity - velocity) / (float) glide;
        velocityGlideLeft = glide;
    }
    else
    {
        velocity = newVelocity;
        velocityGlideLeft = 0;
        osc1.resetPhases();
        osc2.resetPhases();
        // Left-over filter states would ring into the new note.
        s1 = {};
        s2 = {};
        lfoPhase = 0.0;
        // Sample and hold puts out 0 until the phase first wraps. randomState is not reset, so the
        // next note carries on the sequence.
        sampleAndHold = 0.0f;
    }

    const auto& s = *settings;
    // Envelope settings are handed over at note start, so an edit during a held note is heard from
    // the next start on.
    ampEnvelope.set (s.ampAttack, s.ampDecay, s.ampSustain, s.ampRelease, sampleRate);
    ampEnvelope.noteOn();
    filterEnvelope.set (s.filtAttack, s.filtDecay, s.filtSustain, s.filtRelease, sampleRate);
    filterEnvelope.noteOn();
    // A clamped cutoff is at least 20 Hz and cannot equal -1, so the next updateFilter has to
    // compute coefficients and isSteady cannot hold before that.
    lastCutoff = -1.0;
}

void TaboraVoice::noteStopped (bool allowTailOff) noexcept
{
    // With a tail the voice stays active until the amplitude release has run out; without one it
    // ends at once, with no fade.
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
    // The release time shrinks with the level: at level 0.5 it is 0.0015 s. The floor of 0.001
    // keeps it above zero for a nearly silent voice.
    ampEnvelope.set (0.0f, 0.0f, 0.0f, (float) quickStopSeconds * juce::jmax (level, 0.001f), sampleRate);
    ampEnvelope.noteOff();
}

template <int wave>
void TaboraVoice::fillLfo (const TaboraSettings& s, float* values, int numSamples) noexcept
{
    // Step is in cycles per sample: 2 Hz at 44100 Hz takes 22050 samples for one cycle.
    const double step = (double) s.lfoRate / sampleRate;
    const float depth = s.lfoDepth;
    const auto& sineTable = SineTable::get();

    // The state in locals: the stores into values could otherwise be this voice's members.
    double phase = lfoPhase;
    float held = sampleAndHold;
    std::uint32_t random = randomState;

    for (int i = 0; i < numSamples; ++i)
    {
        phase += step;

        if (phase >= 1.0)
        {
            // Taking off the whole part, rather than 1, keeps the phase below 1 even when a step
            // spans several cycles.
            phase -= std::floor (phase);
            // The low 16 bits map to -1 up to just under 1. From the starting state 42 the first
            // value is about -0.999 and the second about 0.387. It is drawn for every wave, so the
            // sequence runs on whichever wave is chosen.
            held = (float) (random % 65536u) / 32768.0f - 1.0f;
            // Relies on unsigned arithmetic wrapping at 32 bits.
            random = random * 1664525u + 1013904223u;
        }

        const float p = (float) phase;
        float shape = 0.0f;

        // Resolved at compile time, so the loop holds a single shape. Triangle and saw start a
        // cycle at -1; the triangle's two halves meet at 1 in the middle.
        if constexpr (wave == 0)
            shape = SineTable::sineOfPhase (sineTable, phase);
        else if constexpr (wave == 1)
            shape = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        else if constexpr (wave == 2)
            shape = 2.0f * p - 1.0f;
        else if constexpr (wave == 3)
            shape = p < 0.5f ? 1.0f : -1.0f;
        else if constexpr (wave == 4)
            shape = held;

        values[i] = shape * depth;
    }

    lfoPhase = phase;
    sampleAndHold = held;
    randomState = random;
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
        // No shape matches -1, so the output is zero while the phase still advances.
        default: fillLfo<-1> (s, values, numSamples); break;
    }
}

double TaboraVoice::filterSample (double x, int ch, int mode) noexcept
{
    return filterStep (x, a1, a2, a3, k, s1[(size_t) ch], s2[(size_t) ch], mode);
}

void TaboraVoice::updateFilter (double cutoff) noexcept
{
    // Damping falls as resonance rises: 0 gives 2, 0.9 gives 0.2.
    const double newK = 2.0 - 2.0 * (double) settings->filterReso;
    // Restarted even when the coefficients are kept, so the count to the next update begins anew
    // either way.
    samplesSinceFilterUpdate = 0;

    // The same cutoff and resonance give the same coefficients: a held note needs no tangent.
    if (cutoff == lastCutoff && newK == k)
        return;

    // The tangent makes the digital filter's cutoff land on the requested frequency. For 1000 Hz
    // at 44100 Hz with k = 2: g is about 0.0714, a1 0.871, a2 0.0622 and a3 0.0044. k must be the
    // new one before a1 is formed, and a2 and a3 build on it.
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

    // LFO movement of morph or pitch needs no test here, as it is already in the oscillator
    // buffers.
    if (filterMode == 0)
        return true;

    // A changed filterFreq reaches targetCutoff only when a call's first filtered sample
    // recomputes it, so that sample has to take the long way.
    if (cutoffMoves || firstFilteredSample)
        return false;

    // What the per-sample path would find: the exponent, hence the target, unchanged and already set.
    const float exponent = (filterEnvelope.getLevel() * settings->filterEnvAmount + 0.0f) * envelopeOctaves;
    // Exact comparison works because renderSamples and updateFilter use the same formulas on the
    // same inputs. Change one of them and this must change with it, or the quick way is lost.
    return exponent == lastCutoffExponent && targetCutoff == lastCutoff
           && 2.0 - 2.0 * (double) settings->filterReso == k;
}

template <int mode>
void TaboraVoice::renderSteady (const SteadyRun& run) noexcept
{
    const auto& s = *settings;
    const float level1 = s.osc1.level, level2 = s.osc2.level;
    // The envelopes are not stepped here. This relies on both being in sustain, which isSteady has
    // established.
    const float gain = ampEnvelope.getLevel() * velocity * run.outputGain;
    const double c1 = a1, c2 = a2, c3 = a3, damping = k;
    double bandL = s1[0], lowL = s2[0], bandR = s1[1], lowR = s2[1];

    // The per-sample filter, with the state in registers.
    auto filter = [c1, c2, c3, damping] (double x, double& i1, double& i2) noexcept
    { return filterStep (x, c1, c2, c3, damping, i1, i2, mode); };

    for (int i = 0; i < run.numSamples; ++i)
    {
        // The same order of float operations as in renderSamples, so moving between the two loops
        // does not change the rounding.
        double l = (double) (run.o2[i] * level2 * run.left2 + run.o1[i] * level1 * run.left1);
        double r = run.centred ? l : (double) (run.o2[i] * level2 * run.right2 + run.o1[i] * level1 * run.right1);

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
        // A centred voice filters only the left side. Copying its states lets a later call with
        // another pan carry on without a jump on the right.
        s1 = { bandL, run.centred ? bandL : bandR };
        s2 = { lowL, run.centred ? lowL : lowR };
        // Leaves the counter where the per-sample loop would have: 3 plus a run of 31 is 34, which
        // leaves 2.
        samplesSinceFilterUpdate = (samplesSinceFilterUpdate + run.numSamples) % samplesPerFilterUpdate;
    }
}

void TaboraVoice::beginCall (CallState& c, const float* channelBendSemitones) const noexcept
{
    const auto& s = *settings;
    const double base = noteFrequency (note, channelBendSemitones != nullptr ? channelBendSemitones[channel] : 0.0f);
    // Tune is in semitones and fine in hundredths of one: tune 7 and fine 50 give 2^(7.5/12),
    // about 1.542 times the base.
    c.f1 = base * std::pow (2.0, ((double) s.osc1.fine * 0.01 + (double) s.osc1.tune) / 12.0);
    c.f2 = base * std::pow (2.0, ((double) s.osc2.fine * 0.01 + (double) s.osc2.tune) / 12.0);
    c.outputGain = s.masterLevel * s.outputTrim;

    panGains (s.osc1.pan, c.left1, c.right1);
    panGains (s.osc2.pan, c.left2, c.right2);

    c.lfoActive = std::abs (s.lfoDepth) > lfoActiveDepth;
    c.filterMode = s.filterType >= 1 && s.filterType <= 3 ? s.filterType : 0;
    c.osc2Audible = s.osc2.level != 0.0f; // a silent second oscillator costs nothing

    // Both sides alike: the filter runs once and the right side copies the left.
    c.centred = c.left1 == c.right1 && (! c.osc2Audible || c.left2 == c.right2);
    // The mixing loops read o2 even when the second oscillator is not rendered. Once per call is
    // enough, because osc2Audible stays fixed during it.
    std::fill (std::begin (c.o2), std::end (c.o2), 0.0f);
    c.firstFilteredSample = true;
}

// n may be at most subBlockSamples, the size of the buffers here and in the call state.
void TaboraVoice::renderSources (CallState& c, int n) noexcept
{
    const auto& s = *settings;
    const bool morph1Moves = c.lfoActive && s.lfoDest == osc1Morph, morph2Moves = c.lfoActive && s.lfoDest == osc2Morph;
    const bool pitchMoves = c.lfoActive && s.lfoDest == pitch;
    c.cutoffMoves = c.lfoActive && s.lfoDest == cutoff;
    float morph1[subBlockSamples], morph2[subBlockSamples], pitchFactors[subBlockSamples];

    if (c.lfoActive)
    {
        // The LFO goes where it is read: the cutoff offsets straight in, the rest a loop each.
        float* lfo = c.cutoffOffsets;
        // The offsets buffer doubles as scratch space; renderSamples reads it as cutoff offsets
        // only when cutoffMoves is set.
        fillLfo (s, lfo, n);

        if (morph1Moves)
            for (int i = 0; i < n; ++i)
                morph1[i] = juce::jlimit (0.0f, 1.0f, s.osc1.morph + lfo[i]);

        if (morph2Moves)
            for (int i = 0; i < n; ++i)
                morph2[i] = juce::jlimit (0.0f, 1.0f, s.osc2.morph + lfo[i]);

        // Depth 1 swings the pitch by 2 semitones either way, a factor of about 1.122 at the top.
        if (pitchMoves)
            for (int i = 0; i < n; ++i)
                pitchFactors[i] = std::exp2 (2.0f * lfo[i] / 12.0f);
    }

    osc1.render (*bank, s.osc1.wavetable, s.osc1.morph, morph1Moves ? morph1 : nullptr, c.f1,
                 pitchMoves ? pitchFactors : nullptr, sampleRate, s.osc1.unison, s.osc1.detune, c.o1, n);

    if (c.osc2Audible)
        osc2.render (*bank, s.osc2.wavetable, s.osc2.morph, morph2Moves ? morph2 : nullptr, c.f2,
                     pitchMoves ? pitchFactors : nullptr, sampleRate, s.osc2.unison, s.osc2.detune, c.o2, n);
}

int TaboraVoice::renderSamples (CallState& c, float* outL, float* outR, int from, int to, bool& sounding) noexcept
{
    const auto& s = *settings;
    const float *o1 = c.o1, *o2 = c.o2;
    const int filterMode = c.filterMode;
    const bool centred = c.centred, cutoffMoves = c.cutoffMoves;
    int i = from;

    // The steady test is made only at the first two indices. A note that settles later in the
    // sub-block switches to the quick loop in the next one.
    for (; i < to; ++i)
    {
        // The first sample of a call sets the filter; from the next on a held note may go the quick way.
        if (i < 2 && isSteady (filterMode, cutoffMoves, c.firstFilteredSample))
            break;

        double l = (double) (o2[i] * s.osc2.level * c.left2 + o1[i] * s.osc1.level * c.left1);
        double r = centred ? l : (double) (o2[i] * s.osc2.level * c.right2 + o1[i] * s.osc1.level * c.right1);

        // Stepped even with the filter off, so the envelope keeps time with the note and can reach
        // the sustain that isSteady asks for.
        const float e = filterEnvelope.getNextSample();

        if (filterMode != 0)
        {
            const float offset = cutoffMoves ? c.cutoffOffsets[i] : 0.0f;
            const float exponent = (e * s.filterEnvAmount + offset) * envelopeOctaves;

            // The cutoff only moves while its envelope or the LFO does.
            if (exponent != lastCutoffExponent || c.firstFilteredSample)
            {
                lastCutoffExponent = exponent;
                // With filterFreq 8000, amount 0.3 and envelope 0.5 the exponent is 0.6, giving
                // about 12126 Hz. At amount 1 and a full envelope, 128000 Hz is cut to 20000.
                targetCutoff = juce::jlimit (minCutoffHz, maxCutoffHz, (double) (s.filterFreq * std::exp2 (exponent)));
            }

            // Small drifts wait for the eighth sample to save tangents; a move of more than 16 Hz
            // is taken at once. A call's first sample updates regardless, which also picks up a
            // changed resonance.
            if (c.firstFilteredSample || ++samplesSinceFilterUpdate >= samplesPerFilterUpdate
                || std::abs (targetCutoff - lastCutoff) > filterRetuneHz)
                updateFilter (targetCutoff);

            c.firstFilteredSample = false;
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
        const float gain = a * velocity * c.outputGain;
        outL[i] += (float) l * gain;

        if (outR != nullptr)
            outR[i] += (float) r * gain;

        // The last sample has been added by now. Returning the end index keeps the callers from
        // starting a quick run for a silent voice.
        if (ampEnvelope.isIdle())
        {
            sounding = false;
            return to;
        }
    }

    sounding = true;
    return i;
}

TaboraVoice::SteadyRun TaboraVoice::steadyRun (const CallState& c, float* outL, float* outR, int from,
                                               int n) const noexcept
{
    // The values follow the field order of SteadyRun, so reordering that struct means reordering
    // these.
    return { c.o1 + from, c.o2 + from,  outL + from, outR != nullptr ? outR + from : nullptr,
             n - from,    c.left1,      c.right1,    c.left2,
             c.right2,    c.outputGain, c.centred };
}

void TaboraVoice::renderSteady (int filterMode, const SteadyRun& run) noexcept
{
    switch (filterMode)
    {
        case 1: renderSteady<1> (run); break;
        case 2: renderSteady<2> (run); break;
        case 3: renderSteady<3> (run); break;
        default: renderSteady<0> (run); break;
    }
}

template <int mode>
void TaboraVoice::renderSteadyPair (TaboraVoice& a, TaboraVoice& b, const SteadyRun& ra, const SteadyRun& rb) noexcept
{
    // Two held notes' filters side by side in two-lane registers (first voice low, second high), each
    // lane doing the scalar step; their independent chains hide each other's latency. Each voice's
    // samples are added as it would add them alone, the first voice's before the second's.
    const auto& s = *a.settings;
    // Levels and the centred flag come from the first voice alone. That holds because renderPair
    // pairs only voices that share one settings object.
    const float level1 = s.osc1.level, level2 = s.osc2.level;
    const float gainA = a.ampEnvelope.getLevel() * a.velocity * ra.outputGain;
    const float gainB = b.ampEnvelope.getLevel() * b.velocity * rb.outputGain;
    // _mm_set_pd takes the high lane first, hence the second voice comes first in each pair.
    const __m128d c1 = _mm_set_pd (b.a1, a.a1), c2 = _mm_set_pd (b.a2, a.a2), c3 = _mm_set_pd (b.a3, a.a3),
                  damping = _mm_set_pd (b.k, a.k), two = _mm_set1_pd (2.0);
    __m128d bandL = _mm_set_pd (b.s1[0], a.s1[0]), lowL = _mm_set_pd (b.s2[0], a.s2[0]);
    __m128d bandR = _mm_set_pd (b.s1[1], a.s1[1]), lowR = _mm_set_pd (b.s2[1], a.s2[1]);
    const bool centred = ra.centred;

    // Additions and subtractions are grouped exactly as in filterStep; regrouping them would
    // change the rounding against the single-voice path.
    auto step = [&] (__m128d x, __m128d& i1, __m128d& i2) noexcept
    {
        const __m128d d = _mm_sub_pd (x, i2);
        const __m128d band = _mm_add_pd (_mm_mul_pd (c1, i1), _mm_mul_pd (c2, d));
        const __m128d low = _mm_add_pd (_mm_add_pd (i2, _mm_mul_pd (c2, i1)), _mm_mul_pd (c3, d));
        i1 = _mm_sub_pd (_mm_mul_pd (two, band), i1);
        i2 = _mm_sub_pd (_mm_mul_pd (two, low), i2);

        if constexpr (mode == 1)
            return low;
        else if constexpr (mode == 2)
            return _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (damping, band)), low);
        else
            return band;
    };

    for (int i = 0; i < ra.numSamples; ++i)
    {
        const double lA = (double) (ra.o2[i] * level2 * ra.left2 + ra.o1[i] * level1 * ra.left1);
        const double lB = (double) (rb.o2[i] * level2 * rb.left2 + rb.o1[i] * level1 * rb.left1);
        const __m128d l = step (_mm_set_pd (lB, lA), bandL, lowL);
        __m128d r = l;

        if (! centred)
        {
            const double rA = (double) (ra.o2[i] * level2 * ra.right2 + ra.o1[i] * level1 * ra.right1);
            const double rB = (double) (rb.o2[i] * level2 * rb.right2 + rb.o1[i] * level1 * rb.right1);
            r = step (_mm_set_pd (rB, rA), bandR, lowR);
        }

        // _mm_store_pd needs 16-byte alignment.
        alignas (16) double outL[2], outR[2];
        _mm_store_pd (outL, l);
        _mm_store_pd (outR, r);
        ra.outL[i] += (float) outL[0] * gainA;
        ra.outL[i] += (float) outL[1] * gainB;

        if (ra.outR != nullptr)
        {
            ra.outR[i] += (float) outR[0] * gainA;
            ra.outR[i] += (float) outR[1] * gainB;
        }
    }

    // Each store writes the first voice at an even index and the second at the odd one after it:
    // left states fill 0 to 3, right states 4 to 7.
    alignas (16) double state[8];
    _mm_store_pd (state, bandL);
    _mm_store_pd (state + 2, lowL);
    _mm_store_pd (state + 4, centred ? bandL : bandR);
    _mm_store_pd (state + 6, centred ? lowL : lowR);
    a.s1 = { state[0], state[4] };
    b.s1 = { state[1], state[5] };
    a.s2 = { state[2], state[6] };
    b.s2 = { state[3], state[7] };

    for (auto* v : { &a, &b })
        v->samplesSinceFilterUpdate = (v->samplesSinceFilterUpdate + ra.numSamples) % samplesPerFilterUpdate;
}

void TaboraVoice::renderPair (TaboraVoice& a, TaboraVoice& b, float* left, float* right, int numSamples,
                              const float* channelBendSemitones, bool& aSounding, bool& bSounding) noexcept
{
    // Both voices go through the call's sub-blocks together; every sample still gets the first
    // voice's part before the second's, so the sum is the one of two calls of render.
    aSounding = a.isActive();
    bSounding = b.isActive();
    // A silent voice's state stays unset, so each use below has to stay behind that voice's
    // sounding flag.
    CallState ca, cb;

    if (aSounding)
        a.beginCall (ca, channelBendSemitones);

    if (bSounding)
        b.beginCall (cb, channelBendSemitones);

    for (int done = 0; done < numSamples;)
    {
        const int n = juce::jmin (subBlockSamples, numSamples - done);
        float* outL = left + done;
        float* outR = right != nullptr ? right + done : nullptr;
        if (aSounding)
            a.renderSources (ca, n);

        if (bSounding)
            b.renderSources (cb, n);

        // The second voice's samples go in up to where the first's quick run starts, or the
        // first's would come after them.
        int ia = n, ib = n;

        if (aSounding)
            ia = a.renderSamples (ca, outL, outR, 0, n, aSounding);

        const bool aSteady = aSounding && ia < n;
        // If the first voice turns steady at index 1, the second renders only index 0 here and
        // waits with the rest.
        const int limit = aSteady ? ia : n;

        if (bSounding)
            ib = b.renderSamples (cb, outL, outR, 0, limit, bSounding);

        bool bSteady = bSounding && ib < limit;

        if (aSteady)
        {
            // The second voice stopped at the limit without being asked whether it is steady at
            // that index, so it is asked here. With the filter off there is nothing to gain from
            // two lanes, and each voice runs alone.
            const bool paired = bSounding && ! bSteady && ib == ia && ia < 2 && a.settings == b.settings
                                && ca.filterMode != 0
                                && b.isSteady (cb.filterMode, cb.cutoffMoves, cb.firstFilteredSample);

            if (paired)
            {
                const auto ra = a.steadyRun (ca, outL, outR, ia, n), rb = b.steadyRun (cb, outL, outR, ib, n);

                switch (ca.filterMode)
                {
                    case 1: renderSteadyPair<1> (a, b, ra, rb); break;
                    case 2: renderSteadyPair<2> (a, b, ra, rb); break;
                    default: renderSteadyPair<3> (a, b, ra, rb); break;
                }

                done += n;
                continue;
            }

            a.renderSteady (ca.filterMode, a.steadyRun (ca, outL, outR, ia, n));

            if (bSounding && ! bSteady)
            {
                // The first voice's samples are now in up to n, so the second can catch up from
                // where it was held back, and may itself turn steady on the way.
                ib = b.renderSamples (cb, outL, outR, ib, n, bSounding);
                bSteady = bSounding && ib < n;
            }
        }

        if (bSteady)
            b.renderSteady (cb.filterMode, b.steadyRun (cb, outL, outR, ib, n));

        done += n;
    }

    aSounding = aSounding && a.isActive();
    bSounding = bSounding && b.isActive();
}

bool TaboraVoice::render (float* left, float* right, int numSamples, const float* channelBendSemitones) noexcept
{
    if (! isActive())
        return false;

    CallState c;
    beginCall (c, channelBendSemitones);

    // 100 samples run as 32, 32, 32 and 4. Phases and filter states are members, so the sound
    // continues across the seams.
    for (int done = 0; done < numSamples;)
    {
        const int n = juce::jmin (subBlockSamples, numSamples - done);
        float* outL = left + done;
        float* outR = right != nullptr ? right + done : nullptr;
        bool sounding = true;
        renderSources (c, n);
        const int i = renderSamples (c, outL, outR, 0, n, sounding);

        if (! sounding)
            return false;

        // For a held, filtered note the first sub-block gives i = 1 and a quick run of 31 samples;
        // later ones start at 0 and run all 32.
        if (i < n)
            renderSteady (c.filterMode, steadyRun (c, outL, outR, i, n));

        done += n;
    }

    return isActive();
}

} // namespace kalvo
