/*
 * Tests the control strip of one waveform lane against a real Waveform node, through the strip's
 * own buttons, box and slider. Enabling a lane only marks it as pending. It joins when the node's
 * clock crosses a beat or, if the clock stands still, after about a second. Clicks arrive through
 * the message loop, so the tests pump it before looking at the lane.
 */
#include "ui/editors/samples/WaveLaneControlStrip.h"

#include "composition/sampling/Waveform.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct LaneStrips : public ::testing::Test
{
    LaneStrips()
    {
        // The callbacks are set before refreshFromNode, which needs nodeSource to reach the node.
        strip.nodeSource = [this] { return &node; };
        strip.onChange = [this] { ++changes; };
        strip.setSize (800, 32);
        strip.refreshFromNode();
    }

    Waveform node; // lane 1 (index 0) plays from the start
    // Index 1 is the lane shown as "Lane 2". The strip is declared after node and so destroyed
    // before it, which keeps the pointer from nodeSource valid for the strip's whole life.
    WaveLaneControlStrip strip { 1 };
    int changes = 0;
};
} // namespace

TEST_F (LaneStrips, EnablingWhileAnotherLanePlaysWaitsForTheBeatAndBlinks)
{
    strip.getEnableButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return changes == 1; }));

    EXPECT_FALSE (node.lanes[1].enabled) << "not yet: it joins on the next whole beat";
    EXPECT_EQ (node.lanes[1].pendingAction, WaveLane::start);
    EXPECT_FALSE (strip.getEnableButton().getToggleState());
    EXPECT_TRUE (strip.isBlinking());

    node.loopStart = 0.5;
    // advance moves the node only; the strip notices the join at its next tick and reports it, the
    // second change after the click.
    node.advance (1.0); // the clock crosses a whole beat
    strip.tick();
    EXPECT_TRUE (node.lanes[1].enabled);
    EXPECT_FALSE (strip.isBlinking());
    EXPECT_TRUE (strip.getEnableButton().getToggleState());
    EXPECT_EQ (changes, 2);
}

TEST_F (LaneStrips, ASecondClickWhilePendingCancelsAndAStoppedClockSwitchesAfterASecond)
{
    strip.getEnableButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return changes == 1; }));
    strip.getEnableButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return changes == 2; }));
    EXPECT_EQ (node.lanes[1].pendingAction, WaveLane::none) << "cancelled";
    EXPECT_FALSE (node.lanes[1].enabled);
    EXPECT_FALSE (strip.isBlinking());

    node.loopStart = 1.25;
    strip.getEnableButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return changes == 3; }));
    // The clock is never advanced here, so only the strip's own delay can start the lane. The long
    // timeout leaves room for that second.
    ASSERT_TRUE (pumpUntil ([&] { return node.lanes[1].enabled.load(); }, 10000))
        << "the strip applies it after a second";
    EXPECT_DOUBLE_EQ (node.lanes[1].playhead, 1.25) << "starting at the loop start";
    EXPECT_FALSE (strip.isBlinking());
}

TEST_F (LaneStrips, SpeedDirectionAndLevelWriteTheLaneAndTheLayoutFollowsTheWidth)
{
    const float speeds[] = { 0.25f, 0.5f, 1.0f, 2.0f };

    for (int i = 0; i < 4; ++i)
    {
        strip.getSpeedButton (i).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return node.lanes[1].speedRatio == speeds[i]; }));
        // Exactly one speed button may be lit, the one just clicked.
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (strip.getSpeedButton (j).getToggleState(), i == j) << i << " " << j;
    }

    // Combo box ids start at 1, as 0 means no selection, so id 2 is direction 1.
    strip.getDirectionBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (node.lanes[1].direction, 1);
    strip.getLevelSlider().setValue (1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (node.lanes[1].gainScale, 1.5f);

    // 699 and 700 sit on either side of the width at which the button switches to its long text.
    strip.setSize (699, 32);
    EXPECT_EQ (strip.getEnableButton().getButtonText(), "2");
    strip.setSize (700, 32);
    EXPECT_EQ (strip.getEnableButton().getButtonText(), "Lane 2");
    EXPECT_TRUE (strip.getEnableButton().getTitle().startsWith ("Lane 2 "));
}
