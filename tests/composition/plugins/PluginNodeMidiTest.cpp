/*
 * Pins down which MIDI messages a plug-in node sends for note events, in which order and on which
 * channels. Events enter through receiveNoteEvent, and the messages are read back from the song
 * queue bound to the rig's node, as text or with their generation and flush mark. Two paths are
 * covered: the plain one keeps the note's own channel, while the MPE one, chosen by the node's
 * internal type, spreads notes over channels 2 to 16 after a configuration burst. Reading empties
 * the queue, so many tests discard earlier output before the step they check. The last tests cover
 * reset, missing tracks, and how a queue is bound and replaced.
 */
#include "PluginNodeTestHelpers.h"

#include "platform/MTSManager.h"
#include "composition/io/ScopedEventOrigin.h"
#include "support/FakeMTSLibrary.h"

namespace kalvo
{
namespace
{

using Texts = std::vector<juce::String>;
using test::noteOff;
using test::noteOn;

//==============================================================================
TEST (PluginNodeMidi, PlainNotesPlayOnTheirChannelClampedToOneToSixteen)
{
    test::PluginNodeRig rig;
    // Channel 0 is raised to 1 and 20 lowered to 16. Velocity is scaled by 127 and truncated: 0.8
    // x 127 = 101.6 gives 101, and 0.5 x 127 = 63.5 gives 63.
    rig.node.receiveNoteEvent (noteOn (60, 0.8f, 0));
    rig.node.receiveNoteEvent (noteOn (62, 0.8f, 20));
    rig.node.receiveNoteEvent (noteOn (64, 0.5f, 5));
    EXPECT_EQ (rig.takeText(), (Texts { "on 1 60 101", "on 16 62 101", "on 5 64 63" }));
}

TEST (PluginNodeMidi, PlainRetriggerSendsNoteOffFirstAndStrayNoteOffStillGoesOut)
{
    test::PluginNodeRig rig;
    rig.node.receiveNoteEvent (noteOn (60));
    rig.node.receiveNoteEvent (noteOn (60));
    rig.node.receiveNoteEvent (noteOff (60));
    rig.node.receiveNoteEvent (noteOn (60));
    // Note 72 was never started, yet its note-off is passed on. The MPE path differs here: it
    // drops a note-off it has no voice for.
    rig.node.receiveNoteEvent (noteOff (72));
    EXPECT_EQ (rig.takeText(),
               (Texts { "on 1 60 101", "off 1 60", "on 1 60 101", "off 1 60", "on 1 60 101", "off 1 72" }));
}

TEST (PluginNodeMidi, PlainExpressionGoesOutOnlyWhenPresent)
{
    struct Case
    {
        // Bend runs from -1 to 1 around the centre 8192, the other three from 0 to 1. Zero counts
        // as absent on this path and produces no message.
        float pitchBend, aftertouch, pressure, slide;
        Texts expected;
    };
    // Bend is 8192 + bend x 8192, so -0.25 gives 6144, and 1.0 would give 16384 but is held at
    // 16383. The bend goes out before the note-on so that the note starts at its pitch; the other
    // expression follows it.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, { "on 3 60 101" } },
        { 0.5f, 0.0f, 0.0f, 0.0f, { "pb 3 12288", "on 3 60 101" } },
        { -1.0f, 0.0f, 0.0f, 0.0f, { "pb 3 0", "on 3 60 101" } },
        { 1.0f, 0.0f, 0.0f, 0.0f, { "pb 3 16383", "on 3 60 101" } },
        { -0.25f, 0.5f, 0.25f, 1.0f, { "pb 3 6144", "on 3 60 101", "at 3 60 63", "cp 3 31", "cc 3 74 127" } },
    };

