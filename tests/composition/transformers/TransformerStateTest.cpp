/*
 * Checks how nodes are written to and read from a juce::ValueTree. Each kind is set to values of
 * its own, saved, rebuilt through createFromState and saved again, and the two trees must agree.
 * The other tests edit trees by hand and load them: bare trees with just a type name, values out
 * of range, an older key for the scale, and a name the factory does not know. Loading is thus held
 * to keep values in range, whatever the tree says.
 */
#include <gtest/gtest.h>

#include "TransformerTestSupport.h"

#include "composition/transformers/Arpeggiator.h"
#include "composition/transformers/ChordGenerator.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/transformers/GateLength.h"
#include "composition/transformers/Humanize.h"
#include "composition/transformers/Latch.h"
#include "composition/transformers/MarkovChain.h"
#include "composition/transformers/MidiRoundRobin.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/transformers/NoteFilter.h"
#include "composition/transformers/ProbabilityGate.h"
#include "composition/transformers/RandomTranspose.h"
#include "composition/transformers/ScaleQuantizer.h"
#include "composition/transformers/SetMidiChannel.h"
#include "composition/transformers/Strum.h"
#include "composition/style/StyleLearner.h"
#include "composition/transformers/TransposeTransformer.h"
#include "composition/transformers/VelocityScaler.h"

#include <memory>

using namespace kalvo;
using namespace kalvo::testing;

