#pragma once

#include "engine/dsp/SideBySide.h"

#include <juce_core/juce_core.h>

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvo::engine
{

/** A band-limited oscillator: polyBLEP for the steps of saw and pulse, polyBLAMP
    for the corners of the triangle. Audio thread once set up; no allocation.

    Wave codes follow the four-oscillator synth's "waveShape" setting.
*/
class PolyBlepOscillator
{
public:
    enum Shape
    {
        off = 0,
        sine,
        square,
        saw,
        triangle,
        noise,
        numShapes
    };

    void setSampleRate (double newRate) noexcept { sampleRate = newRate; }

    /** Starts the wave at a phase in 0..1. */
    void reset (double startPhase = 0.0) noexcept { phase = startPhase; }

    void setShape (int waveShape) noexcept
    {
        shape = juce::isPositiveAndBelow (waveShape, (int) numShapes) ? waveShape : (int) off;
    }
    int getShape() const noexcept { return shape; }

    /** One sample in -1..1 (before the band-limiting ripple) at a frequency in Hz.
        pulseWidth (0.01..0.99) shapes the square; its DC is removed. */
    float renderSample (double frequencyHz, float pulseWidth) noexcept;

    /** Adds numSamples at a fixed frequency, the gain ramping from gainStart by gainStep per sample.
        The sine is within 1e-6 of renderSample's, saw, square and triangle within 1e-5
        (worked out in single precision); noise gives its very samples. */
    void renderAdding (float* output, int numSamples, double frequencyHz, float pulseWidth, float gainStart,
                       float gainStep) noexcept;

    static constexpr int numLanes = 4;

    /** Up to numLanes oscillators of one shape side by side, each at its own frequency, with one
        pulse width and gain ramp: each adds renderAdding's very samples into its lane of
        interleaved frames (lane i of sample s at s * numLanes + i). */
    static void renderAddingInterleaved (PolyBlepOscillator* const* lanes, int numOscillators,
                                         const double* frequenciesHz, float pulseWidth, float gainStart, float gainStep,
                                         float* interleaved, int numSamples) noexcept;

    /** Oscillators of one shape, one in each lane of interleaved frames. */
    struct LaneSet
    {
        PolyBlepOscillator* const* oscillators = nullptr;
        int numOscillators = 0; // 1..numLanes
        const double* frequenciesHz = nullptr;
        float* interleaved = nullptr;
    };

    /** renderAddingInterleaved for one set of lanes or two at once (all of one shape), each
        into its own frames; every oscillator adds the very samples it adds on its own. */
    static void renderAddingInterleaved (const LaneSet& first, const LaneSet* second, float pulseWidth, float gainStart,
                                         float gainStep, int numSamples) noexcept;

private:
    double sampleRate = 44100.0;
    double phase = 0.0;
    int shape = saw;
    juce::uint32 noiseSeed = 22222u;
    // The sine's rotation by one sample, for the step it was last worked out for.
    double rotationDt = -1.0, rotationCos = 1.0, rotationSin = 0.0;

    // 1 / dt in single precision (0 for no step), for the step it was last worked out for.
    double inverseDt = 0.0;
    float inverseOfDt = 0.0f;

    double stepOf (double frequencyHz) const noexcept { return juce::jlimit (0.0, 0.5, frequencyHz / sampleRate); }
    float inverseOf (double dt) noexcept
    {
        if (dt != inverseDt)
        {
            inverseDt = dt;
            inverseOfDt = dt > 0.0 ? (float) (1.0 / dt) : 0.0f;
        }

        return inverseOfDt;
    }
    void updateRotation (double dt) noexcept;

    /** renderAdding's sine rotation for a set of lanes, stepped a frame at a time. */
    struct SineLanes;
    static void renderSinesInterleaved (const LaneSet& first, const LaneSet* second, float gainStart, float gainStep,
                                        int numSamples) noexcept;
    /** The other shapes for one set of lanes. */
    static void renderSetInterleaved (const LaneSet&, float pulseWidth, float gainStart, float gainStep,
                                      int numSamples) noexcept;
};

namespace polyblep
{
// Residual of a unit step at phase 0, spread over one sample each side.
inline double step (double t, double dt) noexcept
{
    if (t < dt)
    {
        t /= dt;
        return t + t - t * t - 1.0;
    }

    if (t > 1.0 - dt)
    {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }

    return 0.0;
}

// Residual of a unit change of slope at phase 0 (integrated polyBLEP).
inline double ramp (double t, double dt) noexcept
{
    if (t < dt)
    {
        t = t / dt - 1.0;
        return -t * t * t / 3.0;
    }

    if (t > 1.0 - dt)
    {
        t = (t - 1.0) / dt + 1.0;
        return t * t * t / 3.0;
    }

    return 0.0;
}

inline double wrap (double t) noexcept { return t >= 1.0 ? t - 1.0 : t; }

// Four lanes of single-precision phase for the block renders: SSE2 where there is
// one, else the same arithmetic lane by lane.
#if defined(__SSE2__)
using Quad = __m128;
inline Quad splat (float x) noexcept { return _mm_set1_ps (x); }
inline Quad add (Quad a, Quad b) noexcept { return _mm_add_ps (a, b); }
inline Quad sub (Quad a, Quad b) noexcept { return _mm_sub_ps (a, b); }
inline Quad mul (Quad a, Quad b) noexcept { return _mm_mul_ps (a, b); }
inline Quad lessThan (Quad a, Quad b) noexcept { return _mm_cmplt_ps (a, b); }
inline Quad greaterOrEqual (Quad a, Quad b) noexcept { return _mm_cmpge_ps (a, b); }
inline Quad select (Quad mask, Quad a, Quad b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}
inline Quad fraction (Quad t) noexcept { return _mm_sub_ps (t, _mm_cvtepi32_ps (_mm_cvttps_epi32 (t))); }
inline Quad abs (Quad t) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), t); }
inline Quad either (Quad a, Quad b) noexcept { return _mm_or_ps (a, b); }
inline bool anyLane (Quad mask) noexcept { return _mm_movemask_ps (mask) != 0; }
inline Quad counting (float from) noexcept { return _mm_setr_ps (from, from + 1.0f, from + 2.0f, from + 3.0f); }
inline void store (float* to, Quad q) noexcept { _mm_store_ps (to, q); }
inline Quad loadUnaligned (const float* from) noexcept { return _mm_loadu_ps (from); }
inline void storeUnaligned (float* to, Quad q) noexcept { _mm_storeu_ps (to, q); }
#else
struct Quad
{
    float lane[4];
};
template <typename Op>
inline Quad each (Quad a, Quad b, Op op) noexcept
{
    return { { op (a.lane[0], b.lane[0]), op (a.lane[1], b.lane[1]), op (a.lane[2], b.lane[2]),
               op (a.lane[3], b.lane[3]) } };
}
inline Quad splat (float x) noexcept { return { { x, x, x, x } }; }
inline Quad add (Quad a, Quad b) noexcept
{
    return each (a, b, [] (float x, float y) { return x + y; });
}
inline Quad sub (Quad a, Quad b) noexcept
{
    return each (a, b, [] (float x, float y) { return x - y; });
}
inline Quad mul (Quad a, Quad b) noexcept
{
    return each (a, b, [] (float x, float y) { return x * y; });
}
inline Quad lessThan (Quad a, Quad b) noexcept
{
    return each (a, b, [] (float x, float y) { return x < y ? 1.0f : 0.0f; });
}
inline Quad greaterOrEqual (Quad a, Quad b) noexcept
{
    return each (a, b, [] (float x, float y) { return x >= y ? 1.0f : 0.0f; });
}
inline Quad select (Quad mask, Quad a, Quad b) noexcept
{
    return { { mask.lane[0] != 0.0f ? a.lane[0] : b.lane[0], mask.lane[1] != 0.0f ? a.lane[1] : b.lane[1],
               mask.lane[2] != 0.0f ? a.lane[2] : b.lane[2], mask.lane[3] != 0.0f ? a.lane[3] : b.lane[3] } };
}
inline Quad fraction (Quad t) noexcept
{
    return each (t, t, [] (float x, float) { return x - (float) (int) x; });
}
inline Quad abs (Quad t) noexcept
{
    return each (t, t, [] (float x, float) { return std::abs (x); });
}
inline Quad either (Quad a, Quad b) noexcept
{
    return each (a, b, [] (float x, float y) { return x != 0.0f || y != 0.0f ? 1.0f : 0.0f; });
}
inline bool anyLane (Quad mask) noexcept
{
    return mask.lane[0] != 0.0f || mask.lane[1] != 0.0f || mask.lane[2] != 0.0f || mask.lane[3] != 0.0f;
}
inline Quad counting (float from) noexcept { return { { from, from + 1.0f, from + 2.0f, from + 3.0f } }; }
inline void store (float* to, Quad q) noexcept
{
    for (int i = 0; i < 4; ++i)
        to[i] = q.lane[i];
}
inline Quad loadUnaligned (const float* from) noexcept { return { { from[0], from[1], from[2], from[3] } }; }
inline void storeUnaligned (float* to, Quad q) noexcept { store (to, q); }
#endif

