#pragma once

#include "base/VersionedSnapshotExchange.h"
#include "engine/Plugin.h"
#include "song/ParameterRuntimePlan.h"

#include <atomic>

namespace kalvo::song
{

/** Plays song automation on the audio thread: placed first on every track that
    carries automated targets, it passes audio and MIDI through untouched and,
    at the start of every block, sets each target of its plan to the value for
    the block's beat (ParameterRuntimePlan::apply). Type "kalvo_song_automation",
    registered as a built-in type by the engine host.

    Plans are published by the message thread as numbered versions; the audio
    thread only reads the newest and marks the one it used, and the message
    thread frees versions it can no longer reach (releaseRetiredPlans), so no
    block ever reads a freed plan and the audio thread frees nothing.

    Threads: setPlan, releaseRetiredPlans and setActive on the message thread;
    applyToBuffer on the audio thread. No parameters of its own, no editor, no
    saved state beyond its type.
*/
class SongAutomationPlugin : public engine::Plugin
{
public:
    explicit SongAutomationPlugin (const engine::PluginCreationInfo&);
    ~SongAutomationPlugin() override;

    static constexpr const char* xmlTypeName = "kalvo_song_automation";

    juce::String getName() const override { return "Song Automation"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    /** Publishes a plan as a new version and frees retired ones. */
    void setPlan (ParameterRuntimePlanPtr plan);
    /** Frees the versions the audio thread no longer uses; how many. */
    int releaseRetiredPlans() { return plans.releaseRetired(); }

    /** Whether blocks apply the plan (set from the song's enabled flag). Any thread. */
    void setActive (bool shouldBeActive) noexcept { active.store (shouldBeActive, std::memory_order_release); }
    bool isActive() const noexcept { return active.load (std::memory_order_acquire); }

    juce::int64 getLastUsedVersionId() const noexcept { return plans.getLastUsedVersionId(); }
    int getNumPlanVersions() const noexcept { return plans.getNumVersions(); }

private:
    VersionedSnapshotExchange<ParameterRuntimePlan> plans;
    std::atomic<bool> active { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongAutomationPlugin)
};

} // namespace kalvo::song
