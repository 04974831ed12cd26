#pragma once

#include "base/SnapshotExchange.h"
#include "base/TryLock.h"
#include "engine/Plugin.h"
#include "song/playback/ParameterRuntimePlan.h"

#include <atomic>

namespace kalvo::song
{

/** Plays song automation on the audio thread: placed first on every track that
    carries automated targets, it passes audio and MIDI through untouched and,
    at the start of every block, sets each target of its plan to the value for
    the block's beat (ParameterRuntimePlan::apply). Type "kalvo_song_automation",
    registered as a built-in type by the engine host.

    Plans are handed over through a SnapshotExchange: the audio thread reads
    the newest plan and marks it while a block uses it; the message thread
    keeps every plan until no block can reach it and frees it itself (on the
    next setPlan or releaseRetiredPlans), so no block ever reads a freed plan
    and the audio thread frees nothing.

    Threads: setPlan, releaseRetiredPlans and setActive on the message thread;
    applyToBuffer on the audio thread, which only ever tries the lock that
    switching off waits for. No parameters of its own, no editor, no
    saved state beyond its type.
*/
class SongAutomationPlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (SongAutomationPlugin, engine::Plugin)
public:
    explicit SongAutomationPlugin (const engine::PluginCreationInfo&);
    ~SongAutomationPlugin() override;

    static constexpr const char* xmlTypeName = "kalvo_song_automation";

    juce::String getName() const override { return "Song Automation"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    /** Publishes a plan (counted as the next version) and frees the retired ones it can. */
    void setPlan (ParameterRuntimePlanPtr plan);
    /** Frees the plans no block uses any more; true when only the current one is left. */
    bool releaseRetiredPlans() { return plans.releaseRetired(); }

    /** Whether blocks apply the plan (set from the song's enabled flag). Switching it off
        returns once no block applies the plan any more (one already applying it finishes
        first), so values put back afterwards are not overwritten. Message thread. */
    void setActive (bool shouldBeActive) noexcept;
    bool isActive() const noexcept { return active.load (std::memory_order_acquire); }

    /** How many plans were published, and how many are still held (message thread). */
    juce::int64 getNumPlansPublished() const noexcept { return plansPublished; }
    int getNumPlansHeld() const { return plans.getNumHeld(); }
    /** The number (1, 2, ...) of the plan the audio thread used last; 0 before the first. Any thread. */
    juce::int64 getLastUsedPlanNumber() const noexcept { return lastUsedPlanNumber.load (std::memory_order_acquire); }

private:
    struct NumberedPlan
    {
        juce::int64 number = 0;
        ParameterRuntimePlanPtr plan;
    };

    SnapshotExchange<NumberedPlan> plans;
    juce::int64 plansPublished = 0;
    std::atomic<juce::int64> lastUsedPlanNumber { 0 };
    std::atomic<bool> active { false };
    TryLock applying; // held by a block while it applies the plan; a block that finds it taken skips

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongAutomationPlugin)
};

} // namespace kalvo::song
