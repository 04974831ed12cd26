/*
 * Tests the strip of controls for one pattern lane, and its settings call-out, against a real
 * pattern. Clicks go in through the message loop, and results are read from the lane settings, the
 * pending command, the buttons' state and counters of change reports and sounding notes. A switch
 * takes effect at once when no other lane plays; otherwise it waits as a pending command that the
 * pattern carries out on a beat, or the strip itself when the pattern is not advancing.
 */
#include "ui/editors/pattern/LaneControlStrip.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "UiTestHelpers.h"
#include "ui/editors/pattern/LaneSettingsContent.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** Clicks as a person does (JUCE delivers it from the message loop) and waits until it has run. */
void click (juce::Button& button)
{
    // Lives on the stack, so it has to be removed from the button before this function returns, or
    // the button would keep a dangling listener.
    struct Waiter : public juce::Button::Listener
    {
        bool clicked = false;
        void buttonClicked (juce::Button*) override { clicked = true; }
    } waiter;
    button.addListener (&waiter);
    button.triggerClick();
    pumpUntil ([&waiter] { return waiter.clicked; });
    button.removeListener (&waiter);
}

/** A pattern of its own (no project: its lock is a no-op) with one note at beat 0, lane 0 on, and
    the strips of lanes 0 and 1, counting change reports and sounding notes. */
struct StripFixture : public ::testing::Test
{
    // Owns the pattern that the next member refers to, so it must be declared first.
    std::unique_ptr<CompositionNode> node = NodeFactory::getDefault().createNew (NodeType::pattern);
    Pattern& pattern = *dynamic_cast<Pattern*> (node.get());
    // Makes the getters return null while the pattern itself stays alive, so a test can still
    // check that nothing was written to it.
    bool patternGone = false;
    LaneControlStrip first { 0 }, second { 1 };
    int changes = 0, sounding = 0, soundingOnFirstLane = 0;

    StripFixture()
    {
        pattern.addNote (Note {});
        pattern.setNoteEventCallback (
            [this] (const NoteEvent& e)
            {
                // Note-ons minus note-offs: 0 means that every note started has also been ended.
                sounding += e.isNoteOn ? 1 : -1;
                if (e.lane == 0)
                    soundingOnFirstLane += e.isNoteOn ? 1 : -1;
            });
        for (auto* s : { &first, &second })
        {
            s->setPattern ([this]() -> Pattern* { return patternGone ? nullptr : &pattern; });
            s->onChanged = [this] { ++changes; };
            s->setSize (LaneControlStrip::getMinimumWidth(), 28);
        }
    }
};
} // namespace

TEST_F (StripFixture, BindingReadsTheLaneAndReportsNothing)
{
    EXPECT_TRUE (first.getLaneButton().getToggleState());
    EXPECT_FALSE (second.getLaneButton().getToggleState());
    EXPECT_EQ (first.getDirectionBox().getSelectedId(), 1);
    EXPECT_TRUE (first.getSpeedButton (2).getToggleState()); // speed 1
    EXPECT_FLOAT_EQ (second.getDirectionBox().getAlpha(), 0.4f); // an idle lane's controls dimmed
    EXPECT_FLOAT_EQ (first.getDirectionBox().getAlpha(), 1.0f);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (first.getLaneButton().getButtonText(), "1");
    EXPECT_EQ (second.getLaneButton().getButtonText(), "2");
}

TEST_F (StripFixture, SwitchingTheOnlyLaneOffEndsItsNotesAtOnceAndOnRestartsAtTheLoopStart)
{
    pattern.advance (0.5);
    ASSERT_EQ (sounding, 1);

    // Lane 0 is the only one on, so there is no other lane to wait for: the switch and the
    // note-off happen within the click.
    click (first.getLaneButton());
    EXPECT_FALSE (pattern.getLaneSettings (0).enabled);
    EXPECT_EQ (sounding, 0); // no note hangs
    EXPECT_FALSE (first.isBlinking());
    EXPECT_EQ (changes, 1);

    pattern.setLoopStart (2.0);
    // Placed away from the loop start, so that 2.0 afterwards can only come from the restart.
    pattern.lanes[0].position = 3.5;
    click (first.getLaneButton());
    EXPECT_TRUE (pattern.getLaneSettings (0).enabled);
    EXPECT_DOUBLE_EQ (pattern.lanes[0].position, 2.0);
    EXPECT_TRUE (first.getLaneButton().getToggleState());
}

