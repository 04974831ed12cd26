/*
 * Turns a level envelope into a gain, one stereo sample at a time. configure derives the
 * coefficients from the band settings and must run before process; it leaves the envelope alone,
 * so settings can change while sound runs. process takes both channels through detector, envelope,
 * gain curve and makeup, and gives them one shared gain.
 */
#include "audio/mastering/BandCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kalvo::mastering
{

namespace
{
bool sameBits (const DynamicsBand& a, const DynamicsBand& b) noexcept
{
    return std::memcmp (&a, &b, sizeof (DynamicsBand)) == 0;
}

// One-pole decay factor: after ms, 1/e of a step is left. 10 ms at 48 kHz is 480 samples, so
// exp(-1/480) = 0.9979.
float coefficientFor (float ms, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / ((double) ms * 0.001 * sampleRate));
}
} // namespace

void BandCompressor::configure (double sampleRate, const DynamicsBand& b, float detectorHz, bool firstTime) noexcept
{
    if (firstTime || ! sameBits (b, band))
    {
        attack = coefficientFor (b.attackMs, sampleRate);
        release = coefficientFor (b.releaseMs, sampleRate);
        makeup.setTimeConstant (0.01, sampleRate);
        makeup.target = std::pow (10.0f, b.makeupDb / 20.0f);
    }

    if (firstTime || detectorHz != detectorFrequency)
        for (auto& d : detector)
            makeHighPass (d.k, sampleRate, std::max (detectorHz, 10.0f), 0.7071067811865476);

    band = b;
    detectorFrequency = detectorHz;
    // At or below this power the gain computer gives no reduction (the knee's lower end).
    quietPower = std::pow (10.0f, (b.thresholdDb - b.kneeDb * 0.5f) / 10.0f);

    if (firstTime)
        makeup.jump();
}

float BandCompressor::process (float& left, float& right) noexcept
{
    // The filters run even when their output is not used, so their states are current if the
    // detector frequency is later raised above 0.
    const auto dL = (float) detector[0].process (left);
    const auto dR = (float) detector[1].process (right);
    const auto xL = detectorFrequency > 0.0f ? dL : left;
    const auto xR = detectorFrequency > 0.0f ? dR : right;

    const auto P = std::max (xL * xL, xR * xR);
    envelope = P + (envelope - P) * (P > envelope ? attack : release);

    auto r = 0.0f;

    if (envelope > quietPower)
    {
        const auto v = 10.0f * std::log10 (std::max (envelope, 1.0e-16f)) - band.thresholdDb;
        const auto K = band.kneeDb;
        const auto slope = 1.0f / band.ratio - 1.0f;

        // Above the knee, threshold -20 dB, ratio 4 and an envelope of -8 dB give v = 12, slope =
        // -0.75 and r = -9 dB. The knee's parabola meets this line at v = K/2.
        if (v > K * 0.5f)
            r = slope * v;
        else if (v > -K * 0.5f && K > 0.0f)
            r = slope * (v + K * 0.5f) * (v + K * 0.5f) / (2.0f * K);

        r = std::max (r, -band.rangeDb);
    }
    const auto m = makeup.step();
    const auto gain = (r == 0.0f ? 1.0f : std::pow (10.0f, r / 20.0f)) * m;
    left *= gain;
    right *= gain;
    return reductionDb = r;
}

void BandCompressor::reset() noexcept
{
    for (auto& d : detector)
        d.reset();

    envelope = 0.0f;
    reductionDb = 0.0f;
    makeup.jump();
}

} // namespace kalvo::mastering
