/*
 * Opens the generator's editor panel on a real project and checks that its controls and the
 * generator's active state agree. Edits go through the controls with synchronous notification,
 * land in the state and come back as "live" or "commit" in a shared list of changes. Loading goes
 * the other way: a test writes to the state, and setNode makes the panel read it. Button clicks
 * and the removal of old sliders finish through messages, so those steps need a pump before the
 * result is checked.
 */
#include "ui/editors/generator/GeneratorEditorPanel.h"
#include "UiTestHelpers.h"

#include "composition/generators/ConductorSettings.h"
#include "composition/generators/Generator.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/theory/MusicTheory.h"
#include "core/project/KalvoProject.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct GeneratorPanelFixture : public ::testing::Test
{
    ManualClockProject p;
    // Added through the factory like any other node. The cast gives null if the factory returns
    // another type, which SetUp turns into a failure.
    Generator* generator =
        dynamic_cast<Generator*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::generator)));
    std::unique_ptr<GeneratorEditorPanel> panel;
    juce::StringArray changes;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests use generator
        // and panel without checks.
        ASSERT_NE (generator, nullptr);
        panel = std::make_unique<GeneratorEditorPanel> (generator);
        panel->project = p.project.get();
        // The flag is logged as text, so one comparison with a list checks both the number of
        // reports and their kind.
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->setNode (generator);
        panel->setSize (1000, 600);
    }

    void choose (const juce::String& label, const juce::String& item)
    {
        // A fatal assertion in a helper leaves just the helper, not the test that called it; the
        // test goes on with the old choice.
        auto* combo = panel->findCombo (label);
        ASSERT_NE (combo, nullptr) << label;
        for (int i = 0; i < combo->getNumItems(); ++i)
            if (combo->getItemText (i) == item)
                combo->setSelectedItemIndex (i, juce::sendNotificationSync);
        // Catches a missing item: the loop then selects nothing and the box still shows its former
        // text.
        ASSERT_EQ (combo->getText(), item) << label;
    }

    // Looks up the active state again at every call. A reference kept across setActiveState would
    // still mean the state that was left.
    GeneratorState& state() { return generator->getActiveStateData(); }
    static void pump() { flushMessages(); }
};
} // namespace

TEST_F (GeneratorPanelFixture, OpeningReadsTheRulesAndChangesNothing)
{
    // Note 50 is 4 * 12 + 2, which is why the root box has to show "D" further down.
    state().scale.rootNote = 50;
    state().rhythm.patternName = "Sixteenths"; // a style learning can store
    state().harmony.templateIndex = -1;
    // Comparing the whole saved state finds a write to any saved field, not just to the three set
    // above.
    const auto before = generator->saveState().toXmlString();
    panel->setNode (generator);
    // Notifications still in the queue are delivered first, so a late write by a control would be
    // noticed too.
    pump();
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_EQ (generator->saveState().toXmlString(), before);
    EXPECT_EQ (panel->findCombo ("Root")->getText(), "D");
    EXPECT_EQ (panel->findCombo ("Rhythm")->getText(), "Sixteenths");

    // The next edit keeps the learned style and writes no -1 for a box without a choice.
    panel->findSlider ("Note probability")->setValue (0.4, juce::sendNotificationSync);
    // The edit touched another control, so neither the learned name nor the -1 may be replaced by
    // what the boxes hold.
    EXPECT_EQ (state().rhythm.patternName, "Sixteenths");
    EXPECT_EQ (state().harmony.templateIndex, -1);
    EXPECT_FLOAT_EQ (state().rhythm.noteProbability, 0.4f);
    EXPECT_EQ (changes, juce::StringArray ("live"));
}

TEST_F (GeneratorPanelFixture, AStateWhoseRhythmStyleIsUnknownShowsStraightQuartersAndGetsNoOtherStatesStyle)
{
    // The new state's index; a negative one means that no state was added.
    const auto second = generator->addState();
    ASSERT_GE (second, 0);
    generator->setActiveState (second);
    state().rhythm.patternName = "Afrobeat"; // a name the generator plays as its first style
    generator->setActiveState (0);
    panel->setNode (generator);
    choose ("Rhythm", "Funk");

    // Moves on from state 0 while the box still shows "Funk", the value that must not be carried
    // over.
    panel->getStateSelector().getNextButton().triggerClick();
    pump();
    ASSERT_EQ (generator->getActiveState(), second);
    EXPECT_EQ (panel->findCombo ("Rhythm")->getText(), "Straight Quarters");

    // An edit of another control: the first state's style stays where it is.
    panel->findSlider ("Rest probability")->setValue (0.3, juce::sendNotificationSync);
    // The stored "Afrobeat" has given way to the style shown, though a different control was
    // edited: an edit writes the box's style as well. A box left on "Funk" would therefore have
    // spread it to this state.
    EXPECT_EQ (state().rhythm.patternName, "Straight Quarters");
    generator->setActiveState (0);
    EXPECT_EQ (state().rhythm.patternName, "Funk");
}

