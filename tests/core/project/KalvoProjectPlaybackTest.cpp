/*
 * Checks that projects built from patterns, instruments, effects and a Mixer make the right sound
 * and keep the right tracks. The playback tests render a manual-clock project to a buffer and
 * compare peaks in time windows around the known note times, using track mutes to choose which
 * instrument is heard. Other tests load or remove nodes and then look at the tracks, their outputs
 * and their mute flags. The last one plays through a real audio device and polls the master meter,
 * so it runs only when an environment variable asks for it.
 */
#include "support/ProjectTestHelpers.h"

#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/presets/InternalPluginHelpers.h"
#include "audio/tabora/TaboraPlugin.h"
#include "core/host/KalvoEngine.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "support/ChildProcessHelpers.h"
#include "support/MdaLv2.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

using test::renderProject;

// These are -40 dB and -80 dB. The wide gap between them keeps a faint residue from passing as a
// note, or a quiet note as silence.
constexpr float soundThreshold = 0.01f;
constexpr float silenceThreshold = 1.0e-4f;

// At 120 BPM a beat lasts 0.5 s; the pattern plays two short notes per 4-beat loop.
constexpr double firstNoteSeconds = 0.5, secondNoteSeconds = 1.5;

// Wires one pattern to each instrument that could be loaded, and each of those to the Mixer. The
// project takes over the nodes, so the pointers kept here are valid only while it holds them; jx10
// stays null when the LV2 plug-in is not available.
struct PatternIntoInstruments
{
    explicit PatternIntoInstruments (ManualClockProject& p) : project (*p.project)
    {
        mixer = project.addNode (std::make_unique<MixerNode>());

        auto patternNode = std::make_unique<Pattern>();
        patternNode->clearNotes();

        // Beats 1 and 3 are 0.5 s and 1.5 s. Each note lasts 0.125 s, so the first one has 0.875 s
        // to die away before the second.
        for (auto start : { 1.0, 3.0 })
        {
            Note note;
            note.start = start;
            note.duration = 0.25;
            note.pitch = 57;
            note.velocity = 1.0f;
            patternNode->addNote (note);
        }

        pattern = project.addNode (std::move (patternNode));

        fourOsc = test::loadPlainQuadrel (project);

        if (test::addKnownLv2Plugin (*p.engine, "MDA JX10"))
            jx10 = dynamic_cast<PluginNode*> (project.loadPluginAsNode ("MDA JX10", "LV2"));

        for (auto* instrument : instruments())
        {
            project.connectNodes (pattern, 0, instrument, 0);
            project.connectNodes (instrument, 0, mixer, 0);
        }
    }

    // Skips the instruments that did not load, so callers can loop over the result without null
    // checks.
    std::vector<PluginNode*> instruments() const
    {
        std::vector<PluginNode*> result;

        for (auto* n : { fourOsc, jx10 })
            if (n != nullptr)
                result.push_back (n);

        return result;
    }

    KalvoProject& project;
    CompositionNode* mixer = nullptr;
    CompositionNode* pattern = nullptr;
    PluginNode* fourOsc = nullptr;
    PluginNode* jx10 = nullptr;
};

TEST (KalvoProjectPlayback, APatternIntoTwoInstrumentsSoundsAtItsNoteTimesOnly)
{
    ManualClockProject p;
    PatternIntoInstruments graph (p);

    ASSERT_NE (graph.fourOsc, nullptr);

    KALVO_REQUIRE_MDA_LV2 (graph.jx10 != nullptr);

    for (auto* solo : graph.instruments())
    {
        // One instrument at a time: each must play the pattern by itself.
        for (auto* other : graph.instruments())
            other->getTrack()->setMute (other != solo);

        // Long enough for both notes, but over before the 4-beat loop restarts at 2 s.
        const auto out = renderProject (p, 1.9);
        const auto* name = solo->name.toRawUTF8();

        // Nothing before the first note; its onset within two blocks of its time.
        EXPECT_LT (test::peakBetween (out, 0.0, firstNoteSeconds - 0.01), silenceThreshold) << name;
        EXPECT_NEAR (test::firstSoundAfter (out, 0.0, soundThreshold), firstNoteSeconds, 0.025) << name;

        // The second note starts at its time: a clear rise over what rings before it.
        const auto before = test::peakBetween (out, secondNoteSeconds - 0.06, secondNoteSeconds - 0.01);
        // The two windows, 1.44 to 1.49 s and 1.51 to 1.56 s, are equally long and each keep 10 ms
        // clear of the onset, so a small shift of the note does not put its attack in the "before"
        // window.
        const auto after = test::peakBetween (out, secondNoteSeconds + 0.01, secondNoteSeconds + 0.06);
        EXPECT_GT (after, soundThreshold) << name;
        EXPECT_GT (after, 2.0f * before) << name;

        // The note-off arrived: the first note dies away before the second one.
        EXPECT_LT (test::peakBetween (out, secondNoteSeconds - 0.1, secondNoteSeconds - 0.01),
                   0.5f * test::peakBetween (out, firstNoteSeconds, firstNoteSeconds + 0.2))
            << name;
    }

    // Both together, through the Mixer, as the project plays.
    for (auto* instrument : graph.instruments())
        instrument->getTrack()->setMute (false);

    // One second holds the first note but not the second, which is enough to show that the
    // instruments sound once unmuted.
    const auto both = renderProject (p, 1.0);
    EXPECT_LT (test::peakBetween (both, 0.0, firstNoteSeconds - 0.01), silenceThreshold);
    EXPECT_GT (test::peakBetween (both, firstNoteSeconds, firstNoteSeconds + 0.1), soundThreshold);
}

