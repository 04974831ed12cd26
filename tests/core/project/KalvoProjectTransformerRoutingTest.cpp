/*
 * Follows note events through small composition graphs and checks them in three ways: by the sound
 * an instrument renders, by the events a recording node collects, and by what the note router and
 * nodes report. The helpers build notes, patterns and transformers, hand the nodes to a project
 * and return plain pointers for wiring. Tests that play start the project's clock or render
 * offline, then compare pitches and times at 120 BPM. The routing tests skip playback and hand an
 * event straight to the router. The last group links a sequencer to a two-state pattern and reads
 * from the recorded pitches which state each loop played.
 */
#include "support/ProjectTestHelpers.h"

#include "composition/generators/Generator.h"
#include "composition/plugins/MixerNode.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/transformers/ScaleQuantizer.h"
#include "composition/patterns/Sequencer.h"
#include "composition/transformers/TransposeTransformer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalvo
{
namespace
{

using test::ManualClockProject;
using test::renderProject;

constexpr double sampleRate = 48000.0;
constexpr float soundThreshold = 0.01f;
constexpr float silenceThreshold = 1.0e-4f;

// At 120 BPM a beat lasts 0.5 s.
constexpr double secondsPerBeat = 0.5;

/** Passes every event on unchanged and keeps what came in on each port. */
struct RecordingTransformer : public Transformer
{
    RecordingTransformer() : Transformer ("Recorder") {}

    // The event is stored before the base class handles it, so the list keeps arrival order even
    // when forwarding leads back to this node, as in the loop test.
    void receiveNoteEvent (const NoteEvent& event) override
    {
        received.push_back (event);
        Transformer::receiveNoteEvent (event);
    }

    // Secondary events are only stored, not handed to the base class, so they never mix with the
    // main input in received.
    void receiveSecondaryEvent (const NoteEvent& event) override { secondary.push_back (event); }

    // Note-offs are skipped, so the result lists just the started notes in order of arrival.
    std::vector<int> noteOnPitches() const
    {
        std::vector<int> pitches;

        for (const auto& e : received)
            if (e.isNoteOn)
                pitches.push_back (e.note.pitch);

        return pitches;
    }

    std::vector<NoteEvent> received, secondary;

protected:
    bool transform (NoteEvent&) override { return true; }
};

// Start and duration are in beats: makeNote (1.0, 0.5, 57) sounds from 0.5 s to 0.75 s at 120 BPM.
Note makeNote (double start, double duration, int pitch)
{
    Note note;
    note.start = start;
    note.duration = duration;
    note.pitch = pitch;
    note.velocity = 1.0f;
    return note;
}

Pattern* addPattern (KalvoProject& project, std::initializer_list<Note> notes)
{
    auto pattern = std::make_unique<Pattern>();
    // Clearing first means the pattern holds the listed notes and nothing a new Pattern may start
    // with.
    pattern->clearNotes();

    for (const auto& n : notes)
        pattern->addNote (n);

    // The project takes over the node, so the returned pointer is only borrowed and is valid while
    // the node stays in the project.
    return dynamic_cast<Pattern*> (project.addNode (std::move (pattern)));
}

template <typename Node>
Node* addTransformer (KalvoProject& project, std::unique_ptr<Node> node)
{
    // The node type is deduced from the argument, so callers get their own type back and can read
    // its members after the node has moved into the project.
    auto* added = dynamic_cast<Node*> (project.addNode (std::move (node)));
    // Wiring up needs the node's final place in the project, so it comes after addNode.
    project.wireUpTransformer (added);
    return added;
}

TransposeTransformer* addTranspose (KalvoProject& project, int semitones)
{
    auto node = std::make_unique<TransposeTransformer>();
    node->setSemitones (semitones);
    return addTransformer (project, std::move (node));
}

/** The strongest period between 100 and 1000 Hz, by autocorrelation. */
double fundamentalHz (const juce::AudioBuffer<float>& b, double fromSeconds, double toSeconds)
{
    // Only the first channel is measured. The window must be longer than the largest lag, 480
    // samples or 10 ms, because the average below divides by the samples left after the shift.
    const auto* x = b.getReadPointer (0);
    const auto from = (int) (fromSeconds * sampleRate), to = (int) (toSeconds * sampleRate);
    // A period is searched as a whole number of samples: 1000 Hz gives a lag of 48 and 100 Hz a
    // lag of 480.
    const auto minLag = (int) (sampleRate / 1000.0), maxLag = (int) (sampleRate / 100.0);

    auto bestLag = minLag;
    auto best = -1.0;

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;

        for (int i = from; i + lag < to; ++i)
            sum += (double) x[i] * x[i + lag];

        // Longer lags have fewer products to add up, so the sum is averaged to keep short and long
        // lags comparable.
        sum /= (double) (to - from - lag);

        // The first clear peak wins over its multiples, which correlate about as well.
        if (sum > best * 1.05)
        {
            best = sum;
            bestLag = lag;
        }
    }

    // Whole lags limit the precision. E4 at 329.6 Hz has a period of about 145.6 samples, so lags
    // 145 and 146 give 331.0 and 328.8 Hz, which is why callers allow 2 %.
    return sampleRate / bestLag;
}

// Equal temperament with pitch 69 at 440 Hz: pitch 57 is an octave lower at 220 Hz. Dividing by
// 12.0 keeps the fraction that an integer division would lose.
double hzOfPitch (int pitch) { return 440.0 * std::pow (2.0, (pitch - 69) / 12.0); }

/** Pattern notes through the given chain into a FourOsc node that feeds the Mixer. */
struct InstrumentGraph
{
    // The graph keeps a reference into the ManualClockProject, which must therefore be declared
    // first and outlive it.
    explicit InstrumentGraph (ManualClockProject& p) : project (*p.project)
    {
        mixer = project.addNode (std::make_unique<MixerNode>());
        // This can yield null, so the tests assert on synth before they connect anything.
        synth = test::loadPlainQuadrel (project);
    }

    // Joins neighbours output 0 to input 0, then the last node to the synth and the synth to the
    // mixer. The list must not be empty, as its last node is the one that feeds the synth.
    void connectChain (std::initializer_list<CompositionNode*> chain)
    {
        CompositionNode* previous = nullptr;

        for (auto* node : chain)
        {
            if (previous != nullptr)
                project.connectNodes (previous, 0, node, 0);

            previous = node;
        }

        project.connectNodes (previous, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);
    }

    KalvoProject& project;
    CompositionNode* mixer = nullptr;
    PluginNode* synth = nullptr;
};

//==============================================================================
TEST (KalvoProjectTransformerPlayback, ATransposedPatternSoundsAtTheTransposedPitchAtItsNoteTimes)
{
    ManualClockProject p;
    InstrumentGraph graph (p);
    ASSERT_NE (graph.synth, nullptr);

    // The notes sound from 0.5 to 0.75 s and from 1.5 to 1.75 s, so the 1.9 s render holds both in
    // full.
    auto* pattern = addPattern (graph.project, { makeNote (1.0, 0.5, 57), makeNote (3.0, 0.5, 57) });
    auto* transpose = addTranspose (graph.project, 7);
    graph.connectChain ({ pattern, transpose });

    const auto out = renderProject (p, 1.9);
    const auto first = 1.0 * secondsPerBeat, second = 3.0 * secondsPerBeat;

    // The windows stay 10 ms clear of the expected onsets, so a small timing difference does not
    // decide the result.
    EXPECT_LT (test::peakBetween (out, 0.0, first - 0.01), silenceThreshold);
    EXPECT_NEAR (test::firstSoundAfter (out, 0.0, soundThreshold), first, 0.025);
    EXPECT_GT (test::peakBetween (out, second + 0.01, second + 0.1), soundThreshold);

    // A fifth above the written A3 (220 Hz): E4.
    EXPECT_NEAR (fundamentalHz (out, first + 0.05, first + 0.2), hzOfPitch (64), hzOfPitch (64) * 0.02);
    // The second pitch window runs from 1.55 to 1.7 s, inside the note, so neither its attack nor
    // its release is measured.
    EXPECT_NEAR (fundamentalHz (out, second + 0.05, second + 0.2), hzOfPitch (64), hzOfPitch (64) * 0.02);
}

TEST (KalvoProjectTransformerPlayback, AGeneratorIntoAnInstrumentSounds)
{
    ManualClockProject p;
    InstrumentGraph graph (p);
    ASSERT_NE (graph.synth, nullptr);

    auto* generator = graph.project.addNode (std::make_unique<Generator>());
    graph.connectChain ({ generator });

    EXPECT_GT (test::peakBetween (renderProject (p, 1.5), 0.0, 1.5), soundThreshold);
    EXPECT_GT (graph.synth->getActivityCount(), 0);
}

TEST (KalvoProjectTransformerPlayback, TakingATransformerOutOfTheMiddleOfAChainLeavesNoNoteSounding)
{
    // Deleting the node, or cutting both its cables as lifting it from the chain does.
    for (const auto deleteNode : { true, false })
    {
        // A new project for each way of removal, so nothing sounding or wired in one case carries
        // over to the next.
        ManualClockProject p;
        InstrumentGraph graph (p);
        ASSERT_NE (graph.synth, nullptr);

        // One long note: its note-off would come only after the removal.
        auto* pattern = addPattern (graph.project, { makeNote (0.5, 3.0, 57) });
        auto* first = addTranspose (graph.project, 7);
        auto* second = addTranspose (graph.project, 5);
        graph.connectChain ({ pattern, first, second });

        // At 0.6 s the note, which started at 0.25 s, is well under way.
        constexpr double removeAtSeconds = 0.6;
        auto removed = false;

        // Rendering stops at 1.4 s, before the written end of the note, so silence at the end can
        // only come from the removal.
        const auto out = renderProject (p, 1.4,
                                        [&] (double seconds)
                                        {
                                            // The callback runs repeatedly during the render. The
                                            // flag limits the removal to one time, since first
                                            // must not be touched again once it has been deleted.
                                            if (removed || seconds < removeAtSeconds)
                                                return;

                                            if (deleteNode)
                                            {
                                                graph.project.removeNode (first);
                                            }
                                            else
                                            {
                                                graph.project.unwireConnection (pattern, first, -1, -1);
                                                graph.project.unwireConnection (first, second, -1, -1);
                                            }

                                            removed = true;
                                        });

        // If the render never reached the removal, the checks below would say nothing about it.
        ASSERT_TRUE (removed);
        EXPECT_GT (test::peakBetween (out, 0.3, removeAtSeconds), soundThreshold) << deleteNode;
        // Before the removal both transposers are at work: 57 + 7 + 5 = 69, or 440 Hz.
        EXPECT_NEAR (fundamentalHz (out, 0.3, removeAtSeconds), hzOfPitch (69), hzOfPitch (69) * 0.02) << deleteNode;

        // The release has died away well before the note's own end at 1.75 s.
        EXPECT_LT (test::peakBetween (out, 1.1, 1.4), silenceThreshold) << deleteNode;
        // The second transposer stays in the project either way but is cut off from the pattern's
        // note-off. A pair left here would be a note it still counts as sounding.
        EXPECT_EQ (second->getNumSoundingPairs(), 0u) << deleteNode;
    }
}

//==============================================================================
struct ChainCase
{
    // Printed with failures and, with its spaces replaced, used as the test's name, so it must
    // differ between cases.
    const char* name;
    int firstSemitones, secondSemitones;
    double delayBeats; // a note delay after the two transposers; 0 for none
    // The written pitch 60 plus both transpositions.
    int expectedPitch;
    // Clock beats for the written note, 1.0 to 1.5, each moved later by the delay.
    double expectedOnBeat, expectedOffBeat;
};

class KalvoProjectTransformerChain : public ::testing::TestWithParam<ChainCase>
{
};

// Plays one note through the chain in small clock steps and pairs each event that arrives at the
// end with the beat at that moment. Pitch and timing are then checked together for note-ons and
// note-offs.
TEST_P (KalvoProjectTransformerChain, NotesLeaveTheChainChangedAndOnTime)
{
    const auto& c = GetParam();
    ManualClockProject p;
    auto& project = *p.project;

    auto* pattern = addPattern (project, { makeNote (1.0, 0.5, 60) });
    std::vector<CompositionNode*> chain { pattern, addTranspose (project, c.firstSemitones),
                                          addTranspose (project, c.secondSemitones) };

    if (c.delayBeats > 0.0)
    {
        auto delay = std::make_unique<NoteDelay>();
        delay->setDelay (c.delayBeats);
        delay->setRepeats (1);
        chain.push_back (addTransformer (project, std::move (delay)));
    }

    // The recorder comes last, so it sees events as they leave the chain, after the optional
    // delay.
    auto* recorder = addTransformer (project, std::make_unique<RecordingTransformer>());
    chain.push_back (recorder);

    for (size_t i = 1; i < chain.size(); ++i)
        project.connectNodes (chain[i - 1], 0, chain[i], 0);

    // The beat of the tick that delivered each event, in 2 ms steps.
    std::vector<double> beats;
    project.startPlayback();

    // 1500 ms are three beats, enough for the latest release expected, at beat 2.0 or 1000 ms.
    for (int ms = 0; ms < 1500; ms += 2)
    {
        // Whatever lies beyond the earlier count arrived in this step. Adding one beat per new
        // event keeps beats[i] matched to received[i], which the sorting into on and off beats
        // relies on.
        const auto before = recorder->received.size();
        p.advanceMs (2);

        for (auto i = before; i < recorder->received.size(); ++i)
            beats.push_back (project.getClock().getPosition());
    }

    project.stopPlayback();

    // A delay repeats its note; the last copy is the delayed one.
    ASSERT_GE (recorder->received.size(), 2u) << c.name;
    const auto& ons = recorder->noteOnPitches();
    EXPECT_EQ (ons.back(), c.expectedPitch) << c.name;

    std::vector<double> onBeats, offBeats;

    for (size_t i = 0; i < recorder->received.size(); ++i)
    {
        // Note-offs are checked as well as note-ons: a release with a different pitch would not
        // match the note it should end.
        EXPECT_EQ (recorder->received[i].note.pitch, c.expectedPitch) << c.name;
        (recorder->received[i].isNoteOn ? onBeats : offBeats).push_back (beats[i]);
    }

    // Calling back() on an empty vector is undefined, so a missing note-off has to stop the test
    // here.
    ASSERT_FALSE (offBeats.empty()) << c.name;
    // 0.02 beats are 10 ms, or five clock steps, which leaves room for the 2 ms grid.
    EXPECT_NEAR (onBeats.back(), c.expectedOnBeat, 0.02) << c.name;
    EXPECT_NEAR (offBeats.back(), c.expectedOffBeat, 0.02) << c.name;
}

// Pitches start from 60: 60 + 7 + 5 = 72, 60 + 7 - 7 = 60 and 60 + 2 + 3 = 65. The last case
// shifts 1.0 and 1.5 by half a beat to 1.5 and 2.0. GoogleTest names may not contain spaces, hence
// the underscores.
INSTANTIATE_TEST_SUITE_P (Chains, KalvoProjectTransformerChain,
                          ::testing::Values (ChainCase { "two transposers add up", 7, 5, 0.0, 72, 1.0, 1.5 },
                                             ChainCase { "they can cancel", 7, -7, 0.0, 60, 1.0, 1.5 },
                                             ChainCase { "a delay releases on the clock", 2, 3, 0.5, 65, 1.5, 2.0 }),
                          [] (const auto& info)
                          { return juce::String (info.param.name).replaceCharacter (' ', '_').toStdString(); });

//==============================================================================
NoteEvent makeNoteOn (int pitch)
{
    NoteEvent e;
    e.note.pitch = pitch;
    e.isNoteOn = true;
    return e;
}

TEST (KalvoProjectTransformerRouting, TargetPortOneGetsTheSecondaryEntry)
{
    ManualClockProject p;
    auto& project = *p.project;

    auto* pattern = project.addNode (std::make_unique<Pattern>());
    auto* recorder = addTransformer (project, std::make_unique<RecordingTransformer>());
    // The final argument is the target port; 1 instead of the usual 0 is what this test is about.
    project.connectNodes (pattern, 0, recorder, 1);

    // The table is brought up to date with the new cable before its entry is looked up.
    project.getNoteRouter().refresh();
    const auto* entry = project.getNoteRouter().findEntry (pattern);
    ASSERT_NE (entry, nullptr);
    ASSERT_EQ (entry->targets.size(), 1u);
    EXPECT_EQ (entry->targets[0].kind, RouteTargetKind::transformer);
    EXPECT_EQ (entry->targets[0].transformer, recorder);

    // The last argument is the depth at which delivery starts.
    project.getNoteRouter().routeNoteEvent (pattern, makeNoteOn (60), -1, 0);
    EXPECT_EQ (recorder->secondary.size(), 1u);
    EXPECT_TRUE (recorder->received.empty());
}

TEST (KalvoProjectTransformerRouting, ALoopOfTransformersStopsAtTheDepthLimit)
{
    ManualClockProject p;
    auto& project = *p.project;

    auto* a = addTransformer (project, std::make_unique<RecordingTransformer>());
    auto* b = addTransformer (project, std::make_unique<RecordingTransformer>());
    // Events leave a first, so even depths arrive at b and odd depths at a.
    project.connectNodes (a, 0, b, 0);
    project.connectNodes (b, 0, a, 0);

    // Delivery at depths 0..16: the event goes round nine times into b and eight into a.
    project.getNoteRouter().routeNoteEvent (a, makeNoteOn (60), -1, 0);
    EXPECT_EQ (b->received.size() + a->received.size(), 17u);

    // A call beyond the limit delivers nothing.
    project.getNoteRouter().routeNoteEvent (a, makeNoteOn (60), -1, 17);
    // The lists still hold the first call's events, so an unchanged total means that nothing new
    // arrived.
    EXPECT_EQ (b->received.size() + a->received.size(), 17u);
}

TEST (KalvoProjectTransformerRouting, TheMasterKeyReachesScaleQuantizersAndGenerators)
{
    ManualClockProject p;
    auto& project = *p.project;

    auto* quantizer = dynamic_cast<ScaleQuantizer*> (project.addNode (std::make_unique<ScaleQuantizer>()));
    auto* generator = dynamic_cast<Generator*> (project.addNode (std::make_unique<Generator>()));

    project.setMasterKey (2, "Dorian");
    EXPECT_EQ (quantizer->getScaleName(), "Dorian");
    EXPECT_EQ (quantizer->getRootNote(), 2);
    EXPECT_EQ (generator->getActiveStateData().scale.scaleName, "Dorian");
    // The quantizer keeps the root as a note within the octave, while the generator keeps a pitch:
    // 60 + 2 = 62.
    EXPECT_EQ (generator->getActiveStateData().scale.rootNote, 62);

    project.setMasterKey (-1, "Minor");
    // A negative root wraps into the octave: -1 becomes 11.
    EXPECT_EQ (quantizer->getRootNote(), 11);
}

//==============================================================================
struct SequencedPattern
{
    explicit SequencedPattern (ManualClockProject& p) : project (*p.project)
    {
        // Two one-beat states: pitch 60 and pitch 72, each a note after the downbeat.
        auto node = std::make_unique<Pattern>();
        node->clearNotes();
        node->addNote (makeNote (0.25, 0.25, 60));
        // The length belongs to the active state, here the first one. One beat makes a loop last
        // 0.5 s.
        node->getActiveStateData().length = 1.0;
        node->addStateWithNotes ({ makeNote (0.25, 0.25, 72) }, 1.0);
        pattern = dynamic_cast<Pattern*> (project.addNode (std::move (node)));

        recorder = addTransformer (project, std::make_unique<RecordingTransformer>());
        project.connectNodes (pattern, 0, recorder, 0);

        // The sequencer is left unconnected so that each test can choose when the link begins.
        sequencer = dynamic_cast<Sequencer*> (project.addNode (std::make_unique<Sequencer>()));
        // Step first, then state: step 0 plays state 0 and step 1 plays state 1.
        sequencer->setStep (0, 0);
        sequencer->setStep (1, 1);
    }

    /** The pitches of the first four loops. */
    std::vector<int> playFourLoops (ManualClockProject& p)
    {
        // Clearing lets a test play more than once and get only the latest run. The pattern's
        // active state is not reset here.
        recorder->received.clear();
        project.startPlayback();
        // The notes start at 125, 625, 1125 and 1625 ms; a fifth would come at 2125 ms.
        p.advanceMs (1900); // four beats at 120 BPM, ending before the fifth note
        project.stopPlayback();
        return recorder->noteOnPitches();
    }

    KalvoProject& project;
    Pattern* pattern = nullptr;
    RecordingTransformer* recorder = nullptr;
    Sequencer* sequencer = nullptr;
};

TEST (KalvoProjectSequencer, SwitchesThePatternsStatesOnItsSteps)
{
    ManualClockProject p;
    SequencedPattern graph (p);

    graph.project.connectNodes (graph.sequencer, 0, graph.pattern, 0);
    EXPECT_EQ (graph.sequencer->getTargetNodeId(), graph.pattern->getId());
    // The sequencer learns on connection how many states its target has.
    EXPECT_EQ (graph.sequencer->targetStateCount, 2);

    // A node without states to drive leaves the link as it is.
    graph.project.connectNodes (graph.sequencer, 0, graph.project.addNode (std::make_unique<MixerNode>()), 0);
    EXPECT_EQ (graph.sequencer->getTargetNodeId(), graph.pattern->getId());

    // The first loop end moves to step 1; the wrap brings step 0 back.
    EXPECT_EQ (graph.playFourLoops (p), (std::vector<int> { 60, 72, 60, 72 }));

    // Unwired, the pattern stays in its state.
    graph.project.unwireConnection (graph.sequencer, graph.pattern, -1, -1);
    EXPECT_TRUE (graph.sequencer->getTargetNodeId().isNull());
    // The run above switched states, so state 0 is chosen by hand to make the expected pitches
    // certain.
    graph.pattern->setActiveState (0);
    EXPECT_EQ (graph.playFourLoops (p), (std::vector<int> { 60, 60, 60, 60 }));
}

TEST (KalvoProjectSequencer, AStepBeyondTheTargetsStatesLeavesItAlone)
{
    ManualClockProject p;
    SequencedPattern graph (p);
    // The pattern has only states 0 and 1. Step 1 therefore changes nothing, and step 0 selects
    // the state that is already playing.
    graph.sequencer->setStep (1, 5);

    graph.project.connectNodes (graph.sequencer, 0, graph.pattern, 0);
    EXPECT_EQ (graph.playFourLoops (p), (std::vector<int> { 60, 60, 60, 60 }));
}

TEST (KalvoProjectSequencer, RemovingTheSequencerOrItsTargetEndsTheLink)
{
    ManualClockProject p;
    SequencedPattern graph (p);
    graph.project.connectNodes (graph.sequencer, 0, graph.pattern, 0);

    graph.project.removeNode (graph.sequencer);
    // The pattern's loop-end callback must be empty, as the sequencer that its loop ends used to
    // drive has left the project.
    EXPECT_FALSE (graph.pattern->onLoopEnd);
    EXPECT_EQ (graph.playFourLoops (p), (std::vector<int> { 60, 60, 60, 60 }));

    // A second sequencer tests the other direction, where the target goes first and the sequencer
    // must forget its id.
    auto* again = dynamic_cast<Sequencer*> (graph.project.addNode (std::make_unique<Sequencer>()));
    graph.project.connectNodes (again, 0, graph.pattern, 0);
    graph.project.removeNode (graph.pattern);
    EXPECT_TRUE (again->getTargetNodeId().isNull());
}

} // namespace
} // namespace kalvo