TEST_F (GeneratorPanelFixture, EveryRhythmStyleTheBoxOffersIsOneTheGeneratorPlays)
{
    // An unknown name yields a different style instead of an error, so comparing the returned name
    // reveals an entry the generator would not play.
    for (const auto& name : GeneratorEditorPanel::rhythmStyleNames())
        EXPECT_EQ (MusicTheory::findRhythmStyle (name).name, name);
}

TEST_F (GeneratorPanelFixture, ControlsWriteTheirRulesUnderTheirNames)
{
    struct Case
    {
        const char* label;
        double value; // a slider's value
        const char* item; // a combo's item, else null
        std::function<double (const GeneratorState&)> read;
        double expected;
    };

    // The rows build on each other, as they share one state. "D" gives 4 * 12 + 2 = 50, and Base
    // Octave 5 then moves that same D to 5 * 12 + 2 = 62; swapping these two rows changes both
    // results.
    const Case cases[] = {
        { "Root", 0, "D", [] (auto& s) { return (double) s.scale.rootNote; }, 50 },
        { "Base Octave", 5, nullptr, [] (auto& s) { return (double) s.scale.rootNote; }, 62 },
        { "Octave Range", 3, nullptr, [] (auto& s) { return (double) s.scale.octaveRange; }, 3 },
        { "Source", 0, "Nested Euclidean", [] (auto& s) { return (double) s.rhythm.source; }, 3 },
        { "Outer Hits", 5, nullptr, [] (auto& s) { return (double) s.rhythm.outerHits; }, 5 },
        { "Development", 0, "Invert", [] (auto& s) { return (double) s.motive.developmentMode; }, 2 },
        { "Length", 6, nullptr, [] (auto& s) { return (double) s.motive.motiveLength; }, 6 },
        { "Contour", 0, "Arch", [] (auto& s) { return (double) s.contour.shape; }, 3 },
        { "Template", 0, "ii-V-I", [] (auto& s) { return (double) s.harmony.templateIndex; }, 2 },
        { "Phrase length", 6.5, nullptr, [] (auto& s) { return s.phrase.phraseLength; }, 6.5 },
        { "End", 0, "Rest", [] (auto& s) { return (double) s.phrase.phraseEndBehavior; }, 1 },
        { "Pitch bend minimum", -0.5, nullptr, [] (auto& s) { return (double) s.dynamics.pitchBendMin; }, -0.5 },
        { "Humanize", 0.2, nullptr, [] (auto& s) { return (double) s.humanization; }, 0.2 },
        { "Voice Leading", 0.9, nullptr, [] (auto& s) { return (double) s.harmony.voiceLeadingStrength; }, 0.9 },
    };

    for (const auto& c : cases)
    {
        changes.clear();
        if (c.item != nullptr)
            choose (c.label, c.item);
        else
            panel->findSlider (c.label)->setValue (c.value, juce::sendNotificationSync);
        // The slider works in double and some rules are stored as float, so 0.9 or 0.2 does not
        // come back exactly.
        EXPECT_NEAR (c.read (state()), c.expected, 1e-5) << c.label;
        EXPECT_EQ (changes, juce::StringArray ("live")) << c.label;
    }

    // The values left by the "Length" and "Voice Leading" rows must also be visible through the
    // generator's parameter ids.
    EXPECT_FLOAT_EQ (generator->getParameterValue ("motiveLength"), 6.0f);
    EXPECT_FLOAT_EQ (generator->getParameterValue ("voiceLeadingStrength"), 0.9f);
}

