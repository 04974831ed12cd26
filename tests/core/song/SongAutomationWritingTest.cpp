/*
 * Plays scripted parameter gestures into the song's automation and counts the envelopes that each
 * pass leaves in the lanes. The fixture builds the graph and refreshes the parameter bridge; a
 * test then creates lanes, picks a mode, arms a lane and moves the playback position by hand
 * between gesture notifications. A pass is judged by what it adds to a lane and by the undo points
 * it asks for, which the fixture counts through the song's callback.
 */
#include "support/ProjectTestHelpers.h"

#include "composition/plugins/MixerNode.h"
#include "core/host/KalvoEngine.h"
#include "core/song/SongController.h"
#include "song/automation/AutomationRecorder.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using song::AutomationRecordMode;
using song::ParameterAddress;
using song::ParameterGesturePhase;

/** A synth into a mixer; the user moves the synth's gain from beat 1 to beat 2. */
struct WritingFixture : public ::testing::Test
{
    void SetUp() override
    {
        KalvoEngine::registerBuiltInPluginTypes (*p.engine);
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        synth = test::loadPlainQuadrel (project);
        ASSERT_NE (synth, nullptr);
        project.connectNodes (synth, 0, mixer, 0);
        // Comes after the nodes are in the graph, so that the synth's gain and pan are there to be
        // found when a lane is created or a gesture is notified.
        song().refreshParameterBridge();
        song().onUndoPointRequested = [this] { ++undoPoints; };
    }

    song::SongController& song() { return *project.getSongController(); }
    ParameterAddress gain() const { return { synth->getId(), "gain" }; }
    ParameterAddress pan() const { return { synth->getId(), "pan" }; }

    /** Begin at beat 1 (-12 dB), change at 1.5 (-6 dB) and 2 (0 dB), end at 2. */
    void moveGain()
    {
        auto& registry = song().getParameterRegistry();
        const std::pair<double, float> steps[] = { { 1.0, -12.0f }, { 1.5, -6.0f }, { 2.0, 0.0f } };

        for (size_t i = 0; i < std::size (steps); ++i)
        {
            // A notification carries a value but no time. The position has to be set first,
            // because the recorder places the value at the current playback beat.
            song().setPlaybackPosition (steps[i].first);
            registry.notifyGesture (gain(), i == 0 ? ParameterGesturePhase::begin : ParameterGesturePhase::change,
                                    steps[i].second);
        }

        // Sent with the position still at 2, so a touch pass covers beats 1 to 2.
        registry.notifyGesture (gain(), ParameterGesturePhase::end, 0.0f);
    }

    const song::SongAutomationLane* findLane (const juce::Uuid& id)
    {
        // The result points into the document, so look the lane up again after a step that may add
        // or replace lanes.
        for (const auto& lane : song().getDocument().automation)
            if (lane.id == id)
                return &lane;

        return nullptr;
    }

    // Must stay above the project reference: members are initialised in order of declaration, and
    // the reference is bound through this one.
    test::ManualClockProject p;
    KalvoProject& project = *p.project;
    PluginNode* synth = nullptr;
    int undoPoints = 0;
};

