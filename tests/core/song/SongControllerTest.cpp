/*
 * Drives the song controller from placing clips to the notes that reach the synth. Placing or
 * editing a clip schedules a build, the timer launches it, and its result is taken in while the
 * tests pump; playback, routing and status texts are then checked against the finished document.
 * Note tests compare recorded pairs of sample position and pitch exactly. Others look at the
 * plugin order on the tracks, at saving and loading, at refused edits and at builds that an edit
 * has overtaken.
 */
#include "SongControllerTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/MidiRecorderPlugin.h"
#include "support/ProjectTestHelpers.h"

#include "composition/io/MidiOutputNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "core/song/SongController.h"
#include "song/compiler/SongCompiler.h"
#include "song/playback/SongMidiOutputPlugin.h"
#include "song/playback/SongPlaybackPlugin.h"
#include "song/parameters/SongParameterIds.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using song::SongClipStatus;
using song::SongController;
using song::SongStateChoice;
using test::ManualClockProject;
using test::MidiRecorderPlugin;
using test::SongFixture;
using test::SongProject;

// A double, so that positions are worked out in floating point and cast to int last: beat 3 lies
// at sample 72000.
constexpr double samplesPerBeat = 48000.0 / 2.0; // 120 BPM

using test::AllocationGate;

TEST_F (SongFixture, ThreeSectionsPlayTheirCompiledClipsAndLiveModeBringsTheGraphBack)
{
    auto& song = controller();

    for (const auto* name : { "A", "B", "C" })
        song.addSection (name, 8.0);

    ASSERT_FALSE (song.addClipForState (choice (0), 0.0, 8.0).isNull());
    ASSERT_FALSE (song.addClipForState (choice (1), 8.0, 8.0).isNull());
    ASSERT_FALSE (song.addClipForState (choice (0), 16.0, 8.0).isNull());
    EXPECT_TRUE (song.isSongModeEnabled());
    ASSERT_TRUE (preparationEnds());
    EXPECT_EQ (song.getStatusMessage(), "Song ready");

    for (const auto& clip : song.getDocument().clips)
        EXPECT_EQ (song.getClipStatusText (clip.id), "Ready") << clip.name;

    auto* recorder = insertRecorder();
    ASSERT_NE (recorder, nullptr);
    // Twelve seconds are 24 beats, the three sections from end to end.
    test::renderProject (p, 12.0, {}, 480, [&] { EXPECT_EQ (song.startPlayback (0.0), ""); });

    std::vector<std::pair<int, int>> expected;

    // The first state plays note 60 on each beat, the second plays 67 on every other beat. Section
    // B therefore gives 67 at beats 8, 10, 12 and 14, and the whole song has 8 + 4 + 8 = 20 notes.
    for (int beat = 0; beat < 24; ++beat)
    {
        const bool sectionB = beat >= 8 && beat < 16;

        if (! sectionB)
            expected.push_back ({ (int) (beat * samplesPerBeat), 60 });
        else if (beat % 2 == 0)
            expected.push_back ({ (int) (beat * samplesPerBeat), 67 });
    }

    // Only the song's notes: the live pattern, still running, is held back.
    EXPECT_EQ (recorded (*recorder), expected);

    song.setSongModeEnabled (false);
    EXPECT_EQ (song.getStatusMessage(), "Live mode");
    // The recorder keeps its own running position. It is set back along with the notes, so that
    // the second render counts from sample 0 again.
    recorder->seen.clear();
    recorder->notes.clear();
    recorder->blockStart = 0;
    test::renderProject (p, 4.0);

    expected.clear();

    for (int beat = 0; beat < 8; ++beat)
        expected.push_back ({ (int) (beat * samplesPerBeat), 60 });

    EXPECT_EQ (recorded (*recorder), expected);
}