inline Quad sub (Quad a, float b) noexcept { return sub (a, splat (b)); }
inline Quad lessThan (Quad a, float b) noexcept { return lessThan (a, splat (b)); }
inline Quad mul2 (Quad a) noexcept { return add (a, a); }
inline Quad wrap (Quad t) noexcept { return select (greaterOrEqual (t, splat (1.0f)), sub (t, 1.0f), t); }

// Whether any lane's phase is within one sample of a step at phase 0, where step and ramp
// are not zero: elsewhere both give +0, and leaving them out changes no result.
inline bool nearStep (Quad t, Quad dt) noexcept
{
    return anyLane (either (lessThan (t, dt), lessThan (sub (splat (1.0f), dt), t)));
}

// step and ramp above, both sides worked out and the one that applies kept.
inline Quad stepQuad (Quad t, Quad dt, Quad invDt) noexcept
{
    const auto one = splat (1.0f), a = mul (t, invDt), b = mul (sub (t, one), invDt);
    const auto below = sub (sub (add (a, a), mul (a, a)), one), above = add (add (add (mul (b, b), b), b), one);
    const auto zero = splat (0.0f);
    return add (select (lessThan (t, dt), below, zero), select (lessThan (sub (one, dt), t), above, zero));
}

inline Quad rampQuad (Quad t, Quad dt, Quad invDt) noexcept
{
    const auto one = splat (1.0f), third = splat (1.0f / 3.0f);
    const auto a = sub (mul (t, invDt), one), b = add (mul (sub (t, one), invDt), one);
    const auto below = mul (sub (splat (0.0f), mul (mul (a, a), a)), third), above = mul (mul (mul (b, b), b), third);
    const auto zero = splat (0.0f);
    return add (select (lessThan (t, dt), below, zero), select (lessThan (sub (one, dt), t), above, zero));
}

