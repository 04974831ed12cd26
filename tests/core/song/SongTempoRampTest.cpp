#include "SongControllerTestSupport.h"
#include "TakeFixture.h"

#include "song/automation/SongAutomationLane.h"
#include "song/tempo/SongTempoMap.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

/** A pattern of one note on each of its 4 beats into a synth, as the song's only part. */
struct RampFixture : public test::TakeFixture
{
    void SetUp() override
    {
        auto* mixer = project->addNode (std::make_unique<MixerNode>());
        auto patternNode = std::make_unique<Pattern>();
        patternNode->clearNotes();
        patternNode->addNotes (test::notesAt ({ 0, 1, 2, 3 }, 60));
        patternNode->setLength (4.0);
        pattern = dynamic_cast<Pattern*> (project->addNode (std::move (patternNode)));
        project->wireUpPattern (pattern);
        synth = test::loadPlainQuadrel (*project);
        ASSERT_NE (synth, nullptr);
        project->connectNodes (pattern, 0, synth, 0);
        project->connectNodes (synth, 0, mixer, 0);
    }

    /** A clip of the pattern over beats 0..8 and a tempo lane ramping from 120 to 240 BPM
        over them, in place and built. */
    void prepareRamp()
    {
        auto& song = controller();
        song.refreshParameterBridge();
        const song::SongStateChoice* choice = nullptr;

        for (const auto& c : song.getStateChoices())
            if (c.sourceNodeId == pattern->getId() && c.stateIndex == 0)
                choice = &c;

        ASSERT_NE (choice, nullptr);
        ASSERT_FALSE (song.addClipForState (*choice, 0.0, 8.0).isNull());
        const auto laneId =
            song.getOrCreateAutomationLane (song::SongController::tempoParameterAddress(), juce::Uuid::null());

        const auto normalised = [] (double bpm) { return (float) ((bpm - 20.0) / 280.0); };

        for (auto& lane : song.getDocument().automation)
        {
            if (lane.id != laneId)
                continue;

            ASSERT_EQ (lane.envelopes.size(), 1u);
            auto& envelope = lane.envelopes[0];
            envelope.startBeat = 0.0;
            envelope.lengthBeats = 8.0;
            envelope.points = { { 0.0, normalised (120.0), song::AutomationInterpolation::linear, 0.0f, 0.0f, 1.0f },
                                { 8.0, normalised (240.0), song::AutomationInterpolation::linear, 0.0f, 0.0f, 1.0f } };
        }

        song.documentChanged();
        ASSERT_TRUE (test::pumpUntil ([&] { return ! song.isPreparing(); }));
        song.runTimerTickForTesting(); // the song tempo is in place
        ASSERT_TRUE (song.isSongTempoActive());
    }

    Pattern* pattern = nullptr;
    PluginNode* synth = nullptr;
};

// A tempo lane ramping from 120 to 240 BPM over 8 beats: the song's notes come at
// the ramp's times, and the graph's clock keeps pace with the transport instead of
// being pulled back to it.
TEST_F (RampFixture, ATempoRampIsHeardAsARamp)
{
    ASSERT_NO_FATAL_FAILURE (prepareRamp());
    auto& song = controller();

    auto plugin = project->getEdit()->getPluginCache().createNewPlugin (test::MidiRecorderPlugin::xmlTypeName, {});
    auto& list = synth->getTrack()->pluginList;
    list.insertPlugin (plugin, list.indexOf (synth->getPlugin()));
    auto* recorder = dynamic_cast<test::MidiRecorderPlugin*> (plugin.get());
    ASSERT_NE (recorder, nullptr);
    project->getEdit()->getTransport().ensureContextAllocated (true);
    ASSERT_EQ (song.startPlayback (0.0), "");
    recorder->blockStart = 0;

    // The graph's clock steps each millisecond at the song tempo of its beat; the
    // transport follows the edit's tempo. They agree within the timer's 0.01 beat,
    // so the timer never pulls the clock back.
    const song::SongTempoMap map (song::buildSongTempoPoints (song.getDocument()));
    const auto& editTempo = project->getEdit()->tempoSequence;
    double clockBeat = 0.0, largestDrift = 0.0;

    for (int ms = 1; clockBeat < 8.0; ++ms)
    {
        clockBeat += map.getTempoAt (clockBeat) / 60.0 * 0.001;
        largestDrift = std::max (largestDrift, std::abs (editTempo.timeToBeats (ms * 0.001) - clockBeat));
    }

    play (260);
    song.stopPlayback();

    // Beat b of a ramp that gains k BPM a beat lies at 60 / k ln (1 + k b / 120) seconds.
    const auto k = 120.0 / (8.0 - 1.0e-4);
    std::vector<int> expected;

    for (int beat = 0; beat < 8; ++beat)
        expected.push_back ((int) std::lround (60.0 / k * std::log1p (k * beat / 120.0) * sampleRate));

    ASSERT_EQ (recorder->seen.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (recorder->seen[i], expected[i], 2) << "beat " << i;

    EXPECT_LT (largestDrift, 0.01) << "the clock and the transport went apart";
}


// Through the clock's own ticks: the graph clock, and with it the metronome, takes the
// ramp's tempo at its beat, and the transport stays at speed 1, since the edit's tempo
// sequence already carries the ramp.
TEST_F (RampFixture, TheGraphClockFollowsTheRampWhichTheAudioTakesOnce)
{
    ASSERT_NO_FATAL_FAILURE (prepareRamp());
    auto& song = controller();
    const song::SongTempoMap map (song::buildSongTempoPoints (song.getDocument()));
    auto& transport = project->getEdit()->getTransport();
    ASSERT_EQ (song.startPlayback (0.0), "");
    int checked = 0;

    play (240,
          [&]
          {
              const auto beat = project->getClock().getPosition();

              if (beat < 0.5 || beat > 7.5)
                  return;

              // One clock step (at most 8 ms) of the ramp apart at most.
              EXPECT_NEAR (project->getClock().getBpm(), map.getTempoAt (beat), 1.0) << "beat " << beat;
              EXPECT_NEAR (project->getMetronome().getTempo(), map.getTempoAt (beat), 1.0) << "beat " << beat;
              EXPECT_EQ (transport.getPlaybackSpeedRatio(), 1.0) << "beat " << beat;
              ++checked;
          });

    song.stopPlayback();
    EXPECT_GT (checked, 20);
}

} // namespace
} // namespace kalvo