    for (const auto& c : cases)
    {
        // A new rig for each case: with a shared one, note 60 would still be sounding and a
        // note-off would come first.
        test::PluginNodeRig rig;
        auto e = noteOn (60, 0.8f, 3);
        e.note.pitchBend = c.pitchBend;
        e.note.aftertouch = c.aftertouch;
        e.note.pressure = c.pressure;
        e.note.slide = c.slide;
        rig.node.receiveNoteEvent (e);
        EXPECT_EQ (rig.takeText(), c.expected) << "bend " << c.pitchBend;
    }
}

//==============================================================================
class PluginNodeMpe : public ::testing::Test
{
protected:
    // Notes take the MPE path because of the internal type "quadrel"; clearing it brings back the
    // plain path. The fake library shares its tables with the fixture, so a test can alter
    // retuning or filtering after the library has been handed over.
    void SetUp() override
    {
        MTSManager::instance().setLibraryForTesting (std::make_unique<test::FakeMTSLibrary> (tuning));
        MTSManager::instance().setMode (MTSManager::client);
        rig.node.internalType = "quadrel";
    }

    // The manager is a single instance that outlives the fixture, so the fake library must not
    // stay in it for other tests.
    void TearDown() override { MTSManager::instance().setLibraryForTesting (MTSLibrary::createMissing()); }

    // The expected configuration: registered parameter 6 on channel 1 announces 15 member
    // channels, then parameter 0 sets the bend range in semitones on channels 2 to 16. That makes
    // 3 + 15 x 3 = 48 messages.
    static Texts mpeConfiguration (int range = 48)
    {
        Texts t { "cc 1 101 0", "cc 1 100 6", "cc 1 6 15" };

        for (int ch = 2; ch <= 16; ++ch)
            for (auto s : { "cc " + juce::String (ch) + " 101 0", "cc " + juce::String (ch) + " 100 0",
                            "cc " + juce::String (ch) + " 6 " + juce::String (range) })
                t.push_back (s);

        return t;
    }

    // Skips the 48 configuration messages; this 48 is a message count, not the bend range. The
    // list must contain the whole configuration, or the start iterator would lie past the end.
    static Texts withoutConfiguration (const Texts& all) { return Texts (all.begin() + 48, all.end()); }

