/*
 * Renders a pattern through a synth and checks, to the sample, when the notes arrive and when they
 * sound. The graph struct builds the node chain with a recorder plug-in ahead of the synth, and
 * works out the expected note-on samples from the edit's tempo map. The test compares that list
 * with what the recorder saw, then with the sound onsets found in the rendered audio. Tempo edits
 * have to come before both the expected list and the render, since both depend on the tempo map.
 */
#include "support/MidiRecorderPlugin.h"
#include "support/ProjectTestHelpers.h"

#include "composition/plugins/MixerNode.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "engine/plugins/FourOscPlugin.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;
using test::MidiRecorderPlugin;

constexpr double sampleRate = 48000.0;
constexpr double renderSeconds = 6.5; // three restarts of a 4-beat loop at 120 BPM
// At 120 BPM this is 50 ms. An echo starts 125 ms after its note, so about 75 ms lie between them,
// well over the 10 ms of silence that findOnsets needs to tell two notes apart.
constexpr double gateBeats = 0.1;

/** A Pattern with notes on beats 0 to 3 of its 4-beat loop, at 120 BPM, into a FourOsc
    node (a square wave with a 1 ms attack) that feeds the Mixer; a recorder in front of
    the synth notes where each note-on lands. Optionally a Note Delay between them. */
struct TimedPatternIntoFourOsc
{
    TimedPatternIntoFourOsc (ManualClockProject& p, bool withDelay) : project (*p.project)
    {
        // Registers the type first, so that the plug-in cache can make one from its xmlTypeName
        // further down.
        p.engine->getPluginManager().createBuiltInType<MidiRecorderPlugin>();
        auto* mixer = project.addNode (std::make_unique<MixerNode>());

        auto patternNode = std::make_unique<Pattern>();
        patternNode->clearNotes();

        for (int beat = 0; beat < 4; ++beat)
        {
            Note note;
            note.start = beat;
            note.duration = gateBeats;
            note.pitch = 69;
            note.velocity = 0.8f;
            patternNode->addNote (note);
        }

        auto* pattern = project.addNode (std::move (patternNode));
        auto* synth = test::loadPlainQuadrel (project);

        // Leaves recorder null, which the test's ASSERT_NE turns into a clean stop before anything
        // is rendered.
        if (synth == nullptr)
            return;

        auto* osc = dynamic_cast<engine::FourOscPlugin*> (synth->getPlugin());
        // findOnsets looks for the first sample that is not exactly zero, so a wave that began on
        // a zero crossing would shift the measured onset.
        osc->state.setProperty ("waveShape1", 2, nullptr);
        osc->ampAttack->setParameter (0.001f, juce::dontSendNotification);
        osc->ampRelease->setParameter (0.002f, juce::dontSendNotification);

        auto recorderPlugin = project.getEdit()->getPluginCache().createNewPlugin (MidiRecorderPlugin::xmlTypeName, {});
        synth->getTrack()->pluginList.insertPlugin (recorderPlugin, 0);
        recorder = dynamic_cast<MidiRecorderPlugin*> (recorderPlugin.get());

        CompositionNode* feed = pattern;

        if (withDelay)
        {
            auto delayNode = std::make_unique<NoteDelay>();
            delayNode->setDelay (delayBeats);
            delayNode->setRepeats (1);
            delayNode->setFeedback (1.0f);
            auto* delay = project.addNode (std::move (delayNode));
            project.wireUpTransformer (dynamic_cast<Transformer*> (delay));
            project.connectNodes (pattern, 0, delay, 0);
            feed = delay;
        }

        project.connectNodes (feed, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);
    }

