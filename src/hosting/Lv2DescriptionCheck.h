#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Looks at an LV2 plug-in's description before lilv loads its ports: lilv
    sizes its port table by the largest "lv2:index" a bundle states, so an index
    that is negative or huge makes it allocate gigabytes and take the process
    down. Any thread; it reads the bundles into a lilv world of its own. */
namespace Lv2DescriptionCheck
{
/** The largest port index a plug-in may state; real plug-ins stay far below it. */
inline constexpr juce::int64 maxPortIndex = 65535;

/** Why the plug-in's ports are not safe to load; empty when they are, or when
    no bundle in the locations describes the plug-in. */
juce::String findUnsafePorts (const juce::String& pluginUri, const juce::FileSearchPath& locations);
} // namespace Lv2DescriptionCheck

} // namespace kalvo
