/*
 * Checks a granular sample player by rendering known sources through it and comparing the sound
 * with what can be worked out by hand. Constant sources expose the grain envelope, a sine shows
 * pitch, noise shows whether random choices repeat, and a ramp shows exactly which frame was read.
 * Each test builds a running plugin through the fixture, overrides the settings it cares about,
 * then renders. Whole timelines go through the offline renderer; tests that change state between
 * blocks initialise the plugin themselves and render block by block.
 */
#include "SamplePluginTestHelpers.h"
#include "support/AudioMeasurements.h"

#include <gtest/gtest.h>

using namespace kalvo;
using kalvo::test::makeSnapshot;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> constant (float value, int frames)
{
    juce::AudioBuffer<float> b (1, frames);

    for (int i = 0; i < frames; ++i)
        b.setSample (0, i, value);

    return b;
}

juce::AudioBuffer<float> sine (double hz, int frames)
{
    juce::AudioBuffer<float> b (1, frames);

    for (int i = 0; i < frames; ++i)
        b.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

    return b;
}

/** Each grain of a constant source is one bump of the energy envelope: its start and its width at half height. */
struct Bump
{
    double start, halfWidth;
};

// Scans channel 0 for runs above the floor and turns each into a start and a width in seconds.
// Grains that overlap merge into one bump, so the source settings must leave a gap between grains.
// A run cut off by the end of the buffer still counts.
std::vector<Bump> findBumps (const juce::AudioBuffer<float>& b, float floor)
{
    std::vector<Bump> bumps;
    const auto* d = b.getReadPointer (0);

    for (int i = 0; i < b.getNumSamples();)
    {
        if (std::abs (d[i]) <= floor)
        {
            ++i;
            continue;
        }

        int end = i;
        float peak = 0.0f;

        while (end < b.getNumSamples() && std::abs (d[end]) > floor)
            peak = juce::jmax (peak, std::abs (d[end++]));

        // Half height is taken from this run's own peak, so the width doesn't depend on source
        // level or pan gain. A 20 ms Hann grain at 48 kHz spans 960 samples, about 480 of them
        // counted here, which gives 0.01 s.
        int above = 0;
        for (int k = i; k < end; ++k)
            above += std::abs (d[k]) >= 0.5f * peak ? 1 : 0;

        bumps.push_back ({ i / rate, above / rate });
        i = end;
    }

    return bumps;
}

struct Granular : public test::SamplePluginFixture
{
    // Scatter and pan spread are zeroed so that grains start at the set position and sit in the
    // centre. Tests that want randomness turn it back on afterwards.
    juce::ReferenceCountedObjectPtr<GranularPlugin> make (NodeAudioSnapshotPtr snapshot)
    {
        auto p = create<GranularPlugin>();
        p->setAudioSnapshot (std::move (snapshot));
        p->scatter = 0.0f;
        p->panSpread = 0.0f;
        p->setRunning (true);
        return p;
    }

    juce::AudioBuffer<float> render (GranularPlugin& p, double seconds,
                                     std::vector<engine::stocktest::TimedMessage> midi = {})
    {
        return engine::stocktest::renderPlugin (p, seconds, std::move (midi));
    }
};
} // namespace

TEST_F (Granular, GrainsComeAtTheDensityAndLastTheGrainSize)
{
    struct Case
    {
        float density, sizeMs;
    };

    // Density and size change one at a time against the first case, so a mix-up between the two
    // would show. Each grain is shorter than the mean spacing: at 40 per second that is 25 ms
    // against 20 ms.
    for (const auto& c : { Case { 10.0f, 20.0f }, Case { 40.0f, 20.0f }, Case { 10.0f, 60.0f } })
    {
        auto p = make (makeSnapshot (constant (0.5f, 48000), rate));
        p->density = c.density;
        p->grainSizeMs = c.sizeMs;
        const auto out = render (*p, 3.0);
        const auto bumps = findBumps (out, 1.0e-4f);

        // 10 per second over 3 s expects 30 grains, give or take 2; 40 per second expects 120,
        // give or take 6.
        const auto expected = c.density * 3.0;
        EXPECT_NEAR ((double) bumps.size(), expected, juce::jmax (2.0, expected * 0.05)) << "density " << c.density;

        double width = 0.0;
        for (auto& b : bumps)
            width += b.halfWidth;

        // A Hann window is above half its height for the middle half of its length.
        EXPECT_NEAR (width / (double) bumps.size(), 0.5 * c.sizeMs / 1000.0, 0.0006) << "size " << c.sizeMs;

        for (size_t i = 1; i < bumps.size(); ++i)
        {
            const auto interval = (bumps[i].start - bumps[i - 1].start) * rate;
            EXPECT_GE (interval, 0.9 * rate / c.density - 257) << "the ±10 % jitter, in whole blocks";
            EXPECT_LT (interval, 1.1 * rate / c.density + 257);
        }

        EXPECT_NEAR (out.getMagnitude (0, 0, out.getNumSamples()), 0.5f * 0.7071f, 0.01f) << "centred, equal power";
    }
}

