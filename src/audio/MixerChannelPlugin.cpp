/*
 * Scales a track by the summed gains of the mixer inputs it feeds, and measures a peak for their
 * meters. The message thread fills the records; applyToBuffer reads them each block, works out
 * left and right gains, then silences non-finite samples, measures and scales channel by channel.
 * Peaks are taken before scaling, so a record's meter is the shared peak times that record's own
 * gain, heard or not.
 */
#include "audio/MixerChannelPlugin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvo
{

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr float silenceDb = -100.0f;

/** The largest magnitude of the samples, in one pass that also turns non-finite samples
    (all exponent bits set) into silence: the peak is then that of what is left, as
    AudioBuffer::getMagnitude would find it. */
float sanitiseAndMeasurePeak (float* data, int num) noexcept
{
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    std::uint32_t found = 0;
    float peak = 0.0f;
    int i = 0;

#if defined(__SSE2__)
    const auto exponent = _mm_castsi128_ps (_mm_set1_epi32 ((int) exponentBits));
    const auto sign = _mm_set1_ps (-0.0f);
    auto peaks = _mm_setzero_ps();
    auto nonFinite = _mm_setzero_ps();

    for (; i + 4 <= num; i += 4)
    {
        const auto x = _mm_loadu_ps (data + i);
        peaks = _mm_max_ps (peaks, _mm_andnot_ps (sign, x));
        // An infinity or NaN masked to its exponent bits reads as plus infinity, which compares
        // equal to the mask; a finite sample never does.
        nonFinite = _mm_or_ps (nonFinite, _mm_cmpeq_ps (_mm_and_ps (x, exponent), exponent));
    }

    found = (std::uint32_t) _mm_movemask_ps (nonFinite);
    float lanes[4];
    _mm_storeu_ps (lanes, peaks);
    peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
#endif

    // Takes what the groups of four left over, or everything without SSE2: of 10 samples, the last
    // two.
    for (; i < num; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, data + i, sizeof (bits));
        found |= (bits & exponentBits) == exponentBits ? 1u : 0u;
        peak = std::max (peak, std::abs (data[i]));
    }

    if (found == 0)
        return peak;

    // A NaN can replace a lane's running maximum, and the next sample then replaces the NaN, so
    // the first peak may have lost earlier samples and is measured again.
    peak = 0.0f;

    for (i = 0; i < num; ++i)
    {
        if (! std::isfinite (data[i]))
            data[i] = 0.0f;

        peak = std::max (peak, std::abs (data[i]));
    }

    return peak;
}

/** The same peak and sanitising, and the samples then scaled by gain, in one pass. */
float sanitiseScaleAndMeasurePeak (float* data, int num, float gain) noexcept
{
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    float peak = 0.0f;
    int i = 0;

#if defined(__SSE2__)
    const auto exponent = _mm_castsi128_ps (_mm_set1_epi32 ((int) exponentBits));
    const auto sign = _mm_set1_ps (-0.0f);
    const auto g = _mm_set1_ps (gain);
    auto peaks = _mm_setzero_ps();

    for (; i + 4 <= num; i += 4)
    {
        const auto x = _mm_loadu_ps (data + i);
        // Lanes that hold an infinity or NaN become 0 before they reach the peak or the gain.
        const auto finite = _mm_andnot_ps (_mm_cmpeq_ps (_mm_and_ps (x, exponent), exponent), x);
        peaks = _mm_max_ps (peaks, _mm_andnot_ps (sign, finite));
        _mm_storeu_ps (data + i, _mm_mul_ps (finite, g));
    }

    float lanes[4];
    _mm_storeu_ps (lanes, peaks);
    peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
#endif

    for (; i < num; ++i)
    {
        const auto x = std::isfinite (data[i]) ? data[i] : 0.0f;
        peak = std::max (peak, std::abs (x));
        data[i] = x * gain;
    }

    return peak;
}
}

MixerChannelPlugin::MixerChannelPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}

float MixerChannelPlugin::gainForDecibels (float dB) noexcept
{
    // -6 dB gives about 0.501 and 20 dB gives 10. A NaN fails the comparison and becomes 0.
    return dB > silenceDb ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}

void MixerChannelPlugin::setInputConnected (int index, bool isConnected)
{
    if (index >= 0 && index < numInputs)
        connected[(size_t) index].store (isConnected, relaxed);
}

bool MixerChannelPlugin::hasAnyInputConnected() const noexcept
{
    for (auto& c : connected)
        if (c.load (relaxed))
            return true;

    return false;
}

