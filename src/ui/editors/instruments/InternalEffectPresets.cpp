/*
 * Recognises which built-in effect a plug-in is and changes its settings, either from a factory
 * preset or with random values. Both ways of changing settings first check the plug-in against the
 * kind string, and a mismatch returns false with nothing written. That check also makes the
 * downcasts in the random branches valid. Some settings are written as parameters looked up by id,
 * others directly to members of the concrete plug-in class.
 */
#include "ui/editors/instruments/InternalEffectPresets.h"

#include "audio/UtilityPlugin.h"
#include "audio/presets/FactoryPresets.h"
#include "engine/plugins/ChorusPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "engine/plugins/PhaserPlugin.h"
#include "engine/plugins/ReverbPlugin.h"


namespace kalvo
{

namespace
{
// Rows run from the lowest band to the highest and must stay in step with bandRanges in randomize;
// columns are frequency, gain and Q.
const char* const eqParameterIds[4][3] = {
    { "Low-pass freq", "Low-pass gain", "Low-pass Q" },
    { "Mid freq 1", "Mid gain 1", "Mid Q 1" },
    { "Mid freq 2", "Mid gain 2", "Mid Q 2" },
    { "High-pass freq", "High-pass gain", "High-pass Q" },
};

const int delayLengthChoicesMs[] = { 80, 125, 167, 188, 250, 333, 375, 500, 750, 1000 };

// An id the plug-in doesn't have is skipped silently, so a misspelt id shows up only as a setting
// that never changes.
void set (engine::Plugin& plugin, const juce::String& id, float value)
{
    if (auto parameter = plugin.getAutomatableParameterByID (id))
        parameter->setParameter (value, juce::sendNotification);
}

void setDelayLength (engine::DelayPlugin& delay, int lengthMs) { delay.lengthMs = lengthMs; }

} // namespace

// Kinds are matched exactly, including case; a null plug-in or an unknown kind gives false.
bool InternalEffectPresets::isPluginOfKind (const engine::Plugin* plugin, const juce::String& kind)
{
    if (plugin == nullptr)
        return false;
    if (kind == "reverb")
        return isKind<engine::ReverbPlugin> (plugin);
    if (kind == "delay")
        return isKind<engine::DelayPlugin> (plugin);
    if (kind == "eq")
        return isKind<engine::EqualiserPlugin> (plugin);
    if (kind == "compressor")
        return isKind<engine::CompressorPlugin> (plugin);
    if (kind == "chorus")
        return isKind<engine::ChorusPlugin> (plugin);
    if (kind == "phaser")
        return isKind<engine::PhaserPlugin> (plugin);
    if (kind == "filter")
        return isKind<engine::LowPassPlugin> (plugin);
    if (kind == "utility")
        return isKind<UtilityPlugin> (plugin);
    return false;
}

juce::StringArray InternalEffectPresets::getNames (const juce::String& kind) { return getEffectPresetNames (kind); }

bool InternalEffectPresets::apply (engine::Plugin* plugin, const juce::String& kind, int index)
{
    return isPluginOfKind (plugin, kind) && applyFactoryPreset (plugin, kind, index);
}

bool InternalEffectPresets::randomize (engine::Plugin* plugin, const juce::String& kind, juce::Random& random)
{
    if (! isPluginOfKind (plugin, kind))
        return false;

    auto& p = *plugin;
    // Each call advances the caller's generator and gives a value from 0 up to but not including
    // 1, so a + b * r() stays below a + b. The same seed and kind repeat the same settings.
    const auto r = [&random] { return random.nextFloat(); };

    if (kind == "reverb")
    {
        set (p, "room size", 0.1f + 0.85f * r());
        set (p, "damping", 0.1f + 0.7f * r());
        set (p, "wet level", 0.15f + 0.45f * r());
        set (p, "dry level", 0.3f + 0.7f * r());
        set (p, "width", 0.3f + 0.7f * r());
    }
    else if (kind == "delay")
    {
        set (p, "feedback", -25.0f + 22.0f * r());
        set (p, "mix proportion", 0.1f + 0.4f * r());
        // The bound 10 is the number of entries in delayLengthChoicesMs and must change with it.
        setDelayLength (static_cast<engine::DelayPlugin&> (p), delayLengthChoicesMs[random.nextInt (10)]);
    }
    else if (kind == "eq")
    {
        const float bandRanges[4][2] = { { 40, 300 }, { 200, 2000 }, { 1000, 8000 }, { 4000, 16000 } };
        for (int b = 0; b < 4; ++b)
        {
            set (p, eqParameterIds[b][0], bandRanges[b][0] + (bandRanges[b][1] - bandRanges[b][0]) * r());
            // A separate draw leaves about 40% of bands flat. Otherwise a fresh draw spans -8 to
            // 8, so 0.75 gives 4; reusing boostDraw, which is at least 0.4 here, would lose
            // everything below -1.6.
            const auto boostDraw = r();
            set (p, eqParameterIds[b][1], boostDraw < 0.4f ? 0.0f : 16.0f * r() - 8.0f);
            set (p, eqParameterIds[b][2], 0.3f + 2.7f * r());
        }
    }
    else if (kind == "compressor")
    {
        set (p, "threshold", 0.1f + 0.5f * r());
        // The parameter holds the inverse ratio: a draw of 0 gives 1/1.5, or 1.5:1, and draws near
        // 1 approach 1/12, or 12:1.
        set (p, "ratio", 1.0f / (1.5f + 10.5f * r()));
        set (p, "attack", 0.5f + 99.5f * r());
        set (p, "release", 20.0f + 480.0f * r());
    }
    else if (kind == "chorus")
    {
        auto& chorus = static_cast<engine::ChorusPlugin&> (p);
        chorus.depthMs = 1.0f + 14.0f * r();
        chorus.width = 0.2f + 0.8f * r();
        chorus.speedHz = 0.1f + 4.9f * r();
        chorus.mixProportion = 0.15f + 0.45f * r();
    }
    else if (kind == "phaser")
    {
        auto& phaser = static_cast<engine::PhaserPlugin&> (p);
        phaser.depth = 0.2f + 0.7f * r();
        phaser.rate = 0.1f + 4.9f * r();
        phaser.feedback = 0.1f + 0.75f * r();
    }
    else if (kind == "filter")
    {
        set (p, "frequency", 200.0f + 14800.0f * r());
        const auto modeDraw = r();
        // Half the draws pick lowpass, 30% highpass and 20% bandpass.
        static_cast<engine::LowPassPlugin&> (p).mode =
            juce::String (modeDraw < 0.5f ? "lowpass" : (modeDraw < 0.8f ? "highpass" : "bandpass"));
    }
    else if (kind == "utility")
    {
        set (p, "utilWidth", 0.6f + r());
        set (p, "utilBalance", -0.3f + 0.6f * r());
    }

    // Reached only for a known kind, since the check at the top rejects others; it doesn't tell
    // whether every id was found.
    return true;
}

} // namespace kalvo
