/*
 * Recognises the built-in type names and gives a newly added plug-in its first sound.
 * loadStartUpSound is the entry point: it picks an instrument loader by type name, or passes an
 * effect on to configureInternalEffectDefaults. Both cast the plug-in to the class its type name
 * implies before touching it, so a mismatch leads to no change. The functions keep no state
 * between calls.
 */
#include "audio/presets/InternalPluginHelpers.h"

#include "audio/UtilityPlugin.h"
#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/tabora/TaboraPlugin.h"
#include "base/Logger.h"
#include "engine/plugins/ChorusPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "engine/plugins/PhaserPlugin.h"
#include "engine/plugins/ReverbPlugin.h"
#include "engine/plugins/SamplerPlugin.h"

namespace kalvo
{

namespace
{
// A name added here also needs a branch in configureInternalEffectDefaults. Without one,
// loadStartUpSound would still pass the effect on, but nothing would be set or logged.
const char* const effectTypes[] = { "reverb", "delay", "eq", "compressor", "chorus", "phaser", "filter", "utility" };
const char* const instrumentTypes[] = { "quadrel", "tabora", "lirune", "dromko", "marzel" };

// Short form of kindCast for the branches below, which treat a null result as "not this class" and
// do nothing.
template <typename PluginType>
PluginType* as (engine::Plugin* plugin)
{
    return kindCast<PluginType> (plugin);
}
}

bool InternalPluginHelpers::isInternalEffectType (const juce::String& name)
{
    for (auto* type : effectTypes)
        if (name == type)
            return true;

    return false;
}

// Effects are looked up through isInternalEffectType, so the two functions cannot disagree about
// them.
bool InternalPluginHelpers::isInternalPluginType (const juce::String& name)
{
    for (auto* type : instrumentTypes)
        if (name == type)
            return true;

    return isInternalEffectType (name);
}

// Branches on the type name first and on the class second. The log line sits inside the class
// check, so a message appears only when the plug-in matched.
void InternalPluginHelpers::configureInternalEffectDefaults (engine::Plugin* plugin, const juce::String& typeName)
{
    if (plugin == nullptr)
        return;

    // Stored values, not the automation parameters; a plug-in of another class is left alone.
    if (typeName == "reverb")
    {
        if (auto* reverb = as<engine::ReverbPlugin> (plugin))
        {
            reverb->roomSizeValue = 0.5f;
            reverb->dampValue = 0.5f;
            reverb->wetValue = 0.33f;
            reverb->dryValue = 0.4f;
            reverb->widthValue = 1.0f;
            KALVO_LOG_INFO ("Internal effect: Reverb configured with defaults");
        }
    }
    else if (typeName == "delay")
    {
        if (auto* delay = as<engine::DelayPlugin> (plugin))
        {
            delay->lengthMs = 375;
            // In decibels, like the feedback column of the delay presets: -10 lies between "Dotted
            // Eighth" at -8 and "Slapback" at -20.
            delay->feedbackValue = -10.0f;
            delay->mixValue = 0.3f;
            KALVO_LOG_INFO ("Internal effect: Delay configured with defaults");
        }
    }
    else if (typeName == "eq")
    {
        if (auto* eq = as<engine::EqualiserPlugin> (plugin))
        {
            // The equaliser resets itself, so its default values are not repeated here.
            eq->resetToDefault();
            KALVO_LOG_INFO ("Internal effect: EQ configured with defaults (flat)");
        }
    }
    else if (typeName == "compressor")
    {
        // Nothing is written: the compressor keeps the values it already has, and the branch just
        // logs.
        if (as<engine::CompressorPlugin> (plugin) != nullptr)
            KALVO_LOG_INFO ("Internal effect: Compressor configured with defaults");
    }
    else if (typeName == "chorus")
    {
        if (auto* chorus = as<engine::ChorusPlugin> (plugin))
        {
            chorus->depthMs = 3.0f;
            chorus->width = 0.5f;
            chorus->mixProportion = 0.5f;
            chorus->speedHz = 1.0f;
            KALVO_LOG_INFO ("Internal effect: Chorus configured with defaults");
        }
    }
    else if (typeName == "phaser")
    {
        if (auto* phaser = as<engine::PhaserPlugin> (plugin))
        {
            phaser->depth = 0.5f;
            phaser->rate = 1.0f;
            phaser->feedback = 0.7f;
            KALVO_LOG_INFO ("Internal effect: Phaser configured with defaults");
        }
    }
    else if (typeName == "filter")
    {
        if (auto* filter = as<engine::LowPassPlugin> (plugin))
        {
            // Only the frequency is set. The mode stays as the plug-in has it, so the "LP" in the
            // message describes a filter that is in low-pass mode.
            filter->frequencyValue = 5000.0f;
            KALVO_LOG_INFO ("Internal effect: Multimode Filter configured with defaults (LP 5000 Hz)");
        }
    }
    else if (typeName == "utility")
    {
        // A new utility is already at unity: nothing to set.
        if (as<UtilityPlugin> (plugin) != nullptr)
            KALVO_LOG_INFO ("Internal effect: Utility configured with defaults (unity)");
    }
}

// Meant for a plug-in that has just been added, since it overwrites settings. For "marzel" it
// appends instead: a second call would add the kit's sounds again after the first set. A type name
// that is neither an instrument nor an effect does nothing.
void InternalPluginHelpers::loadStartUpSound (engine::Plugin* plugin, const juce::String& internalType)
{
    if (internalType == "tabora")
    {
        if (auto* synth = as<TaboraPlugin> (plugin))
            loadRandomTaboraPreset (*synth);
    }
    else if (internalType == "lirune")
    {
        if (auto* voice = as<LirunePlugin> (plugin))
            loadRandomLirunePreset (*voice);
    }
    else if (internalType == "quadrel")
    {
        if (auto* synth = as<engine::FourOscPlugin> (plugin))
            loadRandomQuadrelPreset (*synth);
    }
    else if (internalType == "dromko")
    {
        if (auto* drums = as<DromkoPlugin> (plugin))
            loadDefaultDromkoKit (*drums);
    }
    else if (internalType == "marzel")
    {
        if (auto* sampler = as<engine::SamplerPlugin> (plugin))
            loadDefaultMarzelKit (*sampler);
    }
    else if (isInternalEffectType (internalType))
    {
        configureInternalEffectDefaults (plugin, internalType);
    }
}

} // namespace kalvo