    std::shared_ptr<test::FakeMTSLibrary::Calls> tuning = std::make_shared<test::FakeMTSLibrary::Calls>();
    test::PluginNodeRig rig;
};

TEST_F (PluginNodeMpe, FirstNoteConfiguresTheZoneAndTakesChannelTwo)
{
    rig.node.receiveNoteEvent (noteOn (60));
    rig.node.receiveNoteEvent (noteOn (64));

    auto expected = mpeConfiguration();

    // The configuration is sent once, before the first note; the second note adds just its own
    // four messages on the next channel. Without a slide set by the test, controller 74 gets its
    // middle value 64.
    for (auto s :
         { "pb 2 8192", "on 2 60 101", "cp 2 0", "cc 2 74 64", "pb 3 8192", "on 3 64 101", "cp 3 0", "cc 3 74 64" })
        expected.push_back (s);

    EXPECT_EQ (rig.takeText(), expected);
}

TEST_F (PluginNodeMpe, PitchWheelAddsRetuningToTheNotesBend)
{
    // wheel = 8192 - trunc ((bend x R + retune) x (-8192 / R))
    struct Case
    {
        // pitchBend is a fraction of the range, retune and range are in semitones, and wheel is
        // the expected 14-bit value.
        float pitchBend;
        double retune;
        int range;
        int wheel;
    };
    // Truncation goes towards zero: a retune of -0.5 gives 85.33, cut to 85, so 8192 - 85 = 8107,
    // where rounding 8106.67 down would give 8106. At the far end, 49 x 170.67 = 8362.67 would
    // pass the top of the wheel and is held at 16383.
    const Case cases[] = {
        { 0.0f, 0.0, 48, 8192 },     { 0.0f, 0.5, 48, 8277 }, // 0.5 x 8192 / 48 = 85.33
        { 0.0f, -0.5, 48, 8107 },    { 0.5f, 0.0, 48, 12288 },
        { 0.25f, -0.31, 48, 10187 }, // (12 - 0.31) x 170.67 = 1995.09
        { 1.0f, 1.0, 48, 16383 }, // beyond the wheel's end
        { -1.0f, -2.0, 48, 0 },      { 0.0f, 1.0, 2, 12288 },
        { 0.0f, -0.25, 12, 8022 }, // -0.25 x 682.67 = -170.67
    };

    for (const auto& c : cases)
    {
        tuning->retuning[67] = c.retune;
        rig.node.setMpePitchBendRange (c.range);
        // The reset makes the next note send its configuration again, which withoutConfiguration
        // relies on, and frees channel 2 for every case. take() then drops the reset's own
        // messages.
        rig.node.reset();
        rig.take();

        auto e = noteOn (67);
        e.note.pitchBend = c.pitchBend;
        rig.node.receiveNoteEvent (e);

        const auto sent = withoutConfiguration (rig.takeText());
        ASSERT_FALSE (sent.empty());
        EXPECT_EQ (sent.front(), "pb 2 " + juce::String (c.wheel))
            << "bend " << c.pitchBend << " retune " << c.retune << " range " << c.range;
    }
}

TEST_F (PluginNodeMpe, ExpressionIsAlwaysSentOnMemberChannels)
{
    auto e = noteOn (60, 1.0f);
    // Values are truncated after scaling by 127: 0.75 gives 95 and 0.1 gives 12. Polyphonic
    // aftertouch appears here because it is set; the notes without it send none.
    e.note.aftertouch = 0.5f;
    e.note.pressure = 0.75f;
    e.note.slide = 0.1f;
    rig.node.receiveNoteEvent (e);
    EXPECT_EQ (withoutConfiguration (rig.takeText()),
               (Texts { "pb 2 8192", "on 2 60 127", "at 2 60 63", "cp 2 95", "cc 2 74 12" }));
}

TEST_F (PluginNodeMpe, SixteenthNoteStealsTheOldestChannelAndResetsIt)
{
    // Fifteen notes occupy channels 2 to 16, with note 40, the oldest, on channel 2.
    for (int i = 0; i < 15; ++i)
        rig.node.receiveNoteEvent (noteOn (40 + i));

    rig.take();
    rig.node.receiveNoteEvent (noteOn (90));
    // The stolen channel is silenced and its bend, pressure and slide are put back to neutral
    // before the new note sends its own values, so the same three messages appear twice.
    EXPECT_EQ (rig.takeText(), (Texts { "off 2 40", "pb 2 8192", "cp 2 0", "cc 2 74 64", "pb 2 8192", "on 2 90 101",
                                        "cp 2 0", "cc 2 74 64" }));
}

TEST_F (PluginNodeMpe, NoteOffsFollowTheirChannelsAndUnknownNotesSendNothing)
{
    rig.node.receiveNoteEvent (noteOn (60));
    rig.node.receiveNoteEvent (noteOn (62));
    rig.take();

    rig.node.receiveNoteEvent (noteOff (62));
    rig.node.receiveNoteEvent (noteOff (70));
    // Note 60 gets its note-off and starts again on channel 2, although channel 3 has just become
    // free too. The neutral values that go out when a channel is stolen are not sent here.
    rig.node.receiveNoteEvent (noteOn (60)); // retrigger keeps the note's voice apart
    EXPECT_EQ (rig.takeText(), (Texts { "off 3 62", "off 2 60", "pb 2 8192", "on 2 60 101", "cp 2 0", "cc 2 74 64" }));
}

TEST_F (PluginNodeMpe, FilteredNoteCountsButSendsNothing)
{
    tuning->filtered[61] = true;
    rig.node.receiveNoteEvent (noteOn (61));
    // Not even the configuration goes out, although this is the first note; the activity count
    // still rises.
    EXPECT_TRUE (rig.take().empty());
    EXPECT_EQ (rig.node.getActivityCount(), 1);
}

TEST_F (PluginNodeMpe, HostedPluginsStayOnThePlainPath)
{
    rig.node.internalType = {};
    rig.node.receiveNoteEvent (noteOn (60, 0.8f, 4));
    EXPECT_EQ (rig.takeText(), (Texts { "on 4 60 101" }));
}

TEST_F (PluginNodeMpe, ResetSendsTheConfigurationAgainBeforeTheNextNote)
{
    rig.node.receiveNoteEvent (noteOn (60));
    rig.node.reset();
    rig.take();
    rig.node.receiveNoteEvent (noteOn (60));
    const auto sent = rig.takeText();
    // 48 configuration messages plus bend, note-on, pressure and slide make 52. Index 48 is the
    // bend, so the note-on sits at 49, on channel 2 again because the reset forgot the earlier
    // note.
    ASSERT_EQ (sent.size(), 52u);
    EXPECT_EQ (Texts (sent.begin(), sent.begin() + 48), mpeConfiguration());
    EXPECT_EQ (sent[49], "on 2 60 101");
}

//==============================================================================
TEST (PluginNodeMidi, ResetBurstSilencesEveryChannelMarkedAsAFlush)
{
    test::PluginNodeRig rig;
    rig.node.receiveNoteEvent (noteOn (60));
    const auto before = rig.capture->getGeneration();

    rig.node.reset();
    // The flush mark must not outlast the reset, or later messages would carry it too.
    EXPECT_EQ (ScopedEventOrigin::current(), 0);

    const auto sent = rig.take();
    // One note-on from before the reset, then five messages for each of the 16 channels: 81 in
    // all.
    ASSERT_EQ (sent.size(), 1u + 16u * 5u);
    EXPECT_EQ (sent[0].generation, before); // stale: the consumer discards it
    EXPECT_EQ (sent[0].flushMark, 0);

    for (int ch = 1; ch <= 16; ++ch)
    {
        const auto c = juce::String (ch);
        // All sound off (120) and all notes off (123) silence the channel; the other three bring
        // bend, pressure and controller 74 back to neutral.
        const Texts expected { "cc " + c + " 120 0", "cc " + c + " 123 0", "pb " + c + " 8192", "cp " + c + " 0",
                               "cc " + c + " 74 64" };

        for (size_t i = 0; i < 5; ++i)
        {
            const auto& m = sent[1 + (size_t) (ch - 1) * 5 + i];
            EXPECT_EQ (m.text, expected[i]);
            EXPECT_EQ (m.flushMark, 1);
            // The generation rises before the burst is queued, so the older note-on becomes stale
            // while the burst itself stays current.
            EXPECT_EQ (m.generation, before + 1);
        }
    }

    // The sounding note was forgotten: the same note starts again without a note-off.
    rig.node.receiveNoteEvent (noteOn (60));
    EXPECT_EQ (rig.takeText(), (Texts { "on 1 60 101" }));
}

TEST (PluginNodeMidi, ResetWithoutTrackSendsNothing)
{
    test::PluginNodeRig rig;
    rig.node.setTrack (nullptr);
    rig.node.reset();
    EXPECT_TRUE (rig.take().empty());
}

TEST (PluginNodeMidi, MidiEffectHandlesNotesOnlyWhenItReceivesThemItself)
{
    test::PluginNodeRig rig;
    rig.node.midiEffect = true;

    for (int hosting : { PluginNode::Unconnected, PluginNode::OnInstrumentTrack })
    {
        rig.node.midiEffectHosting = hosting;
        rig.node.receiveNoteEvent (noteOn (60));
        EXPECT_TRUE (rig.take().empty());
    }

    rig.node.midiEffectHosting = PluginNode::Standalone;
    rig.node.receiveNoteEvent (noteOn (60));
    EXPECT_EQ (rig.takeText(), (Texts { "on 1 60 101" }));
    // The two silent notes count as well: activity is recorded whether or not the node sends the
    // note on.
    EXPECT_EQ (rig.node.getActivityCount(), 3);
}

TEST (PluginNodeMidi, WithoutTrackNotesAndRawMidiAreDropped)
{
    test::PluginNodeRig rig;
    rig.node.setTrack (nullptr); // a different track: the song binding goes too
    EXPECT_EQ (rig.node.getSongInputQueue(), nullptr);
    EXPECT_FALSE (rig.capture->isEnabled());

    // With the queue bound again, the missing track alone must be enough to stop the messages.
    rig.node.clearTrackBinding (rig.capture, [] { return 0.0; });
    rig.node.receiveNoteEvent (noteOn (60));
    rig.node.receiveNoteEvent (noteOn (61));
    rig.node.sendMidiMessage (juce::MidiMessage::controllerEvent (1, 7, 100));
    EXPECT_TRUE (rig.take().empty());
    // The two notes are counted; the raw controller message is not.
    EXPECT_EQ (rig.node.getActivityCount(), 2);
}

TEST (PluginNodeMidi, OversizedMessageSetsTheSongQueuesLostFlag)
{
    test::PluginNodeRig rig;
    // 2000 bytes framed as a system exclusive message are more than a queue entry takes. The
    // message is refused whole and leaves the lost flag behind.
    std::vector<uint8_t> sysex (2000, 0x01);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    rig.node.sendMidiMessage (juce::MidiMessage (sysex.data(), (int) sysex.size()));
    EXPECT_TRUE (rig.capture->hasLost());
    EXPECT_TRUE (rig.take().empty());
}

TEST (PluginNodeMidi, QueuedMessagesCarryTheSongBeat)
{
    test::PluginNodeRig rig;
    double beat = 3.5;
    rig.node.clearTrackBinding ({}, {});
    auto queue = std::make_shared<SongMidiInputQueue>();
    // The function is asked for the beat when a message is sent, so changing the captured variable
    // changes the next message's beat.
    rig.node.clearTrackBinding (queue, [&beat] { return beat; });
    rig.node.sendMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // A beat that is not a number cannot be placed in the song: the second message is dropped and
    // reported through the lost flag.
    beat = std::numeric_limits<double>::quiet_NaN();
    rig.node.sendMidiMessage (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));