TEST_F (SongFixture, SongMidiInputHasAPlayerAtTheStartOfEachInstrumentTrack)
{
    auto& song = controller();
    song.addClipForState (choice (1), 0.0, 4.0);
    ASSERT_TRUE (preparationEnds());
    song.refreshMidiInputRouting();
    song.refreshMidiInputRouting(); // adopts what is there

    const auto inputPlayersOn = [] (engine::AudioTrack& track)
    {
        std::vector<song::SongPlaybackPlugin*> players;

        // Song players of different roles share one plugin class, so the type alone isn't enough
        // and the role is read from the plugin's state.
        for (auto* plugin : track.pluginList)
            if (auto* player = dynamic_cast<song::SongPlaybackPlugin*> (plugin);
                player != nullptr && player->state[song::SongPlaybackPlugin::songRoleProperty] == "input")
                players.push_back (player);

        return players;
    };

    // The synth's track: its input player, the part player, the synth, the part's audio player.
    auto& list = synth->getTrack()->pluginList;
    const auto players = inputPlayersOn (*synth->getTrack());
    ASSERT_FALSE (players.empty());
    // The input player has to be first in the list, so that what it sends passes through the
    // plugins behind it.
    EXPECT_EQ (list[0], players[0]);
    EXPECT_FALSE (players[0]->isSongEnabled()) << "an input player plays no clips";
    // A track can hold several input players in a row; the last of them must not be chained.
    EXPECT_FALSE (players.back()->isChained());
    const auto synthIndex = list.indexOf (synth->getPlugin());
    // An index of at least 1 also makes the lookup of the plugin before the synth valid.
    ASSERT_GT (synthIndex, 0);
    auto* partPlayer = dynamic_cast<song::SongPlaybackPlugin*> (list[synthIndex - 1]);
    ASSERT_NE (partPlayer, nullptr);
    EXPECT_EQ (partPlayer->state[song::SongPlaybackPlugin::songRoleProperty].toString(), "midi");
    EXPECT_NE (dynamic_cast<song::SongPlaybackPlugin*> (list[synthIndex + 1]), nullptr);

    // The project's own input goes to the first track's input player, and comes back in live mode.
    auto* firstTrack = project.getFirstAudioTrack();
    ASSERT_NE (firstTrack, nullptr);
    const auto firstPlayers = inputPlayersOn (*firstTrack);
    ASSERT_FALSE (firstPlayers.empty());
    // The project holds the queue itself and not its player, so the owner is found by comparing
    // queue pointers across the track's input players.
    const bool projectInput =
        std::any_of (firstPlayers.begin(), firstPlayers.end(),
                     [&] (auto* player) { return project.getSongMidiInputQueue() == player->getMidiInputQueue(); });
    EXPECT_TRUE (projectInput);
    song.setSongModeEnabled (false);
    EXPECT_EQ (project.getSongMidiInputQueue(), nullptr);
}