TEST_F (Granular, TheSameSeedGivesTheSameCloud)
{
    // Noise makes neighbouring frames unrelated, so even a small shift in where a grain reads
    // changes the output. A constant source would hide it.
    juce::Random noise (3);
    auto source = juce::AudioBuffer<float> (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            source.setSample (c, i, noise.nextFloat() - 0.5f);

    const auto snapshot = makeSnapshot (source, rate);

    // Builds a new plugin each time, so nothing but the seed can differ between renders. The
    // comparison below is exact, without a tolerance.
    auto renderWithSeed = [&] (juce::uint32 seed)
    {
        auto p = make (snapshot);
        p->setRandomSeed (seed);
        p->scatter = 0.6f;
        p->panSpread = 1.0f;
        p->reverseProb = 0.5f;
        p->density = 50.0f;
        return render (*p, 1.0);
    };

    const auto a = renderWithSeed (777), b = renderWithSeed (777), c = renderWithSeed (778);
    bool same = true, differs = false;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            same = same && a.getSample (ch, i) == b.getSample (ch, i);
            differs = differs || a.getSample (ch, i) != c.getSample (ch, i);
        }

    EXPECT_TRUE (same);
    EXPECT_TRUE (differs);
}

TEST_F (Granular, NoteTriggeredGrainsFollowTheirNotesOnly)
{
    // 500 Hz fits a whole number of cycles into the 48000 frames, so a grain that wraps round the
    // end meets no phase jump.
    auto p = make (makeSnapshot (sine (500.0, 48000), rate));
    p->setMode (1);
    p->grainSizeMs = 200.0f;
    const auto out = render (*p, 1.0, { engine::stocktest::noteOn (0.1, 72), engine::stocktest::noteOn (0.5, 60) });

    // A note starts its grain at the start of the block it arrives in.
    const auto blockBeforeNote = (int) (0.1 * rate) / engine::stocktest::blockSize * engine::stocktest::blockSize;
    EXPECT_EQ (out.getMagnitude (0, 0, blockBeforeNote), 0.0f) << "no grain without a note, transport running";
    // Both analysis windows lie inside one 200 ms grain: 0.15 to 0.25 s within the grain from 0.1
    // s, and 0.55 to 0.65 s within the one from 0.5 s. The search range covers both pitches, so a
    // grain playing the other note's pitch would be found.
    const auto first = engine::audiotest::dominantFrequency (out.getReadPointer (0, (int) (0.15 * rate)),
                                                             (int) (0.1 * rate), rate, 300.0, 1500.0);
    const auto second = engine::audiotest::dominantFrequency (out.getReadPointer (0, (int) (0.55 * rate)),
                                                              (int) (0.1 * rate), rate, 300.0, 1500.0);
    EXPECT_NEAR (first, 1000.0, 5.0) << "note 72 an octave above note 60";
    EXPECT_NEAR (second, 500.0, 5.0);
}

TEST_F (Granular, AModeChangeOrAStopClearsTheGrains)
{
    auto p = make (makeSnapshot (constant (0.5f, 48000), rate));
    // A 400 ms grain lasts 19200 samples, so after 2000 it is far from its end. Silence in the
    // next block can then come only from clearing it.
    p->grainSizeMs = 400.0f;
    p->density = 2.0f;
    p->baseClassInitialise ({ rate, 256, 0.0 });

    EXPECT_GT (test::renderBlock (*p, 2000).getMagnitude (0, 1000, 1000), 0.0f);
    p->setMode (1);
    EXPECT_EQ (test::renderBlock (*p, 256).getMagnitude (0, 0, 256), 0.0f);
    EXPECT_EQ (p->activeGrainMask.load(), 0u);

    p->setMode (0);
    test::renderBlock (*p, 2000);
    p->setRunning (false);
    EXPECT_EQ (test::renderBlock (*p, 256).getMagnitude (0, 0, 256), 0.0f);
}

