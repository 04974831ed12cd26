/*
 * Drives the transformer editor panel the way a user would and checks what reaches the node behind
 * it. The fixture adds a node to a test project, binds a new panel to it and records every change
 * report as "commit" or "live". The tests then move knobs and combos by caption and compare the
 * node's getters, the panel's own display and the recorded reports. Control notifications are
 * synchronous, so values can be read right after a turn; work that JUCE posts as messages needs a
 * pump first. The reports pile up across calls until a test clears them.
 */
#include "ui/editors/transformer/TransformerEditorPanel.h"
#include "UiTestHelpers.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/style/StyleLearner.h"
#include "composition/transformers/Arpeggiator.h"
#include "composition/transformers/ChordGenerator.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/transformers/GateLength.h"
#include "composition/transformers/Humanize.h"
#include "composition/transformers/MarkovChain.h"
#include "composition/transformers/MidiRoundRobin.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/transformers/NoteFilter.h"
#include "composition/transformers/ProbabilityGate.h"
#include "composition/transformers/RandomTranspose.h"
#include "composition/transformers/ScaleQuantizer.h"
#include "composition/transformers/SetMidiChannel.h"
#include "composition/transformers/Strum.h"
#include "composition/transformers/TransposeTransformer.h"
#include "composition/transformers/VelocityScaler.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Holds one project and one panel at a time. A second open() adds another node and replaces the
// panel, while nodes added earlier stay in the project, so references to them remain usable.
struct TransformerPanelFixture : public ::testing::Test
{
    // Declared before the panel, so it is destroyed after it: the panel holds a raw pointer to
    // this project and to one of its nodes.
    ManualClockProject p;
    std::unique_ptr<TransformerEditorPanel> panel;
    // Reports in order of arrival. Comparing the whole array checks the number of reports as well
    // as their kind, so a control that reported twice would fail.
    juce::StringArray changes;

    // Creates a transformer by its type name and shows it in a new panel. The project and the
    // callback are set after construction, and setNode then binds the node again with both in
    // place, so anything reported during that bind is recorded. The height is read after the bind
    // because it depends on the kind.
    Transformer* open (const juce::String& kind)
    {
        auto* node = dynamic_cast<Transformer*> (
            p.project->addNode (NodeFactory::getDefault().createNew (NodeType::transformer, kind)));
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns a pointer.
        EXPECT_NE (node, nullptr) << kind;
        panel = std::make_unique<TransformerEditorPanel> (node);
        panel->project = p.project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->setNode (node);
        panel->setSize (500, panel->getPreferredHeight());
        pump();
        return node;
    }

    // Moves a knob found by its caption. A missing knob ends only this helper, not the calling
    // test, so the value checks after it still run and fail in their turn.
    void turn (const juce::String& caption, double value)
    {
        auto* knob = panel->findKnob (caption);
        ASSERT_NE (knob, nullptr) << caption;
        // The synchronous notification runs the slider's listeners before setValue returns. JUCE
        // sends none when the value is unchanged, so a test that counts reports has to turn to a
        // new value.
        knob->getSlider().setValue (value, juce::sendNotificationSync);
    }

    // Selects a combo item by its text, so the tests do not depend on item order or ids. A text
    // that is not in the list selects nothing, and the final check then fails unless the combo
    // already showed it.
    void choose (const juce::String& caption, const juce::String& item)
    {
        auto* combo = panel->findCombo (caption);
        ASSERT_NE (combo, nullptr) << caption;
        for (int i = 0; i < combo->getNumItems(); ++i)
            if (combo->getItemText (i) == item)
                combo->setSelectedItemIndex (i, juce::sendNotificationSync);
        ASSERT_EQ (combo->getText(), item);
    }

    // Delivers queued messages, so asynchronous updates and clicks have taken effect before a test
    // looks at the result.
    static void pump() { flushMessages(); }
};
} // namespace

