/*
 * Connects published automation plans to audio blocks: setPlan hands a plan over and applyToBuffer
 * applies the newest version at the block's start beat.
 */
#include "song/SongAutomationPlugin.h"

namespace kalvo::song
{

SongAutomationPlugin::SongAutomationPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}

SongAutomationPlugin::~SongAutomationPlugin() = default;

void SongAutomationPlugin::setPlan (ParameterRuntimePlanPtr plan) { plans.publish (std::move (plan)); }

void SongAutomationPlugin::applyToBuffer (const engine::PluginRenderContext& context) noexcept
{
    const auto* version = plans.acquire();

    if (version == nullptr)
        return;

    if (active.load (std::memory_order_acquire) && version->snapshot != nullptr)
        version->snapshot->apply (context.editBeatStart);

    // Marked even while inactive, so that older versions can be retired when automation is off.
    plans.markUsed (version->id);
}

} // namespace kalvo::song
