/*
 * Renders whole edits offline and checks that a synth driven by a plug-in node is heard when its
 * notes are due. A small source node plays a note list: after each rendered block it is advanced
 * by that block's length in beats, and its events go straight into the plug-in node, whose live
 * MIDI reaches the synth on the track in the next block. The helpers then look for silence before
 * the first note and for a clear onset at each note. One test uses the built-in four-oscillator
 * synth, the other a hosted LV2 synth.
 */
#include "PluginNodeTestHelpers.h"

#include "engine/plugins/ExternalPlugin.h"
#include "composition/nodes/NodeType.h"
#include "engine/plugins/FourOscPlugin.h"
#include "support/MdaLv2.h"

namespace kalvo
{
namespace
{

// At 120 bpm a beat lasts 0.5 s, and a block of 256 samples lasts about 5.3 ms or 0.0107 beats.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double bpm = 120.0;
// A looser limit than the 1.0e-6 that the built-in synth has to meet before its first note.
constexpr double jx10SilenceBefore = 1.0e-4;

/** Plays a fixed list of notes as a pattern does: it moves with the clock and
    emits each note-on and note-off when its beat is reached. */
class NoteListSource : public CompositionNode
{
public:
    explicit NoteListSource (std::vector<Note> notesToPlay)
        : CompositionNode (NodeType::pattern), notes (std::move (notesToPlay))
    {
    }

    // The range is half-open, so a note lying exactly on a block border is sent once, by the later
    // block. A note's on is tested before its off, which keeps the order right even when both fall
    // into one step.
    void advance (double beats) override
    {
        const auto from = position, to = position + beats;

        for (const auto& n : notes)
        {
            if (n.start >= from && n.start < to)
                emit (n, true);

            if (n.start + n.duration >= from && n.start + n.duration < to)
                emit (n, false);
        }

        position = to;
    }

    void reset() override { position = 0.0; }

    NoteEventCallback onNote;

private:
    void emit (const Note& n, bool on)
    {
        NoteEvent e;
        e.note = n;
        e.isNoteOn = on;
        // This is the beat at the start of the current step, because position moves on after the
        // loop; the note keeps its exact start.
        e.lanePosition = position;

        if (onNote != nullptr)
            onNote (e);
    }

