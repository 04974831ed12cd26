#pragma once

#include "engine/dsp/SideBySide.h"
#include "engine/dsp/StateVariableFilter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvo::engine
{

/** Up to four StateVariableFilters of one type run side by side, one in each lane
    of a vector: a filter's recursion waits on its last sample, so four independent
    ones cost little more than one. Each lane does the very arithmetic of
    StateVariableFilter::processSample, so each filter gives the same samples as on
    its own. Audio thread.
*/
class StateVariableFilterQuad
{
public:
    static constexpr int numLanes = 4;

    /** Takes the filters' states (null lanes run on silence and are dropped); comes first. */
    void load (StateVariableFilter* const* lanes, int numFilters) noexcept
    {
        for (int i = 0; i < numLanes; ++i)
        {
            filters[i] = i < numFilters ? lanes[i] : nullptr;
            state1[i] = filters[i] != nullptr ? filters[i]->getState1() : 0.0f;
            state2[i] = filters[i] != nullptr ? filters[i]->getState2() : 0.0f;
        }
    }

    /** Gives the states back to the filters. */
    void store() noexcept
    {
        for (int i = 0; i < numLanes; ++i)
            if (filters[i] != nullptr)
                filters[i]->setState (state1[i], state2[i]);
    }

    /** StateVariableFilter::coefficientsFor four cutoffs at once, with one resonance. */
    static void coefficientsFor (const float* warpedCutoffs, float resonance,
                                 StateVariableFilter::Coefficients* coefficients) noexcept
    {
        const float damping = StateVariableFilter::coefficientsFor (0.0f, resonance).k;
#if defined(__SSE2__)
        const auto g = _mm_loadu_ps (warpedCutoffs), one = _mm_set1_ps (1.0f);
        alignas (16) float normalisers[numLanes];
        _mm_store_ps (normalisers,
                      _mm_div_ps (one, _mm_add_ps (one, _mm_mul_ps (g, _mm_add_ps (g, _mm_set1_ps (damping))))));

        for (int i = 0; i < numLanes; ++i)
            coefficients[i] = { warpedCutoffs[i], damping, normalisers[i] };
#else
        for (int i = 0; i < numLanes; ++i)
            coefficients[i] = StateVariableFilter::coefficientsFor (warpedCutoffs[i], resonance);
#endif
    }

    /** Filters interleaved samples in place (frame s of lane i at s * numLanes + i), each
        lane with its coefficients; type and band-pass scaling are those of every lane.
        afterFrame (s) is called once frame s is filtered, so that work on it can overlap
        the filter's wait on its last sample. */
    template <typename AfterFrame = sidebyside::NothingAfter>
    void process (int type, bool bandPassUnitGain, const StateVariableFilter::Coefficients* coefficients,
                  float* interleaved, int numFrames, AfterFrame&& afterFrame = {}) noexcept
    {
#if defined(__SSE2__)
        auto running = start (coefficients, interleaved);
        sidebyside::forEachFrame (running, nullptr, numFrames, Ticks { type, bandPassUnitGain }, afterFrame);
        stop (running);
#else
        for (int i = 0; i < numLanes; ++i)
        {
            StateVariableFilter one;
            one.setBandPassUnitGain (bandPassUnitGain);
            one.setCoefficients (coefficients[i]);
            one.setState (state1[i], state2[i]);

            for (int s = 0; s < numFrames; ++s)
                interleaved[s * numLanes + i] = one.processSample (type, interleaved[s * numLanes + i]);

            state1[i] = one.getState1();
            state2[i] = one.getState2();
        }

        for (int s = 0; s < numFrames; ++s)
            afterFrame (s);
#endif
    }

    /** process for two quads in one loop, each with its coefficients and frames: the two
        recursions run side by side. afterFrame (s) follows frame s of both. */
    template <typename AfterFrame = sidebyside::NothingAfter>
    static void processPair (StateVariableFilterQuad* quads, int type, bool bandPassUnitGain,
                             const StateVariableFilter::Coefficients* coefficientsA,
                             const StateVariableFilter::Coefficients* coefficientsB, float* interleavedA,
                             float* interleavedB, int numFrames, AfterFrame&& afterFrame = {}) noexcept
    {
#if defined(__SSE2__)
        auto a = quads[0].start (coefficientsA, interleavedA);
        auto b = quads[1].start (coefficientsB, interleavedB);
        sidebyside::forEachFrame (a, &b, numFrames, Ticks { type, bandPassUnitGain }, afterFrame);
        quads[0].stop (a);
        quads[1].stop (b);
#else
        quads[0].process (type, bandPassUnitGain, coefficientsA, interleavedA, numFrames);
        quads[1].process (type, bandPassUnitGain, coefficientsB, interleavedB, numFrames, afterFrame);
#endif
    }

private:
#if defined(__SSE2__)
    struct Vectors
    {
        __m128 g, k, a1;
    };

    static Vectors vectorsOf (const StateVariableFilter::Coefficients* coefficients) noexcept
    {
        const auto lane = [coefficients] (float StateVariableFilter::Coefficients::*member)
        {
            return _mm_setr_ps (coefficients[0].*member, coefficients[1].*member, coefficients[2].*member,
                                coefficients[3].*member);
        };

        return { lane (&StateVariableFilter::Coefficients::g), lane (&StateVariableFilter::Coefficients::k),
                 lane (&StateVariableFilter::Coefficients::a1) };
    }

    // A quad's coefficients and state in registers while it runs over its frames.
    struct Running
    {
        Vectors c;
        __m128 ic1, ic2;
        float* frames;
    };

    Running start (const StateVariableFilter::Coefficients* coefficients, float* interleaved) const noexcept
    {
        return { vectorsOf (coefficients), _mm_loadu_ps (state1), _mm_loadu_ps (state2), interleaved };
    }

    void stop (const Running& running) noexcept
    {
        _mm_storeu_ps (state1, running.ic1);
        _mm_storeu_ps (state2, running.ic2);
    }

    // Steps a quad by one frame.
    struct Ticks
    {
        int type;
        bool bandPassUnitGain;

        void operator() (Running& r, int s) const noexcept
        {
            tick (type, bandPassUnitGain, r.c, r.ic1, r.ic2, r.frames + s * numLanes);
        }
    };

    // One frame of StateVariableFilter::processSample in every lane, in place.
    static void tick (int type, bool bandPassUnitGain, const Vectors& c, __m128& ic1, __m128& ic2,
                      float* frame) noexcept
    {
        const auto two = _mm_set1_ps (2.0f);
        const auto x = _mm_loadu_ps (frame);
        const auto v3 = _mm_sub_ps (x, ic2);
        const auto v1 = _mm_mul_ps (c.a1, _mm_add_ps (ic1, _mm_mul_ps (c.g, v3)));
        const auto v2 = _mm_add_ps (ic2, _mm_mul_ps (c.g, v1));
        ic1 = _mm_sub_ps (_mm_mul_ps (two, v1), ic1);
        ic2 = _mm_sub_ps (_mm_mul_ps (two, v2), ic2);
        __m128 y;

        switch (type)
        {
            case StateVariableFilter::lowPass: y = v2; break;
            case StateVariableFilter::highPass: y = _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (c.k, v1)), v2); break;
            case StateVariableFilter::bandPass: y = bandPassUnitGain ? _mm_mul_ps (c.k, v1) : v1; break;
            case StateVariableFilter::notch: y = _mm_sub_ps (x, _mm_mul_ps (c.k, v1)); break;
            default: y = x; break;
        }

        _mm_storeu_ps (frame, y);
    }
#endif

    // All set by load: a quad lives for one sub-block, so none is cleared before.
    StateVariableFilter* filters[numLanes];
    float state1[numLanes], state2[numLanes];
};

} // namespace kalvo::engine
