#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <type_traits>

namespace kalvo::settings
{

/** A built-in synth's float setting: through its parameter when id names one the plug-in has
    (nothing when it has none), straight into the field when id is null. */
template <typename Plugin>
void write (Plugin& plugin, const char* id, std::type_identity_t<std::atomic<float> Plugin::*> field, double value)
{
    if (id == nullptr)
        (plugin.*field).store ((float) value);
    else if (auto parameter = plugin.getAutomatableParameterByID (id))
        parameter->setParameter ((float) value, juce::sendNotification);
}

/** The parameter's current value when id names one the plug-in has, else the field. */
template <typename Plugin>
float read (Plugin& plugin, const char* id, std::type_identity_t<std::atomic<float> Plugin::*> field)
{
    if (id != nullptr)
        if (auto parameter = plugin.getAutomatableParameterByID (id))
            return parameter->getCurrentValue();
    return (plugin.*field).load();
}

/** An empty or unknown choice keeps the stored setting rather than writing -1. */
inline void writeChoice (const juce::ComboBox& box, int maximum, std::atomic<int>& setting)
{
    if (const int value = box.getSelectedId() - 1; value >= 0 && value <= maximum)
        setting.store (value);
}

/** Selects the item of a stored setting; an unknown value leaves the box without a selection. */
inline void showChoice (juce::ComboBox& box, int value) { box.setSelectedId (value + 1, juce::dontSendNotification); }

} // namespace kalvo::settings
