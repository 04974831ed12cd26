/*
 * Drives a MidiTapPlugin block by block and reads back what it queued. runBlock passes the shared
 * midi and audio buffers through applyToBuffer, and readAll drains the queue through
 * readPendingMessages. The tests cover which messages are queued, what happens when the queue is
 * full, and delivery from a writing thread to a reading one.
 */
#include "engine/plugins/MidiTapPlugin.h"
#include "engine/Edit.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo;

namespace
{
// Keeps the engine's preferences in a temporary folder of its own, created with the storage and
// deleted with it. createTempFile only picks an unused name, so the constructor has to create the
// folder.
struct TempStorage : public engine::PropertyStorage
{
    TempStorage() : engine::PropertyStorage ("KalvoTest") { folder.createDirectory(); }
    ~TempStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder = juce::File::createTempFile ("kalvo_tap_test");
};

class MidiTapPluginTest : public ::testing::Test
{
protected:
    engine::Engine engine { std::make_unique<TempStorage>(), std::make_unique<engine::UIBehaviour>() };
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (engine);
    // Members are destroyed in reverse order, so the plugin reference goes before the edit, and
    // the edit before the engine. The counted pointer keeps the object alive for the tap reference
    // below.
    MidiTapPlugin::Ptr plugin = new MidiTapPlugin ({ *edit, juce::ValueTree (engine::Plugin::pluginTag), true });
    MidiTapPlugin& tap = *dynamic_cast<MidiTapPlugin*> (plugin.get());
    engine::MidiMessageArray midi { 4096 };
    juce::AudioBuffer<float> audio { 2, 64 };

    void runBlock()
    {
        engine::PluginRenderContext rc;
        rc.destBuffer = &audio;
        rc.bufferNumSamples = audio.getNumSamples();
        rc.bufferForMidiMessages = &midi;
        tap.applyToBuffer (rc);
    }

    std::vector<juce::MidiMessage> readAll()
    {
        std::vector<juce::MidiMessage> read;
        tap.readPendingMessages ([&] (const juce::MidiMessage& m) { read.push_back (m); });
        return read;
    }
};
} // namespace

TEST_F (MidiTapPluginTest, QueuesNotesAndSkipsSystemExclusive)
{
    tap.setActive (true);
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x01, 0x02, 0x03, 0xf7 };
    midi.addMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    midi.addMidiMessage (juce::MidiMessage (sysex, 6), 0.001);
    midi.addMidiMessage (juce::MidiMessage::noteOff (1, 60), 0.002);
    audio.setSample (0, 3, 0.5f);

    runBlock();
    auto read = readAll();

    ASSERT_EQ (read.size(), 2u);
    EXPECT_TRUE (read[0].isNoteOn());
    EXPECT_EQ (read[0].getVelocity(), 100);
    EXPECT_TRUE (read[1].isNoteOff());
    // The note-off was added at 0.002 but is read with time 0.0: the position within the block is
    // not carried through the queue.
    EXPECT_EQ (read[1].getTimeStamp(), 0.0);
    EXPECT_EQ (midi.size(), 3); // MIDI passes through
    EXPECT_EQ (audio.getSample (0, 3), 0.5f); // and so does audio
}

// setActive is not called here, so this also shows that a new tap starts inactive.
TEST_F (MidiTapPluginTest, AnInactiveTapQueuesNothing)
{
    midi.addMidiMessage (juce::MidiMessage::noteOn (1, 60, 0.5f), 0.0);
    runBlock();
    EXPECT_EQ (tap.getNumPendingMessages(), 0);
}

TEST_F (MidiTapPluginTest, AFullQueueDropsTheRestAndCopiesAgainOnceRead)
{
    tap.setActive (true);

    for (int i = 0; i < MidiTapPlugin::queueCapacity + 100; ++i)
        midi.addMidiMessage (juce::MidiMessage::noteOn (1, i % 128, 0.5f), 0.0);

    runBlock();
    const auto queued = tap.getNumPendingMessages();
    // Both bounds are accepted because a ring that keeps one slot free holds one message fewer
    // than its capacity.
    EXPECT_GE (queued, MidiTapPlugin::queueCapacity - 1);
    EXPECT_LE (queued, MidiTapPlugin::queueCapacity);

    auto read = readAll();
    ASSERT_EQ ((int) read.size(), queued);
    // Note numbers follow the order of adding, so the last one read shows that the overflow was
    // cut from the end: with 1023 queued it would be 1022 % 128 = 126.
    EXPECT_EQ (read.back().getNoteNumber(), (queued - 1) % 128); // the first ones, in order

    // With the queue drained, a new block has to be copied again; channel 2 tells this message
    // from the earlier ones on channel 1.
    midi.clear();
    midi.addMidiMessage (juce::MidiMessage::noteOn (2, 64, 0.5f), 0.0);
    runBlock();
    read = readAll();
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read[0].getChannel(), 2);
}

TEST_F (MidiTapPluginTest, NotesFromTheAudioThreadReachTheReaderAllInOrderWhileTheQueueHasRoom)
{
    tap.setActive (true);
    constexpr int total = 60000, perBlock = 200;
    // One slot of the queue always stays free.
    constexpr int room = MidiTapPlugin::queueCapacity - 1;

    std::thread audioThread (
        [&]
        {
            for (int sent = 0; sent < total;)
            {
                const auto n = juce::jmin (perBlock, total - sent);

                // A full queue drops messages, so a block is sent only when all of it fits. Only
                // this thread adds to the queue, so the pending count can only fall between this
                // check and runBlock.
                if (tap.getNumPendingMessages() + n > room)
                {
                    std::this_thread::yield();
                    continue;
                }

                // While the thread runs, midi and audio belong to it alone; the reading side
                // touches only the tap.
                midi.clear();

                // The sequence number in the note and velocity: 128 x 127 values.
                for (int i = 0; i < n; ++i, ++sent)
                    midi.addMidiMessage (
                        juce::MidiMessage::noteOn (1 + sent % 16, sent % 128, (juce::uint8) (1 + (sent / 128) % 127)),
                        0.0);

                runBlock();
            }
        });

    int received = 0, outOfOrder = 0;

    // Ends only once all messages have arrived, which is why the writer must never overfill the
    // queue.
    while (received < total)
    {
        tap.readPendingMessages (
            [&] (const juce::MidiMessage& m)
            {
                // The running count rebuilds what the writer sent. Message 300 has note 300 % 128
                // = 44, velocity 1 + 2 = 3 and channel 1 + 12 = 13. Velocities start at 1 because
                // a note-on with velocity 0 counts as a note-off.
                const auto expected = received++;
                outOfOrder += (m.getNoteNumber() == expected % 128 && m.getVelocity() == 1 + (expected / 128) % 127
                               && m.getChannel() == 1 + expected % 16)
                                  ? 0
                                  : 1;
            });
        std::this_thread::yield();
    }

    audioThread.join();
    EXPECT_EQ (received, total);
    EXPECT_EQ (outOfOrder, 0);
    EXPECT_EQ (tap.getNumPendingMessages(), 0);
}
