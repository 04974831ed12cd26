/*
 * Renders metronome clicks into buffers and measures where they start, how long they last, and
 * their pitch and level. The Running fixture sets up a started metronome, and its play method
 * moves the beat position before each block, because the metronome is told the position and the
 * tests act as the clock. The measuring helpers work on the rendered samples alone, so timing is
 * checked from the sound itself. At 120 BPM and 48 kHz a beat is 24000 samples, the number behind
 * most expected positions.
 */
#include "audio/Metronome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using kalvo::Metronome;

namespace
{
constexpr double rate = 48000.0;

/** A running metronome at 120 BPM, prepared for the rate and swapped in by one render. */
struct Running
{
    Metronome m;

    explicit Running (double startBeat = 0.0, bool enabled = true)
    {
        m.setEnabled (enabled);
        m.setTempo (120.0);
        m.setBeatsPerBar (4);
        m.setBeatPosition (startBeat);
        m.setRunning (true);
        m.prepare (rate);
    }

    /** Renders `seconds` in blocks, moving the beat position as the clock would. */
    juce::AudioBuffer<float> play (double startBeat, double seconds, int block = 512)
    {
        juce::AudioBuffer<float> out (2, (int) (seconds * rate));
        out.clear();

        // The position is set again for each block from its start sample, so rounding does not
        // build up. The last block is cut to the samples that remain.
        for (int start = 0; start < out.getNumSamples(); start += block)
        {
            m.setBeatPosition (startBeat + start * 2.0 / rate); // 2 beats a second
            m.render (out, start, std::min (block, out.getNumSamples() - start), rate);
        }

        return out;
    }
};

/** Sample indices where a click starts (silence, then sound). */
std::vector<int> onsets (const juce::AudioBuffer<float>& b)
{
    std::vector<int> found;
    // Starts above the threshold of 100, so a click at the very start of the buffer counts as an
    // onset.
    int quiet = 1000;

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        if (b.getSample (0, i) == 0.0f)
            ++quiet;
        else
        {
            // A tone touches zero in passing, so only a run of more than 100 zero samples
            // separates two clicks.
            if (quiet > 100)
                found.push_back (i - 1); // the click's first sample is 0 (its attack starts there)
            quiet = 0;
        }
    }

    return found;
}

// Counts sign changes, two per cycle. An 1800 Hz click of 1680 samples has 63 cycles and about 126
// changes, giving 126 * 48000 / 3360 = 1800. One change more or less moves the result by about 14
// Hz, or 20 Hz over 1200 samples.
double frequencyOf (const juce::AudioBuffer<float>& b, int from, int length)
{
    int crossings = 0;
    for (int i = from + 1; i < from + length; ++i)
        if ((b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f))
            ++crossings;
    return crossings * rate / (2.0 * length);
}

// Finds the last sample that is not zero, so zeros inside the tone do not end the click early. A
// silent stretch returns 1.
int lengthOf (const juce::AudioBuffer<float>& b, int from)
{
    int last = from;
    for (int i = from; i < std::min (b.getNumSamples(), from + Metronome::maxClickSamples + 10); ++i)
        if (b.getSample (0, i) != 0.0f)
            last = i;
    return last - from + 1;
}
} // namespace

TEST (Metronome, ClicksOnEveryBeatWithTheAccentFrequencyLengthAndLevelOnTheFirstOfTheBar)
{
    Running r;
    const auto out = r.play (0.0, 4.2);
    const auto found = onsets (out);
    ASSERT_EQ (found.size(), 9u); // beats 0 to 8 in 4.2 s at 120 BPM

    for (size_t beat = 0; beat < found.size(); ++beat)
    {
        const auto at = found[beat];
        EXPECT_NEAR (at, (double) beat * 24000.0, 1.0) << "beat " << beat;

        const auto accent = beat % 4 == 0;
        const auto expectedLength = accent ? 1680 : 1200; // 35 ms and 25 ms at 48 kHz
        EXPECT_NEAR (lengthOf (out, at), expectedLength, 2) << "beat " << beat;
        EXPECT_NEAR (frequencyOf (out, at, expectedLength), accent ? 1800.0 : 1200.0, 40.0) << "beat " << beat;
        // Gives 0.45 for the accent and 0.2625 for a normal click; the thresholds of 0.4 and 0.3
        // in later tests lie between these two.
        const auto level = 0.75f * (accent ? 0.6f : 0.35f); // metronome gain times click gain
        EXPECT_NEAR (out.getMagnitude (0, at, expectedLength), level, level * 0.05f) << beat;
        EXPECT_EQ (out.getSample (1, at + 100), out.getSample (0, at + 100)); // every channel
    }
}

