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

UtilityPlugin::UtilityPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info)
{
    gainParam = addPluginParameter (links, *this, "utilGain", "Gain", continuous (-24.0f, 24.0f), &gainDb, true);
    balanceParam =
        addPluginParameter (links, *this, "utilBalance", "Balance", continuous (-1.0f, 1.0f), &balance, true);
    widthParam = addPluginParameter (links, *this, "utilWidth", "Width", continuous (0.0f, 2.0f), &width, true);
    monoParam = addPluginParameter (links, *this, "utilMono", "Mono", onOff(), &mono, false);
    invertLParam = addPluginParameter (links, *this, "utilInvertL", "Invert L", onOff(), &invertL, false);
    invertRParam = addPluginParameter (links, *this, "utilInvertR", "Invert R", onOff(), &invertR, false);
    swapParam = addPluginParameter (links, *this, "utilSwap", "Swap L/R", onOff(), &swap, false);
    // A new utility starts at width 1 through the member's default; a restored one keeps its width.
}

UtilityPlugin::~UtilityPlugin() = default;

void UtilityPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    updateLinkedParameters (links);

    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    auto& buffer = *rc.destBuffer;
    const auto start = rc.bufferStartSample;
    const auto num = rc.bufferNumSamples;
    const auto channels = buffer.getNumChannels();
    const auto stereo = channels >= 2;
    const auto g = gainDb <= silenceDb ? 0.0f : std::pow (10.0f, gainDb * 0.05f);

    if (channels < 1)
        return;

    auto* left = buffer.getWritePointer (0, start);
    auto* right = stereo ? buffer.getWritePointer (1, start) : nullptr;

    if (stereo && swap >= switchOnAt)
        std::swap_ranges (left, left + num, right);

    if (invertL >= switchOnAt)
        juce::FloatVectorOperations::negate (left, left, num);

    if (stereo)
    {
        if (invertR >= switchOnAt)
            juce::FloatVectorOperations::negate (right, right, num);

        const auto monoOn = mono >= switchOnAt;

        if (monoOn || std::abs (width - 1.0f) > unchangedWidthTolerance)
        {
            const auto w = monoOn ? 0.0f : width;

            for (int i = 0; i < num; ++i)
            {
                const auto mid = (left[i] + right[i]) * 0.5f;
                const auto side = (left[i] - right[i]) * 0.5f * w;
                left[i] = mid + side;
                right[i] = mid - side;
            }
        }
    }

    if (std::abs (g - 1.0f) > unchangedGainTolerance)
        for (int c = 0; c < channels; ++c)
            buffer.applyGain (c, start, num, g);

    if (stereo && std::abs (balance) > centredBalanceTolerance)
    {
        if (balance > 0.0f)
            juce::FloatVectorOperations::multiply (left, 1.0f - balance, num);
        else
            juce::FloatVectorOperations::multiply (right, 1.0f + balance, num);
    }
}

} // namespace kalvo
