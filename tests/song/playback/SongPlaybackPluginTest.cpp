/*
 * Drives a song player block by block and compares the MIDI it leaves on the track, as text with
 * beats, with what the schedule asks for. A schedule goes in through setSchedule with a switch
 * beat, and each block then mixes its events with the track's live MIDI and the messages queued
 * for the player. The tests cover jumps, resets, schedule switches, live ranges, muting, stopping
 * and capture. Others check which schedules are still held after a hand-over, also with blocks
 * running on a second thread, and that rendering does not allocate.
 */
#include "SongMidiTestText.h"

#include "support/AllocationCounter.h"
#include "support/EngineTestHelpers.h"

#include "composition/io/SongMidiInputQueue.h"
#include "song/playback/SongPlaybackPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace kalvo::song
{
namespace
{

using juce::MidiMessage;

// At 120 BPM a beat lasts 0.5 s, which is where the factors 0.5 and 2.0 in the fixture come from.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480; // 0.02 beats at 120 BPM
constexpr double beatsPerBlock = 0.02;

MidiMessage on (int note, int channel = 1) { return MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
MidiMessage off (int note, int channel = 1) { return MidiMessage::noteOff (channel, note, (juce::uint8) 0); }

/** A song player on its own, fed blocks by the test as a track would at 120 BPM. */
struct PlayerFixture : public ::testing::Test
{
    // Registering the type comes before creating the plug-in by name, and initialise before any
    // block. The song starts enabled, so a test only has to hand over a schedule.
    PlayerFixture()
    {
        engine->getPluginManager().createBuiltInType<SongPlaybackPlugin>();
        plugin = edit->getPluginCache().createNewPlugin (SongPlaybackPlugin::xmlTypeName, {});
        player = dynamic_cast<SongPlaybackPlugin*> (plugin.get());
        player->initialise ({ sampleRate, blockSize, 0.0 });
        player->setSongEnabled (true);
        audio.setSize (2, blockSize);
    }

    // The events are given in beat order. Without an end beat of its own a test gets 64, far
    // beyond what most of them play.
    static std::unique_ptr<SongPlaybackSchedule> schedule (std::vector<SongMidiEvent> events, double endBeat = 64.0)
    {
        auto s = std::make_unique<SongPlaybackSchedule>();
        s->events = std::move (events);
        s->endBeat = endBeat;
        return s;
    }

    /** One block from a beat, on what the track's MIDI holds. */
    void render (double startBeat, bool playing = true)
    {
        engine::PluginRenderContext rc;
        rc.destBuffer = &audio;
        rc.bufferNumSamples = blockSize;
        rc.bufferForMidiMessages = &midi;
        // The context carries the block's time range in seconds: a block at beat 1.0 runs from 0.5
        // s to 0.51 s.
        rc.editTime = { startBeat * 0.5, (startBeat + beatsPerBlock) * 0.5 };
        rc.isPlaying = playing;
        rc.tempoMap = &tempo;
        player->applyToBuffer (rc);
    }

    /** One block from a beat; what the player left on the track as "text@beat". */
    juce::StringArray block (double startBeat, std::vector<std::pair<double, MidiMessage>> incoming = {},
                             bool playing = true)
    {
        // Whatever the last block left on the track is removed first, so the result belongs to
        // this block alone.
        midi.clear();

        // Incoming beats become seconds from the block's start. Beat 1.01 in a block at 1.0 is
        // stamped 0.005 s, and the loop after the render turns stamps back into beats the same
        // way.
        for (auto& [beat, m] : incoming)
            midi.addMidiMessage (m, (beat - startBeat) * 0.5);

        render (startBeat, playing);
        juce::StringArray out;

        for (const auto& m : midi)
            out.add (test::midiText (m) + "@" + juce::String (startBeat + m.getTimeStamp() * 2.0, 4));

        return out;
    }

    /** Blocks from one beat up to (not including) another, joined. */
    juce::String play (double from, double to)
    {
        juce::StringArray all;

        // Each start is computed from the index and not summed up, so rounding errors do not pile
        // up over many blocks. The 1e-9 stops a start that lands just below the end from adding a
        // block.
        for (int i = 0; from + i * beatsPerBlock < to - 1e-9; ++i)
            all.addArray (block (from + i * beatsPerBlock));

        return all.joinIntoString (",");
    }

    // The engine comes first, then the edit, then the plug-in, so that they are destroyed in the
    // opposite order.
    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine);
    engine::Plugin::Ptr plugin;
    SongPlaybackPlugin* player = nullptr;
    engine::MidiMessageArray midi { 20000 };
    juce::AudioBuffer<float> audio;
    engine::TempoSequence::Map tempo;
};

//==============================================================================
TEST_F (PlayerFixture, EventsPlayAtTheirBeatsAndTheEndBeatFlushes)
{
    // The event at 1.0 falls on the end beat and does not play. Note 62, still held, is released
    // there, and the blocks that follow up to 1.2 add nothing.
    player->setSchedule (schedule ({ { 0.0, on (60) }, { 0.5, off (60) }, { 0.99, on (62) }, { 1.0, on (64) } }, 1.0),
                         -1.0);

    EXPECT_EQ (play (0.0, 1.2), "on1:60@100@0.0000,off1:60@0.5000,on1:62@100@0.9900,off1:62@1.0000");
}

TEST_F (PlayerFixture, AJumpSilencesWhatSoundsThenChasesTheNewPosition)
{
    player->setSchedule (schedule ({ { 0.0, MidiMessage::controllerEvent (1, 7, 90) },
                                     { 0.0, on (60) },
                                     { 2.0, MidiMessage::programChange (1, 5) },
                                     { 2.0, on (67) },
                                     { 9.0, on (72) } }),
                         -1.0);
    // Five blocks end at beat 0.1, so a block at 5.0 does not follow on and counts as a jump.
    play (0.0, 0.1);

    // From beat 0.1 to beat 5: note 60 goes, the state at 5 comes, before any event of the block.
    EXPECT_EQ (block (5.0).joinIntoString (","), "off1:60@5.0000,pc1=5@5.0000,cc1:7=90@5.0000,on1:60@100@5.0000,"
                                                 "on1:67@100@5.0000");
    EXPECT_EQ (block (5.02).joinIntoString (","), "") << "no jump: nothing again";
}

TEST_F (PlayerFixture, AResetRequestResynchronisesWithoutAJump)
{
    player->setSchedule (schedule ({ { 0.0, on (60) } }), -1.0);
    play (0.0, 0.04);
    // The next block follows on exactly from the last, so it is only this request that makes it
    // release note 60 and chase it again.
    player->requestReset();

    EXPECT_EQ (block (0.04).joinIntoString (","), "off1:60@0.0400,on1:60@100@0.0400");
}

// A negative switch beat asks for the switch at the next block, whatever its beat.
struct SwitchCase
{
    const char* what;
    double switchBeat;
    const char* expected;
};

// PlayerFixture is a gtest Test already, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PlayerSwitches : public PlayerFixture, public ::testing::WithParamInterface<SwitchCase>
{
};

TEST_P (PlayerSwitches, ANewScheduleTakesOverAtItsSwitchBeat)
{
    const auto& c = GetParam();
    player->setSchedule (schedule ({ { 0.0, on (60) }, { 12.01, on (61) } }), -1.0);
    play (10.0, 10.06);

    // Both schedules have an event at 12.01, so hearing 71 and not 61 shows which one plays. Note
    // 70 began at beat 0, long before the switch, and can only sound because the new schedule is
    // chased at the switch point.
    player->setSchedule (schedule ({ { 0.0, on (70) }, { 12.01, on (71) } }), c.switchBeat);
    EXPECT_EQ (play (10.06, 12.04), juce::String (c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, PlayerSwitches,
                          ::testing::Values (SwitchCase { "at beat 12, inside the block that holds it", 12.0,
                                                          "off1:60@12.0000,on1:70@100@12.0000,on1:71@100@12.0100" },
                                             SwitchCase { "at the next block", -1.0,
                                                          "off1:60@10.0600,on1:70@100@10.0600,on1:71@100@12.0100" }));

TEST_F (PlayerFixture, LiveInputPassesOnlyInsideLiveRanges)
{
    auto s = schedule ({ { 0.0, on (60) }, { 1.5, on (62) } });
    // The range includes its start and excludes its end. The song's note 62 at 1.5 lies inside it:
    // it does not play there but still counts when the song is chased at 2.0.
    s->liveRanges = { { 1.0, 2.0 } };
    player->setSchedule (std::move (s), -1.0);
    play (0.0, 0.98);

    // Outside the range the live notes are removed; entering it flushes the song's note.
    EXPECT_EQ (block (0.98, { { 0.99, on (40) } }).joinIntoString (","), "");
    EXPECT_EQ (block (1.0, { { 1.01, on (42) } }).joinIntoString (","), "off1:60@1.0000,on1:42@100@1.0100");
    // Nothing else comes in during these blocks, and note 42 stays held through them.
    play (1.02, 1.98);
    // Note 44 is stamped past the range's end and is removed. The next block therefore releases
    // only 42 and 43, the live notes that got through.
    EXPECT_EQ (block (1.98, { { 1.99, on (43) }, { 2.005, on (44) } }).joinIntoString (","), "on1:43@100@1.9900");

    // Leaving it flushes the live notes and chases the song's state there.
    EXPECT_EQ (block (2.0).joinIntoString (","), "off1:42@2.0000,off1:43@2.0000,on1:60@100@2.0000,on1:62@100@2.0000");
}

TEST_F (PlayerFixture, AnAudioOnlyPlayerLeavesTheTracksMidiAlone)
{
    auto s = schedule ({ { 0.0, on (60) } });
    // Nothing of the song's own MIDI is heard, and the live note passes although the schedule has
    // no live range.
    s->audioOnly = true;
    s->audioPart = true;
    player->setSchedule (std::move (s), -1.0);

    EXPECT_EQ (block (0.0, { { 0.01, on (40) } }).joinIntoString (","), "on1:40@100@0.0100");
}

TEST_F (PlayerFixture, AnInaudibleAudioPartSilencesItsMidiAndAudio)
{
    auto s = schedule ({ { 0.0, on (60) } });
    s->audioPart = true;
    player->setSchedule (std::move (s), -1.0);
    play (0.0, 0.04);
    player->setAudible (false);
    audio.clear();
    // Puts a sample on the track so that there is something to silence. The held note 60 is
    // released at the block's start, and the live note 40 does not get through either.
    audio.setSample (0, 10, 0.5f);

    EXPECT_EQ (block (0.04, { { 0.05, on (40) } }).joinIntoString (","), "off1:60@0.0400");
    EXPECT_EQ (audio.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (PlayerFixture, StoppedOrDisabledItPlaysNothingAndLetsLiveMidiThrough)
{
    player->setSchedule (schedule ({ { 0.0, on (60) } }), -1.0);
    // The last argument stops the transport: note 60 is due at this very beat but stays silent.
    // The song being disabled gives the same result while the transport runs.
    EXPECT_EQ (block (0.0, { { 0.01, on (40) } }, false).joinIntoString (","), "on1:40@100@0.0100");

    player->setSongEnabled (false);
    EXPECT_EQ (block (0.0, { { 0.01, on (41) } }).joinIntoString (","), "on1:41@100@0.0100");
}

//==============================================================================
TEST_F (PlayerFixture, QueuedNodeMidiPlaysAtItsBeatOrWaitsForItsBlock)
{
    auto s = schedule ({});
    // A live range over the whole song, so that queued messages are not removed as input outside
    // one.
    s->liveRanges = { { 0.0, 64.0 } };
    player->setSchedule (std::move (s), -1.0);
    auto queue = player->getMidiInputQueue();
    // The queue is switched on before the first push.
    queue->setEnabled (true);

    // A late message is played at the block's start and not dropped. One stamped beyond the
    // block's end stays queued, as 1.03 does for the block at 1.02.
    queue->push (on (50), 0.9, 0); // before the block: at its start
    queue->push (on (51), 1.01, 0);
    queue->push (on (52), 1.03, 0); // the next block's
    EXPECT_EQ (block (1.0).joinIntoString (","), "on1:50@100@1.0000,on1:51@100@1.0100");
    EXPECT_EQ (block (1.02).joinIntoString (","), "on1:52@100@1.0300");

    queue->push (on (53), 1.05, 0);
    // The request divides the queue: 53, pushed before it, never sounds, while 54 with the same
    // beat does. The three notes already passed on are released at the next block's start.
    player->requestReset(); // what was queued before is stale; what passed is flushed
    queue->push (on (54), 1.05, 0);
    EXPECT_EQ (block (1.04).joinIntoString (","), "off1:50@1.0400,off1:51@1.0400,off1:52@1.0400,on1:54@100@1.0500");
}

TEST_F (PlayerFixture, NodeMidiStampedBeforeALoopWrapDoesNotHoldBackTheNextPass)
{
    auto s = schedule ({});
    s->liveRanges = { { 0.0, 64.0 } };
    player->setSchedule (std::move (s), -1.0);
    auto queue = player->getMidiInputQueue();
    queue->setEnabled (true);
    // Brings the player to beat 16, so that the block at 0.0 below is the jump back of a loop.
    play (15.9, 16.0);

    // The loop went back to 0 after this note-off was stamped for beat 16.01.
    queue->push (off (50), 16.01, 0);
    // A stamp of 16.01 in a block at 0.0 would normally mean waiting for a later block, and this
    // message would wait behind it. The old note-off is played at the block's start instead, and
    // note 51 keeps its own beat.
    queue->push (on (51), 0.01, 0);
    EXPECT_EQ (block (0.0).joinIntoString (","), "off1:50@0.0000,on1:51@100@0.0100");
}

TEST_F (PlayerFixture, ALostQueueMessageSilencesEveryChannel)
{
    auto s = schedule ({});
    s->liveRanges = { { 0.0, 64.0 } };
    player->setSchedule (std::move (s), -1.0);
    auto queue = player->getMidiInputQueue();
    queue->setEnabled (true);
    queue->push (nullptr, 0, 1.0, 0); // a bad message: lost
    // This message is sound in itself, but after a loss the player can no longer know which notes
    // are held, so it silences everything instead of playing on.
    queue->push (on (50), 1.01, 0); // dropped with the loss

    const auto out = block (1.0);
    EXPECT_TRUE (player->hasInputLoss());
    ASSERT_EQ (out.size(), 48);

    // All 16 all-notes-off messages come first, then a pair for each channel. Channel 1 is at 0,
    // 16 and 17, and channel 16 at 15, 46 and 47, which makes 48.
    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto ch = juce::String (channel);
        EXPECT_EQ (out[channel - 1], "cc" + ch + ":123=0@1.0000");
        EXPECT_EQ (out[16 + 2 * (channel - 1)], "cc" + ch + ":64=0@1.0000");
        EXPECT_EQ (out[17 + 2 * (channel - 1)], "cc" + ch + ":120=0@1.0000");
    }

    // The loss stays reported until it is cleared here.
    player->clearInputLoss();
    EXPECT_FALSE (player->hasInputLoss());
}

//==============================================================================
TEST_F (PlayerFixture, RetiredSchedulesAreFreedOnceTheAudioThreadMovedOn)
{
    player->setSchedule (schedule ({}), -1.0);
    block (0.0);
    // The second schedule waits for beat 8 while the first goes on playing, so both must be kept
    // for now.
    player->setSchedule (schedule ({}), 8.0);
    block (0.02); // the block sees the second one waiting for its switch beat
    // Takes the place of the waiting one. The second is let go within this call, without a
    // separate release.
    player->setSchedule (schedule ({}), 8.0);
    EXPECT_EQ (player->getNumHeldSchedules(), 2)
        << "the one playing and the newest stay; the one replaced before it played goes";

    block (0.04); // still before the switch beat
    player->releaseRetiredSchedules();
    EXPECT_EQ (player->getNumHeldSchedules(), 2);

    // Reaching the switch beat puts the third schedule in use, and only then may the first one go.
    block (8.0);
    EXPECT_EQ (player->getVersionInUse(), 3u);
    player->releaseRetiredSchedules();
    EXPECT_EQ (player->getNumHeldSchedules(), 1);
}

// Without a device no block ever runs: every schedule but the newest goes at once.
TEST_F (PlayerFixture, WithoutAudioOnlyTheNewestScheduleIsKept)
{
    for (int i = 0; i < 50; ++i)
        player->setSchedule (schedule ({ { 0.0, on (60) } }), -1.0);

    // No release is called here, so each hand-over has to drop the schedule before it by itself.
    // Otherwise 50 would pile up.
    EXPECT_EQ (player->getNumHeldSchedules(), 1);
}

// Schedules handed over while the audio thread plays blocks are freed only once no
// block can hold them (a use after free shows under the sanitizers).
TEST_F (PlayerFixture, SchedulesHandedOverWhileBlocksRunAreFreedSafely)
{
    player->setSchedule (schedule ({ { 0.0, on (60) }, { 1.0, off (60) } }, 2.0), -1.0);
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audioThread (
        [&]
        {
            for (int i = 0; ! done.load(); ++i)
            {
                // While the thread runs, the MIDI and audio buffers are touched by it alone; the
                // test's thread only hands over schedules.
                midi.clear();
                // The beat wraps at 2.0, so every 100 blocks bring a jump back to 0 and cross the
                // switch beat 1.0 used below.
                render (std::fmod (i * beatsPerBlock, 2.0));
                ++blocks;
            }
        });

    // Every third schedule is due at the next block and the others wait for beat 1, so both kinds
    // replace each other. Every hundredth turn waits until more than i / 10 blocks have run, for
    // example more than 100 at turn 1000, but for 10 s at most.
    for (int i = 0; i < 2000; ++i)
    {
        player->setSchedule (schedule ({ { 0.0, on (60 + i % 12) }, { 1.0, off (60 + i % 12) } }, 2.0),
                             i % 3 == 0 ? -1.0 : 1.0);

        // Now and then the audio thread catches up, so that hand-overs meet running blocks.
        for (const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
             i % 100 == 0 && blocks.load() <= i / 10 && juce::Time::getMillisecondCounterHiRes() < deadline;)
            std::this_thread::yield();
    }

    done = true;
    audioThread.join();
    // With the thread joined no block is running. Two may remain: the one in use and a newer one
    // still waiting for its beat.
    player->releaseRetiredSchedules();
    EXPECT_LE (player->getNumHeldSchedules(), 2);
}

TEST_F (PlayerFixture, CapturedMidiComesBackWithItsBeats)
{
    player->setSchedule (schedule ({}), -1.0);
    player->startCapture (120.0);
    player->enableCapture();
    // Capture takes the track's live MIDI even while the song is switched off.
    player->setSongEnabled (false);
    block (2.0, { { 2.01, on (60) } });

    std::vector<SongMidiEvent> captured;
    player->drainCapture (captured);
    ASSERT_EQ (captured.size(), 1u);
    // The beat is worked back from a stamp of 0.005 s into the block at 2.0, hence the tolerance.
    EXPECT_NEAR (captured[0].beat, 2.01, 1e-9);
    EXPECT_TRUE (captured[0].message.isNoteOn());

    // This note is captured but not drained, so the new take has something to forget.
    block (2.02, { { 2.03, on (61) } });
    player->startCapture (120.0); // a new take forgets the old one's cells
    captured.clear();
    player->drainCapture (captured);
    EXPECT_TRUE (captured.empty());
}

TEST_F (PlayerFixture, StartingSeekingAndStoppingAllocateNothingOnTheAudioThread)
{
    std::vector<SongMidiEvent> events;

    // 256 beats with three events each spread controllers and notes over all 16 channels, so that
    // the jumps below have plenty of state to chase.
    for (int beat = 0; beat < 256; ++beat)
    {
        events.push_back ({ (double) beat, MidiMessage::controllerEvent (1 + beat % 16, 7, beat % 128) });
        events.push_back ({ (double) beat, on (36 + beat % 48, 1 + beat % 16) });
        events.push_back ({ beat + 0.5, off (36 + beat % 48, 1 + beat % 16) });
    }

    auto s = schedule (events, 256.0);
    s->liveRanges = { { 100.0, 101.0 } };
    player->setSchedule (std::move (s), -1.0);
    auto queue = player->getMidiInputQueue();
    queue->setEnabled (true);
    block (0.0); // the first block after a hand-over is measured as well

    // The counter is reset before it is armed, and this thread is marked because it renders the
    // blocks itself.
    test::AllocationCounter::reset();
    test::AllocationCounter::setCountingOnThisThread (true);
    test::AllocationCounter::arm (true);

    // Starts, plays on, jumps, enters and leaves a live range, stops and starts again.
    const std::pair<double, bool> blocks[] = { { 0.0, true },    { 0.02, true },  { 0.04, true },  { 200.0, true },
                                               { 200.02, true }, { 99.98, true }, { 100.0, true }, { 100.98, true },
                                               { 101.0, true },  { 31.5, true },  { 50.0, false }, { 50.0, true } };

    for (const auto& [beat, playing] : blocks)
    {
        midi.clear();
        midi.addMidiMessage (on (11), 0.001);
        queue->push (on (10), beat + 0.01, 0);
        // render is called directly, as block would build strings and its allocations would be
        // counted. Clearing the MIDI, adding a message and pushing to the queue are counted along
        // with it and must not allocate either.
        render (beat, playing);
    }

    // Counting ends before the check, so that whatever gtest allocates stays out of the result.
    test::AllocationCounter::arm (false);
    test::AllocationCounter::setCountingOnThisThread (false);
    EXPECT_EQ (test::AllocationCounter::getAllocations(), 0);
}

} // namespace
} // namespace kalvo::song