TEST (KalvoProjectPlayback, RemovingThePatternConnectionSilencesTheProject)
{
    ManualClockProject p;
    PatternIntoInstruments graph (p);
    ASSERT_NE (graph.fourOsc, nullptr);

    // Proves that the graph sounds while connected; without this, the silence checked below could
    // come from a project that never played.
    ASSERT_GT (test::peakBetween (renderProject (p, 1.0), 0.4, 1.0), soundThreshold);

    // The connections were made from port 0 to port 0, while the call passes -1 for both ports, so
    // the test relies on -1 matching them.
    for (auto* instrument : graph.instruments())
        p.project->unwireConnection (graph.pattern, instrument, -1, -1);

    EXPECT_LT (test::peakBetween (renderProject (p, 1.9), 0.0, 1.9), silenceThreshold);
}

TEST (KalvoProjectPlayback, AFailedPluginLoadLeavesOnlyTheTrackItHadMade)
{
    ManualClockProject p;
    auto& project = *p.project;

    // One load that has to fail, with the name of the track it may leave behind. The type name is
    // case-sensitive: "Quadrel" is a display name, whereas the internal type is "quadrel".
    struct Case
    {
        const char* what;
        // Kept as a callable so that the load runs inside the loop, after the existing tracks have
        // been noted, and not while the table is being built.
        std::function<CompositionNode*()> load;
        const char* trackLeft; // the empty track the failed load leaves, "" none
    };
    // An effect's track comes before its search; a plug-in the engine cannot make leaves the track made for it.
    const Case cases[] = {
        { "missing instrument", [&] { return project.loadPluginAsNode ("No Such Synth", "VST3"); }, "" },
        { "missing effect", [&] { return project.loadEffectAsNode ("No Such Effect", {}); }, "No Such Effect" },
        { "missing MIDI effect", [&] { return project.loadMidiEffectAsNode ("No Such Arp", {}); }, "" },
        { "unknown built-in", [&] { return project.loadInternalPluginAsNode ("Quadrel"); }, "" },
        { "unregistered built-in", [&] { return project.loadInternalPluginAsNode ("tabora"); }, "Tabora" },
        { "unknown effect", [&] { return project.loadInternalEffectAsNode ("flanger"); }, "" },
    };

    for (const auto& c : cases)
    {
        // The cases share one project, so leftover tracks pile up. The "No Such Effect" track from
        // the second case is still there in the third and must not be counted again, hence the
        // comparison with the tracks present before each load.
        const auto before = project.getEdit()->getAudioTracks();
        EXPECT_EQ (c.load(), nullptr) << c.what;
        EXPECT_TRUE (project.getNodes().empty()) << c.what;

        juce::StringArray added;
        for (auto* track : project.getEdit()->getAudioTracks())
            if (! before.contains (track))
                added.add (track->getName());
        // Joining the names also catches surplus tracks: two new ones would give "A,B", which
        // matches no expected value.
        EXPECT_EQ (added.joinIntoString (","), c.trackLeft) << c.what;
    }
}

