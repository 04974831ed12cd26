/*
 * Turns seven linked parameters into one in-place pass over a stereo block. The constructor ties
 * each parameter to an atomic setting, and applyToBuffer refreshes those settings, reads each into
 * a local and condenses them into a Stage of flags and factors. processStereo then applies that
 * Stage, four samples at a time where SSE2 is there. Buffers with one channel take a shorter path,
 * and channels past the second get the gain alone.
 */
#include "audio/UtilityPlugin.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvo
{

namespace
{
constexpr float switchOnAt = 0.5f;
constexpr float unchangedWidthTolerance = 0.0001f;
// Within these tolerances a stage counts as neutral and is left out, so a utility at its defaults
// passes the samples through without rounding.
constexpr float unchangedGainTolerance = 0.000001f;
constexpr float centredBalanceTolerance = 0.0001f;
constexpr float silenceDb = -100.0f;

juce::NormalisableRange<float> continuous (float start, float end) { return { start, end }; }
// The interval of 1 leaves 0 and 1 as the legal values; the audio code still compares with
// switchOnAt, as the setting is a float.
juce::NormalisableRange<float> onOff() { return { 0.0f, 1.0f, 1.0f }; }
}

UtilityPlugin::UtilityPlugin (const engine::PluginCreationInfo& info) : BuiltInPlugin (info)
{
    gainParam = addPluginParameter ("utilGain", "Gain", continuous (-24.0f, 24.0f), gainDb, true);
    balanceParam = addPluginParameter ("utilBalance", "Balance", continuous (-1.0f, 1.0f), balance, true);
    widthParam = addPluginParameter ("utilWidth", "Width", continuous (0.0f, 2.0f), width, true);
    monoParam = addPluginParameter ("utilMono", "Mono", onOff(), mono, false);
    invertLParam = addPluginParameter ("utilInvertL", "Invert L", onOff(), invertL, false);
    invertRParam = addPluginParameter ("utilInvertR", "Invert R", onOff(), invertR, false);
    swapParam = addPluginParameter ("utilSwap", "Swap L/R", onOff(), swap, false);
    // A new utility starts at width 1 through the setting's default; a restored one keeps its width.
}

// Detaches here because the settings the links point to are members of this class and are gone by
// the time the base destructor runs.
UtilityPlugin::~UtilityPlugin() { detachLinkedParameters(); }

void UtilityPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    // Comes before the early returns, so the settings follow their parameters even in a block
    // without audio.
    updateLinkedParameters();

    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    auto& buffer = *rc.destBuffer;
    const auto start = rc.bufferStartSample;
    const auto num = rc.bufferNumSamples;
    const auto channels = buffer.getNumChannels();
    const auto stereo = channels >= 2;
    const auto gain = gainDb.load (std::memory_order_relaxed);
    // Decibels to a linear factor, 10 to the power of dB / 20: 6 dB gives about 1.995, -6 dB about
    // 0.501, 0 dB exactly 1.
    const auto g = gain <= silenceDb ? 0.0f : std::pow (10.0f, gain * 0.05f);
    const auto w = width.load (std::memory_order_relaxed);
    const auto b = balance.load (std::memory_order_relaxed);

    if (channels < 1)
        return;

    const auto gainOn = std::abs (g - 1.0f) > unchangedGainTolerance;

    // With one channel there is no pair to swap, widen or balance, so just the left inversion and
    // the gain apply.
    if (! stereo)
    {
        auto* samples = buffer.getWritePointer (0, start);

        if (invertL.load (std::memory_order_relaxed) >= switchOnAt)
            juce::FloatVectorOperations::negate (samples, samples, num);

        if (gainOn)
            buffer.applyGain (0, start, num, g);

        return;
    }

    const auto monoOn = mono.load (std::memory_order_relaxed) >= switchOnAt;
    const auto balanced = std::abs (b) > centredBalanceTolerance;

    Stage stage;
    stage.swap = swap.load (std::memory_order_relaxed) >= switchOnAt;
    stage.invertL = invertL.load (std::memory_order_relaxed) >= switchOnAt;
    stage.invertR = invertR.load (std::memory_order_relaxed) >= switchOnAt;
    stage.width = monoOn || std::abs (w - 1.0f) > unchangedWidthTolerance;
    // Mono is the width stage with no side signal, so it overrides the width setting: both outputs
    // become the mid.
    stage.sideGain = monoOn ? 0.0f : w;
    // A gain of 0 clears, as AudioBuffer::applyGain does.
    stage.gainL = stage.gainR = gainOn ? g : 1.0f;
    stage.silent = gainOn && g == 0.0f;

    // A balance of 0.25 scales the left by 0.75 and leaves the right at 1; -0.25 does the reverse.
    // At either end the far side reaches 0.
    if (balanced && b > 0.0f)
        stage.balanceL = 1.0f - b;
    else if (balanced)
        stage.balanceR = 1.0f + b;

    processStereo (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), num, stage);

    for (int c = 2; c < channels; ++c)
        if (gainOn)
            buffer.applyGain (c, start, num, g);
}

