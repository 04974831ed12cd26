#pragma once

#include "audio/BuiltInPlugin.h"

namespace kalvo
{

/** The built-in "utility" effect, type "kalvo_utility": gain, balance, stereo
    width, mono fold, polarity inversion per side and left/right swap, all
    automatable and saved in the plug-in's state under their ids. In each block,
    in this order: swap, invert left, invert right, width (or mono), gain,
    balance. Balance only ever lowers the side it turns away from.

    Parameters are built on the message thread; applyToBuffer runs on the audio
    thread and reads only the linked settings.
*/
class UtilityPlugin : public BuiltInPlugin
{
    KALVO_CLASS_TAG (UtilityPlugin, BuiltInPlugin)
public:
    explicit UtilityPlugin (const engine::PluginCreationInfo&);
    ~UtilityPlugin() override;

    static constexpr const char* xmlTypeName = "kalvo_utility";

    juce::String getName() const override { return "Utility"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Utility Plugin"; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    /** "utilGain" (dB, -24..24), "utilBalance" (-1..1), "utilWidth" (0..2), and the
        switches "utilMono", "utilInvertL", "utilInvertR", "utilSwap" (on at 0.5). */
    engine::AutomatableParameter *gainParam = nullptr, *balanceParam = nullptr, *widthParam = nullptr,
                                 *monoParam = nullptr, *invertLParam = nullptr, *invertRParam = nullptr,
                                 *swapParam = nullptr;

private:
    // Written once per block from the parameters, read by the audio code.
    std::atomic<float> gainDb { 0.0f }, balance { 0.0f }, width { 1.0f }, mono { 0.0f }, invertL { 0.0f },
        invertR { 0.0f }, swap { 0.0f };

    /** What one block does to a stereo pair, in this order. */
    struct Stage
    {
        bool swap = false, invertL = false, invertR = false, width = false, silent = false;
        float sideGain = 1.0f, gainL = 1.0f, gainR = 1.0f, balanceL = 1.0f, balanceR = 1.0f;
    };

    static void processStereo (float* left, float* right, int num, const Stage&) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UtilityPlugin)
};

} // namespace kalvo