TEST (KalvoProjectPlayback, BuiltInNodesGetTheirTracksNamesAndFlags)
{
    ManualClockProject p;
    auto& project = *p.project;
    // Needs to exist before the reverb loads, so that the reverb's track can be checked for
    // sending its output there.
    project.ensureMasterTrack();

    auto* synth = test::loadPlainQuadrel (project);
    auto* reverb = dynamic_cast<PluginNode*> (project.loadInternalEffectAsNode ("reverb"));
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (reverb, nullptr);

    EXPECT_EQ (synth->name, "Quadrel");
    EXPECT_EQ (synth->internalType, "quadrel");
    EXPECT_FALSE (synth->effect);
    EXPECT_EQ (synth->getTrack()->getName(), "Quadrel");
    EXPECT_EQ (project.findTrackForNode (synth), synth->getTrack());
    // The two nodes are the synth and the reverb: loading a plug-in node also enters it in lane 0
    // of the clock.
    EXPECT_EQ (project.getClock().getLane (0).nodes.size(), 2u);

    EXPECT_EQ (reverb->name, "Reverb");
    EXPECT_TRUE (reverb->effect);
    // Nothing connects the reverb to a Mixer here, so its track stays muted. The effect chain test
    // below shows the mute going away once such a path exists.
    EXPECT_TRUE (reverb->getTrack()->isMuted());
    EXPECT_EQ (reverb->getTrack()->getOutput().getDestinationTrack(), project.getMasterTrack());

    // The effect sits in front of the track's own volume and meter.
    auto& plugins = reverb->getTrack()->pluginList;
    EXPECT_EQ (plugins.indexOf (reverb->getPlugin()), 0);
    // If the effect were alone on its track, the last plug-in would be the effect itself and the
    // types would be equal.
    EXPECT_NE (plugins.getPlugins().getLast()->getPluginType(), reverb->getPlugin()->getPluginType());

    // A second node of the same name keeps its own track when the first goes.
    auto* twin = test::loadPlainQuadrel (project);
    ASSERT_NE (twin, nullptr);
    // The nodes share a name, so finding a track by name could delete or return the wrong one. The
    // pointer is noted before the removal to tell the two apart.
    auto* twinTrack = twin->getTrack();
    project.removeNode (synth);
    EXPECT_TRUE (project.getEdit()->getAudioTracks().contains (twinTrack));
    EXPECT_EQ (project.findTrackForNode (twin), twinTrack);
}

TEST (KalvoProjectPlayback, BuiltInInstrumentNodesStartWithTheirFactorySoundAndPlayThePattern)
{
    ManualClockProject p;
    // Has to come before the loads below, which look these plug-ins up by their type.
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    PatternIntoInstruments graph (p);
    auto& project = *p.project;
    graph.fourOsc->getTrack()->setMute (true);

    for (auto* type : { "tabora", "lirune", "dromko" })
    {
        auto* node = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode (type));
        ASSERT_NE (node, nullptr) << type;
        project.connectNodes (graph.pattern, 0, node, 0);
        project.connectNodes (node, 0, graph.mixer, 0);

        // The pattern plays A3 (57): the drum synth answers only its own notes.
        if (auto* drums = dynamic_cast<DromkoPlugin*> (node->getPlugin()))
        {
            // The drum synth would stay silent on this pattern, so its factory state is checked
            // directly and the render is skipped.
            EXPECT_EQ (drums->channels[4].name, "Clap"); // the default kit
            EXPECT_FLOAT_EQ (drums->getAutomatableParameterByID ("masterLevel")->getCurrentValue(), 0.6f);
            node->getTrack()->setMute (true);
            continue;
        }

        if (auto* voice = dynamic_cast<LirunePlugin*> (node->getPlugin()))
        {
            // The starting preset is random, so no single lyric can be expected. Instead, the
            // lyric text of each preset is collected and the node's own text has to be among them.
            juce::StringArray lyrics;

            for (int i = 0; i < InternalPluginHelpers::getNumLirunePresets(); ++i)
            {
                // A fresh plug-in for each preset, so that no text from the previous one carries
                // over. It is never put on a track and does not affect the render.
                auto reference = project.getEdit()->getPluginCache().createNewPlugin (LirunePlugin::xmlTypeName, {});
                InternalPluginHelpers::applyLirunePreset (*dynamic_cast<LirunePlugin*> (reference.get()), i, 0);
                lyrics.add (dynamic_cast<LirunePlugin*> (reference.get())->getLyricStateText (0));
            }

            EXPECT_TRUE (lyrics.contains (voice->getLyricStateText (0))) << voice->getLyricStateText (0);
        }

        // Done after the new node is wired, because connecting nodes can change a track's mute, as
        // the effect chain test shows.
        for (auto* other : graph.instruments())
            other->getTrack()->setMute (true);

        // The factory sound is drawn at random: a pad's slow attack gets to only
        // -45 dB in the pattern's short note, so any audible sound will do.
        constexpr float audibleThreshold = 1.0e-3f;
        // A level of -45 dB is about 0.0056: too low for soundThreshold at 0.01, but clear of the
        // 0.001 used here. The 1.2 s render ends before the second note.
        const auto out = renderProject (p, 1.2);
        EXPECT_LT (test::peakBetween (out, 0.0, firstNoteSeconds - 0.01), silenceThreshold) << type;
        EXPECT_GT (test::peakBetween (out, firstNoteSeconds, 1.1), audibleThreshold) << type;
        // A peak of 1.0 is full scale, so a factory sound that would clip fails here.
        EXPECT_LT (test::peakBetween (out, 0.0, 1.2), 1.0f) << type;
        project.stopPlayback();
        // Mutes this instrument before the next type is loaded, so that each render holds one new
        // instrument alone.
        node->getTrack()->setMute (true);
    }
}