TEST_F (StripFixture, WithAnotherLanePlayingTheSwitchWaitsBlinksAndCanBeCancelled)
{
    // Lane 0 is on, so this click only queues a start; the lane stays off until the command is
    // carried out.
    click (second.getLaneButton());
    EXPECT_EQ (pattern.getLanePendingCommand (1), PatternLane::startLane);
    EXPECT_FALSE (pattern.getLaneSettings (1).enabled);
    EXPECT_FALSE (second.getLaneButton().getToggleState()); // shows the lane's real state
    EXPECT_TRUE (second.isBlinking());
    EXPECT_FLOAT_EQ (second.getDirectionBox().getAlpha(), 1.0f); // a pending start lights the strip

    // Called directly, with no message loop running between the two readings, so two ticks in a
    // row must give different alphas.
    second.blinkTick();
    const auto a = second.getLaneButton().getAlpha();
    second.blinkTick();
    EXPECT_NE (a, second.getLaneButton().getAlpha());

    // Clicked again: cancelled, the lane as it was.
    click (second.getLaneButton());
    EXPECT_EQ (pattern.getLanePendingCommand (1), PatternLane::noCommand);
    EXPECT_FALSE (second.getLaneButton().getToggleState());
    EXPECT_FALSE (second.isBlinking());
    EXPECT_FLOAT_EQ (second.getLaneButton().getAlpha(), 1.0f);
    EXPECT_FALSE (pattern.getLaneSettings (1).enabled);
}

TEST_F (StripFixture, APendingSwitchIsDoneByTheNodeAtTheBeatOrByTheStripAfterASecond)
{
    click (second.getLaneButton());
    pattern.advance (1.0); // the node reaches a whole beat
    EXPECT_TRUE (pattern.getLaneSettings (1).enabled);
    // Drops the report of the click, so the single one counted below is the strip noticing, on its
    // tick, that the node has carried out the command.
    changes = 0;
    second.blinkTick();
    EXPECT_FALSE (second.isBlinking());
    EXPECT_TRUE (second.getLaneButton().getToggleState());
    EXPECT_EQ (changes, 1);

    // Stopped transport: nothing plays the command; the strip switches the lane off itself.
    pattern.addNote ({ 1.0, 2.0, 62 });
    pattern.advance (0.25);
    ASSERT_GT (soundingOnFirstLane, 0);
    click (first.getLaneButton());
    EXPECT_EQ (pattern.getLanePendingCommand (0), PatternLane::stopLane);
    // Nothing advances the pattern here, so only the strip's own timer can finish the switch; the
    // limit is well above the second it waits.
    EXPECT_TRUE (pumpUntil ([this] { return ! first.isBlinking(); }, 5000));
    EXPECT_FALSE (pattern.getLaneSettings (0).enabled);
    EXPECT_EQ (pattern.getLanePendingCommand (0), PatternLane::noCommand);
    EXPECT_FALSE (first.getLaneButton().getToggleState());
    EXPECT_EQ (soundingOnFirstLane, 0); // its notes ended with it
}

TEST_F (StripFixture, SpeedAndPitchButtons)
{
    struct Case
    {
        float speed;
        int lit; // the speed button lit, -1 none
    };

    // A button lights for a speed close to its own: 1.009 still counts as 1, while 1.02 lights
    // none.
    const Case cases[] = { { 0.25f, 0 },  { 0.5f, 1 },   { 1.0f, 2 },  { 2.0f, 3 },
                           { 0.75f, -1 }, { 1.009f, 2 }, { 1.02f, -1 } };
    for (const auto& c : cases)
    {
        auto settings = pattern.getLaneSettings (0);
        settings.speedRatio = c.speed;
        pattern.setLaneSettings (0, settings);
        // The settings were changed on the pattern and not through the strip, so it has to be told
        // to read them again.
        first.refresh();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (first.getSpeedButton (i).getToggleState(), i == c.lit) << c.speed << " button " << i;
    }

    changes = 0;
    click (first.getSpeedButton (0));
    EXPECT_FLOAT_EQ (pattern.getLaneSettings (0).speedRatio, 0.25f);
    EXPECT_TRUE (first.getSpeedButton (0).getToggleState());

    for (int i = 0; i < 5; ++i)
        click (first.getPitchUpButton());
    EXPECT_EQ (pattern.getLaneSettings (0).pitchOffset, 48);
    for (int i = 0; i < 9; ++i)
        click (first.getPitchDownButton());
    EXPECT_EQ (pattern.getLaneSettings (0).pitchOffset, -48);
    // One speed click, five up and nine down. The range of 96 does not divide into nine equal
    // whole steps, so at least one down click is cut short at the limit, yet it is reported like
    // the rest.
    EXPECT_EQ (changes, 15);

    // The synchronous notification runs the box's handler before the call returns, so the setting
    // can be read on the next line.
    first.getDirectionBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (pattern.getLaneSettings (0).direction, (int) LaneSettings::pingPong);
}

