#pragma once

#include "engine/Plugin.h"

namespace kalvo::engine
{

/** What a plug-in works out from its parameters (gains from a fader law and a pan),
    kept until one of them changes: a steady block reads one counter of the plug-in
    instead of every parameter. Audio thread. */
template <typename Value>
class DerivedParameterCache
{
public:
    template <typename Compute>
    const Value& get (const Plugin& plugin, Compute&& compute) noexcept
    {
        const auto generation = plugin.getParameterGeneration();

        if (! valid || generation != seenGeneration)
        {
            value = compute();
            seenGeneration = generation;
            valid = true;
        }

        return value;
    }

private:
    Value value {};
    juce::uint32 seenGeneration = 0;
    bool valid = false;
};

} // namespace kalvo::engine