TEST_F (SongFixture, AMidiOutputPartPlaysFromATrackOfItsOwn)
{
    // The output plugin's type must be known to the engine before the song puts one on a track.
    p.engine->getPluginManager().createBuiltInType<song::SongMidiOutputPlugin>();
    auto* out = dynamic_cast<MidiOutputNode*> (project.addNode (std::make_unique<MidiOutputNode>()));
    ASSERT_NE (out, nullptr);
    project.connectNodes (pattern, 0, out, 0);
    // Nothing is connected yet, so the destination found further down can only come from the
    // song's routing.
    ASSERT_FALSE (out->hasDestination());

    auto& song = controller();
    song.refreshParameterBridge();
    const auto& choices = song.getStateChoices();
    const auto found =
        std::find_if (choices.begin(), choices.end(), [&] (auto& c) { return c.endpointNodeId == out->getId(); });
    // The iterator points into the controller's own list of choices, so it is used before anything
    // refreshes that list.
    ASSERT_NE (found, choices.end());
    ASSERT_FALSE (song.addClipForState (*found, 0.0, 4.0).isNull());
    ASSERT_TRUE (preparationEnds());
    const auto& parts = song.getDocument().parts;
    const auto part =
        std::find_if (parts.begin(), parts.end(), [&] (auto& p) { return p.endpointNodeId == out->getId(); });
    ASSERT_NE (part, parts.end());
    // Copied out, since the later refreshes and the release could leave the iterator behind.
    const auto partId = part->id;
    // The track is recognised by name alone: a group size of 0 writes the 16 bytes of the id as 32
    // hex digits without spaces.
    const auto name = "~Song MIDI " + juce::String::toHexString (partId.getRawData(), 16, 0);

    const auto tracksNamed = [&]
    {
        std::vector<engine::AudioTrack*> tracks;

        for (auto* track : project.getEdit()->getAudioTracks())
            if (track->getName() == name)
                tracks.push_back (track);

        return tracks;
    };

    // The first refresh creates the track and its plugins. The second must find and keep them, so
    // the counts stay at one and the player stays in front of the output.
    for (int refresh = 0; refresh < 2; ++refresh)
    {
        song.refreshMidiInputRouting();
        const auto tracks = tracksNamed();
        ASSERT_EQ (tracks.size(), 1u) << "refresh " << refresh;
        const auto& list = tracks[0]->pluginList;
        auto* player = test::findSongPlayer (*tracks[0], "midi");
        ASSERT_NE (player, nullptr);
        EXPECT_EQ (list.indexOf (player), 0) << "refresh " << refresh;
        EXPECT_NE (dynamic_cast<song::SongMidiOutputPlugin*> (list[1]), nullptr) << "refresh " << refresh;
        int outputs = 0;

        for (auto* plugin : list)
            outputs += dynamic_cast<song::SongMidiOutputPlugin*> (plugin) != nullptr ? 1 : 0;

        EXPECT_EQ (outputs, 1) << "refresh " << refresh;
        EXPECT_FALSE (tracks[0]->isMuted());
    }

    // The node's MIDI now goes to the song player; releasing the song takes the track away.
    EXPECT_TRUE (out->hasDestination());
    song.releasePlayback();
    EXPECT_TRUE (tracksNamed().empty());
    EXPECT_FALSE (out->hasDestination());
}

TEST_F (SongFixture, ASongLoadedInSongModePlaysWhenTheTransportStarts)
{
    auto& song = controller();
    song.addClipForState (choice (1), 0.0, 4.0);
    ASSERT_TRUE (preparationEnds());
    const auto saved = project.saveToState();

    // A second, independent project: setting it up gives it a graph of its own, which the saved
    // state then replaces.
    SongProject other;
    other.setUp();
    ASSERT_TRUE (other.project.restoreFromState (saved));
    // Restoring brings the nodes back; their connections for playback follow in this separate
    // step, so it comes before the synth is used.
    other.project.reconnectNodesAfterLoad();
    auto* loadedSynth = dynamic_cast<PluginNode*> (other.project.findNode (synth->getId()));
    ASSERT_NE (loadedSynth, nullptr);
    // The fixture's helpers work on this pointer, which must name the loaded synth and not the one
    // made during set-up.
    other.synth = loadedSynth;

    // The load put the song's players in place.
    EXPECT_NE (test::findSongPlayer (*loadedSynth->getTrack(), "midi"), nullptr);
    auto* recorder = other.insertRecorder();
    ASSERT_NE (recorder, nullptr);

    // The project's own play, nothing else pressed.
    test::renderProject (other.p, 2.0);
    // Two seconds are four beats. The second state plays on every other beat, so its notes fall on
    // beats 0 and 2, at samples 0 and 48000.
    const std::vector<std::pair<int, int>> expected = { { 0, 67 }, { 48000, 67 } };
    EXPECT_EQ (other.recorded (*recorder), expected);
}