TEST_F (StripFixture, TheSettingsCallOutWritesAllFiveClampedAndNothingOnceThePatternIsGone)
{
    int reports = 0;
    LaneSettingsContent content ([this]() -> Pattern* { return patternGone ? nullptr : &pattern; }, 1,
                                 [&reports] { ++reports; });
    EXPECT_EQ (content.getWidth(), 300);
    EXPECT_EQ (content.getHeight(), 140);
    EXPECT_DOUBLE_EQ (content.getSpeedSlider().getValue(), 1.0);
    EXPECT_TRUE (content.getLoopToggle().getToggleState());
    EXPECT_EQ (reports, 0);

    content.getSpeedSlider().setValue (0.75, juce::sendNotificationSync);
    content.getPitchSlider().setValue (7.0, juce::sendNotificationSync);
    content.getVelocityScaleSlider().setValue (1.5, juce::sendNotificationSync);
    click (content.getInvertedToggle());
    click (content.getLoopToggle());

    const auto s = pattern.getLaneSettings (1);
    EXPECT_FLOAT_EQ (s.speedRatio, 0.75f);
    EXPECT_EQ (s.pitchOffset, 7);
    EXPECT_FLOAT_EQ (s.velocityScale, 1.5f);
    EXPECT_TRUE (s.inverted);
    EXPECT_FALSE (s.looping);
    EXPECT_EQ (reports, 5);
    // The call-out's callback only counts here, so the strip of lane 1 must be refreshed by hand
    // to see the new speed.
    second.refresh();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (second.getSpeedButton (i).getToggleState()); // 0.75 lights none

    // The lane setters clamp what any caller gives.
    auto wild = s;
    wild.speedRatio = 100.0f;
    wild.pitchOffset = -300;
    // A plain range clamp lets NaN through, because every comparison with it is false, so it has
    // to be caught separately; it becomes 1. An unknown direction becomes forward.
    wild.velocityScale = std::numeric_limits<float>::quiet_NaN();
    wild.direction = 7;
    pattern.setLaneSettings (1, wild);
    const auto clamped = pattern.getLaneSettings (1);
    EXPECT_FLOAT_EQ (clamped.speedRatio, 4.0f);
    EXPECT_EQ (clamped.pitchOffset, -48);
    EXPECT_FLOAT_EQ (clamped.velocityScale, 1.0f);
    EXPECT_EQ (clamped.direction, (int) LaneSettings::forward);

    // From here the call-out and the strips get null from their getters: the edit must neither
    // reach the pattern nor be reported, and the click and the popup request must pass without a
    // change report.
    patternGone = true;
    content.getPitchSlider().setValue (-5.0, juce::sendNotificationSync);
    EXPECT_EQ (pattern.getLaneSettings (1).pitchOffset, -48);
    EXPECT_EQ (reports, 5);
    click (first.getLaneButton());
    first.showSettingsPopup();
    EXPECT_EQ (changes, 0);
}

TEST (LaneControlStripLayout, ChildrenFollowInOrderAndTheLastShrinkFirst)
{
    LaneControlStrip strip (2);
    strip.setSize (LaneControlStrip::getMinimumWidth(), 28);
    EXPECT_EQ (strip.getLaneButton().getBounds(), juce::Rectangle<int> (8, 0, 24, 28));
    EXPECT_EQ (strip.getDirectionBox().getX(), 34);
    EXPECT_EQ (strip.getPitchDownButton().getX(), 98);
    EXPECT_EQ (strip.getPitchUpButton().getX(), 123);
    EXPECT_EQ (strip.getSpeedButton (0).getX(), 153);
    EXPECT_EQ (strip.getSettingsButton().getRight(), strip.getWidth() - 4);

    // Children keep their x and are cut at the strip's right edge. Pitch down starts at 98 and
    // keeps 22 px; pitch up would start at 123, past the edge, so its expected width works out as
    // 0. The direction box ends at 34 + 58 = 92 and is untouched.
    strip.setSize (120, 28);
    EXPECT_EQ (strip.getPitchUpButton().getWidth(), 120 - 123 > 0 ? 24 : 0);
    EXPECT_EQ (strip.getPitchDownButton().getWidth(), 120 - 98);
    EXPECT_EQ (strip.getSettingsButton().getWidth(), 0);
    EXPECT_EQ (strip.getDirectionBox().getWidth(), 58);
}
