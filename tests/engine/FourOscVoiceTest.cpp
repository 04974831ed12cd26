#include "engine/dsp/FourOscVoice.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

using namespace kalvo::engine;

namespace
{
constexpr double rate = 48000.0;
constexpr int maxVoices = FourOscVoice::maxGroupVoices;

FourOscVoice::Settings settingsFor (int filterType)
{
    FourOscVoice::Settings s;
    s.oscillators[0] = { PolyBlepOscillator::saw, 0.5f, 0.5f, 0.0f, 0.5f };
    s.oscillators[1] = { PolyBlepOscillator::square, 0.2f, 0.3f, 7.02f, 0.3f };
    s.filterType = filterType;
    s.filterNote = 60.0f;
    s.filterResonance = 0.6f;
    s.filterAmount = 0.5f; // the cutoff sweeps while the filter envelope attacks and decays
    s.filterEnvelope = { 0.02f, 0.05f, 0.3f, 0.2f };
    return s;
}

using Oscillators = decltype (FourOscVoice::Settings::oscillators);

// The shapes settingsFor leaves out, gains ramping in and out.
const Oscillators otherShapes { { { PolyBlepOscillator::sine, 0.0f, 0.4f, -12.0f, 0.5f },
                                  { PolyBlepOscillator::triangle, 0.3f, 0.1f, 19.0f, 0.5f },
                                  { PolyBlepOscillator::noise, 0.05f, 0.05f, 0.0f, 0.5f },
                                  { PolyBlepOscillator::square, 0.2f, 0.2f, 0.1f, 0.8f } } };

// No stepped wave that sounds (the triangle is silent): a half with idle lanes renders
// its oscillators side by side as well.
const Oscillators smoothShapes { { { PolyBlepOscillator::sine, 0.0f, 0.4f, -12.0f, 0.5f },
                                   { PolyBlepOscillator::sine, 0.3f, 0.1f, 19.0f, 0.5f },
                                   { PolyBlepOscillator::noise, 0.05f, 0.05f, 0.0f, 0.5f },
                                   { PolyBlepOscillator::triangle, 0.0f, 0.0f, 0.0f, 0.5f } } };
}

// Voices rendered side by side give, sample for sample, what each gives on its own,
// through every filter type, with a short last sub-block and channels bent apart;
// released voices end in the same sub-block, at sample counts that differ by voice.
TEST (FourOscVoice, GroupRendersEachVoiceAsOnItsOwn)
{
    const float bends[17] = { 0.0f, 0.0f, 1.5f, -3.0f, 0.25f };

    for (bool released : { false, true })
        for (int type :
             { (int) StateVariableFilter::off, (int) StateVariableFilter::lowPass, (int) StateVariableFilter::highPass,
               (int) StateVariableFilter::bandPass, (int) StateVariableFilter::notch })
        {
            for (int numVoices : { 1, 3, 4, 6, maxVoices })
            {
                // Every shape, and sounds with no stepped wave, by turns.
                auto settings = settingsFor (type);

                if (const auto shapes = (type + numVoices) % 3; shapes > 0)
                    settings.oscillators = shapes == 1 ? otherShapes : smoothShapes;
                settings.channelBendSemitones = bends;
                settings.ampEnvelope.releaseSeconds = 0.004f;

                std::vector<FourOscVoice> alone ((size_t) numVoices), grouped;

                for (int v = 0; v < numVoices; ++v)
                {
                    alone[(size_t) v].prepare (rate);
                    alone[(size_t) v].start (48 + 5 * v, 0.5f + 0.1f * (float) v, 1 + v);
                }

                grouped = alone;
                int ended = 0;

                for (int block = 0; block < 120; ++block)
                {
                    const int n = block % 7 == 6 ? 27 : FourOscVoice::maxSubBlockSamples;
                    float expected[maxVoices][FourOscVoice::maxSubBlockSamples] = {};
                    float actual[maxVoices][FourOscVoice::maxSubBlockSamples] = {};
                    FourOscVoice* group[maxVoices] {};
                    float* outputs[maxVoices] {};
                    int indices[maxVoices] {};
                    int count = 0;
                    unsigned expectedEnds = 0;

                    for (int v = 0; v < numVoices; ++v)
                    {
                        if (released && block == 40 + 3 * v)
                        {
                            alone[(size_t) v].release();
                            grouped[(size_t) v].release();
                        }

                        if (! alone[(size_t) v].isActive())
                        {
                            ASSERT_FALSE (grouped[(size_t) v].isActive()) << "voice " << v << ", block " << block;
                            continue;
                        }

                        ASSERT_TRUE (grouped[(size_t) v].canRenderInGroup());

                        if (! alone[(size_t) v].renderNextSubBlock (settings, expected[v], n))
                            expectedEnds |= 1u << count;

                        group[count] = &grouped[(size_t) v];
                        outputs[count] = actual[v];
                        indices[count++] = v;
                    }

                    if (count == 0)
                        continue;

                    const auto ends = FourOscVoice::renderGroup (group, count, settings, outputs, n);
                    ASSERT_EQ (ends, expectedEnds) << "block " << block;
                    ended += std::popcount (ends);

                    for (int i = 0; i < count; ++i)
                        for (int s = 0; s < n; ++s)
                            ASSERT_EQ (actual[indices[i]][s], expected[indices[i]][s])
                                << "filter " << type << ", " << numVoices << " voices, voice " << indices[i]
                                << ", block " << block << ", sample " << s;
                }

                EXPECT_EQ (ended, released ? numVoices : 0);
            }
        }
}

