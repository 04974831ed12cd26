/*
 * Checks the slicer from its note mapping up to its voices, message queue and snapshot hand-over.
 * A typical test sets a snapshot with slice markers, sends notes through the queue or along with a
 * block, renders, and reads the level, the voice count or the mask of sounding slices. Voices
 * carry on from one renderBlock call to the next, so the block lengths in a test add up and their
 * order matters.
 */
#include "SamplePluginTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using kalvo::test::makeSnapshot;
using kalvo::test::renderBlock;

namespace
{
constexpr double rate = 48000.0;

/** Four slices of 1000 frames, slice i holding the constant 0.1 x (i + 1). */
juce::AudioBuffer<float> steppedSlices()
{
    // The levels differ from slice to slice, so a rendered value tells which slice it came from.
    juce::AudioBuffer<float> b (1, 4000);

    for (int i = 0; i < 4000; ++i)
        b.setSample (0, i, 0.1f * (float) (i / 1000 + 1));

    return b;
}

struct Slicer : public test::SamplePluginFixture
{
    // The base fixture has registered the slicer type by the time this body runs, so create can
    // make one.
    Slicer()
    {
        plugin = create<SlicerPlugin>();
        plugin->baseClassInitialise ({ rate, 512, 0.0 });
    }

    juce::ReferenceCountedObjectPtr<SlicerPlugin> plugin;
};
} // namespace

TEST (SlicerPluginMapping, NotesMapToSlicesAndOctavesWrap)
{
    struct Case
    {
        int slices, note, slice;
        double rate;
    };

    // Note 48 is slice 0 at normal speed. The distance from it is divided by the slice count,
    // rounding down: the remainder is the slice and the quotient the octave. With 8 slices, note
    // 39 is 9 below, which gives octave -2 and slice 7, so rate 0.25. With 5 slices, note 127 is
    // 79 above, which gives octave 15 and slice 4, so rate 32768; the rate is not capped.
    const Case cases[] = {
        { 8, 48, 0, 1.0 },  { 8, 55, 7, 1.0 }, { 8, 56, 0, 2.0 },  { 8, 47, 7, 0.5 },    { 8, 40, 0, 0.5 },
        { 8, 39, 7, 0.25 }, { 3, 45, 0, 0.5 }, { 3, 44, 2, 0.25 }, { 1, 60, 0, 4096.0 }, { 5, 127, 4, 32768.0 },
    };

    for (const auto& c : cases)
    {
        const auto mapped = SlicerPlugin::sliceForNote (c.note, c.slices);
        EXPECT_EQ (mapped.slice, c.slice) << c.slices << " slices, note " << c.note;
        EXPECT_DOUBLE_EQ (mapped.rate, c.rate) << c.slices << " slices, note " << c.note;
    }
}

TEST_F (Slicer, ANotePlaysItsSliceAtItsVelocityThenStops)
{
    auto mask = std::make_shared<std::atomic<std::uint64_t>> (0);
    plugin->setAudioSnapshot (makeSnapshot (steppedSlices(), rate, { 0, 1000, 2000, 3000 }, mask));
    EXPECT_EQ (plugin->getNumSlices(), 4);

    plugin->queueMidiMessage (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 64));
    auto block = renderBlock (*plugin, 1200);
    // Velocity scales the level linearly: slice 2 holds 0.3, and 64/127 of it is about 0.151.
    const auto level = 0.3f * 64.0f / 127.0f;

    EXPECT_NEAR (block.getSample (0, 10), level, 1.0e-4f) << "slice 2 at velocity 64";
    EXPECT_NEAR (block.getSample (1, 990), level, 1.0e-4f) << "a mono slice feeds both channels";
    EXPECT_EQ (block.getMagnitude (0, 1000, 200), 0.0f) << "the slice ends where the next begins";
    EXPECT_EQ (plugin->getNumActiveVoices(), 0);
    // The voice ended at sample 1000, yet its bit is set: the mask tells what sounded at some time
    // in the block, not what is active at its end.
    EXPECT_EQ (mask->load(), (std::uint64_t) 1 << 2) << "the slice sounded in this block";

    renderBlock (*plugin, 64);
    // A block in which nothing sounds clears the mask.
    EXPECT_EQ (mask->load(), 0u);
}

