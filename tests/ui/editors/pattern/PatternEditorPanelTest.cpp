/*
 * Tests the pattern editor panel by driving its real controls and comparing what they show, what
 * the bound Pattern holds and which reports reach onNodeChanged. The fixture puts one pattern node
 * in a project, binds the panel to it and records a report as "commit" or "live". Tests that write
 * to the pattern directly rebind or refresh the panel where a control has to show the new value.
 * Clicks made with triggerClick arrive through the message queue, so they are pumped before the
 * outcome is read. Two tests check layout arithmetic instead, at widths on either side of a wrap.
 */
#include "ui/editors/pattern/PatternEditorPanel.h"
#include "UiTestHelpers.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "support/KeyEvents.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct PatternPanelFixture : public ::testing::Test
{
    // Declared before the panel and so destroyed after it: the panel holds a raw pointer to a node
    // of this project.
    ManualClockProject p;
    Pattern* pattern =
        dynamic_cast<Pattern*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::pattern)));
    std::unique_ptr<PatternEditorPanel> panel;
    juce::StringArray changes;

    void SetUp() override
    {
        pattern->addNotes ({ { 0.125, 1.0, 60 }, { 1.0, 0.5, 64 } });
        panel = std::make_unique<PatternEditorPanel> (pattern);
        panel->project = p.project.get();
        // Assigned before setNode, so that a report made while binding would be recorded as well.
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->setNode (pattern);
        panel->setSize (1000, panel->getPreferredHeight());
    }

    static void pump() { flushMessages(); }
};
} // namespace

TEST_F (PatternPanelFixture, OpeningAndRebindingReadTheNodeWithoutReportingAnything)
{
    auto& state = pattern->getActiveStateData();
    // Written straight into the state, behind the panel's back; only the setNode below can bring
    // these values into the controls.
    state.length = 12.0;
    state.outputRouting = 1;
    state.mutation.enabled = true;
    state.mutation.noteDrop = 0.4f;
    const auto before = pattern->saveState().toXmlString();

    panel->setNode (pattern);
    pump();
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_EQ (pattern->saveState().toXmlString(), before);
    EXPECT_DOUBLE_EQ (panel->getLengthSlider().getValue(), 12.0);
    EXPECT_TRUE (panel->getRoutingButton().getToggleState());
    EXPECT_EQ (panel->getRoutingButton().getButtonText(), "Split lanes");
    EXPECT_TRUE (panel->getMutateToggle().getToggleState());
    // 0.4f widened to double is about 0.400000006, so this exact comparison holds only because the
    // slider's value is rounded.
    EXPECT_DOUBLE_EQ (panel->getDriftSlider (3).getValue(), 0.4);
}

TEST_F (PatternPanelFixture, EachButtonIsOneStepAndOneThatChangesNothingIsNone)
{
    struct Case
    {
        const char* what;
        std::function<void()> act;
        const char* change; // "" for no report
    };

    // The rows share one pattern and depend on their order. Quantizing to eighths moves the note
    // at 0.125 to 0, so the quarter grid then finds both notes, at 0 and 1, already in place.
    // Clearing works once because stretch and routing left the notes there, and randomize starts
    // from the emptied pattern.
    const Case cases[] = {
        { "transpose", [this] { panel->runTransformItem (PatternEditorPanel::transposeUp); }, "commit" },
        { "quantize off", [this] { panel->runTransformItem (PatternEditorPanel::quantizeOff); }, "" },
        { "quantize", [this] { panel->runTransformItem (PatternEditorPanel::quantizeEighth); }, "commit" },
        { "quantize again", [this] { panel->runTransformItem (PatternEditorPanel::quantizeQuarter); }, "" },
        { "reset loop without a loop", [this] { panel->runTransformItem (PatternEditorPanel::resetLoopRange); }, "" },
        { "stretch", [this] { panel->runTransformItem (PatternEditorPanel::stretchNotes); }, "commit" },
        { "routing", [this] { panel->getRoutingButton().triggerClick(); }, "commit" },
        { "mutation on", [this] { panel->getMutateToggle().triggerClick(); }, "live" },
        { "clear", [this] { panel->getClearButton().triggerClick(); }, "commit" },
        { "clear again", [this] { panel->getClearButton().triggerClick(); }, "" },
        { "randomize", [this] { panel->getRandomizeButton().triggerClick(); }, "commit" },
        { "dismissed menu", [this] { panel->runTransformItem (0); }, "" },
    };

    for (const auto& c : cases)
    {
        changes.clear();
        c.act();
        pump();
        // Joining the reports checks their number too: two commits for one click would read
        // "commit commit", and no report gives an empty string.
        EXPECT_EQ (changes.joinIntoString (" "), c.change) << c.what;
    }

    // Stretch doubled the length; the slider shows it.
    EXPECT_DOUBLE_EQ (pattern->getActiveStateData().length, 8.0);
    EXPECT_DOUBLE_EQ (panel->getLengthSlider().getValue(), 8.0);
    EXPECT_EQ (pattern->getActiveStateData().outputRouting, 1);
    EXPECT_FALSE (pattern->getActiveStateData().notes.empty());
}

