/*
 * Runs two parallel paths, p and q, which carry left and right or mid and side depending on the
 * band's channel. configure compares new settings with the stored band to decide what to redesign
 * and fade. process then detects the level, follows it with an envelope, maps that to a gain and
 * blends the filtered result with the input. The first configure needs firstTime set, so that the
 * filters are designed whatever the stored band holds.
 */
#include "audio/mastering/DynamicEqBand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kalvo::mastering
{

namespace
{
bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// One-pole coefficient that leaves 1/e of a gap after ms milliseconds: 20 ms at 48000 Hz gives exp
// (-1/960), about 0.99896. 0 ms gives 0, so the envelope follows at once.
float envelopeCoefficient (float ms, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / ((double) ms * 0.001 * sampleRate));
}

bool isShelfOrBell (int type) noexcept
{
    return type == EQBand::lowShelf || type == EQBand::bell || type == EQBand::highShelf;
}
} // namespace

void DynamicEqBand::configure (double rate, const EQBand& b, bool firstTime) noexcept
{
    sampleRate = rate;

    const auto filterChanged = firstTime || ! sameBits (b.frequency, band.frequency)
                               || ! sameBits (b.gainDb, band.gainDb) || ! sameBits (b.q, band.q) || b.type != band.type
                               || b.channel != band.channel;

    if (filterChanged)
    {
        for (auto* path : { &p, &q })
        {
            // Copied whole, states included, so the outgoing filter carries on unbroken during the
            // fade; this has to come before k is redesigned.
            path->previous = path->current;
            auto& k = path->current.k;

            switch (b.type)
            {
                case EQBand::highPass: makeHighPass (k, rate, b.frequency, b.q); break;
                case EQBand::lowShelf: makeShelf (k, rate, b.frequency, b.gainDb, false); break;
                case EQBand::bell: makeBell (k, rate, b.frequency, b.gainDb, b.q); break;
                case EQBand::highShelf: makeShelf (k, rate, b.frequency, b.gainDb, true); break;
                case EQBand::lowPass: makeLowPass (k, rate, b.frequency, b.q); break;
                default: break;
            }

            // The detector switches without a fade, and uses q even for shelves, whose static
            // filter ignores it.
            makeBandPass (path->detector.k, rate, b.frequency, b.q);
        }

        crossfade.setTimeConstant (0.02, rate);
        crossfade.target = 1.0f;
        crossfade.current = firstTime ? 1.0f : 0.0f;
    }

    if (firstTime || ! sameBits (b.attackMs, band.attackMs) || ! sameBits (b.releaseMs, band.releaseMs))
    {
        attack = envelopeCoefficient (b.attackMs, rate);
        release = envelopeCoefficient (b.releaseMs, rate);
    }

    band = b;
    // Envelopes at the threshold and 12 dB above it: between them the amount needs a logarithm.
    envelopeAtThreshold = std::pow (10.0f, b.thresholdDb / 20.0f);
    envelopeAtFullRange = std::pow (10.0f, (b.thresholdDb + 12.0f) / 20.0f);
    gainAtFullRange = std::pow (10.0f, b.dynamicRangeDb / 20.0f);
    enable.setTimeConstant (0.01, rate);
    enable.target = b.enabled ? 1.0f : 0.0f;

    if (firstTime)
        enable.jump();
}

float DynamicEqBand::process (float& left, float& right) noexcept
{
    if (enable.isOff())
        return lastResult = 0.0f;

    // A neutral band skips its filters, but not during a fade, when the previous filter may still
    // be audible. High-pass and low-pass are excluded because they shape the signal whatever their
    // gain.
    if (isShelfOrBell (band.type) && std::abs (band.gainDb) < 1.0e-7f && std::abs (band.dynamicRangeDb) < 1.0e-7f
        && crossfade.current > 0.999999f)
    {
        enable.step();
        return lastResult = 0.0f;
    }

    const auto L = left, R = right;
    const auto stereo = band.channel == EQBand::stereo;
    // Halving here makes the way back a plain sum and difference: L = 1, R = 0.5 gives 0.75 and
    // 0.25, which add up to 1 again.
    const auto pIn = stereo ? L : (L + R) * 0.5f;
    const auto qIn = stereo ? R : (L - R) * 0.5f;

    const auto dp = (float) p.detector.process (pIn);
    const auto dq = (float) q.detector.process (qIn);
    const auto m = band.channel == EQBand::mid    ? std::abs (dp)
                   : band.channel == EQBand::side ? std::abs (dq)
                                                  : std::max (std::abs (dp), std::abs (dq));

    envelope = m + (envelope - m) * (m > envelope ? attack : release);

    // Outside the 12 dB above the threshold the amount is 0 or 1 and needs no logarithm.
    auto d = 0.0f, G = 1.0f;

    if (envelope >= envelopeAtFullRange)
    {
        d = 1.0f;
        G = gainAtFullRange;
    }
    else if (envelope > envelopeAtThreshold)
    {
        // With a threshold of -24 dB and an envelope at -18 dB, d is 0.5; a range of 4 dB then
        // gives 2 dB, a G of about 1.26.
        d = std::clamp ((20.0f * std::log10 (std::max (1.0e-8f, envelope)) - band.thresholdDb) / 12.0f, 0.0f, 1.0f);
        G = d > 0.0f ? std::pow (10.0f, d * band.dynamicRangeDb / 20.0f) : 1.0f;
    }
    const auto w = crossfade.step();

    const auto filtered = [w, G] (Path& path, float x, float detected)
    {
        const auto before = (float) path.previous.process (x);
        const auto now = (float) path.current.process (x);
        // The dynamic part is the band-pass signal scaled by G - 1, so it vanishes at G = 1.
        return before + (now - before) * w + detected * (G - 1.0f);
    };

    // Every filter of a path runs each sample; a Mid band leaves the side as it is and vice versa.
    const auto pOut = band.channel == EQBand::side ? pIn : filtered (p, pIn, dp);
    const auto qOut = band.channel == EQBand::mid ? qIn : filtered (q, qIn, dq);

    // The result is dropped; the call keeps p's states following the mid signal, so a later switch
    // to a Mid band does not start from stale ones.
    if (band.channel == EQBand::side)
        filtered (p, pIn, dp);
    if (band.channel == EQBand::mid)
        filtered (q, qIn, dq);

    const auto outL = stereo ? pOut : pOut + qOut;
    const auto outR = stereo ? qOut : pOut - qOut;

    const auto e = enable.step();
    left = L + (outL - L) * e;
    right = R + (outR - R) * e;
    return lastResult = e * d * band.dynamicRangeDb;
}

void DynamicEqBand::reset() noexcept
{
    for (auto* path : { &p, &q })
    {
        path->current.reset();
        path->previous.reset();
        path->detector.reset();
    }

    envelope = 0.0f;
    lastResult = 0.0f;
    enable.jump();
    crossfade.jump();
}

} // namespace kalvo::mastering