// The stepped shapes render in runs of this many samples, their phases worked out from the run's start.
constexpr int runLength = 32;

// Calls run with the wave of a saw, square or triangle, a function of four lanes of phase
// (each lane with its own step dt); false for the other shapes.
template <typename Run>
inline bool withSteppedWave (int shape, float pulseWidth, Quad dt, Quad invDt, Run&& run) noexcept
{
    switch (shape)
    {
        case PolyBlepOscillator::saw:
            run (
                [&] (Quad t)
                {
                    const auto ramp = sub (mul2 (t), 1.0f);
                    return nearStep (t, dt) ? sub (ramp, stepQuad (t, dt, invDt)) : ramp;
                });
            return true;

        case PolyBlepOscillator::square:
        {
            // The falling edge's side and its residual come from one difference, so that
            // rounding cannot put them on two sides of the edge.
            const float pw = juce::jlimit (0.01f, 0.99f, pulseWidth), offset = 2.0f * pw - 1.0f;
            run (
                [&] (Quad t)
                {
                    const auto fromEdge = sub (t, pw);
                    const auto high = lessThan (fromEdge, 0.0f);
                    const auto level = select (high, splat (1.0f), splat (-1.0f));
                    const auto edge = select (high, add (fromEdge, splat (1.0f)), fromEdge);

                    if (! nearStep (t, dt) && ! nearStep (edge, dt))
                        return sub (level, offset);

                    return sub (sub (add (level, stepQuad (t, dt, invDt)), stepQuad (edge, dt, invDt)), offset);
                });
            return true;
        }

        case PolyBlepOscillator::triangle:
        {
            // Four times dt is exact in single precision.
            const auto fourDt = mul (splat (4.0f), dt);
            run (
                [&] (Quad t)
                {
                    // Never -0, so adding the +0 of no corner would change nothing.
                    const auto lines = sub (mul (splat (4.0f), abs (sub (t, 0.5f))), 1.0f);
                    const auto opposite = wrap (add (t, splat (0.5f)));

                    if (! nearStep (t, dt) && ! nearStep (opposite, dt))
                        return lines;

                    const auto corners = sub (rampQuad (opposite, dt, invDt), rampQuad (t, dt, invDt));
                    return add (lines, mul (fourDt, corners));
                });
            return true;
        }

        default: return false;
    }
}
}