TEST_F (PatternPanelFixture, MutationTakesItsBaselineWhenTurnedOnAndResetBringsItBack)
{
    panel->getMutateToggle().triggerClick();
    pump();
    ASSERT_TRUE (pattern->getActiveStateData().mutation.enabled);
    // A copy of the notes as they were when mutation came on; it has to be taken before the note
    // at 3.0 is added.
    const auto baseline = pattern->getActiveStateData().notes;

    // Moving a drift slider while on takes no new baseline.
    pattern->addNote ({ 3.0, 1.0, 70 });
    // The synchronous notification runs the slider's callback inside setValue, so no pump is
    // needed before reading the state.
    panel->getDriftSlider (0).setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (pattern->getActiveStateData().mutation.pitchDrift, 0.5f);
    EXPECT_EQ (pattern->getActiveStateData().originalNotes, baseline);

    panel->getResetMutationsButton().triggerClick();
    pump();
    // The note of pitch 70 was added after the baseline, so the reset drops it.
    EXPECT_EQ (pattern->getActiveStateData().notes, baseline);
}

TEST_F (PatternPanelFixture, TheLengthSliderKeepsTheLoopWithinThePattern)
{
    pattern->getActiveStateData().length = 8.0;
    pattern->setLoopStart (5.0);
    pattern->setLoopEnd (7.0);
    // The slider still stands at the default length of 4. Without this refresh, setting it to 4
    // below would change no value and its callback would not run.
    panel->refreshControls();
    changes.clear();
    panel->getLengthSlider().setValue (4.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (pattern->getActiveStateData().length, 4.0);
    // Both loop points, 5 and 7, lie past the new length, so the loop end has to be brought back
    // to 4 or less.
    EXPECT_LE (pattern->getEffectiveLoopEnd(), 4.0);
    EXPECT_EQ (changes, juce::StringArray ("live"));
}

TEST_F (PatternPanelFixture, TheToolbarWrapsAndThePreferredHeightGrowsWithItsRows)
{
    struct Case
    {
        int width, rows;
    };

    // Items 116 200 94 60 76 94 90 58 32, 8 px apart: 884 px in one row; each cut to the content width.
    const Case cases[] = { { 1000, 1 }, { 900, 1 }, { 899, 2 }, { 300, 5 }, { 150, 8 }, { 60, 9 } };

    for (const auto& c : cases)
    {
        panel->setSize (c.width, 600);
        EXPECT_EQ (PatternEditorPanel::toolbarRows (c.width - 16), c.rows) << c.width;
        // One, two or four strips share a row, so the four strips add 128, 64 or 32 px.
        const auto stripRows = 32 * (4 / PatternEditorPanel::laneStripColumns (c.width - 16));
        EXPECT_EQ (panel->getPreferredHeight(), 266 + 184 + 36 * (c.rows - 1) + stripRows) << c.width;
        EXPECT_EQ (panel->getContentHeight(), 266 + 144 + 36 * (c.rows - 1) + stripRows) << c.width;
        EXPECT_LE (panel->getFitButton().getRight(), c.width - 8) << c.width;
    }
}

TEST_F (PatternPanelFixture, TheLaneStripsFormFourTwoOrOneColumnsAtTheBottom)
{
    const auto w = LaneControlStrip::getMinimumWidth();
    struct Case
    {
        int contentWidth, columns;
    };

    // A strip needs its minimum width w and a 6 px gap, hence 4w + 24 for four columns and 2w + 12
    // for two. One pixel less than four columns need falls to two, never three.
    const Case cases[] = { { 4 * w + 24, 4 }, { 4 * w + 23, 2 }, { 2 * w + 12, 2 }, { 2 * w + 11, 1 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PatternEditorPanel::laneStripColumns (c.contentWidth), c.columns) << c.contentWidth;
        // Set twice on purpose: the preferred height depends on the width, and the first call
        // works it out while the panel still has its old width.
        panel->setSize (c.contentWidth + 16, panel->getPreferredHeight());
        panel->setSize (c.contentWidth + 16, panel->getPreferredHeight());
        const auto pitch = c.contentWidth / c.columns;
        const auto rows = 4 / c.columns;
        const auto top = panel->getHeight() - 8 - 32 * rows;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (panel->getLaneStrip (i).getBounds(),
                       juce::Rectangle<int> (8 + (i % c.columns) * pitch, top + (i / c.columns) * 32, pitch - 6, 28))
                << c.contentWidth << " strip " << i;
        // The mutation row sits 8 px above the strips.
        EXPECT_EQ (panel->getResetMutationsButton().getBounds().getCentreY(), top - 8 - 23);
    }
}

TEST_F (PatternPanelFixture, ALaneStripEditIsALiveChangeAndOpeningReportsNone)
{
    changes.clear();
    panel->getLaneStrip (2).getSpeedButton (3).triggerClick();
    pump();
    EXPECT_FLOAT_EQ (pattern->getLaneSettings (2).speedRatio, 2.0f);
    EXPECT_EQ (changes, juce::StringArray ("live"));
}

TEST_F (PatternPanelFixture, AStateSwitchRebindsTheGridAndIsOneStep)
{
    const auto added = pattern->addState();
    ASSERT_GE (added, 0);
    panel->getStateSelector().refresh();
    // Selects all notes. The selection must not be empty here, or finding it empty after the
    // switch would prove nothing.
    panel->getGrid().keyPressed (test::x11Key ('a', juce::ModifierKeys::commandModifier));
    ASSERT_FALSE (panel->getGrid().getSelection().empty());

    changes.clear();
    panel->getStateSelector().getNextButton().triggerClick();
    pump();
    EXPECT_EQ (pattern->getActiveState(), added);
    EXPECT_TRUE (panel->getGrid().getSelection().empty());
    EXPECT_EQ (changes, juce::StringArray ("commit"));
}

TEST_F (PatternPanelFixture, ALaneSwitchWaitingForTheBeatOutlivesARebindAndAStateSwitch)
{
    // Lane 1 plays and the transport stands: a click on lane 2 waits for the beat, blinking.
    auto& strip = panel->getLaneStrip (1);
    strip.getLaneButton().triggerClick();
    pump();
    ASSERT_EQ (pattern->getLanePendingCommand (1), PatternLane::startLane);
    strip.blinkTick();
    strip.blinkTick(); // the button dimmed

    // The host binds the panel to its node again (after a deletion elsewhere, say): the
    // switch still happens after its second, and the button shows the lane at full strength.
    panel->setNode (pattern);
    EXPECT_TRUE (pumpUntil ([this] { return pattern->getLaneSettings (1).enabled; }));
    EXPECT_TRUE (pumpUntil ([&strip] { return ! strip.isBlinking(); }));
    EXPECT_TRUE (strip.getLaneButton().getToggleState());
    EXPECT_FLOAT_EQ (strip.getLaneButton().getAlpha(), 1.0f);

    // Another state while lane 3 waits: the node drops the waiting switch, and the
    // button stops blinking at full strength, showing the lane as it is.
    const auto added = pattern->addState();
    ASSERT_GE (added, 0);
    // The state was added on the node itself, so the selector has to read the list again before
    // its next button can reach it.
    panel->getStateSelector().refresh();
    auto& third = panel->getLaneStrip (2);
    third.getLaneButton().triggerClick();
    pump();
    ASSERT_EQ (pattern->getLanePendingCommand (2), PatternLane::startLane);
    third.blinkTick();
    third.blinkTick();
    panel->getStateSelector().getNextButton().triggerClick();
    pump();
    ASSERT_EQ (pattern->getActiveState(), added);
    EXPECT_TRUE (pumpUntil ([&third] { return ! third.isBlinking(); }));
    EXPECT_EQ (pattern->getLanePendingCommand (2), PatternLane::noCommand);
    // Compared with the node rather than a fixed value, because the button has to follow whatever
    // the new state says about the lane.
    EXPECT_EQ (third.getLaneButton().getToggleState(), pattern->getLaneSettings (2).enabled);
    EXPECT_FLOAT_EQ (third.getLaneButton().getAlpha(), 1.0f);
}
