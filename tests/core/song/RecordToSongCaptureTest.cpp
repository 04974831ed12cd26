#include "TakeFixture.h"

#include "composition/generators/Generator.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/io/SongMidiInputQueue.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

/** A Generator into a MIDI output node: the only part of a take ends in MIDI. */
struct MidiOutputTakeFixture : public test::TakeFixture
{
    void SetUp() override
    {
        generator = project->addNode (std::make_unique<Generator>());
        output = dynamic_cast<MidiOutputNode*> (project->addNode (std::make_unique<MidiOutputNode>()));
        ASSERT_NE (output, nullptr);
        project->connectNodes (generator, 0, output, 0);
    }

    /** More messages than the project's song input queue holds, before any block drains it. */
    void floodProjectInput()
    {
        auto queue = project->getSongMidiInputQueue();
        ASSERT_NE (queue, nullptr);

        for (int i = 0; i <= SongMidiInputQueue::numCells; ++i)
            queue->push (juce::MidiMessage::controllerEvent (1, 1, i % 128), 0.0, 0);
    }

    const song::SongClip* clipOfOutput()
    {
        const auto& document = controller().getDocument();

        for (const auto& clip : document.clips)
            if (const auto* part = document.findPart (clip.partId);
                part != nullptr && part->endpointNodeId == output->getId())
                return &clip;

        return nullptr;
    }

    CompositionNode* generator = nullptr;
    MidiOutputNode* output = nullptr;
};

TEST_F (MidiOutputTakeFixture, APartEndingInAMidiOutputIsRecordedAsItsMidi)
{
    auto& song = controller();
    ASSERT_EQ (song.startRecording(), "");
    EXPECT_EQ (song.getStatusMessage(), "Recording performance to Song");
    play (400); // two bars at 120 BPM: 8 beats
    ASSERT_EQ (song.commitRecording(), "");

    const auto* clip = clipOfOutput();
    ASSERT_NE (clip, nullptr);
    ASSERT_NE (clip->performance, nullptr);
    EXPECT_EQ (clip->performance->audioFile, juce::File()) << "a MIDI output has no audio to capture";

    int noteOns = 0;

    for (const auto& event : clip->performance->events)
        if (event.message.isNoteOn())
        {
            ++noteOns;
            EXPECT_GE (event.beat, 0.0);
            EXPECT_LT (event.beat, 8.0);
        }

    EXPECT_GT (noteOns, 0) << "the generator's notes were captured from the output's song track";
}

// A loss of live MIDI before the take is forgotten when the take starts; a loss
// during the take refuses the commit and keeps the song as it was.
TEST_F (MidiOutputTakeFixture, LiveMidiLostDuringATakeRefusesTheCommit)
{
    struct Case
    {
        const char* name;
        bool lossBeforeTake, lossDuringTake;
        const char* commitResult;
    };

    const Case cases[] = {
        { "no loss", false, false, "" },
        { "a loss before the take", true, false, "" },
        { "a loss during the take", false, true,
          "The capture could not be completed. The previous song was preserved. The live MIDI input exceeded its "
          "event capacity." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& song = controller();
        song.clearSong();
        rendered = 0;

        if (c.lossBeforeTake)
        {
            song.setSongModeEnabled (true); // the input players take the project's live MIDI
            floodProjectInput();
            project->getEdit()->getTransport().ensureContextAllocated (true);
            play (2);
        }

        ASSERT_EQ (song.startRecording(), "");

        if (c.lossDuringTake)
            floodProjectInput();

        play (200);
        EXPECT_EQ (song.commitRecording(), c.commitResult);
        EXPECT_EQ (clipOfOutput() != nullptr, juce::String (c.commitResult).isEmpty());
    }
}

} // namespace
} // namespace kalvo