    const auto* cell = queue->take();
    ASSERT_NE (cell, nullptr);
    EXPECT_DOUBLE_EQ (cell->beat, 3.5);
    // The taken cell belongs to the queue, so its beat is read before it is released and the next
    // one is asked for.
    queue->releaseTaken();
    EXPECT_EQ (queue->take(), nullptr);
    EXPECT_TRUE (queue->hasLost());
}

TEST (PluginNodeMidi, RebindingDisablesTheOldQueueAndStalesItsMessages)
{
    test::PluginNodeRig rig;
    const auto oldGeneration = rig.capture->getGeneration();
    auto other = std::make_shared<SongMidiInputQueue>();
    int calls = 0;

    rig.node.clearTrackBinding (rig.capture,
                                [&calls]
                                {
                                    ++calls;
                                    return 1.0;
                                }); // same queue: nothing changes
    rig.node.sendMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // Zero calls although a message was sent: binding the same queue again keeps the earlier beat
    // function.
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (rig.capture->getGeneration(), oldGeneration);

    rig.node.clearTrackBinding (other, [] { return 2.0; });
    EXPECT_FALSE (rig.capture->isEnabled());
    // The message sent above still carries the old generation, so this step up makes it stale.
    EXPECT_EQ (rig.capture->getGeneration(), oldGeneration + 1);
    EXPECT_TRUE (other->isEnabled());
    EXPECT_EQ (rig.node.getSongInputQueue(), other.get());

    rig.node.clearTrackBinding ({}, {});
    EXPECT_FALSE (other->isEnabled());
    EXPECT_EQ (rig.node.getSongInputQueue(), nullptr);
}

} // namespace
} // namespace kalvo