namespace
{
// A configured node together with what its tree must contain. A void value stands for a key that
// has to be present but whose content is not compared.
struct SavedKind
{
    std::unique_ptr<Transformer> node;
    std::vector<std::pair<const char*, juce::var>> keys; // every key of the kind, as set
};

// Builds the node, applies setUp and then the settings shared by all kinds. The keys repeat the
// values of setUp by hand, so both have to be changed together.
template <typename Kind, typename SetUp>
SavedKind saved (SetUp&& setUp, std::vector<std::pair<const char*, juce::var>> keys)
{
    auto node = std::make_unique<Kind>();
    setUp (*node);
    // Nodes are enabled by default, so the saved flag is tested with the other value; a flag lost
    // on the way would otherwise go unnoticed.
    node->enabled = false;
    node->setRandomSeed (1234);
    return { std::move (node), std::move (keys) };
}

std::vector<SavedKind> everyKindWithItsKeys()
{
    // Filled by push_back, because SavedKind owns a unique_ptr and the elements of an initializer
    // list can only be copied.
    std::vector<SavedKind> kinds;
    // The setters take float while the keys hold double. Fractions such as 2.5, 0.25 and 0.125 are
    // exact in both, so their texts agree; 0.1f would turn into a slightly different double.
    kinds.push_back (saved<GateLength> ([] (auto& t) { t.setAmount (2.5f); }, { { "amount", 2.5 } }));
    // A latch has no settings, so just the type name, the enabled flag and the round trip are
    // checked for it.
    kinds.push_back (saved<Latch> ([] (auto&) {}, {}));
    kinds.push_back (saved<MidiRoundRobin> (
        [] (auto& t)
        {
            t.setMode (2);
            t.setChannelRange (3, 7);
        },
        { { "mode", 2 }, { "firstChannel", 3 }, { "lastChannel", 7 } }));
    kinds.push_back (saved<NoteDelay> (
        [] (auto& t)
        {
            t.setDelay (0.5);
            t.setRepeats (5);
            t.setFeedback (0.25f);
            t.setPitchOffset (-7);
        },
        { { "delay", 0.5 }, { "repeats", 5 }, { "feedback", 0.25 }, { "pitchOffset", -7 } }));
    kinds.push_back (saved<ProbabilityGate> ([] (auto& t) { t.setProbability (0.75f); }, { { "probability", 0.75 } }));
    kinds.push_back (saved<SetMidiChannel> ([] (auto& t) { t.setChannel (10); }, { { "channel", 10 } }));
    kinds.push_back (saved<TransposeTransformer> ([] (auto& t) { t.setSemitones (-12); }, { { "semitones", -12 } }));
    kinds.push_back (saved<Arpeggiator> (
        [] (auto& t)
        {
            t.setPattern (3);
            t.setRate (0.5);
            t.setOctaveRange (2);
            t.setGateLength (0.5f);
        },
        { { "pattern", 3 }, { "rate", 0.5 }, { "octaveRange", 2 }, { "gateLength", 0.5 } }));
    kinds.push_back (saved<ChordGenerator> (
        [] (auto& t)
        {
            t.setChordType (6);
            t.setInversion (2);
        },
        { { "chordType", 6 }, { "inversion", 2 } }));
    kinds.push_back (saved<ScaleQuantizer> (
        [] (auto& t)
        {
            t.setScaleName ("Dorian");
            t.setRootNote (2);
        },
        { { "scaleName", "Dorian" }, { "rootNote", 2 } }));
    kinds.push_back (saved<EuclideanRhythm> (
        [] (auto& t)
        {
            // One setter, three keys: 12 steps, 7 hits and rotation 3. The numbers differ, so
            // mixed-up keys would be noticed.
            t.setPatternShape (12, 7, 3);
            t.setStepLength (0.25);
        },
        { { "steps", 12 }, { "hits", 7 }, { "rotation", 3 }, { "stepLength", 0.25 } }));
    kinds.push_back (saved<Humanize> (
        [] (auto& t)
        {
            t.setTimingAmount (0.5f);
            t.setVelocityAmount (0.25f);
        },
        { { "timingAmount", 0.5 }, { "velocityAmount", 0.25 } }));
    kinds.push_back (saved<Strum> (
        [] (auto& t)
        {
            t.setSpread (0.125);
            t.setDirection (1);
        },
        { { "spread", 0.125 }, { "direction", 1 } }));
    kinds.push_back (saved<VelocityScaler> (
        [] (auto& t)
        {
            t.setScale (1.5f);
            t.setOffset (-0.25f);
            t.setCurve (2.0f);
        },
        { { "scale", 1.5 }, { "offset", -0.25 }, { "curve", 2.0 } }));
    kinds.push_back (saved<NoteFilter> (
        [] (auto& t)
        {
            // The four limits are saved under keys of their own, each with a value away from the
            // ends of its range.
            t.setPitchRange (40, 80);
            t.setVelocityRange (0.25f, 0.75f);
        },
        { { "minPitch", 40 }, { "maxPitch", 80 }, { "minVelocity", 0.25 }, { "maxVelocity", 0.75 } }));
    kinds.push_back (saved<RandomTranspose> (
        [] (auto& t)
        {
            t.setMinSemitones (-3);
            t.setMaxSemitones (9);
        },
        { { "minSemitones", -3 }, { "maxSemitones", 9 } }));
    kinds.push_back (saved<MarkovChain> (
        [] (auto& t)
        {
            t.setOrder (2);
            t.setMode (0);
            t.setTemperature (0.25f);
            // Feeds notes in after the settings, so that anything the chain has learned and saves
            // takes part in the comparison of the trees.
            for (int pitch : { 60, 62, 64, 65, 64, 62, 60 })
                t.receiveNoteEvent (makeEvent (On (pitch)));
        },
        { { "order", 2 }, { "mode", 0 }, { "temperature", 0.25 } }));
    kinds.push_back (saved<StyleLearner> (
        [] (auto& t)
        {
            t.setOrder (1);
            t.setMode (2);
            t.setTemperature (0.75f);
            t.setSimilarity (0.5f);
            // The pitch range is derived from the phrase: of 62, 65, 69 and 64 the lowest is 62
            // and the highest 69. The base octave of 5 fits too, as each of them divided by 12
            // gives 5. The detected scale and root are only checked for being there.
            t.learnFromNotes (
                { Note { 0.0, 0.5, 62 }, Note { 0.5, 0.5, 65 }, Note { 1.0, 2.0, 69 }, Note { 3.0, 1.0, 64 } });
        },
        { { "order", 1 },
          { "mode", 2 },
          { "temperature", 0.75 },
          { "similarity", 0.5 },
          { "detectedScale", {} },
          { "detectedRoot", {} },
          { "baseOctave", 5 },
          { "pitchMin", 62 },
          { "pitchMax", 69 } }));
    return kinds;
}
}