inline float PolyBlepOscillator::renderSample (double frequencyHz, float pulseWidth) noexcept
{
    const double dt = juce::jlimit (0.0, 0.5, frequencyHz / sampleRate);
    const double t = phase;
    double out = 0.0;

    switch (shape)
    {
        case sine: out = std::sin (juce::MathConstants<double>::twoPi * t); break;

        case saw: out = 2.0 * t - 1.0 - polyblep::step (t, dt); break;

        case square:
        {
            const double pw = juce::jlimit (0.01, 0.99, (double) pulseWidth);
            out = (t < pw ? 1.0 : -1.0) + polyblep::step (t, dt) - polyblep::step (polyblep::wrap (t + 1.0 - pw), dt);
            out -= 2.0 * pw - 1.0;
            break;
        }

        case triangle:
            // Falls from +1 at phase 0 to -1 at 0.5 and back: slope steps of 8 per cycle.
            out = 4.0 * std::abs (t - 0.5) - 1.0
                  + 4.0 * dt * (polyblep::ramp (polyblep::wrap (t + 0.5), dt) - polyblep::ramp (t, dt));
            break;

        case noise:
            noiseSeed = noiseSeed * 1664525u + 1013904223u;
            out = (double) (noiseSeed >> 8) * (2.0 / 16777216.0) - 1.0;
            break;

        default: break;
    }

    phase += dt;

    if (phase >= 1.0)
        phase -= 1.0;

    return (float) out;
}