TEST_F (SongFixture, StartingSeekingAndStoppingTheSongAllocateNothingInItsPlayer)
{
    auto& song = controller();
    song.addClipForState (choice (0), 0.0, 8.0);
    song.addClipForState (choice (1), 8.0, 8.0);
    ASSERT_TRUE (preparationEnds());
    // The player is looked up on the synth's track next, so the routing must have put it there.
    song.refreshMidiInputRouting();

    auto* player = test::findSongPlayer (*synth->getTrack(), "midi");
    ASSERT_NE (player, nullptr);
    const auto gates = test::insertAllocationGates (*project.getEdit(), *player);
    ASSERT_EQ (gates.size(), 2u);
    test::renderSongCountingAllocations (p, song, 6.0, 2.0, 12.0, 4.0);
    // Without this check a render that processed no blocks would also report no allocations.
    EXPECT_GT (gates[0]->blocks, 500);
    EXPECT_EQ (test::AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (test::AllocationCounter::getFrees(), 0);
}

TEST_F (SongFixture, AResultBuiltForAnOlderPlacementIsDroppedAndBuiltAgain)
{
    auto& song = controller();
    const auto clipId = song.addClipForState (choice (0), 0.0, 8.0);
    ASSERT_FALSE (clipId.isNull());

    // Launch the build without letting its result in, then move the clip.
    const auto due = juce::Time::getMillisecondCounterHiRes() + 100.0;
    // Waits without pumping, then ticks once by hand. The build is launched, but its result can't
    // come in before the clip has been moved.
    ASSERT_TRUE (engine::test::waitFor ([due] { return juce::Time::getMillisecondCounterHiRes() > due + 1.0; }));
    song.runTimerTickForTesting();
    ASSERT_EQ (song.getNumBuildsInFlight(), 1);
    ASSERT_TRUE (song.getDocument().moveClip (clipId, 4.0));
    song.documentChanged();

    // The old result comes in while the next launch is held off: it is dropped.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            // Scheduling on each turn pushes the next launch back. Otherwise a new build could
            // start before the count was seen at 0, and the state right after the drop would be
            // missed.
            song.scheduleUpdate();
            return song.getNumBuildsInFlight() == 0;
        }));
    const auto* clip = song.getDocument().findClip (clipId);
    ASSERT_NE (clip, nullptr);
    // The dropped result leaves no performance behind, and the clip counts as still preparing, not
    // as failed.
    EXPECT_EQ (clip->performance, nullptr);
    EXPECT_EQ (clip->status, SongClipStatus::preparing);

    ASSERT_TRUE (preparationEnds());
    EXPECT_EQ (clip->status, SongClipStatus::ready);
    EXPECT_NE (clip->performance, nullptr);
    EXPECT_EQ (song.getStatusMessage(), "Song ready");
}

TEST (SongController, RefusalsReachTheStatusText)
{
    struct Case
    {
        const char* name;
        // Brings a fresh project into the state that playback must refuse.
        std::function<void (SongProject&)> setUp;
        /** The expected text, given the song. */
        std::function<juce::String (SongProject&)> expected;
    };

    const Case cases[] = {
        { "empty song", [] (SongProject&) {},
          [] (SongProject&) { return juce::String ("Add a state or scene to the song before playback."); } },
        { "endpoint removed",
          [] (SongProject& f)
          {
              f.controller().addClipForState (f.choice (0), 0.0, 4.0);
              ASSERT_TRUE (f.preparationEnds());
              // The clip was ready before its endpoint went, so the refusal is about the lost
              // output and not about a build.
              f.project.removeNode (f.synth);
          },
          [] (SongProject& f)
          {
              return f.controller().getDocument().clips[0].name
                     + " has no available output. Reconnect its part before playback.";
          } },
        { "compiler refusal",
          [] (SongProject& f)
          {
              auto& song = f.controller();
              const auto id = song.addClipForState (f.choice (0), 0.0, 4.0);
              auto& document = song.getDocument();
              auto* recipe = document.findRecipe (document.findClip (id)->recipeId);
              // Empties the recipe's graph, which the compiler refuses. Marking the recipe as
              // changed makes the controller build from the emptied graph.
              recipe->graph.removeAllChildren (nullptr);
              document.markRecipeChanged (recipe->id);
              song.documentChanged();
          },
          [] (SongProject& f)
          {
              const auto& document = f.controller().getDocument();
              const auto& clip = document.clips[0];
              song::SongCompileContext context;
              context.endpointNodeId = document.parts[0].endpointNodeId;
              // The expected text comes from compiling the same recipe directly, so the case
              // checks that the compiler's message is passed on with the clip's name in front,
              // whatever its wording.
              const auto refusal = song::SongCompiler::compile (*document.findRecipe (clip.recipeId), context, nullptr);
              return clip.name + ": " + refusal.message;
          } },
    };

    for (const auto& c : cases)
    {
        SongProject f;
        f.setUp();
        c.setUp (f);
        auto& song = f.controller();
        const auto result = song.startPlayback (0.0);
        // Some refusals come at once and others only when a build has failed, so the check waits
        // until preparation is over and the transport is at rest.
        ASSERT_TRUE (f.pumpUntil ([&] { return ! song.isPreparing() && ! f.project.isPlaying(); })) << c.name;
        f.preparationEnds();
        EXPECT_EQ (song.getStatusMessage(), c.expected (f)) << c.name;
        EXPECT_FALSE (f.project.isPlaying()) << c.name;
        f.project.stop();
    }
}