TEST_F (Slicer, AudioAtAnotherRatePlaysAtItsOwnSpeed)
{
    // The voice steps 44100 / 48000 = 0.91875 frames per output sample, so sample 1087 reads near
    // frame 998.7, still inside slice 0, and sample 1090 would be past frame 1001.
    plugin->setAudioSnapshot (makeSnapshot (steppedSlices(), 44100.0, { 0, 1000, 2000, 3000 }));
    plugin->queueMidiMessage (juce::MidiMessage::noteOn (1, 48, 1.0f));
    auto block = renderBlock (*plugin, 1200);

    // 1000 frames at 44.1 kHz last 1088.4 samples at 48 kHz.
    EXPECT_GT (block.getSample (0, 1087), 0.05f);
    EXPECT_EQ (block.getSample (0, 1090), 0.0f);
}

TEST_F (Slicer, ReleasedNotesFadeOverSixtyFourSamplesAndAllNotesOffCutsAtOnce)
{
    // Slices of 2000 frames outlast these short blocks, so silence can come from the release or
    // the cut but not from a slice running out.
    plugin->setAudioSnapshot (makeSnapshot (steppedSlices(), rate, { 0, 2000 }));
    renderBlock (*plugin, 100, { juce::MidiMessage::noteOn (1, 48, 1.0f) });

    auto released = renderBlock (*plugin, 100, { juce::MidiMessage::noteOff (1, 48) });
    EXPECT_NEAR (released.getSample (0, 0), 0.1f, 1.0e-5f) << "64/64 of the level first";
    // The gain drops by 1/64 a sample from 64/64. Index 62 is the last to sound, and the output is
    // zero from index 63.
    EXPECT_NEAR (released.getSample (0, 62), 0.1f * 2.0f / 64.0f, 1.0e-5f) << "2/64 on the 63rd sample";
    EXPECT_EQ (released.getMagnitude (0, 63, 37), 0.0f);

    // The first voice has faded out by now, so the next block shows what all-notes-off does to
    // this one alone.
    renderBlock (*plugin, 100, { juce::MidiMessage::noteOn (1, 49, 1.0f) });
    auto cut = renderBlock (*plugin, 100, { juce::MidiMessage::allNotesOff (1) });
    EXPECT_EQ (cut.getMagnitude (0, 0, 100), 0.0f);
}

TEST_F (Slicer, ANinthNoteStealsTheVoiceFurthestThroughItsSlice)
{
    // Eight slices of 1000 frames; the first voice starts 300 frames before the others.
    auto audio = juce::AudioBuffer<float> (1, 8000);
    audio.clear();

    for (int i = 0; i < 8000; ++i)
        audio.setSample (0, i, 0.01f);

    std::vector<std::int64_t> markers;
    for (int s = 0; s < 8; ++s)
        markers.push_back (s * 1000);

    auto mask = std::make_shared<std::atomic<std::uint64_t>> (0);
    plugin->setAudioSnapshot (makeSnapshot (audio, rate, markers, mask));
    renderBlock (*plugin, 300, { juce::MidiMessage::noteOn (1, 48, 1.0f) });

    std::vector<juce::MidiMessage> seven;
    // Notes 49 to 55 are slices 1 to 7, which with note 48 fills all eight voices. After the next
    // block the first voice is 400 frames in and the others 100.
    for (int n = 49; n < 56; ++n)
        seven.push_back (juce::MidiMessage::noteOn (1, n, 1.0f));

    renderBlock (*plugin, 100, seven);
    EXPECT_EQ (plugin->getNumActiveVoices(), 8);
    EXPECT_EQ (mask->load(), 0xffu);

    renderBlock (*plugin, 100, { juce::MidiMessage::noteOn (1, 56, 1.0f) }); // slice 0 again, an octave up
    EXPECT_EQ (plugin->getNumActiveVoices(), 8);

    // The stolen voice (slice 0, 400 frames in) now plays slice 0 at double speed from its start:
    // 200 frames in after that block, it ends 400 samples later; the others play on.
    renderBlock (*plugin, 450);
    EXPECT_EQ (mask->load(), 0xffu);
    // The stolen voice ended 400 samples into the previous block, so its bit was still set there
    // and drops out here. The other seven reach frame 750 of 1000 and keep theirs.
    renderBlock (*plugin, 100);
    EXPECT_EQ (mask->load(), 0xfeu);
}