    /** The samples of every note-on the render should hold: each beat (and its echo)
        through the edit's tempo. */
    std::vector<int> expectedNoteOns (bool withDelay) const
    {
        const auto& tempo = project.getEdit()->tempoSequence;
        std::vector<double> beats;

        // At 120 BPM this yields beats 0 to 12: beat 13 falls exactly on 6.5 s and is left out.
        for (int beat = 0; tempo.beatsToTime (beat) < renderSeconds; ++beat)
        {
            beats.push_back (beat);

            // The echo goes in right after its beat. As delayBeats is below 1, the list stays in
            // time order, which the element-by-element comparison with the recorder relies on.
            if (withDelay)
                beats.push_back (beat + delayBeats);
        }

        std::vector<int> samples;

        for (auto beat : beats)
        {
            // For example, the echo of beat 1 at 120 BPM is beat 1.25, or 0.625 s, which gives
            // sample 30000.
            const auto sample = (int) std::llround (tempo.beatsToTime (beat) * sampleRate);

            // The loop above bounds the beat but not its echo, which can still fall past the end
            // of the render.
            if (sample < (int) (renderSeconds * sampleRate))
                samples.push_back (sample);
        }

        return samples;
    }

    static constexpr double delayBeats = 0.25;
    KalvoProject& project;
    MidiRecorderPlugin* recorder = nullptr;
};

/** Where the sound starts after each silence of at least 10 ms. */
std::vector<int> findOnsets (const juce::AudioBuffer<float>& audio)
{
    std::vector<int> onsets;
    const auto quietSamples = (int) (0.01 * sampleRate);
    // Starts with the quota already met, so a sound at the very beginning counts as an onset.
    int quiet = quietSamples;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        if (audio.getSample (0, i) == 0.0f)
        {
            ++quiet;
            continue;
        }

        // A lone zero sample inside a note, such as a zero crossing, leaves quiet far below 480
        // and so adds no onset.
        if (quiet >= quietSamples)
            onsets.push_back (i);

        quiet = 0;
    }

    return onsets;
}

struct TimingCase
{
    const char* name;
    int blockSize;
    bool tempoChange;
    bool delay;
};

class KalvoProjectNoteTiming : public ::testing::TestWithParam<TimingCase>
{
};

TEST_P (KalvoProjectNoteTiming, EveryNoteOnLandsOnTheSampleOfItsBeat)
{
    const auto& param = GetParam();
    ManualClockProject p;
    TimedPatternIntoFourOsc graph (p, param.delay);
    ASSERT_NE (graph.recorder, nullptr);

    if (param.tempoChange)
        graph.project.getEdit()->tempoSequence.insertTempo (6.0, 90.0); // mid-loop, at 3 s

    const auto expected = graph.expectedNoteOns (param.delay);
    const auto audio = test::renderProject (p, renderSeconds, {}, param.blockSize);

    EXPECT_EQ (graph.recorder->seen, expected);

    // The synth's envelope starts from silence at the note-on's sample, so its sound one sample later.
    auto expectedSound = expected;

    for (auto& sample : expectedSound)
        ++sample;

    EXPECT_EQ (findOnsets (audio), expectedSound);

    for (auto* track : graph.project.getEdit()->getAudioTracks())
        EXPECT_EQ (track->getNumLateLiveMidiMessages(), 0) << track->getName();
}

// A beat at 120 BPM is 24000 samples. That is a whole number of blocks of 32, 64 and 480, but
// 93.75 blocks of 256 and about 23.4 of 1024, so the cases cover beats on block edges as well as
// inside blocks.
INSTANTIATE_TEST_SUITE_P (
    BlockSizesTempoAndDelay, KalvoProjectNoteTiming,
    ::testing::Values (TimingCase { "Blocks32", 32, false, false }, TimingCase { "Blocks64", 64, false, false },
                       TimingCase { "Blocks256", 256, false, false }, TimingCase { "Blocks480", 480, false, false },
                       TimingCase { "Blocks1024", 1024, false, false },
                       TimingCase { "TempoChangeBlocks256", 256, true, false },
                       TimingCase { "TempoChangeBlocks1024", 1024, true, false },
                       TimingCase { "NoteDelayBlocks256", 256, false, true },
                       TimingCase { "NoteDelayAndTempoChangeBlocks480", 480, true, true }),
    [] (const ::testing::TestParamInfo<TimingCase>& info) { return std::string (info.param.name); });

} // namespace
} // namespace kalvo