TEST_F (GeneratorPanelFixture, DegreeSlidersFollowTheScaleKeepingTheirWeights)
{
    choose ("Scale", "Pentatonic Major");
    ASSERT_EQ (panel->getNumDegreeSliders(), 5);
    // Weights 0.1, 0.2, 0.3, 0.4 and 0.5, all different, so a shifted or reset weight would show.
    for (int i = 0; i < 5; ++i)
        panel->getDegreeSlider (i).setValue (0.1 * (i + 1), juce::sendNotificationSync);

    choose ("Scale", "Dorian");
    ASSERT_EQ (panel->getNumDegreeSliders(), 7);
    ASSERT_EQ (state().scale.degreeWeights.size(), 7u);
    // Going from five to seven degrees, index 4 keeps its 0.5 and the new degrees 5 and 6 start at
    // 0.5. Going back cuts the list to five, with 0.4 still at index 3.
    EXPECT_NEAR (state().scale.degreeWeights[4], 0.5, 1e-5);
    EXPECT_NEAR (state().scale.degreeWeights[5], 0.5, 1e-5);
    EXPECT_NEAR (state().scale.degreeWeights[6], 0.5, 1e-5);

    choose ("Scale", "Pentatonic Major");
    EXPECT_EQ (state().scale.degreeWeights.size(), 5u);
    EXPECT_NEAR (state().scale.degreeWeights[3], 0.4, 1e-5);
}

TEST_F (GeneratorPanelFixture, ADegreeSliderWhoseDragChangesTheScaleLivesUntilTheDragsHandlerReturns)
{
    // A loaded scale the box does not list keeps the box's last choice, with another degree count.
    choose ("Scale", "Pentatonic Major");
    state().scale.scaleName = "No Such Scale";
    panel->setNode (generator);
    // The lookup falls back to some scale for an unknown name; the test asks for its size instead
    // of assuming it.
    const auto loadedDegrees = (int) MusicTheory::findScale ("No Such Scale").intervals.size();
    ASSERT_EQ (panel->getNumDegreeSliders(), loadedDegrees);
    // With equal counts no slider would have to go, and the test would prove nothing.
    ASSERT_NE (loadedDegrees, 5);

    // Dragging the first degree writes the box's scale, whose five degrees replace the
    // sliders: the dragged one stays and takes the whole drag.
    auto& slider = panel->getDegreeSlider (0);
    ASSERT_TRUE (slider.isVisible());
    // A SafePointer turns null when its component is deleted, so it can be tested where a plain
    // reference could not.
    const juce::Component::SafePointer<juce::Slider> dragged (&slider);
    const auto x = (float) slider.getWidth() * 0.5f;
    // From 4 pixels above the bottom edge to 4 below the top, nearly the full height, so the
    // weight must end above 0.9.
    const juce::Point<float> down { x, (float) slider.getHeight() - 4.0f }, up { x, 4.0f };
    slider.mouseDown (mouseEventOn (slider, down, down));
    // If the press had already deleted the slider, the drag would call into freed memory; skipping
    // it lets the assertion below report the failure instead.
    if (dragged != nullptr)
        slider.mouseDrag (mouseEventOn (slider, up, down));
    ASSERT_NE (dragged.getComponent(), nullptr) << "the slider under the mouse is not deleted while it is dragged";
    slider.mouseUp (mouseEventOn (slider, up, down, {}));

    pump();
    EXPECT_EQ (state().scale.scaleName, "Pentatonic Major");
    ASSERT_EQ (panel->getNumDegreeSliders(), 5);
    EXPECT_EQ (state().scale.degreeWeights.size(), 5u);
    EXPECT_GT (state().scale.degreeWeights[0], 0.9f) << "the whole drag reaches the weight";

    // A press on the last slider removes it: it goes once its handler has returned.
    state().scale.scaleName = "No Such Scale";
    panel->setNode (generator);
    ASSERT_EQ (panel->getNumDegreeSliders(), loadedDegrees);
    // The highest index, beyond the five sliders that remain, so this slider is one that has to
    // go.
    auto& last = panel->getDegreeSlider (loadedDegrees - 1);
    ASSERT_TRUE (last.isVisible());
    const juce::Component::SafePointer<juce::Slider> lastDragged (&last);
    last.mouseDown (mouseEventOn (last, down, down));
    ASSERT_NE (lastDragged.getComponent(), nullptr) << "not deleted under the mouse";
    last.mouseUp (mouseEventOn (last, down, down, {}));
    // The count falls before the object is freed: the slider has left the panel's list, but is
    // deleted by the pump below at the latest.
    EXPECT_EQ (panel->getNumDegreeSliders(), 5);
    pump();
    EXPECT_EQ (lastDragged.getComponent(), nullptr) << "gone once the press is over";
}