// Works in place on num samples per side. The vector loop takes whole groups of four and the
// scalar loop the rest, so 10 samples go as 8 + 2; without SSE2 the scalar loop does them all.
// Both loops must keep the same stages in the same order, or the last samples of a block would
// sound different from the others.
void UtilityPlugin::processStereo (float* left, float* right, int num, const Stage& stage) noexcept
{
    if (stage.silent)
    {
        juce::FloatVectorOperations::clear (left, num);
        juce::FloatVectorOperations::clear (right, num);
        return;
    }

    // Every stage on each sample in turn, in one pass: the samples of one pass per stage.
    int i = 0;

#if defined(__SSE2__)
    // XOR with -0.0 flips just the sign bit, which negates a float; XOR with zero leaves it alone,
    // so the loop needs no branch for the inversions.
    const auto signBit = _mm_set1_ps (-0.0f), half = _mm_set1_ps (0.5f), sideGain = _mm_set1_ps (stage.sideGain);
    const auto invertLeft = stage.invertL ? signBit : _mm_setzero_ps();
    const auto invertRight = stage.invertR ? signBit : _mm_setzero_ps();
    const auto gainL = _mm_set1_ps (stage.gainL), gainR = _mm_set1_ps (stage.gainR);
    const auto balanceL = _mm_set1_ps (stage.balanceL), balanceR = _mm_set1_ps (stage.balanceR);
    const bool scaled = stage.gainL != 1.0f || stage.gainR != 1.0f;
    const bool balanced = stage.balanceL != 1.0f || stage.balanceR != 1.0f;

    for (; i + 4 <= num; i += 4)
    {
        // Unaligned loads and stores, because a block may start at any sample of the buffer.
        auto l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);

        if (stage.swap)
            std::swap (l, r);

        l = _mm_xor_ps (l, invertLeft);
        r = _mm_xor_ps (r, invertRight);

        if (stage.width)
        {
            const auto mid = _mm_mul_ps (_mm_add_ps (l, r), half);
            const auto side = _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (l, r), half), sideGain);
            l = _mm_add_ps (mid, side);
            r = _mm_sub_ps (mid, side);
        }

        if (scaled)
        {
            l = _mm_mul_ps (l, gainL);
            r = _mm_mul_ps (r, gainR);
        }

        if (balanced)
        {
            l = _mm_mul_ps (l, balanceL);
            r = _mm_mul_ps (r, balanceR);
        }

        _mm_storeu_ps (left + i, l);
        _mm_storeu_ps (right + i, r);
    }
#endif

    for (; i < num; ++i)
    {
        auto l = left[i], r = right[i];

        if (stage.swap)
            std::swap (l, r);

        if (stage.invertL)
            l = -l;

        if (stage.invertR)
            r = -r;

        if (stage.width)
        {
            // For l = 0.8 and r = 0.4, mid is 0.6 and side 0.2: a side gain of 2 gives 1.0 and
            // 0.2, and 0 gives 0.6 on both.
            const auto mid = (l + r) * 0.5f;
            const auto side = (l - r) * 0.5f * stage.sideGain;
            l = mid + side;
            r = mid - side;
        }

        // Gain first, then balance, grouped as in the vector loop so that the rounding matches; a
        // factor of 1 changes nothing.
        left[i] = (l * stage.gainL) * stage.balanceL;
        right[i] = (r * stage.gainR) * stage.balanceR;
    }
}

} // namespace kalvo