TEST_F (SongFixture, EditingOperations)
{
    auto& song = controller();
    auto& document = song.getDocument();
    const auto a = choice (0);
    int notified = 0, undoSteps = 0;
    song.onDocumentChanged = [&] { ++notified; };
    song.onUndoPointRequested = [&] { ++undoSteps; };

    // Placing into an empty song: its part, recipe and clip, song mode on, Preparing.
    const auto first = song.addClipForState (a, -2.0, 4.0);
    ASSERT_FALSE (first.isNull());
    EXPECT_TRUE (song.isSongModeEnabled());
    ASSERT_EQ (document.parts.size(), 1u);
    ASSERT_EQ (document.recipes.size(), 1u);
    EXPECT_EQ (document.findClip (first)->startBeat, 0.0);
    EXPECT_EQ (song.getClipStatusText (first), "Preparing");
    // Seeds are odd, so a seed is not zero either.
    EXPECT_EQ (document.recipes[0].seed & 1, 1);

    struct Case
    {
        double start, length;
        bool placed;
    };

    // Ranges may touch but not overlap. With beats 0 to 4 taken, 4 to 8 fits; 3 to 5 and 7.5 to
    // 8.5 run into clips already there; a length of NaN or 0 is refused; 8 to 9 fits again.
    const Case placements[] = { { 4.0, 4.0, true },  { 3.0, 2.0, false },
                                { 7.5, 1.0, false }, { 8.0, std::nan (""), false },
                                { 8.0, 0.0, false }, { 8.0, 1.0, true } };

    for (const auto& c : placements)
    {
        song.addClipForState (a, 0.0, 1.0); // refused: overlaps the first clip
        const auto before = document.clips.size();
        const auto id = song.addClipForState (a, c.start, c.length);
        EXPECT_EQ (! id.isNull(), c.placed) << c.start << " " << c.length;
        EXPECT_EQ (document.clips.size(), before + (c.placed ? 1 : 0));
    }

    // This is the refusal from the start of the last round: the successful placement at beat 8
    // leaves the status text as it was.
    EXPECT_EQ (song.getStatusMessage(), "That part already contains a clip in this range.");

    // Sections start at the content end; a length of 0 becomes 1/960.
    const auto section = song.addSection ("Verse", 0.0);
    // The last clip covers beats 8 to 9, so the content ends at 9.
    EXPECT_EQ (document.findSection (section)->startBeat, 9.0);
    EXPECT_DOUBLE_EQ (document.findSection (section)->lengthBeats, 1.0 / 960.0);

    // Locking needs a performance; re-rolling unlocks and changes the seed.
    song.setClipNotesLocked (first, true);
    EXPECT_EQ (song.getStatusMessage(), "Prepare this variation before locking its notes.");
    EXPECT_FALSE (document.findClip (first)->lockedNotes);
    ASSERT_TRUE (preparationEnds());
    song.setClipNotesLocked (first, true);
    EXPECT_EQ (song.getClipStatusText (first), "Locked notes");
    // Copied by value, because re-rolling writes the new seed into the same recipe.
    const auto seed = document.findRecipe (document.findClip (first)->recipeId)->seed;
    song.rerollClip (first);
    EXPECT_FALSE (document.findClip (first)->lockedNotes);
    EXPECT_NE (document.findRecipe (document.findClip (first)->recipeId)->seed, seed);
    song.setClipLive (first, true);
    EXPECT_EQ (song.getClipStatusText (first), "Live");

    // Muting twice notifies once.
    const auto part = document.parts[0].id;
    notified = 0;
    song.setPartMuted (part, true);
    song.setPartMuted (part, true);
    EXPECT_EQ (notified, 1);
    song.setPartSolo (part, true);
    song.setPartSolo (part, true);
    // One call for the mute and one for the solo; setting a value that is already set notifies
    // nobody.
    EXPECT_EQ (notified, 2);

    // Automation lanes: one per address, a separate one per clip, an undo step each.
    const auto tempo = SongController::tempoParameterAddress();
    const auto lane = song.getOrCreateAutomationLane (tempo, juce::Uuid::null());
    EXPECT_EQ (song.getOrCreateAutomationLane (tempo, juce::Uuid::null()), lane);
    // The first undo point of the whole test: the placing, locking, re-rolling and muting above
    // asked for none, and neither did the second request, which returned the existing lane.
    EXPECT_EQ (undoSteps, 1);
    const auto perClip = song.getOrCreateAutomationLane (tempo, first);
    EXPECT_NE (perClip, lane);
    EXPECT_EQ (undoSteps, 2);

    // An address that no parameter answers to still gets a lane. It is named after the parameter
    // id and starts at the middle of the 0 to 1 range.
    const song::ParameterAddress unknown { juce::Uuid(), "nothing" };
    const auto unknownLane = song.getOrCreateAutomationLane (unknown, juce::Uuid::null());
    const auto& created = document.automation.back();
    EXPECT_EQ (created.id, unknownLane);
    EXPECT_EQ (created.name, "nothing");
    ASSERT_EQ (created.envelopes.size(), 1u);
    EXPECT_EQ (created.envelopes[0].points[0].value, 0.5f);
    // The envelope spans the song but is never shorter than four beats. Here the clips reach beat
    // 9, so the content end decides.
    EXPECT_EQ (created.envelopes[0].lengthBeats, std::max (document.getContentEndBeat(), 4.0));
    EXPECT_EQ (document.automation[0].name, "Song / Tempo");
}