bool MixerChannelPlugin::isInputHeard (int index) const noexcept
{
    if (index < 0 || index >= numInputs || ! connected[(size_t) index].load (relaxed))
        return false;

    const auto& input = inputs[(size_t) index];
    // The same test decides in applyToBuffer which records are summed.
    return isHeard (anySolo.load (relaxed), input.soloed.load (relaxed), input.muted.load (relaxed),
                    input.gain.load (relaxed));
}

void MixerChannelPlugin::setInputFromChannel (int index, float volumeDb, float pan, bool muted, bool soloed)
{
    // The fields are stored one by one, so a block that runs in between can combine the new gain
    // with the old pan. The connected flag is not touched.
    auto& input = inputs[(size_t) juce::jlimit (0, numInputs - 1, index)];
    input.gain.store (gainForDecibels (volumeDb), relaxed);
    input.pan.store (pan, relaxed);
    input.muted.store (muted, relaxed);
    input.soloed.store (soloed, relaxed);
}

void MixerChannelPlugin::resetInput (int index)
{
    const auto i = (size_t) juce::jlimit (0, numInputs - 1, index);
    inputs[i].gain.store (1.0f, relaxed);
    inputs[i].pan.store (0.0f, relaxed);
    inputs[i].muted.store (false, relaxed);
    inputs[i].soloed.store (false, relaxed);
    connected[i].store (false, relaxed);
    meters[i].left.store (0.0f, relaxed);
    meters[i].right.store (0.0f, relaxed);
}

void MixerChannelPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    // Such a pass leaves the meters and blocksMeasured as they were.
    if (rc.destBuffer == nullptr || rc.bufferNumSamples < 1)
        return;

    auto& buffer = *rc.destBuffer;
    const auto start = rc.bufferStartSample;
    const auto num = rc.bufferNumSamples;
    const auto channels = buffer.getNumChannels();

    // The gains come first: the samples need only their sums, the meters the peaks as well.
    const auto soloActive = anySolo.load (relaxed);
    std::array<float, numInputs> leftGains {}, rightGains {};
    float sumL = 0.0f, sumR = 0.0f;
    bool anyActive = false;

    for (size_t i = 0; i < (size_t) numInputs; ++i)
    {
        if (! connected[i].load (relaxed))
            continue;

        const auto& input = inputs[i];
        const auto gain = input.gain.load (relaxed);
        const auto t = juce::jlimit (-1.0f, 1.0f, input.pan.load (relaxed));
        // Panning only turns down the far side: at 0.5 the left factor is sqrt(0.5), about 0.707,
        // and the right stays 1; at the centre both are 1.
        const auto leftFactor = t <= 0.0f ? 1.0f : std::sqrt (1.0f - t);
        const auto rightFactor = t >= 0.0f ? 1.0f : std::sqrt (1.0f + t);
        leftGains[i] = leftFactor * gain;
        rightGains[i] = rightFactor * gain;

        // The gains above are kept for muted records too, as their meters need them; only the sums
        // leave them out. Two centred active records at 0.5 and 0.25 scale the track by 0.75.
        const auto active = isHeard (soloActive, input.soloed.load (relaxed), input.muted.load (relaxed), gain);

        if (active)
        {
            anyActive = true;
            sumL += leftFactor * gain;
            sumR += rightFactor * gain;
        }
    }

    // A channel's samples scaled in the pass that measures them, unless they are cleared
    // or left as they are (as AudioBuffer::applyGain does with 0 and 1).
    float peaks[2] {};

    for (int c = 0; c < channels; ++c)
    {
        // Channels past the second keep their level unless no record is active. A single record
        // panned hard right gives a left sum of 0, which clears that side.
        const auto gain = ! anyActive ? 0.0f : c == 0 ? sumL : c == 1 ? sumR : 1.0f;
        auto* data = buffer.getWritePointer (c, start);
        const auto peak = gain != 0.0f && gain != 1.0f ? sanitiseScaleAndMeasurePeak (data, num, gain)
                                                       : sanitiseAndMeasurePeak (data, num);

        // Cleared only after measuring, so a muted input still shows its level.
        if (gain == 0.0f)
            buffer.clear (c, start, num);

        // With a mono buffer peaks[1] stays 0, and so do the right meters.
        if (c < 2)
            peaks[c] = peak;
    }

    for (size_t i = 0; i < (size_t) numInputs; ++i)
    {
        meters[i].left.store (leftGains[i] * peaks[0], relaxed);
        meters[i].right.store (rightGains[i] * peaks[1], relaxed);
    }

    blocksMeasured.fetch_add (1, relaxed);
}

} // namespace kalvo