// The single-precision prewarped cutoff against the double-precision formula it stands
// for, over the notes the filter envelope reaches (both clamps included) at common rates.
TEST (FourOscVoice, WarpedCutoffFollowsTheExactFormula)
{
    for (double sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (float note = -90.0f; note <= 220.0f; note += 0.37f)
        {
            const double hz = juce::jlimit (10.0, sampleRate * 0.49, 440.0 * std::exp2 ((note - 69.0) / 12.0));
            const double exact = std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
            const float warped = FourOscVoice::warpedCutoffOf (note, (float) sampleRate);
            ASSERT_NEAR (warped / exact, 1.0, 2.0e-5) << "note " << note << " at " << sampleRate << " Hz";
        }

    // A cutoff that is not a number gives a usable filter rather than a silent voice.
    EXPECT_TRUE (std::isfinite (FourOscVoice::warpedCutoffOf (std::numeric_limits<float>::quiet_NaN(), 48000.0f)));
}

// Four cutoffs at once give warpedCutoffOf's very values, lane by lane: both clamps, whole
// and half octaves, both sides of the quarter turn, and cutoffs that are not numbers.
TEST (FourOscVoice, FourWarpedCutoffsAreEachTheSingleOne)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> notes = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, -1.0e9f, 1.0e9f, -0.0f };

    for (float note = -230.0f; note <= 430.0f; note += 0.173f)
        notes.push_back (note);

    for (float note = -60.0f; note <= 200.0f; note += 6.0f)
        for (float nudge : { -1.0e-4f, 0.0f, 1.0e-4f })
            notes.push_back (note + nudge);

    const float rates[4] = { 22050.0f, 44100.0f, 48000.0f, 192000.0f };

    for (size_t from = 0; from < notes.size(); ++from)
    {
        float four[4], warped[4];

        for (size_t i = 0; i < 4; ++i)
            four[i] = notes[(from + i) % notes.size()];

        FourOscVoice::warpedCutoffsOf (four, rates, warped);

        for (int i = 0; i < 4; ++i)
            ASSERT_EQ (std::bit_cast<juce::uint32> (warped[i]),
                       std::bit_cast<juce::uint32> (FourOscVoice::warpedCutoffOf (four[i], rates[i])))
                << "note " << four[i] << " at " << rates[i] << " Hz";
    }
}