TEST_F (Slicer, WithoutSlicesNotesStartNothing)
{
    // The audio is there, but with no markers it has no slices for a note to pick.
    plugin->setAudioSnapshot (makeSnapshot (steppedSlices(), rate, {}));
    auto block = renderBlock (*plugin, 200, { juce::MidiMessage::noteOn (1, 48, 1.0f) });
    EXPECT_EQ (block.getMagnitude (0, 0, 200), 0.0f);
    EXPECT_EQ (plugin->getNumActiveVoices(), 0);
}

TEST_F (Slicer, ItReplacesTheAudioThatReachesIt)
{
    juce::AudioBuffer<float> block (2, 64);

    for (int i = 0; i < 64; ++i)
        block.setSample (0, i, 1.0f);

    // The left channel goes in full of ones with no note playing, so a plug-in that added to its
    // input would leave them there.
    engine::PluginRenderContext rc;
    rc.destBuffer = &block;
    rc.bufferNumSamples = 64;
    plugin->applyToBuffer (rc);
    EXPECT_EQ (block.getMagnitude (0, 0, 64), 0.0f);
}

TEST_F (Slicer, TheQueueHolds256MessagesAndDropsTheRest)
{
    // Nothing renders during this loop, so nothing empties the queue. The modulo keeps the note
    // numbers within MIDI's 0 to 127.
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE (plugin->queueMidiMessage (juce::MidiMessage::noteOff (1, i % 128)));

    EXPECT_FALSE (plugin->queueMidiMessage (juce::MidiMessage::noteOff (1, 1))) << "the 257th";
    renderBlock (*plugin, 16);
    EXPECT_TRUE (plugin->queueMidiMessage (juce::MidiMessage::noteOff (1, 1))) << "room again after the drain";

    const juce::uint8 sysex[] = { 0xf0, 0x01, 0x02, 0xf7 };
    // A sysex message is refused even with room in the queue, and it counts as dropped: with the
    // 257th note that makes 2.
    EXPECT_FALSE (plugin->queueMidiMessage (juce::MidiMessage (sysex, 4)));
    EXPECT_EQ (plugin->getNumDroppedMessages(), 2);
}

TEST_F (Slicer, AReplacedSnapshotIsReleasedOffTheAudioThread)
{
    auto first = makeSnapshot (steppedSlices(), rate, { 0 });
    // The weak pointer watches the buffer without keeping it alive. The snapshot is then moved
    // into the plug-in, so no strong reference stays in the test to hide when it is freed.
    std::weak_ptr<const juce::AudioBuffer<float>> firstAudio = first->buffer;
    plugin->setAudioSnapshot (std::move (first));
    renderBlock (*plugin, 32); // the audio thread now reads the first snapshot

    plugin->setAudioSnapshot (makeSnapshot (steppedSlices(), rate, { 0, 10 }));
    EXPECT_FALSE (firstAudio.expired()) << "still in the audio thread's hands";

    // Taking up the second snapshot on the audio thread must not free the first. It stays alive
    // until the next setAudioSnapshot, whose caller pays for the deallocation.
    renderBlock (*plugin, 32); // moves on to the second
    EXPECT_FALSE (firstAudio.expired()) << "the audio thread lets go without freeing";

    plugin->setAudioSnapshot (makeSnapshot (steppedSlices(), rate, { 0, 20 }));
    EXPECT_TRUE (firstAudio.expired()) << "the next hand-over frees it, on this thread";
    EXPECT_EQ (plugin->getNumSlices(), 2);
}