// Opening a node for display must not count as an edit. The saved state is compared as XML text,
// which catches a control that writes a rounded or clamped value back while it is being filled.
TEST_F (TransformerPanelFixture, OpeningAnyKindReportsNothingAndChangesNothing)
{
    for (const auto& kind : Transformer::getTransformerTypeNames())
    {
        // Cleared before open(), unlike in the table test below, so reports made while the panel
        // is first bound are caught too.
        changes.clear();
        auto* node = open (kind);
        ASSERT_NE (node, nullptr) << kind;
        const auto before = node->saveState().toXmlString();
        // Binds the same node a second time, since refilling controls that already exist is
        // another moment at which they could write back.
        panel->setNode (node);
        pump();
        EXPECT_TRUE (changes.isEmpty()) << kind;
        EXPECT_EQ (node->saveState().toXmlString(), before) << kind;
        EXPECT_TRUE (panel->getEnableToggle().getToggleState()) << kind;
    }
}

// Runs a table of single edits, each on a newly opened node, so one row's edit cannot affect the
// next. For example, "Min Pitch" 40 and "Max Pitch" 30 belong to separate nodes and do not push
// each other.
TEST_F (TransformerPanelFixture, EveryKindsControlsSetItsNodesFields)
{
    // One edit and its expected result. The item decides which control is used: null means a knob
    // turned to knobValue, otherwise a combo, for which knobValue is ignored.
    struct Case
    {
        const char* kind;
        const char* control;
        double knobValue; // for a knob
        const char* item; // for a combo, else null
        std::function<double (Transformer&)> read;
        // May differ from the value entered. A new Euclidean Rhythm has 8 steps, so 12 hits are
        // limited to 8 and a rotation of 10 wraps to 10 - 8 = 2. For combos it is the number the
        // node stores, such as 6 for "F#", counted in semitones from C.
        double expected;
    };

    // Wraps lambdas of different types in the one function type the table stores. Their casts are
    // to references, so a node of the wrong type throws std::bad_cast instead of being misread.
    auto get = [] (auto getter) { return std::function<double (Transformer&)> (getter); };
    const Case cases[] = {
        { "Probability Gate", "Probability", 0.3, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<ProbabilityGate&> (t).getProbability(); }), 0.3 },
        { "Transpose", "Semitones", -7, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<TransposeTransformer&> (t).getSemitones(); }), -7 },
        { "Velocity Scaler", "Scale", 1.5, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<VelocityScaler&> (t).getScale(); }), 1.5 },
        { "Velocity Scaler", "Offset", -0.25, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<VelocityScaler&> (t).getOffset(); }), -0.25 },
        { "Velocity Scaler", "Curve", 2.0, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<VelocityScaler&> (t).getCurve(); }), 2.0 },
        { "Set MIDI Channel", "Channel", 0, "10",
          get ([] (Transformer& t) { return (double) dynamic_cast<SetMidiChannel&> (t).getChannel(); }), 10 },
        { "MIDI Round Robin", "Mode", 0, "Ping-Pong",
          get ([] (Transformer& t) { return (double) dynamic_cast<MidiRoundRobin&> (t).getMode(); }), 2 },
        { "MIDI Round Robin", "Last Ch", 9, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<MidiRoundRobin&> (t).getLastChannel(); }), 9 },
        { "Note Filter", "Min Pitch", 40, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<NoteFilter&> (t).getMinPitch(); }), 40 },
        { "Note Filter", "Max Pitch", 30, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<NoteFilter&> (t).getMaxPitch(); }), 30 },
        { "Note Filter", "Min Vel", 0.2, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<NoteFilter&> (t).getMinVelocity(); }), 0.2 },
        { "Note Filter", "Max Vel", 0.9, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<NoteFilter&> (t).getMaxVelocity(); }), 0.9 },
        { "Chord Generator", "Chord", 0, "Minor 7",
          get ([] (Transformer& t) { return (double) dynamic_cast<ChordGenerator&> (t).getChordType(); }), 5 },
        { "Chord Generator", "Inversion", 2, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<ChordGenerator&> (t).getInversion(); }), 2 },
        { "Scale Quantizer", "Root", 0, "F#",
          get ([] (Transformer& t) { return (double) dynamic_cast<ScaleQuantizer&> (t).getRootNote(); }), 6 },
        { "Random Transpose", "Min Semi", -3, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<RandomTranspose&> (t).getMinSemitones(); }), -3 },
        { "Random Transpose", "Max Semi", 5, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<RandomTranspose&> (t).getMaxSemitones(); }), 5 },
        { "Note Delay", "Delay", 0.5, nullptr,
          get ([] (Transformer& t) { return dynamic_cast<NoteDelay&> (t).getDelay(); }), 0.5 },
        { "Note Delay", "Repeats", 7, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<NoteDelay&> (t).getRepeats(); }), 7 },
        { "Note Delay", "Feedback", 0.3, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<NoteDelay&> (t).getFeedback(); }), 0.3 },
        { "Note Delay", "Pitch", -5, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<NoteDelay&> (t).getPitchOffset(); }), -5 },
        { "Gate Length", "Amount", 2.5, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<GateLength&> (t).getAmount(); }), 2.5 },
        { "Strum", "Direction", 0, "Random",
          get ([] (Transformer& t) { return (double) dynamic_cast<Strum&> (t).getDirection(); }), 2 },
        { "Strum", "Spread", 0.1, nullptr, get ([] (Transformer& t) { return dynamic_cast<Strum&> (t).getSpread(); }),
          0.1 },
        { "Humanize", "Timing", 0.4, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<Humanize&> (t).getTimingAmount(); }), 0.4 },
        { "Humanize", "Velocity", 0.6, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<Humanize&> (t).getVelocityAmount(); }), 0.6 },
        { "Arpeggiator", "Pattern", 0, "Down/Up",
          get ([] (Transformer& t) { return (double) dynamic_cast<Arpeggiator&> (t).getPattern(); }), 3 },
        { "Arpeggiator", "Rate", 0.5, nullptr,
          get ([] (Transformer& t) { return dynamic_cast<Arpeggiator&> (t).getRate(); }), 0.5 },
        { "Arpeggiator", "Octaves", 3, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<Arpeggiator&> (t).getOctaveRange(); }), 3 },
        { "Arpeggiator", "Gate", 0.5, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<Arpeggiator&> (t).getGateLength(); }), 0.5 },
        { "Euclidean Rhythm", "Steps", 12, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<EuclideanRhythm&> (t).getSteps(); }), 12 },
        { "Euclidean Rhythm", "Hits", 12, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<EuclideanRhythm&> (t).getHits(); }), 8 },
        { "Euclidean Rhythm", "Rotation", 10, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<EuclideanRhythm&> (t).getRotation(); }), 2 },
        { "Euclidean Rhythm", "Step Len", 0.25, nullptr,
          get ([] (Transformer& t) { return dynamic_cast<EuclideanRhythm&> (t).getStepLength(); }), 0.25 },
        { "Markov Chain", "Order", 3, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<MarkovChain&> (t).getOrder(); }), 3 },
        { "Markov Chain", "Mode", 0, "Generate",
          get ([] (Transformer& t) { return (double) dynamic_cast<MarkovChain&> (t).getMode(); }), 1 },
        { "Markov Chain", "Temp", 0.8, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<MarkovChain&> (t).getTemperature(); }), 0.8 },
        { "Style Learner", "Mode", 0, "Transform",
          get ([] (Transformer& t) { return (double) dynamic_cast<StyleLearner&> (t).getMode(); }), 2 },
        { "Style Learner", "Similarity", 0.2, nullptr,
          get ([] (Transformer& t) { return (double) dynamic_cast<StyleLearner&> (t).getSimilarity(); }), 0.2 },
    };

    for (const auto& c : cases)
    {
        auto* node = open (c.kind);
        // Drops whatever opening reported, so the comparison below sees this edit alone.
        changes.clear();
        if (c.item != nullptr)
            choose (c.control, c.item);
        else
            turn (c.control, c.knobValue);
        // The tolerance absorbs values that pass through float: 0.3 stored as a float reads back
        // as about 0.300000012.
        EXPECT_NEAR (c.read (*node), c.expected, 1e-5) << c.kind << " " << c.control;
        // A combo choice is a finished edit and reports "commit". A knob value set without a drag
        // reports "live". Exactly one report is expected either way.
        EXPECT_EQ (changes, juce::StringArray (c.item != nullptr ? "commit" : "live")) << c.kind << " " << c.control;
    }
}

