#pragma once

#include "engine/Plugin.h"

#include <atomic>

namespace kalvo
{

/** How a preset row reaches a plug-in: a parameter (with notification, so it also
    reaches the plug-in state and undo; skipped when the plug-in has no such id)
    or a plain setting (a relaxed atomic store the audio thread picks up). */
namespace PresetWriting
{
inline void setParameter (engine::Plugin& plugin, const juce::String& id, float value)
{
    if (auto p = plugin.getAutomatableParameterByID (id))
        p->setParameter (value, juce::sendNotification);
}

template <typename Type>
void setField (std::atomic<Type>& field, Type value)
{
    field.store (value, std::memory_order_relaxed);
}
}

} // namespace kalvo