// A key that is renamed or forgotten in saving would break stored projects, so the names are
// checked literally, and only then is the tree loaded back.
TEST (TransformerState, EveryKindSavesEveryKeyAndLoadsBackThroughTheFactory)
{
    for (auto& kind : everyKindWithItsKeys())
    {
        const auto tree = kind.node->saveState();
        const auto typeName = kind.node->getTransformerType();
        SCOPED_TRACE (typeName.toStdString());

        EXPECT_EQ (tree.getProperty ("transformerType").toString(), typeName);
        EXPECT_FALSE ((bool) tree.getProperty ("enabled"));
        for (const auto& [key, value] : kind.keys)
        {
            // Checked before the value, since reading a missing property gives a void var and a
            // far less helpful message. A failure here ends the whole test, including the kinds
            // still to come.
            ASSERT_TRUE (tree.hasProperty (key)) << key;
            if (! value.isVoid())
            {
                // Compared as text, so that a failure prints both values in readable form.
                EXPECT_EQ (tree.getProperty (key).toString(), value.toString()) << key;
            }
        }

        auto rebuilt = createFromState (tree);
        // The factory returns a more general node. The cast gives null for a node of another sort
        // and for no node at all, and the assertion below catches both.
        auto* transformer = dynamic_cast<Transformer*> (rebuilt.get());
        ASSERT_NE (transformer, nullptr);
        EXPECT_EQ (transformer->getTransformerType(), typeName);
        EXPECT_EQ (transformer->getStatusText(), kind.node->getStatusText());
        // Compares the complete trees with their children, so it also covers data that is not in
        // the list of keys.
        EXPECT_TRUE (transformer->saveState().isEquivalentTo (tree)) << tree.toXmlString();
    }
}

// The tree holds no settings, so each kind also has to load with its own keys absent.
TEST (TransformerState, EveryKindNameIsKnownToTheFactory)
{
    for (const auto& name : Transformer::getTransformerTypeNames())
    {
        juce::ValueTree tree ("CompositionNode");
        tree.setProperty ("type", 3, nullptr);
        tree.setProperty ("transformerType", name, nullptr);
        auto node = createFromState (tree);
        auto* transformer = dynamic_cast<Transformer*> (node.get());
        ASSERT_NE (transformer, nullptr) << name;
        EXPECT_EQ (transformer->getTransformerType(), name);
        // The tree has no "enabled" property, and its absence must mean enabled, not bypassed.
        EXPECT_TRUE (transformer->enabled);
    }
}