TEST (KalvoProjectPlayback, AnEffectChainRoutesTheInstrumentIntoTheEffectTrack)
{
    ManualClockProject p;
    auto& project = *p.project;
    project.ensureMasterTrack();

    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    auto* synth = test::loadPlainQuadrel (project);
    auto* delay = dynamic_cast<PluginNode*> (project.loadInternalEffectAsNode ("delay"));

    project.connectNodes (delay, 0, mixer, 0);
    project.connectNodes (synth, 0, delay, 0);

    // An effect chain is expressed through track outputs: the instrument's track feeds the
    // effect's track and no longer goes straight to the master.
    EXPECT_EQ (synth->getTrack()->getOutput().getDestinationTrack(), delay->getTrack());
    EXPECT_FALSE (delay->getTrack()->isMuted());
    EXPECT_TRUE (project.hasPathToMixer (synth));

    // Deleting the effect sends the instrument back to the master, muted: it no longer reaches the Mixer.
    auto* synthTrack = synth->getTrack();
    project.removeNode (delay);
    EXPECT_EQ (synthTrack->getOutput().getDestinationTrack(), project.getMasterTrack());
    EXPECT_TRUE (synthTrack->isMuted());
}

//==============================================================================
TEST (KalvoProjectRealtime, MasterMeterMovesWhilePlayingAndFallsAfterStop)
{
    if (juce::SystemStats::getEnvironmentVariable ("KALVO_TEST_JACK", {}).isEmpty())
        GTEST_SKIP() << "needs the JACK dummy server (KALVO_TEST_JACK=1)";

    auto engine = engine::test::makeTestEngine();
    const auto error = engine->getDeviceManager().initialise();
    ASSERT_TRUE (error.isEmpty()) << error;
    // An empty error string alone does not prove that a device is open; a running one also reports
    // a sample rate.
    ASSERT_GT (engine->getDeviceManager().getSampleRate(), 0.0);

    {
        // The inner scope destroys the project before the devices are closed and before the engine
        // it refers to goes away.
        KalvoProject project (*engine);
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        auto pattern = std::make_unique<Pattern>();
        pattern->clearNotes();

        // Starts a note each half beat, the last at beat 3.5, with gaps of only 0.1 beat. The
        // meter therefore gets fresh peaks almost all the time, whenever it is polled.
        for (int i = 0; i < 8; ++i)
        {
            Note note;
            note.start = i * 0.5;
            note.duration = 0.4;
            note.pitch = 60;
            note.velocity = 1.0f;
            pattern->addNote (note);
        }

        auto* patternNode = project.addNode (std::move (pattern));
        auto* synth = test::loadPlainQuadrel (project);
        ASSERT_NE (synth, nullptr);
        project.connectNodes (patternNode, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);

        project.play();
        auto* master = project.getMasterTrack();
        ASSERT_NE (master, nullptr);
        auto* meter = master->getLevelMeterPlugin();
        ASSERT_NE (meter, nullptr);

        engine::LevelMeasurer::Client client;
        meter->measurer.addClient (client);

        // Reading clears the stored level, so each poll sees just what came in since the last one.
        // Otherwise the peak from playback would linger and the fall after stop could not be seen.
        const auto peakDb = [&client]
        { return std::max (client.getAndClearAudioLevel (0), client.getAndClearAudioLevel (1)); };
        auto moved = test::pumpUntil ([&] { return peakDb() > -40.0f; });
        EXPECT_TRUE (moved);

        project.stop();
        auto fell = test::pumpUntil ([&] { return peakDb() < -90.0f; });
        EXPECT_TRUE (fell);
        // The client is a local object that the measurer refers to, so it must be removed before
        // it goes out of scope. The checks after addClient are EXPECTs, which do not return early
        // and skip this.
        meter->measurer.removeClient (client);
    }

    engine->getDeviceManager().closeDevices();
}

} // namespace
} // namespace kalvo