    std::vector<Note> notes;
    double position = 0.0;
};

Note makeNote (double start, int pitch)
{
    Note n;
    n.start = start;
    n.duration = 0.5;
    n.pitch = pitch;
    n.velocity = 1.0f;
    n.channel = 1;
    return n;
}

/** Renders the rig's edit while the source advances with the rendered time,
    as the clock would in real time; the node's live MIDI lands one block later. */
juce::AudioBuffer<float> renderWithSource (test::PluginNodeRig& rig, NoteListSource& source, double seconds)
{
    // The callback holds a reference to the rig and stays in the source after the render, so the
    // rig has to outlive any further advance.
    source.onNote = [&rig] (const NoteEvent& e) { rig.node.receiveNoteEvent (e); };

    engine::Renderer::Parameters params;
    params.sampleRate = sampleRate;
    params.blockSize = blockSize;
    params.time = { 0.0, seconds };

    // One block longer than requested, as room for a last block that runs past the end. setSize
    // later trims the buffer to what was written and keeps the content.
    juce::AudioBuffer<float> result (2, (int) (seconds * sampleRate) + blockSize);
    result.clear();
    int written = 0;

    const auto error = engine::Renderer::render (*rig.edit, params,
                                                 [&] (const juce::AudioBuffer<float>& block, int numSamples)
                                                 {
                                                     for (int ch = 0; ch < 2; ++ch)
                                                         result.copyFrom (ch, written, block, ch, 0, numSamples);

                                                     written += numSamples;
                                                     // Converts samples to beats: 256 / 48000 x 120 / 60
                                                     // = 0.0107. It runs after the block has been copied,
                                                     // so the notes it triggers are heard in the next
                                                     // block at the earliest.
                                                     source.advance (numSamples / sampleRate * bpm / 60.0);
                                                     return true;
                                                 });

    EXPECT_TRUE (error.isEmpty()) << error;
    result.setSize (2, written, true);
    return result;
}

// Looks at both channels and returns -1 if nothing passes the threshold; the onset check then
// fails, since -1 lies before any note.
int firstSampleAbove (const juce::AudioBuffer<float>& b, int from, float threshold)
{
    for (int i = from; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > threshold || std::abs (b.getSample (1, i)) > threshold)
            return i;

    return -1;
}

float rms (const juce::AudioBuffer<float>& b, double fromSeconds, double lengthSeconds)
{
    return b.getRMSLevel (0, (int) (fromSeconds * sampleRate), (int) (lengthSeconds * sampleRate));
}

/** Each note starts sounding within two blocks (plus a short attack) of its
    time: the first sample that rises well above what sounded just before the
    note. Only the first note is checked against true silence; later ones may
    start over the tail of earlier ones. */
void expectSoundAtNoteTimes (const juce::AudioBuffer<float>& out, const std::vector<Note>& notes, float threshold)
{
    // 2 x 256 + 240 = 752 samples of allowed delay, about 15.7 ms.
    const auto latest = 2 * blockSize + (int) (0.005 * sampleRate);
    const auto lookBack = (int) (0.02 * sampleRate);

    for (const auto& n : notes)
    {
        const auto seconds = n.start * 60.0 / bpm;
        const auto at = (int) (seconds * sampleRate);
        // The loudest sample in the 20 ms before the note. The windows here and below reach back
        // up to 30 ms, so no note may start earlier than that.
        const auto before =
            juce::jmax (out.getMagnitude (0, at - lookBack, lookBack), out.getMagnitude (1, at - lookBack, lookBack));

        // The search begins before the note so that an early sound is caught. Over a ringing tail
        // the threshold rises to four times that tail's level.
        const auto onset = firstSampleAbove (out, at - lookBack, juce::jmax (threshold, 4.0f * before));
        EXPECT_GE (onset, at) << "note at beat " << n.start << " sounds early";
        EXPECT_LE (onset, at + latest) << "note at beat " << n.start << " sounds late";
        // Compares 50 ms of the note with 20 ms just before it. The added 1.0e-4 keeps the test
        // meaningful after complete silence, where ten times zero would let anything pass.
        EXPECT_GT (rms (out, seconds + 0.02, 0.05), 10.0f * rms (out, seconds - 0.03, 0.02) + 1.0e-4f)
            << "note at beat " << n.start;
    }
}

TEST (PluginNodeRender, BuiltInFourOscAnswersNotesAtTheirTimes)
{
    test::PluginNodeRig rig;
    // Without a song queue the node sends its notes as live MIDI to the track, where the renderer
    // can play them.
    rig.node.clearTrackBinding ({}, {});
    auto synth = rig.edit->getPluginCache().createNewPlugin (engine::FourOscPlugin::xmlTypeName, {});
    ASSERT_NE (synth, nullptr);
    rig.track->pluginList.insertPlugin (synth, 0);
    rig.node.internalType = "quadrel";
    rig.node.setPlugin (synth);

    // The notes fall at 0.25 s and 1.0 s, so 1.6 s of audio covers both and their measuring
    // windows.
    const std::vector<Note> notes { makeNote (0.5, 60), makeNote (2.0, 67) };
    NoteListSource source (notes);
    const auto out = renderWithSource (rig, source, 1.6);

    EXPECT_LT (out.getMagnitude (0, (int) (0.25 * sampleRate)), 1.0e-6f);
    expectSoundAtNoteTimes (out, notes, 1.0e-3f);
    // Both note-offs, at 0.5 s and 1.25 s, also lie within the render, so the count of 2 shows
    // that they are not counted.
    EXPECT_EQ (rig.node.getActivityCount(), 2);
}

TEST (PluginNodeRender, HostedJx10AnswersNotesAtTheirTimes)
{
    test::PluginNodeRig rig;
    rig.node.clearTrackBinding ({}, {});
    auto& plugins = rig.engine->getPluginManager();
    plugins.scanAndAddFile ("LV2", "http://drobilla.net/plugins/mda/JX10");
    const auto description = plugins.findDescription ("MDA JX10");

    // Stands before the description is dereferenced, which needs the scan to have found the
    // plug-in.
    KALVO_REQUIRE_MDA_LV2 (description != nullptr);

    auto jx10 = rig.edit->getPluginCache().createNewPlugin (engine::ExternalPlugin::xmlTypeName, *description);
    auto* external = dynamic_cast<engine::ExternalPlugin*> (jx10.get());
    ASSERT_NE (external, nullptr);
    ASSERT_NE (external->getAudioPluginInstance(), nullptr);
    rig.track->pluginList.insertPlugin (jx10, 0);
    rig.node.setPlugin (jx10);

    // The test sets none of these itself: the node takes them over from the plug-in it was given.
    EXPECT_EQ (rig.node.name, "MDA JX10");
    EXPECT_EQ (rig.node.getPluginFormatName(), "LV2");
    EXPECT_FALSE (rig.node.isEffect());
    EXPECT_EQ (rig.node.pluginIdentifier, description->createIdentifierString());

    // The synth's release rings for a while: the second note comes after it has died away.
    const std::vector<Note> notes { makeNote (0.5, 60), makeNote (5.0, 67) };
    NoteListSource source (notes);
    // Beat 5.0 is 2.5 s, and 2.7 s leaves room for the last window, which ends 70 ms after the
    // note.
    const auto out = renderWithSource (rig, source, 2.7);

    EXPECT_LT (out.getMagnitude (0, (int) (0.25 * sampleRate)), jx10SilenceBefore);
    expectSoundAtNoteTimes (out, notes, 1.0e-3f);
}

} // namespace
} // namespace kalvo