TEST_F (GeneratorPanelFixture, FollowConductorSwitchesTheConductorOnButNeverOff)
{
    auto& toggle = panel->getFollowConductorToggle();
    toggle.triggerClick();
    // triggerClick posts the click as a message, so nothing has changed until the queue has run.
    pump();
    EXPECT_TRUE (generator->followConductor);
    EXPECT_TRUE (p.project->getConductor().enabled.load());
    toggle.triggerClick();
    pump();
    EXPECT_FALSE (generator->followConductor);
    EXPECT_TRUE (p.project->getConductor().enabled.load());
}

TEST_F (GeneratorPanelFixture, PreferredHeightsByPageSourceAndWidth)
{
    struct Case
    {
        int width, page, source, height;
    };

    // The layout changes at width 960: page 1 drops from 800 to 476 there. On page 0 in the narrow
    // layout the source matters as well: 608 for source 0, 708 for 1 and 2, 762 for 3.
    const Case cases[] = {
        { 959, 1, 0, 800 }, { 960, 1, 0, 476 }, { 960, 0, 3, 442 }, { 959, 0, 0, 608 },
        { 959, 0, 1, 708 }, { 959, 0, 2, 708 }, { 959, 0, 3, 762 }, { 960, 2, 0, 396 },
    };

    for (const auto& c : cases)
    {
        // Written straight into the state without a control, and before the size and the page are
        // set. Every row sets all three values, so the rows do not depend on their order.
        state().rhythm.source = c.source;
        panel->setSize (c.width, 600);
        panel->setPage (c.page);
        EXPECT_EQ (panel->getPreferredHeight(), c.height) << c.width << " page " << c.page << " source " << c.source;
    }
}

TEST_F (GeneratorPanelFixture, RandomizeLeavesRootAndOctaveAlone)
{
    // F in octave 3 makes the root 3 * 12 + 5 = 41.
    choose ("Root", "F");
    panel->findSlider ("Base Octave")->setValue (3, juce::sendNotificationSync);
    const auto root = state().scale.rootNote;

    // The result is random, so one lucky round would say little; the rules are checked after each
    // of ten.
    for (int i = 0; i < 10; ++i)
    {
        panel->getRandomizeButton().triggerClick();
        pump();
        EXPECT_EQ (state().scale.rootNote, root);
        EXPECT_EQ (state().scale.baseOctave, 3);
        // Randomizing may change the first degree's weight, but must leave it strong.
        EXPECT_GE (state().scale.degreeWeights[0], 0.85f);
    }
}

TEST_F (GeneratorPanelFixture, LearnAndCaptureAreOneStepAndSkipNodesGoneMeanwhile)
{
    auto* pattern =
        dynamic_cast<Pattern*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::pattern)));
    auto* full = dynamic_cast<Pattern*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::pattern)));
    ASSERT_TRUE (pattern && full);
    // These notes make the pattern something to learn from. The other pattern gets none and is not
    // offered as a source.
    pattern->addNotes ({ { 0.0, 0.25, 62 }, { 0.25, 0.25, 64 }, { 0.5, 0.25, 66 }, { 0.75, 0.25, 67 } });
    // Sixteen states leave no room for more, which keeps this pattern out of the variation
    // targets.
    while (full->getNumStates() < 16)
        full->addState();

    // The lists hand out ids, not pointers, so an entry can be used after its node has been
    // removed.
    const auto sources = panel->findLearningSources();
    ASSERT_EQ (sources.size(), 1u);
    changes.clear();
    panel->learnFrom (sources[0].id);
    EXPECT_EQ (changes, juce::StringArray ("commit"));
    EXPECT_TRUE (panel->getHintLabel().getText().startsWith ("Learned from "));

    const auto targets = panel->findVariationTargets();
    ASSERT_EQ (targets.size(), 1u); // the full pattern is no target
    changes.clear();
    panel->generateVariationsInto (targets[0].id);
    // All new variations arrive under a single "commit", so they form one step rather than one per
    // state.
    EXPECT_EQ (pattern->getNumStates(), 5);
    EXPECT_EQ (changes, juce::StringArray ("commit"));

    p.project->removeNode (pattern);
    changes.clear();
    // Both lists are from before the removal. Their ids no longer match a node, and the calls must
    // return without reporting a change.
    panel->learnFrom (sources[0].id);
    panel->generateVariationsInto (targets[0].id);
    EXPECT_TRUE (changes.isEmpty());
}