// Checks both directions between a knob and the node's named parameter: the parameter's value
// appears on the knob after a rebind, and a turn of the knob arrives in the parameter.
TEST_F (TransformerPanelFixture, KnobsWithAParameterWriteItToo)
{
    auto* node = open ("Velocity Scaler");
    node->setParameterValue ("scale", 1.5f);
    // Binds again so that the knob picks up the 1.5 written directly to the node.
    panel->setNode (node);
    EXPECT_DOUBLE_EQ (panel->findKnob ("Scale")->getSlider().getValue(), 1.5);
    turn ("Scale", 0.5);
    EXPECT_FLOAT_EQ (node->getParameterValue ("scale"), 0.5f);
}

// Pins the layout in pixels, so a change to row heights or spacing has to be made here as well.
// Latch, which has no knobs, gives 86. Set MIDI Channel with its combo gives 114, which is 28
// more, and Note Filter with its four knobs gives 164, which is 78 more.
TEST_F (TransformerPanelFixture, PreferredHeightsFollowTheRows)
{
    struct Case
    {
        const char* kind;
        int height;
        // Number of separator positions the panel reports for this kind, zero for kinds laid out
        // without one.
        int separators;
    };

    const Case cases[] = {
        { "Latch", 86, 0 },          { "Note Filter", 164, 0 },
        { "Arpeggiator", 204, 1 },   { "Euclidean Rhythm", 188, 0 },
        { "Style Learner", 256, 1 }, { "Set MIDI Channel", 114, 0 },
    };

    for (const auto& c : cases)
    {
        open (c.kind);
        EXPECT_EQ (panel->getPreferredHeight(), c.height) << c.kind;
        EXPECT_EQ ((int) panel->getSeparatorYs().size(), c.separators) << c.kind;
    }
}