TEST_F (Granular, ASixtyFifthGrainReplacesTheFurthestAlong)
{
    auto p = make (makeSnapshot (constant (0.5f, 48000), rate));
    p->setMode (1);
    // One second is far longer than the 500 samples rendered in all, so no grain ends by itself
    // and the mask changes only through notes.
    p->grainSizeMs = 1000.0f;
    p->baseClassInitialise ({ rate, 256, 0.0 });

    // Rendered in a block of its own, which puts this grain 100 samples ahead of the others.
    test::renderBlock (*p, 100, { juce::MidiMessage::noteOn (1, 30, 1.0f) }); // the oldest grain
    std::vector<juce::MidiMessage> notes;
    // Notes 31 to 93 add 63 grains to the first, filling all 64 slots, one mask bit each.
    for (int n = 31; n < 94; ++n)
        notes.push_back (juce::MidiMessage::noteOn (1, n, 1.0f));

    test::renderBlock (*p, 100, notes);
    EXPECT_EQ (p->activeGrainMask.load(), ~(std::uint64_t) 0);

    test::renderBlock (*p, 100, { juce::MidiMessage::noteOn (1, 100, 1.0f) });
    test::renderBlock (*p, 100, { juce::MidiMessage::noteOff (1, 30) });
    EXPECT_EQ (p->activeGrainMask.load(), ~(std::uint64_t) 0)
        << "note 30's grain was replaced, so its note-off finds none";

    test::renderBlock (*p, 100, { juce::MidiMessage::noteOff (1, 100) });
    EXPECT_EQ (p->activeGrainMask.load(), ~(std::uint64_t) 1) << "slot 0 held the replacement";
}

TEST_F (Granular, AGrainIsItsWindowTimesTheInterpolatedSourceWrappingRoundTheEnd)
{
    // A short stereo ramp read at a fractional rate: the grain crosses the end of the audio
    // many times, forwards and backwards, between frames every sample.
    constexpr int frames = 100, lengthSamples = 480;
    juce::AudioBuffer<float> ramp (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        ramp.setSample (0, i, 0.01f * (float) i);
        ramp.setSample (1, i, 1.0f - 0.01f * (float) i);
    }

    // Note 67 lies seven semitones above note 60, which plays at the original speed: about 1.4983
    // source frames per output sample.
    const auto rateOfNote = std::pow (2.0, 7.0 / 12.0);
    const float pan = 0.70710678f;

    auto window = [] (int type, double t)
    {
        switch (type)
        {
            case 0: return 0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * t));
            case 1: return t < 0.5 ? 2.0 * t : 2.0 * (1.0 - t);
            case 2: return t < 0.15 ? t / 0.15 : (t > 0.85 ? (1.0 - t) / 0.15 : 1.0);
            default: return 1.0;
        }
    };

    for (const auto type : { 0, 1, 2, 3 })
    {
        for (const auto reverse : { false, true })
        {
            auto p = make (makeSnapshot (ramp, rate));
            p->setMode (1);
            p->position = 0.9f;
            // The extra half sample keeps float rounding from turning the length into 479: 480.5
            // samples come out as 480 once the fraction is dropped.
            p->grainSizeMs = 1000.0f * ((float) lengthSamples + 0.5f) / (float) rate;
            p->envelopeType = type;
            p->reverseProb = reverse ? 1.0f : 0.0f;
            const auto out = render (*p, 0.02, { engine::stocktest::noteOn (0.0, 67) });

            double worst = 0.0;

            // Ten samples past the end are expected to be silent, which catches a grain that runs
            // on too long, above all with the flat window.
            for (int n = 0; n < lengthSamples + 10; ++n)
            {
                double expectedLeft = 0.0, expectedRight = 0.0;

                if (n < lengthSamples)
                {
                    // Position 0.9 of 100 frames is frame 90. Forwards, sample 7 reads 100.49,
                    // which wraps to 0.49. Reversed, the grain starts at its far end, 90 + 480 x
                    // 1.4983 = 809.19, wrapped to 9.19, and runs back towards 90, so the value
                    // never goes negative before the modulo.
                    auto v = 90.0 + (reverse ? (double) (lengthSamples - n) : (double) n) * rateOfNote;
                    v = std::fmod (v, (double) frames);
                    // Frame 99 interpolates towards frame 0, so the ramp's drop from 0.99 to 0 is
                    // part of the expected signal.
                    const auto i0 = (int) v, i1 = (i0 + 1) % frames;
                    const auto f = v - i0;
                    const auto w = window (type, (double) n / lengthSamples) * pan;
                    expectedLeft = (ramp.getSample (0, i0) + (ramp.getSample (0, i1) - ramp.getSample (0, i0)) * f) * w;
                    expectedRight =
                        (ramp.getSample (1, i0) + (ramp.getSample (1, i1) - ramp.getSample (1, i0)) * f) * w;
                }

                worst = std::max ({ worst, std::abs (out.getSample (0, n) - expectedLeft),
                                    std::abs (out.getSample (1, n) - expectedRight) });
            }

            EXPECT_LT (worst, 2.0e-5) << "window " << type << (reverse ? " reversed" : " forwards");
        }
    }
}