inline void PolyBlepOscillator::renderAdding (float* output, int numSamples, double frequencyHz, float pulseWidth,
                                              float gainStart, float gainStep) noexcept
{
    const double dt = stepOf (frequencyHz);

    // Saw, square and triangle in single precision, four samples at a time: each sample's
    // phase and gain are worked out from the start of a run of samples rather than summed
    // one by one. The phase is carried from run to run in double precision.
    using polyblep::Quad;
    const float dtf = (float) dt;
    const Quad dtq = polyblep::splat (dtf), invDt = polyblep::splat (inverseOf (dt));

    auto run = [&] (auto&& waveAt)
    {
        alignas (16) float wave[4];

        for (int from = 0; from < numSamples; from += polyblep::runLength)
        {
            const int n = juce::jmin (polyblep::runLength, numSamples - from);
            const float start = (float) phase;

            float* out = output + from;
            const float gainFrom = gainStart + gainStep * (float) from;
            const int whole = n & ~3;
            int s = 0;

            // Whole quads add into the output at once, their gains worked out as below; the
            // sample counts are whole numbers, so stepping them by four is exact.
            const auto startQ = polyblep::splat (start), gainFromQ = polyblep::splat (gainFrom),
                       gainStepQ = polyblep::splat (gainStep), four = polyblep::splat (4.0f);
            auto index = polyblep::counting (0.0f), nextIndex = polyblep::counting (1.0f);

            for (; s < whole; s += 4)
            {
                const auto t = polyblep::add (startQ, polyblep::mul (dtq, index));
                const auto gain = polyblep::add (gainFromQ, polyblep::mul (gainStepQ, nextIndex));
                polyblep::storeUnaligned (out + s,
                                          polyblep::add (polyblep::loadUnaligned (out + s),
                                                         polyblep::mul (gain, waveAt (polyblep::fraction (t)))));
                index = polyblep::add (index, four);
                nextIndex = polyblep::add (nextIndex, four);
            }

            if (s < n)
            {
                auto t = polyblep::add (polyblep::splat (start),
                                        polyblep::mul (polyblep::splat (dtf), polyblep::counting ((float) s)));
                polyblep::store (wave, waveAt (polyblep::fraction (t)));

                for (int i = 0; s + i < n; ++i)
                    out[s + i] += (gainFrom + gainStep * (float) (s + i + 1)) * wave[i];
            }

            phase += dt * (double) n;
            phase -= std::floor (phase);
        }
    };

    if (polyblep::withSteppedWave (shape, pulseWidth, dtq, invDt, run))
        return;

    switch (shape)
    {
        case sine:
        {
            // A rotation by one sample's angle per sample instead of a sine per sample. It
            // starts from the exact sine and cosine of the phase, so its rounding stays within
            // a few 1e-15 over a block and never builds up from one block to the next.
            constexpr auto twoPi = juce::MathConstants<double>::twoPi;
            updateRotation (dt);
            const auto stepCos = rotationCos, stepSin = rotationSin;
            auto sinNow = std::sin (twoPi * phase), cosNow = std::cos (twoPi * phase);
            double t = phase;
            float gain = gainStart;

            for (int s = 0; s < numSamples; ++s)
            {
                gain += gainStep;
                output[s] += gain * (float) sinNow;
                const auto nextSin = sinNow * stepCos + cosNow * stepSin;
                cosNow = cosNow * stepCos - sinNow * stepSin;
                sinNow = nextSin;
                t += dt;

                if (t >= 1.0)
                    t -= 1.0;
            }

            phase = t;
            break;
        }

        case off: break;

        default:
        {
            float gain = gainStart;

            for (int s = 0; s < numSamples; ++s)
            {
                gain += gainStep;
                output[s] += gain * renderSample (frequencyHz, pulseWidth);
            }
            break;
        }
    }
}

inline void PolyBlepOscillator::updateRotation (double dt) noexcept
{
    if (dt != rotationDt)
    {
        constexpr auto twoPi = juce::MathConstants<double>::twoPi;
        rotationDt = dt;
        rotationCos = std::cos (twoPi * dt);
        rotationSin = std::sin (twoPi * dt);
    }
}

inline void PolyBlepOscillator::renderAddingInterleaved (PolyBlepOscillator* const* lanes, int numOscillators,
                                                         const double* frequenciesHz, float pulseWidth, float gainStart,
                                                         float gainStep, float* interleaved, int numSamples) noexcept
{
    renderAddingInterleaved ({ lanes, numOscillators, frequenciesHz, interleaved }, nullptr, pulseWidth, gainStart,
                             gainStep, numSamples);
}