// When one bound is turned past its partner, the partner follows to the same value, so the minimum
// never ends up above the maximum. The turned knob wins; it is not stopped at the other one.
TEST_F (TransformerPanelFixture, BoundsThatMustStayInOrderArePushedAlong)
{
    auto& robin = dynamic_cast<MidiRoundRobin&> (*open ("MIDI Round Robin"));
    turn ("First Ch", 10);
    EXPECT_EQ (robin.getFirstChannel(), 10);
    EXPECT_EQ (robin.getLastChannel(), 10);

    auto& transpose = dynamic_cast<RandomTranspose&> (*open ("Random Transpose"));
    turn ("Max Semi", 3);
    // The minimum of 5 passes the maximum of 3, so both become 5. The later turn of the maximum to
    // -20 pulls the minimum down in the same way.
    turn ("Min Semi", 5);
    EXPECT_EQ (transpose.getMinSemitones(), 5);
    EXPECT_EQ (transpose.getMaxSemitones(), 5);
    // The pushed knob must show the new bound as well, or the display would disagree with the
    // node.
    EXPECT_DOUBLE_EQ (panel->findKnob ("Max Semi")->getSlider().getValue(), 5.0);
    turn ("Max Semi", -20);
    EXPECT_EQ (transpose.getMinSemitones(), -20);
    EXPECT_DOUBLE_EQ (panel->findKnob ("Min Semi")->getSlider().getValue(), -20.0);
}

// A stored name that is not in the list has to survive being displayed. Falling back to the first
// item would silently replace the user's data.
TEST_F (TransformerPanelFixture, AValueMatchingNoItemShowsNoneAndIsNeverWrittenBack)
{
    auto& quantizer = dynamic_cast<ScaleQuantizer&> (*open ("Scale Quantizer"));
    quantizer.setScaleName ("No Such Scale");
    panel->setNode (&quantizer);
    // Gives a queued combo notification the chance to run, so the name check below would notice a
    // delayed write.
    pump();
    // Id 0 is JUCE's value for a combo with nothing selected.
    EXPECT_EQ (panel->findCombo ("Scale")->getSelectedId(), 0);
    EXPECT_EQ (quantizer.getScaleName(), "No Such Scale");
    choose ("Scale", "Dorian");
    EXPECT_EQ (quantizer.getScaleName(), "Dorian");
}

// Rotation wraps by the number of steps, and a remainder by zero is undefined for integers. With
// no steps the result must be 0, whereas with 8 steps a turn to 5 would stay 5.
TEST_F (TransformerPanelFixture, RotationOfARhythmLoadedWithoutStepsDividesByNothing)
{
    auto& rhythm = dynamic_cast<EuclideanRhythm&> (*open ("Euclidean Rhythm"));
    // Sets the empty shape directly on the node and does not rebind, so the knobs still come from
    // the rhythm as it was opened.
    rhythm.setPatternShape (0, 0, 0);
    turn ("Rotation", 5);
    EXPECT_EQ (rhythm.getRotation(), 0);
}

