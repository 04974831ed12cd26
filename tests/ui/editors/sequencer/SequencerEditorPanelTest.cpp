/*
 * Opens the sequencer editor panel on a factory-made node and drives it by direct mouse presses
 * and control changes, then reads the node, the change reports or a snapshot. The steps form a
 * grid of 8 columns by 4 rows, numbered from 0 along the rows. Edits go from the panel into the
 * node and are reported as commit or live; fields that a test writes directly need a refresh
 * before the panel shows them.
 */
#include "ui/editors/sequencer/SequencerEditorPanel.h"
#include "UiTestHelpers.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Sequencer.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct SequencerPanelFixture : public ::testing::Test
{
    ManualClockProject p;
    // Initialised from p, so p has to be declared first. The project owns the node; the cast gives
    // null for another node type, which SetUp checks before it builds the panel.
    Sequencer* sequencer =
        dynamic_cast<Sequencer*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::sequencer)));
    std::unique_ptr<SequencerEditorPanel> panel;
    juce::StringArray changes;

    void SetUp() override
    {
        ASSERT_NE (sequencer, nullptr);
        panel = std::make_unique<SequencerEditorPanel> (sequencer);
        panel->project = p.project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->setNode (sequencer);
        panel->setSize (600, panel->getPreferredHeight());
    }

    void press (int step, bool right = false)
    {
        const auto at = panel->getCellBounds (step).getCentre();
        const auto mods = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        const auto now = juce::Time::getCurrentTime();
        // The press position doubles as the mouse-down position, so this is a click without a
        // drag.
        panel->mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            panel.get(), panel.get(), now, at, now, 1, false });
    }
};
} // namespace

TEST_F (SequencerPanelFixture, ANewSequencerOpensEmptyOnLoopWithoutATargetAndReportsNothing)
{
    const auto before = sequencer->saveState().toXmlString();
    // SetUp has already set this node, so the empty list covers both calls: showing a node must
    // not count as editing it.
    panel->setNode (sequencer);
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_EQ (sequencer->saveState().toXmlString(), before);
    EXPECT_EQ (panel->getEndModeBox().getText(), "Loop");
    EXPECT_FALSE (panel->getJumpSlider().isVisible());
    EXPECT_EQ (panel->getTargetLabel().getText(), "No target (connect to a node)");
}

TEST_F (SequencerPanelFixture, ClicksWalkAStepThroughItsStatesAndEachIsOneStep)
{
    // A step has 16 states plus empty. The first click gives 0, the sixteenth 15 and the
    // seventeenth empty again. Right clicks go the other way: from 0 to empty, then to 15.
    for (int i = 0; i < 17; ++i)
        press (9);
    EXPECT_EQ (sequencer->getStep (9), Sequencer::emptyStep);
    EXPECT_EQ (changes.size(), 17);
    EXPECT_FALSE (changes.contains ("live"));

    press (9);
    EXPECT_EQ (sequencer->getStep (9), 0);
    press (9, true);
    EXPECT_EQ (sequencer->getStep (9), Sequencer::emptyStep);
    press (9, true);
    EXPECT_EQ (sequencer->getStep (9), 15);
}

TEST_F (SequencerPanelFixture, TheStepUnderAPointFollowsTheGridAndItsEdgesBelongToNone)
{
    const auto grid = panel->getGridArea();
    ASSERT_GT (grid.getWidth(), 0.0f);
    struct Case
    {
        juce::Point<float> at;
        int step;
    };

    // Points are cell centres in grid fractions: column 2, row 1 is 1 x 8 + 2 = 10. The top and
    // left edges belong to the first cells, the right and bottom edges to none.
    const Case cases[] = {
        { grid.getTopLeft(), 0 },
        { grid.getTopLeft() + juce::Point<float> (grid.getWidth() * 7.5f / 8.0f, grid.getHeight() * 3.5f / 4.0f), 31 },
        { grid.getTopLeft() + juce::Point<float> (grid.getWidth() * 2.5f / 8.0f, grid.getHeight() * 1.5f / 4.0f), 10 },
        { grid.getTopRight(), -1 },
        { grid.getBottomLeft(), -1 },
        { grid.getTopLeft() - juce::Point<float> (1.0f, 1.0f), -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (panel->stepAt (c.at), c.step) << c.at.toString();
}

TEST_F (SequencerPanelFixture, EndModeJumpAndClearWriteTheNodeAndReportTheirChange)
{
    panel->getEndModeBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (sequencer->endMode, Sequencer::jumpToStep);
    EXPECT_TRUE (panel->getJumpSlider().isVisible());

    struct Case
    {
        double value;
        int stored;
    };
    // The slider counts steps from 1 and the node from 0, so 32 is stored as 31.
    for (const auto& c : { Case { 1, 0 }, Case { 32, 31 }, Case { 12, 11 } })
    {
        panel->getJumpSlider().setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (sequencer->jumpTarget, c.stored) << c.value;
    }

    sequencer->setStep (3, 2);
    sequencer->position = 5;
    panel->getClearButton().triggerClick();
    // The click is delivered as a message, so it has to be flushed before the node is read.
    flushMessages();
    EXPECT_EQ (sequencer->getStep (3), Sequencer::emptyStep);
    EXPECT_EQ (sequencer->position, 0);
    EXPECT_EQ (changes.joinIntoString (" "), "commit live live commit"); // 1 was shown already: no change
}

TEST_F (SequencerPanelFixture, StepsBeyondTheTargetsStatesAreDrawnInTheInvalidColours)
{
    // A fresh random id matches no node; the label says connected because an id is set.
    sequencer->targetNodeId = juce::Uuid();
    sequencer->targetStateCount = 4;
    // Puts the play position on the last step, away from the three cells compared below.
    sequencer->position = 31;
    sequencer->setStep (0, 1);
    // With 4 target states, 0 to 3 are valid: state 1 in step 0 is fine and state 4 in step 1 is
    // the first one beyond.
    sequencer->setStep (1, 4);
    panel->refreshFromNode();
    EXPECT_EQ (panel->getTargetLabel().getText(), "Target: connected");

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    auto pixelOf = [&] (int step)
    {
        const auto cell = panel->getCellBounds (step);
        return image.getPixelAt ((int) cell.getX() + 4, (int) cell.getY() + 4);
    };
    EXPECT_NE (pixelOf (1), pixelOf (0)); // invalid against valid
    EXPECT_NE (pixelOf (0), pixelOf (2)); // set against empty
}