TEST (Metronome, ClickLengthsFollowTheSampleRate)
{
    Metronome::Click accent, normal;
    // Lengths are cut down to whole samples, not rounded: 44100 * 0.035 = 1543.5 gives 1543.
    EXPECT_EQ (Metronome::makeClick (accent, 44100.0, 1800.0, 35.0, 0.6f), 1543);
    EXPECT_EQ (Metronome::makeClick (normal, 44100.0, 1200.0, 25.0, 0.35f), 1102);
}

TEST (Metronome, ABeatAtTheBlockStartClicksAtOffsetZero)
{
    Running r (8.0);
    juce::AudioBuffer<float> out (1, 512);
    out.clear();
    r.m.render (out, 0, 512, rate); // first block: last scheduled is beat 7
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_NE (out.getSample (0, 1), 0.0f);
}

TEST (Metronome, StartingBetweenBeatsSkipsThePassedOne)
{
    Running r (2.5);
    // 0.6 seconds are 1.2 beats, so the position runs from 2.5 to 3.7 and passes only beat 3.
    const auto out = r.play (2.5, 0.6);
    const auto found = onsets (out);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_NEAR (found[0], 12000, 1); // beat 3, half a beat in
}

TEST (Metronome, CountInClicksEvenWhenSwitchedOffAndBarsAccentAsTheyShould)
{
    Running r (-4.0, false);
    // Beat 0 falls on sample 96000, inside the block that starts at 95744. That block begins at a
    // negative position and still counts as count-in, so beat 0 sounds although the metronome is
    // off; beat 1 does not.
    const auto out = r.play (-4.0, 3.0);
    const auto found = onsets (out);
    // Beats -4 to -1, and beat 0 from the last count-in block; after that the switch rules.
    ASSERT_EQ (found.size(), 5u);
    EXPECT_NEAR (found[4], 4 * 24000, 1);
    EXPECT_GT (out.getMagnitude (0, found[0], 1000), 0.4f); // -4 is on a bar line
    EXPECT_LT (out.getMagnitude (0, found[1], 1000), 0.3f);

    Running single (0.0);
    // With one beat to the bar each beat is a bar line, so the normal click must not appear.
    single.m.setBeatsPerBar (1);
    const auto all = single.play (0.0, 1.2);
    for (auto at : onsets (all))
        EXPECT_GT (all.getMagnitude (0, at, 1000), 0.4f);
}

TEST (Metronome, AClickContinuesIntoTheNextBlock)
{
    Running r;
    // The 1680-sample accent spans more than 26 blocks of 64 samples. The comparison is exact, so
    // a sample lost or repeated at a block border fails.
    const auto smallBlocks = r.play (0.0, 0.1, 64);
    Running s;
    const auto oneBlock = s.play (0.0, 0.1, 4800);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (smallBlocks.getSample (0, i), oneBlock.getSample (0, i)) << i;
}

TEST (Metronome, ANewBeatCutsTheClickAndStartsItsOwnFromTheFirstSample)
{
    Running s;
    s.m.setTempo (4800.0); // a beat every 600 samples, shorter than the 1680-sample accent
    juce::AudioBuffer<float> b (1, 900);
    b.clear();
    // Beat 1 lands on the start of the third block, at sample 600, while the accent still has 1080
    // samples to go.
    for (int start = 0; start < 900; start += 300)
    {
        s.m.setBeatPosition (start / 600.0);
        s.m.render (b, start, 300, rate);
    }

    Metronome::Click accent, normal;
    Metronome::makeClick (accent, rate, Metronome::accentHz, Metronome::accentMs, Metronome::accentGain);
    Metronome::makeClick (normal, rate, Metronome::normalHz, Metronome::normalMs, Metronome::normalGain);

    for (int i = 0; i < 600; ++i)
        ASSERT_FLOAT_EQ (b.getSample (0, i), 0.75f * accent.samples[(size_t) i]) << i;
    // Only the normal click may be heard here; a remaining accent tail would add to these samples.
    for (int i = 600; i < 900; ++i)
        ASSERT_FLOAT_EQ (b.getSample (0, i), 0.75f * normal.samples[(size_t) (i - 600)]) << i;
}

TEST (Metronome, StaysSilentAtAnotherRateUntilPreparedForIt)
{
    Running r;
    juce::AudioBuffer<float> out (1, 48000);
    out.clear();
    // The clicks were built for 48 kHz, and playing them at 44.1 kHz would change their pitch and
    // length.
    r.m.render (out, 0, 48000, 44100.0);
    EXPECT_EQ (out.getMagnitude (0, 0, 48000), 0.0f);

    r.m.prepare (44100.0);
    r.m.setBeatPosition (0.0);
    r.m.setRunning (false);
    // A short render while stopped comes between preparing and playing, so the new clicks can be
    // swapped in before beat 0 is due.
    r.m.render (out, 0, 10, 44100.0);
    r.m.setRunning (true);
    r.m.render (out, 0, 44100, 44100.0);
    EXPECT_GT (out.getMagnitude (0, 0, 44100), 0.3f);
}