// Hits and rotation are kept as the user set them even while there are too few steps to hold them.
// Limiting them when Steps drops would lose the pattern for good, because raising Steps again
// could not restore the 7 and the 10.
TEST_F (TransformerPanelFixture, LoweringStepsAndRaisingThemAgainKeepsTheHitsAndTheRotation)
{
    auto& rhythm = dynamic_cast<EuclideanRhythm&> (*open ("Euclidean Rhythm"));
    turn ("Steps", 16);
    turn ("Hits", 7);
    turn ("Rotation", 10);
    // Kept as a copy to compare with after the steps have gone down to 5 and back up to 16.
    const auto sixteen = rhythm.copyPattern();
    ASSERT_EQ (sixteen, EuclideanRhythm::makePattern (16, 7, 10));

    // Five steps with seven hits: the rebuild fills every step; hits and rotation stay.
    turn ("Steps", 5);
    EXPECT_EQ (rhythm.getSteps(), 5);
    EXPECT_EQ (rhythm.getHits(), 7);
    EXPECT_EQ (rhythm.getRotation(), 10);
    EXPECT_EQ (rhythm.copyPattern(), std::vector<bool> (5, true));

    turn ("Steps", 16);
    EXPECT_EQ (rhythm.getHits(), 7);
    EXPECT_EQ (rhythm.getRotation(), 10);
    EXPECT_EQ (rhythm.copyPattern(), sixteen) << "the user's pattern comes back";

    // A Hits turn under few steps stores the hits alone: the rotation stays too.
    turn ("Steps", 5);
    // Three hits fit in five steps, so this value is stored as entered. Wrapping the rotation here
    // as well would turn 10 into 0, and the 16-step pattern below would come out different.
    turn ("Hits", 3);
    EXPECT_EQ (rhythm.getHits(), 3);
    EXPECT_EQ (rhythm.getRotation(), 10);
    turn ("Steps", 16);
    EXPECT_EQ (rhythm.copyPattern(), EuclideanRhythm::makePattern (16, 3, 10));
    // Eight turns were made since open(), with no clear in between, so this also relies on opening
    // having reported nothing.
    EXPECT_EQ (changes, juce::StringArray ("live", "live", "live", "live", "live", "live", "live", "live"))
        << "each turn is one live change";
}

// Checks the dot size on its own and then the drawn strip, by sampling pixels of a snapshot for a
// newly opened rhythm of 8 steps and 3 hits.
TEST_F (TransformerPanelFixture, TheEuclideanStripDrawsADotPerStepWithTheHitsInTheAccent)
{
    // 300 pixels over 16 steps make cells of 18.75, and the dot is 3 pixels smaller than its cell:
    // 15.75. That still fits the height of 20.
    EXPECT_FLOAT_EQ (EuclideanStrip::dotDiameter (300.0f, 20.0f, 16), 15.75f);
    open ("Euclidean Rhythm");
    auto* strip = panel->getEuclideanStrip();
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (strip->getHeight(), 20);

    const auto image = strip->createComponentSnapshot (strip->getLocalBounds());
    // Width of one step. Each dot is sampled at the middle of its cell, (i + 0.5) * cell, and at
    // half the strip's height.
    const auto cell = (float) strip->getWidth() / 8.0f;
    const auto y = strip->getHeight() / 2;
    // The threshold of 128 lies between the two groups: alpha 0.55 is about 140 of 255 and alpha
    // 0.25 about 64.
    int bright = 0; // hits at alpha 0.55 or 1, rests at 0.25
    for (int i = 0; i < 8; ++i)
        bright += image.getPixelAt ((int) (((float) i + 0.5f) * cell), y).getAlpha() > 128 ? 1 : 0;
    EXPECT_EQ (bright, 3); // tresillo: three hits of eight
}

