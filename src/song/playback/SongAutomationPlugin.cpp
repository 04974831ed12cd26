#include "song/playback/SongAutomationPlugin.h"

namespace kalvo::song
{

SongAutomationPlugin::SongAutomationPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}

SongAutomationPlugin::~SongAutomationPlugin() = default;

void SongAutomationPlugin::setPlan (ParameterRuntimePlanPtr plan)
{
    plans.publish (std::make_shared<const NumberedPlan> (NumberedPlan { ++plansPublished, std::move (plan) }));
}

void SongAutomationPlugin::setActive (bool shouldBeActive) noexcept
{
    if (shouldBeActive)
    {
        active.store (true, std::memory_order_release);
        return;
    }

    // The blocks that take the lock after this find the flag off; one holding it now applies
    // the plan, and is waited for.
    active.store (false, std::memory_order_release);
    applying.lock();
    applying.unlock();
}

void SongAutomationPlugin::applyToBuffer (const engine::PluginRenderContext& context) noexcept
{
    const auto* numbered = plans.acquire();

    if (numbered != nullptr)
    {
        if (numbered->plan != nullptr)
        {
            const TryLock::ScopedTry applyingNow (applying);

            if (applyingNow.ownsLock() && active.load (std::memory_order_acquire))
                numbered->plan->apply (context.editBeatStart);
        }

        lastUsedPlanNumber.store (numbered->number, std::memory_order_release);
    }

    plans.release();
}

} // namespace kalvo::song