TEST_F (SongFixture, TheTimerStopsWhenNothingIsPending)
{
    auto& song = controller();
    song.addClipForState (choice (0), 0.0, 4.0);
    EXPECT_TRUE (song.isTimerRunning());
    ASSERT_TRUE (preparationEnds());
    // The timer isn't stopped from outside: it has to find for itself, on a later tick, that no
    // work is left.
    ASSERT_TRUE (pumpUntil ([&] { return ! song.isTimerRunning(); }));
}

TEST_F (SongFixture, ASavedSongWithCurrentPerformancesLoadsWithoutRebuilding)
{
    auto& song = controller();
    song.addClipForState (choice (0), 0.0, 4.0);
    ASSERT_TRUE (preparationEnds());
    const auto saved = project.saveToState();

    ManualClockProject other;
    ASSERT_TRUE (other.project->restoreFromState (saved));
    auto& loaded = *other.project->getSongController();
    EXPECT_TRUE (loaded.isSongModeEnabled());
    ASSERT_EQ (loaded.getDocument().clips.size(), 1u);
    // Asks for an update and then ticks past the deadline, which would launch a build for a clip
    // that needed one.
    loaded.scheduleUpdate();
    const auto due = juce::Time::getMillisecondCounterHiRes() + 100.0;
    ASSERT_TRUE (engine::test::waitFor ([due] { return juce::Time::getMillisecondCounterHiRes() > due + 1.0; }));
    loaded.runTimerTickForTesting();
    EXPECT_FALSE (loaded.isPreparing()) << "nothing was launched";
    // Ready without a build, so the performance came out of the saved state.
    EXPECT_EQ (loaded.getClipStatusText (loaded.getDocument().clips[0].id), "Ready");

    // A project without a song loads an empty song in live mode.
    project.clear();
    EXPECT_FALSE (song.isSongModeEnabled());
    EXPECT_TRUE (song.getDocument().clips.empty());
}

} // namespace
} // namespace kalvo
