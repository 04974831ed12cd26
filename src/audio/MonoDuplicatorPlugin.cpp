/*
 * Overwrites the second channel with the first, in place and only within the block's sample range,
 * while the copy is switched on.
 */
#include "audio/MonoDuplicatorPlugin.h"

namespace kalvo
{

MonoDuplicatorPlugin::MonoDuplicatorPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}

void MonoDuplicatorPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    if (! copyEnabled.load (std::memory_order_relaxed) || rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    auto& buffer = *rc.destBuffer;

    // A cleared buffer is already silent on both sides.
    if (buffer.getNumChannels() < 2 || buffer.hasBeenCleared())
        return;

    buffer.copyFrom (1, rc.bufferStartSample, buffer, 0, rc.bufferStartSample, rc.bufferNumSamples);
}

} // namespace kalvo