TEST (TransformerState, LoadingClampsValuesToTheirRanges)
{
    // Starts from the node's own saved state and overwrites the given properties, so the rest of
    // the tree is valid and the result depends on the values under test.
    const auto load = [] (auto& node, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto tree = node.saveState();
        for (const auto& [key, value] : properties)
            tree.setProperty (key, value, nullptr);
        node.loadState (tree);
    };

    GateLength gate;
    load (gate, { { "amount", 9.0 } });
    EXPECT_FLOAT_EQ (gate.getAmount(), 4.0f);

    MidiRoundRobin roundRobin;
    // The last channel may not lie below the first. It is raised to 12, and the pair is not
    // swapped.
    load (roundRobin, { { "firstChannel", 12 }, { "lastChannel", -4 } });
    EXPECT_EQ (roundRobin.getFirstChannel(), 12);
    EXPECT_EQ (roundRobin.getLastChannel(), 12);

    NoteDelay delay;
    // Each value goes to the nearest end of its range: the delay to 1/64 of a beat, the repeats to
    // 1 and the offset from 99 down to 24. A delay of zero would put an echo at the same moment as
    // its note.
    load (delay, { { "delay", 0.0 }, { "repeats", 0 }, { "pitchOffset", 99 } });
    EXPECT_DOUBLE_EQ (delay.getDelay(), 0.015625);
    EXPECT_EQ (delay.getRepeats(), 1);
    EXPECT_EQ (delay.getPitchOffset(), 24);

    Arpeggiator arp;
    load (arp, { { "rate", 0.01 }, { "octaveRange", 100000 } });
    EXPECT_DOUBLE_EQ (arp.getRate(), 0.0625);
    EXPECT_EQ (arp.getOctaveRange(), Arpeggiator::maxOctaveRange);

    EuclideanRhythm euclid;
    load (euclid, { { "steps", 2000000000 }, { "hits", 5 }, { "stepLength", 0.0 } });
    EXPECT_EQ (euclid.getSteps(), EuclideanRhythm::maxSteps);
    // The pattern has one entry per step, so the limit has to reach the vector too and not just
    // the number reported.
    EXPECT_EQ ((int) euclid.getPattern().size(), EuclideanRhythm::maxSteps);
    EXPECT_GT (euclid.getStepLength(), 0.0);

    MarkovChain markov;
    load (markov, { { "order", 1000 } });
    EXPECT_EQ (markov.getOrder(), MarkovChain::maxOrder);
    // Loaded into the same node as before, which shows that the lower limit works from a state at
    // the upper one.
    load (markov, { { "order", -3 } });
    EXPECT_EQ (markov.getOrder(), 0);

    StyleLearner learner;
    load (learner, { { "order", 500 }, { "similarity", 3.0 } });
    EXPECT_EQ (learner.getOrder(), StyleLearner::maxOrder);
    EXPECT_FLOAT_EQ (learner.getSimilarity(), 1.0f);
}

// A clock that moves on by the step length would never reach the end of an advance if that length
// were zero or negative. The main point is that run returns at all.
TEST (TransformerState, EuclideanStepLengthFromAFileNeverStallsTheClock)
{
    for (double stepLength : { 0.0, -1.0 })
    {
        EuclideanRhythm euclid;
        auto tree = euclid.saveState();
        tree.setProperty ("stepLength", stepLength, nullptr);
        euclid.loadState (tree);

        EventRecorder recorder (euclid);
        recorder.run ({ On (60), Adv (1.0), Off (60), Adv (1.0) });
        // Allows a note-on and a note-off for 64 steps, 128 events in total. A step length raised
        // to some tiny value would end the loop but flood the output.
        EXPECT_LE (recorder.events.size(), 2u * 64u);
    }
}

// Trees with a numeric "scale" and no name still have to load. 11 means Blues and 0 Chromatic,
// while 20 gives Major, which is also the scale of a fresh quantizer.
TEST (TransformerState, ScaleQuantizerReadsTheLegacyScaleIndex)
{
    const struct
    {
        juce::var scale;
        const char* expected;
    } cases[] { { 11, "Blues" }, { 20, "Major" }, { 0, "Chromatic" } };
    for (const auto& c : cases)
    {
        ScaleQuantizer quantizer;
        auto tree = quantizer.saveState();
        // The saved state already contains a name. It is removed so that the index is the only
        // word on the scale.
        tree.removeProperty ("scaleName", nullptr);
        tree.setProperty ("scale", c.scale, nullptr);
        quantizer.loadState (tree);
        EXPECT_EQ (quantizer.getScaleName(), c.expected);
    }
}

// An unknown name must give no node and a message, not a node of some default kind.
TEST (TransformerState, UnknownTransformerNameBuildsNothing)
{
    juce::ValueTree tree ("CompositionNode");
    tree.setProperty ("type", 3, nullptr);
    tree.setProperty ("transformerType", "transpose", nullptr);
    juce::String error;
    // The error pointer is optional, as the calls above do without it. Here it receives the text,
    // which includes the offending name.
    EXPECT_EQ (createFromState (tree, &error), nullptr);
    EXPECT_EQ (error, "createFromState: unknown transformer type: transpose");
}
