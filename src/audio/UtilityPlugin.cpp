#include "audio/UtilityPlugin.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr float switchOnAt = 0.5f;
constexpr float unchangedWidthTolerance = 0.0001f;
constexpr float unchangedGainTolerance = 0.000001f;
constexpr float centredBalanceTolerance = 0.0001f;
constexpr float silenceDb = -100.0f;

juce::NormalisableRange<float> continuous (float start, float end) { return { start, end }; }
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

UtilityPlugin::~UtilityPlugin() { detachLinkedParameters(); }

void UtilityPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    updateLinkedParameters();

    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    auto& buffer = *rc.destBuffer;
    const auto start = rc.bufferStartSample;
    const auto num = rc.bufferNumSamples;
    const auto channels = buffer.getNumChannels();
    const auto stereo = channels >= 2;
    const auto gain = gainDb.load (std::memory_order_relaxed);
    const auto g = gain <= silenceDb ? 0.0f : std::pow (10.0f, gain * 0.05f);
    const auto w = width.load (std::memory_order_relaxed);
    const auto b = balance.load (std::memory_order_relaxed);

    if (channels < 1)
        return;

    auto* left = buffer.getWritePointer (0, start);
    auto* right = stereo ? buffer.getWritePointer (1, start) : nullptr;

    if (stereo && swap.load (std::memory_order_relaxed) >= switchOnAt)
        std::swap_ranges (left, left + num, right);

    if (invertL.load (std::memory_order_relaxed) >= switchOnAt)
        juce::FloatVectorOperations::negate (left, left, num);

    if (stereo)
    {
        if (invertR.load (std::memory_order_relaxed) >= switchOnAt)
            juce::FloatVectorOperations::negate (right, right, num);

        const auto monoOn = mono.load (std::memory_order_relaxed) >= switchOnAt;

        if (monoOn || std::abs (w - 1.0f) > unchangedWidthTolerance)
        {
            const auto sideGain = monoOn ? 0.0f : w;

            for (int i = 0; i < num; ++i)
            {
                const auto mid = (left[i] + right[i]) * 0.5f;
                const auto side = (left[i] - right[i]) * 0.5f * sideGain;
                left[i] = mid + side;
                right[i] = mid - side;
            }
        }
    }

    if (std::abs (g - 1.0f) > unchangedGainTolerance)
        for (int c = 0; c < channels; ++c)
            buffer.applyGain (c, start, num, g);

    if (stereo && std::abs (b) > centredBalanceTolerance)
    {
        if (b > 0.0f)
            juce::FloatVectorOperations::multiply (left, 1.0f - b, num);
        else
            juce::FloatVectorOperations::multiply (right, 1.0f + b, num);
    }
}

} // namespace kalvo
