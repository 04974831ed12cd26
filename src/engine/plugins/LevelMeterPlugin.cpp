/*
 * Hands each block that has samples to the measurer, which takes the buffer as const, so the
 * signal stays unchanged.
 */
#include "engine/plugins/LevelMeterPlugin.h"

namespace kalvo::engine
{

LevelMeterPlugin::LevelMeterPlugin (const PluginCreationInfo& info) : Plugin (info) {}

void LevelMeterPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer != nullptr && rc.bufferNumSamples > 0)
        measurer.processBuffer (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples);
}

} // namespace kalvo::engine
