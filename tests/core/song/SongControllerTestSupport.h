/*
 * Builds a small song project, a pattern feeding a synth, and gives tests ways to see which notes
 * reach that synth and what is allocated on the way. SongProject::setUp has to run first: it
 * registers the test plug-ins and sets the pattern and synth pointers that other members use. For
 * an allocation check, a test finds a song player on a track, brackets it with gates and renders;
 * the gates switch the counting on and off in track order within a block.
 */
#pragma once

#include "support/AllocationCounter.h"
#include "support/EngineTestHelpers.h"
#include "support/MidiRecorderPlugin.h"
#include "support/ProjectTestHelpers.h"

#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"

#include "core/song/SongController.h"
#include "song/playback/SongPlaybackPlugin.h"
#include "engine/Plugin.h"

#include <gtest/gtest.h>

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
        // Sets the flag afresh in each block, so counting covers just the plug-ins that run after
        // the opening gate and before the closing one.
        AllocationCounter::setCountingOnThisThread (opens);
        ++blocks;
    }

    bool opens = false;
    // Blocks this gate has processed; at zero it never ran, and an allocation count of zero then
    // proves nothing.
    int blocks = 0;
};

/** The track's first song player of the role ("midi", "audio" or "input"). */
inline song::SongPlaybackPlugin* findSongPlayer (engine::AudioTrack& track, const juce::String& role)
{
    // A player without a role property counts as "midi", and the first match in track order wins.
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

    // The player's position is looked up anew for the second gate because the first one shifts it:
    // with the player at 2, the opening gate goes in at 2, the player moves to 3 and the closing
    // gate lands at 4.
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
            // Moving and stopping the song may allocate on this thread, so counting is off before
            // either; the opening gate turns it on again in the next block.
            AllocationCounter::setCountingOnThisThread (false);

            // One callback does one of the two: if both times have passed, the seek goes first and
            // the stop waits for the next callback.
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
    // Both times must fall within the rendered stretch, or the count would not cover the seek and
    // the stop.
    EXPECT_TRUE (seeked && stopped);
    return out;
}

// Makes a quarter-beat note at each given beat, so { 0, 2 } gives notes over 0 to 0.25 and 2 to
// 2.25.
inline std::vector<Note> notesAt (std::initializer_list<double> beats, int pitch)
{
    std::vector<Note> notes;

    for (auto beat : beats)
    {
        Note note;
        note.start = beat;
        note.duration = 0.25;
        note.pitch = pitch;
        notes.push_back (note);
    }

    return notes;
}

/** A pattern into a synth: its state A plays note 60 on every beat of 4,
    state B note 67 on beats 0 and 2. The live graph plays state A. */
struct SongProject
{
    void setUp()
    {
        p.engine->getPluginManager().createBuiltInType<MidiRecorderPlugin>();
        p.engine->getPluginManager().createBuiltInType<song::SongPlaybackPlugin>();
        p.engine->getPluginManager().createBuiltInType<AllocationGate>();
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        auto patternNode = std::make_unique<Pattern>();
        patternNode->clearNotes();
        patternNode->addNotes (notesAt ({ 0, 1, 2, 3 }, 60));
        patternNode->setLength (4.0);
        patternNode->addStateWithNotes (notesAt ({ 0, 2 }, 67), 4.0);
        // Chooses state A explicitly, so the live state does not depend on what adding a second
        // one did.
        patternNode->setActiveState (0);
        pattern = dynamic_cast<Pattern*> (project.addNode (std::move (patternNode)));
        project.wireUpPattern (pattern);
        synth = test::loadPlainQuadrel (project);
        ASSERT_NE (synth, nullptr);
        project.connectNodes (pattern, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);
    }

    song::SongController& controller() { return *project.getSongController(); }

    song::SongStateChoice choice (int state)
    {
        controller().refreshParameterBridge();

        for (const auto& c : controller().getStateChoices())
            if (c.sourceNodeId == pattern->getId() && c.stateIndex == state)
                return c;

        ADD_FAILURE() << "no choice for state " << state;
        return {};
    }

    template <typename Condition>
    static bool pumpUntil (Condition condition)
    {
        // The qualification matters: a bare pumpUntil would find this member and call itself
        // without end.
        return test::pumpUntil (condition);
    }

    bool preparationEnds()
    {
        return pumpUntil ([this] { return ! controller().isPreparing(); });
    }

    /** Puts a recorder directly in front of the synth, behind any song player. */
    MidiRecorderPlugin* insertRecorder()
    {
        auto plugin = project.getEdit()->getPluginCache().createNewPlugin (MidiRecorderPlugin::xmlTypeName, {});
        auto& list = synth->getTrack()->pluginList;
        list.insertPlugin (plugin, list.indexOf (synth->getPlugin()));
        return dynamic_cast<MidiRecorderPlugin*> (plugin.get());
    }

    // Pairs the recorder's two parallel lists: the sample position at which a note arrived and its
    // number.
    std::vector<std::pair<int, int>> recorded (const MidiRecorderPlugin& recorder) const
    {
        std::vector<std::pair<int, int>> result;

        for (size_t i = 0; i < recorder.seen.size(); ++i)
            result.push_back ({ recorder.seen[i], recorder.notes[i] });

        return result;
    }

    // Must stay above project, whose initialiser reads p.project; members are initialised in the
    // order they are declared.
    ManualClockProject p;
    KalvoProject& project = *p.project;
    Pattern* pattern = nullptr;
    PluginNode* synth = nullptr;
};

struct SongFixture : public ::testing::Test, public SongProject
{
    void SetUp() override { setUp(); }
};

} // namespace kalvo::test