inline void PolyBlepOscillator::renderAddingInterleaved (const LaneSet& first, const LaneSet* second, float pulseWidth,
                                                         float gainStart, float gainStep, int numSamples) noexcept
{
    const int shape = first.oscillators[0]->shape;

    for (const auto* set : { &first, second })
        if (set != nullptr)
            for (int i = 0; i < set->numOscillators; ++i)
                jassert (set->oscillators[i]->shape == shape);

    if (shape == sine)
    {
        renderSinesInterleaved (first, second, gainStart, gainStep, numSamples);
        return;
    }

    for (const auto* set : { &first, second })
        if (set != nullptr)
            renderSetInterleaved (*set, pulseWidth, gainStart, gainStep, numSamples);
}

inline void PolyBlepOscillator::renderSetInterleaved (const LaneSet& set, float pulseWidth, float gainStart,
                                                      float gainStep, int numSamples) noexcept
{
    const auto* const lanes = set.oscillators;
    const int numOscillators = set.numOscillators;
    const auto* const frequenciesHz = set.frequenciesHz;
    float* const interleaved = set.interleaved;
    jassert (numOscillators >= 1 && numOscillators <= numLanes);
    const int shape = lanes[0]->shape;
    // Lanes past numOscillators run at a standstill from phase 0; what they add is never read.
    double dt[numLanes] {};
    alignas (16) float dtf[numLanes] {}, invDtf[numLanes] {};

    for (int i = 0; i < numOscillators; ++i)
    {
        dt[i] = lanes[i]->stepOf (frequenciesHz[i]);
        dtf[i] = (float) dt[i];
        invDtf[i] = lanes[i]->inverseOf (dt[i]);
    }

    using polyblep::Quad;
    const Quad dtq = polyblep::loadUnaligned (dtf), invDt = polyblep::loadUnaligned (invDtf);

    // Each lane's phase and gain follow renderAdding's formulas sample by sample.
    auto run = [&] (auto&& waveAt)
    {
        for (int from = 0; from < numSamples; from += polyblep::runLength)
        {
            const int n = juce::jmin (polyblep::runLength, numSamples - from);
            alignas (16) float start[numLanes] {};

            for (int i = 0; i < numOscillators; ++i)
                start[i] = (float) lanes[i]->phase;

            const auto startQ = polyblep::loadUnaligned (start);
            const float gainFrom = gainStart + gainStep * (float) from;
            float* frames = interleaved + from * numLanes;

            for (int s = 0; s < n; ++s)
            {
                const auto t = polyblep::add (startQ, polyblep::mul (dtq, polyblep::splat ((float) s)));
                const auto gain = polyblep::splat (gainFrom + gainStep * (float) (s + 1));
                float* frame = frames + s * numLanes;
                polyblep::storeUnaligned (frame, polyblep::add (polyblep::loadUnaligned (frame),
                                                                polyblep::mul (gain, waveAt (polyblep::fraction (t)))));
            }

            for (int i = 0; i < numOscillators; ++i)
            {
                auto& phase = lanes[i]->phase;
                phase += dt[i] * (double) n;
                phase -= std::floor (phase);
            }
        }
    };

    if (polyblep::withSteppedWave (shape, pulseWidth, dtq, invDt, run))
        return;

    if (shape == off)
        return;

#if defined(__SSE2__)
    if (shape == noise)
    {
        // renderSample's noise in four lanes. Its value, a 24-bit whole number over 2^23 less
        // one, is exact in single precision, so it is the very same; each lane's phase moves
        // on as renderSample moves it.
        alignas (16) juce::uint32 seeds[numLanes] {};
        double phases[numLanes] {};

        for (int i = 0; i < numOscillators; ++i)
        {
            seeds[i] = lanes[i]->noiseSeed;
            phases[i] = lanes[i]->phase;
        }

        auto seed = _mm_load_si128 (reinterpret_cast<const __m128i*> (seeds));
        const auto multiplier = _mm_set1_epi32 ((int) 1664525u), increment = _mm_set1_epi32 ((int) 1013904223u);
        const auto scale = _mm_set1_ps (2.0f / 16777216.0f), one = _mm_set1_ps (1.0f);
        const auto dtA = _mm_loadu_pd (dt), dtB = _mm_loadu_pd (dt + 2), wholeTurn = _mm_set1_pd (1.0);
        auto ta = _mm_loadu_pd (phases), tb = _mm_loadu_pd (phases + 2);
        float gain = gainStart;

        for (int s = 0; s < numSamples; ++s)
        {
            gain += gainStep;
            // The low 32 bits of each lane's product: lanes 0 and 2, then 1 and 3.
            const auto even = _mm_mul_epu32 (seed, multiplier),
                       odd = _mm_mul_epu32 (_mm_srli_epi64 (seed, 32), multiplier);
            seed = _mm_add_epi32 (_mm_unpacklo_epi32 (_mm_shuffle_epi32 (even, _MM_SHUFFLE (0, 0, 2, 0)),
                                                      _mm_shuffle_epi32 (odd, _MM_SHUFFLE (0, 0, 2, 0))),
                                  increment);
            const auto value = _mm_sub_ps (_mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (seed, 8)), scale), one);
            float* frame = interleaved + s * numLanes;
            _mm_storeu_ps (frame, _mm_add_ps (_mm_loadu_ps (frame), _mm_mul_ps (_mm_set1_ps (gain), value)));
            ta = _mm_add_pd (ta, dtA);
            tb = _mm_add_pd (tb, dtB);
            ta = _mm_sub_pd (ta, _mm_and_pd (_mm_cmpge_pd (ta, wholeTurn), wholeTurn));
            tb = _mm_sub_pd (tb, _mm_and_pd (_mm_cmpge_pd (tb, wholeTurn), wholeTurn));
        }

        _mm_store_si128 (reinterpret_cast<__m128i*> (seeds), seed);
        _mm_storeu_pd (phases, ta);
        _mm_storeu_pd (phases + 2, tb);

        for (int i = 0; i < numOscillators; ++i)
        {
            lanes[i]->noiseSeed = seeds[i];
            lanes[i]->phase = phases[i];
        }

        return;
    }
