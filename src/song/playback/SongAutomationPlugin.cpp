#include "song/playback/SongAutomationPlugin.h"

namespace kalvo::song
{

SongAutomationPlugin::SongAutomationPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}

SongAutomationPlugin::~SongAutomationPlugin() = default;

void SongAutomationPlugin::setPlan (ParameterRuntimePlanPtr plan)
{
    plans.publish (std::make_shared<const NumberedPlan> (NumberedPlan { ++plansPublished, std::move (plan) }));
}

void SongAutomationPlugin::applyToBuffer (const engine::PluginRenderContext& context) noexcept
{
    const auto* numbered = plans.acquire();

    if (numbered != nullptr)
    {
        if (active.load (std::memory_order_acquire) && numbered->plan != nullptr)
            numbered->plan->apply (context.editBeatStart);

        lastUsedPlanNumber.store (numbered->number, std::memory_order_release);
    }

    plans.release();
}

} // namespace kalvo::song
