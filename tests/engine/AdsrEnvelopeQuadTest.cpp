#include "engine/dsp/AdsrEnvelopeQuad.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

using namespace kalvo::engine;

namespace
{
constexpr double rate = 48000.0;

// Envelopes that reach every stage and its end within a few hundred samples: short
// attacks and decays, a release that ends, sustain levels out of range included.
const AdsrEnvelope::Parameters shapes[] = {
    { 0.001f, 0.002f, 0.5f, 0.002f }, { 0.004f, 0.001f, 0.0f, 0.001f }, { 0.0f, 0.003f, 1.0f, 0.003f },
    { 0.002f, 0.5f, 1.5f, 0.3f },     { 0.01f, 0.001f, -0.2f, 0.001f }, { 0.001f, 0.001f, 0.3f, 0.05f },
};
}

// Envelopes stepped side by side give getNextSamples's very levels and counts, lane by lane,
// through attack, decay, sustain, release and its end, retriggered, in runs short and long
// enough to cross stages, with one to four quads and lanes left empty.
TEST (AdsrEnvelopeQuad, SideBySideStepsAreEachEnvelopesOwn)
{
    for (int numQuads = 1; numQuads <= AdsrEnvelopeQuad::maxQuads; ++numQuads)
        for (int lanesUsed : { 1, 3, 4 })
        {
            const int count = numQuads * AdsrEnvelopeQuad::numLanes;
            std::vector<AdsrEnvelope> alone ((size_t) count), together;

            for (int e = 0; e < count; ++e)
            {
                alone[(size_t) e].setSampleRate (rate);
                alone[(size_t) e].setParameters (shapes[e % std::size (shapes)]);
            }

            together = alone;

            for (int run = 0; run < 200; ++run)
            {
                const int n = 1 + (run * 7) % 45;

                for (int e = 0; e < count; ++e)
                {
                    // Notes start and end at times that differ by envelope.
                    const int phase = (run + 3 * e) % 40;

                    for (auto* env : { &alone[(size_t) e], &together[(size_t) e] })
                    {
                        if (phase == 0)
                            env->noteOn();
                        else if (phase == 9 + e % 5)
                            env->noteOff();
                    }
                }

                AdsrEnvelopeQuad quads[AdsrEnvelopeQuad::maxQuads];
                std::vector<float> levels ((size_t) (numQuads * n * AdsrEnvelopeQuad::numLanes), -1.0f);
                float* levelsOf[AdsrEnvelopeQuad::maxQuads] {};

                for (int q = 0; q < numQuads; ++q)
                {
                    AdsrEnvelope* lanes[AdsrEnvelopeQuad::numLanes] {};

                    for (int i = 0; i < lanesUsed; ++i)
                        lanes[i] = &together[(size_t) (q * AdsrEnvelopeQuad::numLanes + i)];

                    quads[q].load (lanes, lanesUsed);
                    levelsOf[q] = levels.data() + q * n * AdsrEnvelopeQuad::numLanes;
                }

                AdsrEnvelopeQuad::step (quads, numQuads, levelsOf, n);

                for (int q = 0; q < numQuads; ++q)
                    for (int i = 0; i < lanesUsed; ++i)
                    {
                        auto& env = alone[(size_t) (q * AdsrEnvelopeQuad::numLanes + i)];
                        std::vector<float> expected ((size_t) n);
                        ASSERT_EQ (quads[q].getActiveSamples (i), env.getNextSamples (expected.data(), n))
                            << "quad " << q << ", lane " << i << ", run " << run;

                        for (int s = 0; s < n; ++s)
                            ASSERT_EQ (std::bit_cast<unsigned> (levelsOf[q][s * AdsrEnvelopeQuad::numLanes + i]),
                                       std::bit_cast<unsigned> (expected[(size_t) s]))
                                << "quad " << q << ", lane " << i << ", run " << run << ", sample " << s;

                        const auto& stepped = together[(size_t) (q * AdsrEnvelopeQuad::numLanes + i)];
                        ASSERT_EQ (stepped.isActive(), env.isActive());
                        ASSERT_EQ (stepped.getLevel(), env.getLevel());
                    }
            }
        }
}