#endif

    for (int i = 0; i < numOscillators; ++i)
    {
        float gain = gainStart;

        for (int s = 0; s < numSamples; ++s)
        {
            gain += gainStep;
            interleaved[s * numLanes + i] += gain * lanes[i]->renderSample (frequenciesHz[i], pulseWidth);
        }
    }
}


struct PolyBlepOscillator::SineLanes
{
    SineLanes (const LaneSet& lanes, float gainStart, float step) noexcept
        : set (lanes), gain (gainStart), gainStep (step)
    {
        // Idle lanes turn a zero vector.
        constexpr auto twoPi = juce::MathConstants<double>::twoPi;
        double dt[numLanes] {}, stepCos[numLanes] {}, stepSin[numLanes] {}, sinNow[numLanes] {}, cosNow[numLanes] {},
            t[numLanes] {};

        for (int i = 0; i < set.numOscillators; ++i)
        {
            auto& o = *set.oscillators[i];
            dt[i] = o.stepOf (set.frequenciesHz[i]);
            o.updateRotation (dt[i]);
            stepCos[i] = o.rotationCos;
            stepSin[i] = o.rotationSin;
            sinNow[i] = std::sin (twoPi * o.phase);
            cosNow[i] = std::cos (twoPi * o.phase);
            t[i] = o.phase;
        }

#if defined(__SSE2__)
        const auto halves = [] (const double* lanes, __m128d& low, __m128d& high)
        {
            low = _mm_loadu_pd (lanes);
            high = _mm_loadu_pd (lanes + 2);
        };

        halves (stepCos, cosA, cosB);
        halves (stepSin, sinA, sinB);
        halves (dt, dtA, dtB);
        halves (sinNow, sa, sb);
        halves (cosNow, ca, cb);
        halves (t, ta, tb);
#else
        for (int i = 0; i < numLanes; ++i)
        {
            this->dt[i] = dt[i];
            this->stepCos[i] = stepCos[i];
            this->stepSin[i] = stepSin[i];
            this->sinNow[i] = sinNow[i];
            this->cosNow[i] = cosNow[i];
            this->t[i] = t[i];
        }
#endif
    }