TEST_F (WritingFixture, OnlyTheArmedParameterWritesItsEnvelope)
{
    enum Armed
    {
        none,
        sameParameter,
        otherParameter
    };

    enum Afterwards
    {
        nothing,
        stop,
        returnToSong,
        releaseOfPlayback
    };

    struct Case
    {
        const char* name;
        int mode;
        Armed armed;
        Afterwards afterwards;
        // How many envelopes the pass adds to the gain lane, not how many the lane holds.
        size_t envelopes;
    };

    // Touch writes as soon as the control is let go. Latch holds the pass open after the release,
    // so it has added nothing until a stop, a return to the song or a release of playback ends it.
    // Read writes nothing, whatever follows.
    const Case cases[] = {
        { "touch", AutomationRecordMode::touch, sameParameter, nothing, 1 },
        { "latch before stop", AutomationRecordMode::latch, sameParameter, nothing, 0 },
        { "latch after stop", AutomationRecordMode::latch, sameParameter, stop, 1 },
        { "latch after Return to Song", AutomationRecordMode::latch, sameParameter, returnToSong, 1 },
        { "latch after a release of playback", AutomationRecordMode::latch, sameParameter, releaseOfPlayback, 1 },
        { "read", AutomationRecordMode::read, sameParameter, stop, 0 },
        { "read after Return to Song", AutomationRecordMode::read, sameParameter, returnToSong, 0 },
        { "nothing armed", AutomationRecordMode::touch, none, stop, 0 },
        { "another lane armed", AutomationRecordMode::touch, otherParameter, stop, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty song, so an envelope or a held value of the case before
        // can't count in this one.
        song().clearSong();
        song().refreshParameterBridge();
        const auto gainLane = song().getOrCreateAutomationLane (gain(), juce::Uuid::null());
        const auto panLane = song().getOrCreateAutomationLane (pan(), juce::Uuid::null());
        ASSERT_FALSE (gainLane.isNull());
        ASSERT_FALSE (panLane.isNull());

        song().setAutomationMode (c.mode);
        // A null id arms no lane.
        song().setAutomationTargetLane (c.armed == sameParameter    ? gainLane
                                        : c.armed == otherParameter ? panLane
                                                                    : juce::Uuid::null());
        // A new lane may come with an envelope of its own, so the checks compare with the state
        // before the gesture.
        const auto initialEnvelopes = findLane (gainLane)->envelopes.size();
        const auto initialValue = findLane (gainLane)->valueAt (0.5);
        const auto panEnvelopes = findLane (panLane)->envelopes.size();
        undoPoints = 0;
        moveGain();

        // A control let go in Read or Latch goes on overriding the song with its last value.
        song().runTimerTickForTesting();
        if (c.armed == sameParameter && c.mode != AutomationRecordMode::touch)
        {
            // Without a live value the fallback of -100 is far outside the tolerance around 0 dB,
            // so a missing override fails here too.
            EXPECT_NEAR (song().getLiveValue (gain()).value_or (-100.0f), 0.0f, 0.01f) << "the held value plays";
        }

        if (c.afterwards == stop)
            song().stopPlayback();

        if (c.afterwards == releaseOfPlayback)
            project.shutdownPlayback();

        if (c.afterwards == returnToSong)
        {
            // Moves on from beat 2 while the pass is still open, which shows that a latched pass
            // reaches to the point where it is ended and not just to the last move.
            song().setPlaybackPosition (3.0);
            song().returnToSongAutomation();
            EXPECT_EQ (song().getStatusMessage(), "Following song automation");

            // From now on the song plays its own value again, also at the next pass.
            EXPECT_FALSE (song().getLiveValue (gain()).has_value());
            song().runTimerTickForTesting();
            EXPECT_FALSE (song().getLiveValue (gain()).has_value()) << "the held value came back";
        }

        const auto* lane = findLane (gainLane);
        ASSERT_NE (lane, nullptr);
        ASSERT_EQ (lane->envelopes.size(), initialEnvelopes + c.envelopes);
        EXPECT_EQ (findLane (panLane)->envelopes.size(), panEnvelopes);
        // A release (a project replaced or closed) keeps the pass without an undo step of its own.
        EXPECT_EQ (undoPoints, c.afterwards == releaseOfPlayback ? 0 : (int) c.envelopes);

        if (c.envelopes == 0)
            continue;

        // The envelope runs from the grab, through the moves, to the release.
        const auto binding = song().getParameterRegistry().findBinding (gain());
        ASSERT_NE (binding, nullptr);
        const auto& envelope = lane->envelopes.back();
        EXPECT_NEAR (envelope.startBeat, 1.0, 1.0e-9);
        // Lanes store values from 0 to 1, so the binding turns them back into decibels before they
        // are compared. The fallback of -1 lies outside that range and stands for a lane without a
        // value there.
        EXPECT_NEAR (binding->convertFrom0to1 (lane->valueAt (1.0).value_or (-1.0f)), -12.0f, 0.01f);
        EXPECT_NEAR (binding->convertFrom0to1 (lane->valueAt (1.5).value_or (-1.0f)), -6.0f, 0.01f);
        EXPECT_EQ (lane->valueAt (0.5), initialValue); // untouched before the grab

        // A latched pass lasts until it is ended.
        if (c.mode == AutomationRecordMode::latch)
        {
            // The pass starts at beat 1. Return to Song ends it at 3, a length of 2; the other
            // endings find the position still at 2, a length of 1.
            EXPECT_NEAR (envelope.startBeat + envelope.lengthBeats, c.afterwards == returnToSong ? 3.0 : 2.0, 1.0e-9);
        }
    }
}

// The song tempo is registered as not recordable: moving it never writes its lane.
TEST_F (WritingFixture, GesturesOnTheSongTempoWriteNothing)
{
    const auto tempo = song::SongController::tempoParameterAddress();
    const auto tempoLane = song().getOrCreateAutomationLane (tempo, juce::Uuid::null());
    ASSERT_FALSE (tempoLane.isNull());
    song().setAutomationMode (AutomationRecordMode::touch);
    // Touch mode with the matching lane armed is the setting that writes an envelope for the gain,
    // so an unchanged count here is due to the parameter itself.
    song().setAutomationTargetLane (tempoLane);
    const auto initialEnvelopes = findLane (tempoLane)->envelopes.size();
    auto& registry = song().getParameterRegistry();
    song().setPlaybackPosition (1.0);
    registry.notifyGesture (tempo, ParameterGesturePhase::begin, 90.0f);
    song().setPlaybackPosition (2.0);
    registry.notifyGesture (tempo, ParameterGesturePhase::change, 140.0f);
    registry.notifyGesture (tempo, ParameterGesturePhase::end, 0.0f);
    // Ends a pass that might still be open, so that it would show in the count below.
    song().stopPlayback();
    EXPECT_EQ (findLane (tempoLane)->envelopes.size(), initialEnvelopes);
}

TEST_F (WritingFixture, NothingIsWrittenWhileATakeRecords)
{
    const auto gainLane = song().getOrCreateAutomationLane (gain(), juce::Uuid::null());
    song().setAutomationMode (AutomationRecordMode::touch);
    song().setAutomationTargetLane (gainLane);
    const auto initialEnvelopes = findLane (gainLane)->envelopes.size();
    ASSERT_EQ (song().startRecording(), "");
    moveGain();
    // The take must still be running after the moves; otherwise the unchanged count would say
    // nothing about recording.
    ASSERT_TRUE (song().isRecording());
    EXPECT_EQ (findLane (gainLane)->envelopes.size(), initialEnvelopes);
}

} // namespace
} // namespace kalvo
