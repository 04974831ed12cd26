#pragma once

#include "support/AllocationCounter.h"
#include "support/EngineTestHelpers.h"
#include "support/ProjectTestHelpers.h"

#include "core/song/SongController.h"
#include "song/playback/SongPlaybackPlugin.h"
#include "engine/Plugin.h"

#include <vector>

namespace kalvo::test
{

/** Counts the allocations of the plug-ins between an opening and a closing gate
    on its track (they run one after the other on the same thread). */
struct AllocationGate : public engine::Plugin
{
    using engine::Plugin::Plugin;
    static constexpr const char* xmlTypeName = "test_allocation_gate";

    juce::String getName() const override { return "Gate"; }
    juce::String getPluginType() override { return xmlTypeName; }
    bool takesMidiInput() override { return true; }
    bool producesMidiOutput() override { return true; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}

    void applyToBuffer (const engine::PluginRenderContext&) noexcept override
    {
        AllocationCounter::setCountingOnThisThread (opens);
        ++blocks;
    }

    bool opens = false;
    int blocks = 0;
};

/** The track's first song player of the role ("midi", "audio" or "input"). */
inline song::SongPlaybackPlugin* findSongPlayer (engine::AudioTrack& track, const juce::String& role)
{
    for (auto* plugin : track.pluginList)
        if (auto* player = dynamic_cast<song::SongPlaybackPlugin*> (plugin);
            player != nullptr && player->state.getProperty (song::SongPlaybackPlugin::songRoleProperty, "midi") == role)
            return player;

    return nullptr;
}

/** Puts an opening gate directly before the player and a closing one directly after it. */
inline std::vector<AllocationGate*> insertAllocationGates (engine::Edit& edit, engine::Plugin& player)
{
    std::vector<AllocationGate*> gates;
    auto& list = player.getOwnerTrack()->pluginList;

    for (bool opens : { true, false })
    {
        auto plugin = edit.getPluginCache().createNewPlugin (AllocationGate::xmlTypeName, {});
        auto* gate = dynamic_cast<AllocationGate*> (plugin.get());

        if (gate == nullptr)
            return {};

        gate->opens = opens;
        list.insertPlugin (plugin, list.indexOf (&player) + (opens ? 0 : 1));
        gates.push_back (gate);
    }

    return gates;
}

/** Plays the song from beat 0 and renders it, counting the allocations between the
    gates; after seekAtSeconds it moves to seekToBeat, after stopAtSeconds it stops. */
inline juce::AudioBuffer<float> renderSongCountingAllocations (ManualClockProject& p, song::SongController& song,
                                                               double seconds, double seekAtSeconds, double seekToBeat,
                                                               double stopAtSeconds)
{
    AllocationCounter::reset();
    AllocationCounter::arm (true);
    bool seeked = false, stopped = false;
    auto out = renderProject (
        p, seconds,
        [&] (double rendered)
        {
            AllocationCounter::setCountingOnThisThread (false);

            if (! seeked && rendered >= seekAtSeconds)
            {
                song.setPlaybackPosition (seekToBeat);
                seeked = true;
            }
            else if (! stopped && rendered >= stopAtSeconds)
            {
                song.stopPlayback();
                stopped = true;
            }
        },
        480, [&] { song.startPlayback (0.0); });
    AllocationCounter::arm (false);
    AllocationCounter::setCountingOnThisThread (false);
    EXPECT_TRUE (seeked && stopped);
    return out;
}

} // namespace kalvo::test