    /** Adds frame s and turns every lane on by one sample. */
    void addFrame (int s) noexcept
    {
        gain += gainStep;
        float* frame = set.interleaved + s * numLanes;
#if defined(__SSE2__)
        const auto one = _mm_set1_pd (1.0);
        const auto sines = _mm_movelh_ps (_mm_cvtpd_ps (sa), _mm_cvtpd_ps (sb));
        _mm_storeu_ps (frame, _mm_add_ps (_mm_loadu_ps (frame), _mm_mul_ps (_mm_set1_ps (gain), sines)));
        const auto nextA = _mm_add_pd (_mm_mul_pd (sa, cosA), _mm_mul_pd (ca, sinA)),
                   nextB = _mm_add_pd (_mm_mul_pd (sb, cosB), _mm_mul_pd (cb, sinB));
        ca = _mm_sub_pd (_mm_mul_pd (ca, cosA), _mm_mul_pd (sa, sinA));
        cb = _mm_sub_pd (_mm_mul_pd (cb, cosB), _mm_mul_pd (sb, sinB));
        sa = nextA;
        sb = nextB;
        ta = _mm_add_pd (ta, dtA);
        tb = _mm_add_pd (tb, dtB);
        const auto wrapA = _mm_cmpge_pd (ta, one), wrapB = _mm_cmpge_pd (tb, one);

        // A lane wraps once in many samples: the turn taken off only then keeps the phase's
        // chain short (taking off zero would change nothing).
        if (_mm_movemask_pd (_mm_or_pd (wrapA, wrapB)) != 0)
        {
            ta = _mm_sub_pd (ta, _mm_and_pd (wrapA, one));
            tb = _mm_sub_pd (tb, _mm_and_pd (wrapB, one));
        }
#else
        for (int i = 0; i < numLanes; ++i)
        {
            frame[i] += gain * (float) sinNow[i];
            const auto nextSin = sinNow[i] * stepCos[i] + cosNow[i] * stepSin[i];
            cosNow[i] = cosNow[i] * stepCos[i] - sinNow[i] * stepSin[i];
            sinNow[i] = nextSin;
            t[i] += dt[i];
            t[i] = t[i] >= 1.0 ? t[i] - 1.0 : t[i];
        }
#endif
    }

    /** Gives each oscillator its phase. */
    void store() const noexcept
    {
#if defined(__SSE2__)
        double t[numLanes];
        _mm_storeu_pd (t, ta);
        _mm_storeu_pd (t + 2, tb);
#endif
        for (int i = 0; i < set.numOscillators; ++i)
            set.oscillators[i]->phase = t[i];
    }

    const LaneSet& set;
    float gain, gainStep;
#if defined(__SSE2__)
    // Lanes 0 and 1 in the A vectors, 2 and 3 in the B vectors.
    __m128d cosA, cosB, sinA, sinB, dtA, dtB, sa, sb, ca, cb, ta, tb;
#else
    double dt[numLanes], stepCos[numLanes], stepSin[numLanes], sinNow[numLanes], cosNow[numLanes], t[numLanes];
#endif
};

inline void PolyBlepOscillator::renderSinesInterleaved (const LaneSet& first, const LaneSet* second, float gainStart,
                                                        float gainStep, int numSamples) noexcept
{
    // renderAdding's rotation, lane by lane; two sets' rotations in one loop.
    SineLanes a (first, gainStart, gainStep);

    if (second == nullptr)
    {
        sidebyside::forEachFrame (a, nullptr, numSamples, [] (SineLanes& lanes, int s) { lanes.addFrame (s); });
        a.store();
        return;
    }

    SineLanes b (*second, gainStart, gainStep);
    sidebyside::forEachFrame (a, &b, numSamples, [] (SineLanes& lanes, int s) { lanes.addFrame (s); });
    a.store();
    b.store();
}

} // namespace kalvo::engine
