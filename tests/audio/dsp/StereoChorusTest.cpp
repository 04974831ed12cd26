/*
 * Holds StereoChorus to a plain reference that computes the same delay sweep with a fresh sine and
 * cosine for each sample. Both get the same two-channel signal: the reference in one pass, the
 * chorus in calls of the length each case sets. The largest difference over both channels must
 * stay within a few float steps, which catches drift inside a call as well as a phase or delay
 * line that does not carry over between calls.
 */
#include "audio/dsp/StereoChorus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kalvo
{
namespace
{
constexpr double sampleRate = 48000.0;

/** The chorus with its sweep's sin and cos worked out every sample: what the rotation must follow. */
struct ReferenceChorus
{
    std::vector<float> left = std::vector<float> (StereoChorus::lineLength),
                       right = std::vector<float> (StereoChorus::lineLength);
    int writeIndex = 0;
    double phase = 0.0;

    // Reads between two samples by linear interpolation: position 10.25 gives line[10] plus a
    // quarter of the step to line[11]. The masks wrap the index, so the last entry blends into
    // entry 0; this needs a line length that is a power of two.
    static float read (const std::vector<float>& line, double position)
    {
        const double whole = std::floor (position);
        const int i0 = ((int) whole) & (StereoChorus::lineLength - 1);
        const int i1 = (i0 + 1) & (StereoChorus::lineLength - 1);
        const float t = (float) (position - whole);
        return line[(size_t) i0] + (line[(size_t) i1] - line[(size_t) i0]) * t;
    }

    void process (float* l, float* r, int numSamples, float rateHz, float depth, float mix)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[(size_t) writeIndex] = l[i];
            right[(size_t) writeIndex] = r[i];
            const double angle = juce::MathConstants<double>::twoPi * phase;
            const double sweep = StereoChorus::sweepSamples * depth;
            // The delay swings around the centre, the left by sine and the right by cosine, a
            // quarter turn apart. At phase 0 the left sits at the centre and the right at its
            // longest delay; with depth 0 both stay at the centre.
            double dL = writeIndex - (sweep * std::sin (angle) + StereoChorus::centreDelaySamples);
            double dR = writeIndex - (sweep * std::cos (angle) + StereoChorus::centreDelaySamples);
            // A position before the start of the line wraps to its end. One addition is enough as
            // long as the delay is no longer than the line.
            dL += dL < 0.0 ? StereoChorus::lineLength : 0.0;
            dR += dR < 0.0 ? StereoChorus::lineLength : 0.0;
            l[i] = (1.0f - mix) * l[i] + mix * read (left, dL);
            r[i] = (1.0f - mix) * r[i] + mix * read (right, dR);
            // The phase counts cycles from 0 to 1. A step is tiny, 20 / 48000 at the fastest rate
            // here, so one subtraction brings it back in range.
            phase += (double) rateHz / sampleRate;
            phase -= phase >= 1.0 ? 1.0 : 0.0;
            writeIndex = (writeIndex + 1) & (StereoChorus::lineLength - 1);
        }
    }
};

// The sweep turns by a rotation a sample, restarted from the phase each call: it must stay on the
// per-sample sin and cos, over long calls too, within float rounding of the output.
TEST (StereoChorus, RotatingSweepFollowsSineAndCosine)
{
    struct Case
    {
        float rateHz, depth, mix;
        int callSamples, totalSamples;
    };
    // Calls of 37 do not divide 48000, so the last one has only 11 samples. Calls of 1 restart the
    // rotation at every sample, and the single long call gives rounding errors the most time to
    // build up.
    const Case cases[] = {
        { 0.4f, 0.3f, 0.25f, 256, 96000 }, { 5.0f, 1.0f, 1.0f, 256, 96000 },     { 20.0f, 1.0f, 0.5f, 37, 48000 },
        { 0.05f, 0.7f, 1.0f, 1, 4800 },    { 3.0f, 1.0f, 1.0f, 480000, 480000 }, // ten seconds in one call
        { 10.0f, 0.0f, 1.0f, 256, 24000 },
    };
    constexpr float tolerance = 1.0e-6f; // the input peaks at 1: some ulps

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rateHz << " Hz, depth " << c.depth << ", mix " << c.mix << ", calls of "
                                         << c.callSamples);
        juce::AudioBuffer<float> buffer (2, c.totalSamples);

        for (int i = 0; i < c.totalSamples; ++i)
        {
            buffer.setSample (0, i, (float) std::sin (0.05 * i) * 0.7f + (float) std::sin (0.31 * i) * 0.3f);
            buffer.setSample (1, i, (float) std::cos (0.023 * i));
        }

        // Both versions work in place, so the reference needs its own copy of the input.
        juce::AudioBuffer<float> expected (buffer);
        ReferenceChorus reference;
        reference.process (expected.getWritePointer (0), expected.getWritePointer (1), c.totalSamples, c.rateHz,
                           c.depth, c.mix);

        StereoChorus chorus;
        chorus.prepare (sampleRate);

        for (int from = 0; from < c.totalSamples; from += c.callSamples)
            chorus.process (buffer, from, std::min (c.callSamples, c.totalSamples - from), c.rateHz, c.depth, c.mix);

        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.totalSamples; ++i)
                worst = std::max (worst, std::abs (buffer.getSample (ch, i) - expected.getSample (ch, i)));

        EXPECT_LT (worst, tolerance);
    }
}

} // namespace
} // namespace kalvo
