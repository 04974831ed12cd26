#pragma once

#include "engine/AutomatableParameter.h"

#include <atomic>

namespace kalvo
{

/** Binds one automatable parameter of a built-in plug-in to the plain setting
    its audio code reads (BuiltInPlugin::addPluginParameter makes them).

    The parameter's value lives in the plug-in's state under its id, so a saved
    state restores it; once per block the audio thread copies it into the setting.
*/
struct PluginParameterLink
{
    engine::AutomatableParameter::Ptr parameter;
    juce::CachedValue<float> value;
    std::atomic<float>* setting = nullptr;
    bool smoothed = false;
    float smoothedValue = 0.0f; // audio thread

    /** A smoothed setting moves this share of the remaining difference per block. */
    static constexpr float smoothingPerBlock = 0.35f;

    /** Audio thread: the parameter's value (automation and modulation included)
        into the setting, eased when smoothed. */
    void update() noexcept
    {
        float v = parameter->getCurrentModulatedValue();

        if (smoothed)
        {
            smoothedValue += (v - smoothedValue) * smoothingPerBlock;
            v = smoothedValue;
        }

        setting->store (v, std::memory_order_relaxed);
    }
};

} // namespace kalvo