// Follows learning from the list of sources to the status label. The rhythm is added before the
// patterns, so it must be listed first, and the pattern without notes must be left out.
TEST_F (TransformerPanelFixture, TheStyleLearnerLearnsFromTheSourcesWithNotesInProjectOrder)
{
    auto* rhythm = dynamic_cast<Rhythm*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::rhythm)));
    auto* empty = dynamic_cast<Pattern*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::pattern)));
    auto* pattern =
        dynamic_cast<Pattern*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::pattern)));
    ASSERT_TRUE (rhythm && empty && pattern);
    // Replaces the rhythm's hits with four known ones, so it counts as a source whatever a new
    // rhythm contains.
    rhythm->clearHits();
    for (int i = 0; i < 4; ++i)
        rhythm->setHit (0, i, 0.9f);
    pattern->addNotes ({ { 0.0, 1.0, 60 }, { 1.0, 1.0, 62 }, { 2.0, 1.0, 64 }, { 3.0, 1.0, 65 } });
    pattern->displayName = "Lead";

    auto& learner = dynamic_cast<StyleLearner&> (*open ("Style Learner"));
    const auto sources = panel->findLearningSources();
    // Two of the three nodes qualify; the empty pattern does not.
    ASSERT_EQ (sources.size(), 2u);
    EXPECT_TRUE (sources[0].text.startsWith ("Rhythm: "));
    EXPECT_EQ (sources[1].text, "Pattern: Lead");

    changes.clear();
    panel->learnFromSource (sources[1].id);
    EXPECT_GT (learner.getProfile().transitions.size(), 0u);
    EXPECT_EQ (panel->getModelStatusLabel()->getText(), "Learned from Lead");
    EXPECT_EQ (changes, juce::StringArray ("commit"));

    // A source deleted while the menu was open teaches nothing.
    const auto goneId = sources[0].id;
    p.project->removeNode (rhythm);
    changes.clear();
    panel->learnFromSource (goneId);
    EXPECT_TRUE (changes.isEmpty());

    panel->clearModel();
    EXPECT_EQ (panel->getModelStatusLabel()->getText(), "Model cleared");
}

// A new Markov node has no contexts and shows "No model" from the start. Clear still counts as one
// finished edit and reports one commit, even with nothing to remove.
TEST_F (TransformerPanelFixture, ClearingAMarkovModelShowsNoModelAtTheNextRefresh)
{
    auto& markov = dynamic_cast<MarkovChain&> (*open ("Markov Chain"));
    EXPECT_EQ (panel->getModelStatusLabel()->getText(), "No model");
    changes.clear();
    panel->getClearButton()->triggerClick();
    // triggerClick only posts the click as a message, so the button's handler has not run until
    // the messages are flushed.
    pump();
    EXPECT_EQ (markov.getNumContexts(), 0);
    EXPECT_EQ (changes, juce::StringArray ("commit"));
}

// Checks the enable toggle first and then removes the node while the panel still shows it. The
// node pointer must not be used after that point.
TEST_F (TransformerPanelFixture, TheToggleWritesEnabledAndAGoneNodeLeavesThePanelInert)
{
    auto* node = open ("Transpose");
    panel->getEnableToggle().triggerClick();
    pump();
    EXPECT_FALSE (node->enabled.load());
    EXPECT_EQ (changes, juce::StringArray ("commit"));

    p.project->removeNode (node);
    changes.clear();
    // The knob is still there, since turn() fails on a missing one, but it must neither write to
    // the node nor report a change.
    turn ("Semitones", 3);
    EXPECT_TRUE (changes.isEmpty());
}

// Automation hooks belong to sliders, and a rebind replaces the sliders. Hooks left behind for
// destroyed sliders would refer to dead objects and make the count grow with every rebind.
TEST_F (TransformerPanelFixture, ARebuiltPanelKeepsAutomationHooksOnlyForTheSlidersItShows)
{
    auto* node = open ("Velocity Scaler");
    const auto shown = panel->getNumAutomationHooks();
    ASSERT_GT (shown, 0);

    for (int i = 0; i < 5; ++i)
        panel->setNode (node); // each rebind rebuilds the knobs
    // After five rebinds the count equals that of the first bind. If old hooks were kept, it would
    // be six times as large.
    EXPECT_EQ (panel->getNumAutomationHooks(), shown);
    auto* knob = panel->findKnob ("Scale");
    ASSERT_NE (knob, nullptr);
    EXPECT_NE (panel->findAutomationHook (knob->getSlider()), nullptr);

    // A kind without knobs keeps none.
    auto* latch = p.project->addNode (NodeFactory::getDefault().createNew (NodeType::transformer, "Latch"));
    panel->setNode (latch);
    EXPECT_EQ (panel->getNumAutomationHooks(), 0);
}
