/*
 * Runs the frame pump by hand and counts the ticks its listeners get, so no test has to wait for
 * real time. Frames come in by three ways: timerCallback() for a plain frame, and vBlank() and
 * timerFired() with a time in milliseconds that the test makes up. The pump is a single instance
 * shared by the tests, so each test takes its listeners off again; the first one asserts that the
 * timer is at rest when it starts.
 */
#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace kalvo;

namespace
{
// Counts its ticks and can refuse them through wants. The count goes up before onTick runs, so a
// callback that reads ticks already sees the current one included.
struct CountingListener : public UiFrameClock::Listener
{
    void frameTick() override
    {
        ++ticks;

        if (onTick)
            onTick();
    }

    bool wantsFrameTick() override { return wants; }

    int ticks = 0;
    bool wants = true;
    std::function<void()> onTick;
};

struct FrameClockFixture : public ::testing::Test
{
    // A listener left registered here would outlive its test as a pointer to a destroyed local.
    UiFrameClock::Pump& pump = UiFrameClock::Pump::instance();

    void runFrames (int n)
    {
        for (int i = 0; i < n; ++i)
            pump.timerCallback();
    }
};
} // namespace

TEST_F (FrameClockFixture, TheTimerLivesOnlyWhileSomebodyListens)
{
    CountingListener a;
    ASSERT_FALSE (pump.isTimerRunning());

    pump.addListener (&a, 30);
    EXPECT_TRUE (pump.isTimerRunning());

    pump.removeListener (&a);
    EXPECT_FALSE (pump.isTimerRunning());

    pump.addListener (&a, 30);
    EXPECT_TRUE (pump.isTimerRunning());
    pump.removeListener (&a);
}

TEST_F (FrameClockFixture, EachListenerIsCalledAtItsOwnRate)
{
    // The counts fit 60 divided by the rate with the remainder dropped, starting with a tick on
    // frame 0. 45 Hz gives a tick on every frame; 7 Hz gives one on every 8th, so 15 in 120
    // frames, where rounding up to 9 would give 14.
    const std::pair<int, int> ratesAndTicksIn120Frames[] = { { 60, 120 }, { 45, 120 }, { 30, 60 }, { 20, 40 },
                                                             { 15, 30 },  { 10, 20 },  { 7, 15 },  { 1, 2 } };

    for (const auto& [hz, expected] : ratesAndTicksIn120Frames)
    {
        CountingListener l;
        pump.addListener (&l, hz);
        runFrames (120);
        pump.removeListener (&l);
        EXPECT_EQ (l.ticks, expected) << hz << " Hz";
    }
}

TEST_F (FrameClockFixture, AListenerThatDoesNotWantTicksIsSkippedButItsCounterRuns)
{
    CountingListener l;
    l.wants = false;
    pump.addListener (&l, 30);
    runFrames (3); // frames 0, 1, 2: due on 0 and 2 but skipped
    l.wants = true;
    runFrames (2); // frame 4 is due
    pump.removeListener (&l);
    // The ticks skipped on frames 0 and 2 are not made up later; only frame 4 counts.
    EXPECT_EQ (l.ticks, 1);
}

TEST_F (FrameClockFixture, RemovalDuringATickTakesEffectAtOnceAndIsCompactedAfter)
{
    CountingListener first, second;
    // Both listeners go while the pump is still walking through them. The second is due in the
    // same frame but has not been called yet, and it must not be called any more, since a removed
    // listener may already be destroyed.
    first.onTick = [&]
    {
        pump.removeListener (&first);
        pump.removeListener (&second);
    };

    pump.addListener (&first, 60);
    pump.addListener (&second, 60);
    runFrames (1);

    EXPECT_EQ (first.ticks, 1);
    EXPECT_EQ (second.ticks, 0);
    EXPECT_EQ (pump.getNumListeners(), 0);
    EXPECT_FALSE (pump.isTimerRunning());
}

TEST_F (FrameClockFixture, AddingTwiceKeepsOneEntryWithTheNewRate)
{
    CountingListener l;
    pump.addListener (&l, 10);
    pump.addListener (&l, 20);
    EXPECT_EQ (pump.getNumListeners(), 1);
    EXPECT_EQ (pump.getListenerRate (&l), 20);

    // Rates are held between 1 and 60 Hz: 120 becomes 60 and 0 becomes 1.
    pump.setListenerRate (&l, 120);
    EXPECT_EQ (pump.getListenerRate (&l), 60);
    pump.setListenerRate (&l, 0);
    EXPECT_EQ (pump.getListenerRate (&l), 1);
    pump.removeListener (&l);

    CountingListener fresh;
    pump.setListenerRate (&fresh, 15);
    EXPECT_EQ (pump.getListenerRate (&fresh), 15) << "an unknown listener is registered";
    pump.removeListener (&fresh);
}

TEST_F (FrameClockFixture, ListenersAddedDuringATickWaitForTheNextFrame)
{
    CountingListener adder, added;
    adder.onTick = [&]
    {
        // True in the first tick only, as frameTick() counts before it calls onTick.
        if (adder.ticks == 1)
            pump.addListener (&added, 60);
    };
    pump.addListener (&adder, 60);
    runFrames (1);
    EXPECT_EQ (added.ticks, 0);
    runFrames (1);
    EXPECT_EQ (added.ticks, 1);
    pump.removeListener (&adder);
    pump.removeListener (&added);
}

TEST_F (FrameClockFixture, ItsShowingCheckAgreesWithTheComponentsOwnInsideAndOutsideATick)
{
    struct Case
    {
        bool onDesktop, topVisible, childVisible;
    };
    // Everything on, then each of the three conditions off in turn.
    const Case cases[] = { { true, true, true }, { true, true, false }, { true, false, true }, { false, true, true } };

    for (const auto& c : cases)
    {
        juce::Component top, middle, child;
        top.setBounds (0, 0, 60, 40);
        middle.setBounds (0, 0, 60, 40);
        child.setBounds (5, 5, 20, 10);
        top.addAndMakeVisible (middle);
        // Unlike addAndMakeVisible, this leaves the child's visibility for the case to set.
        middle.addChildComponent (child);
        child.setVisible (c.childVisible);
        top.setVisible (c.topVisible);
        if (c.onDesktop)
            top.addToDesktop (0);

        // Starts as the opposite of the right answer, so the test fails if the tick does not come.
        bool duringTick = ! child.isShowing();
        CountingListener listener;
        listener.onTick = [&] { duringTick = UiFrameClock::isShowing (child); };
        pump.addListener (&listener, UiFrameClock::frameHz);
        runFrames (1);
        pump.removeListener (&listener);

        SCOPED_TRACE (testing::Message() << c.onDesktop << c.topVisible << c.childVisible);
        const auto expected = c.onDesktop && c.topVisible && c.childVisible;
        EXPECT_EQ (child.isShowing(), expected);
        EXPECT_EQ (UiFrameClock::isShowing (child), expected);
        EXPECT_EQ (duringTick, expected);
        // The middle component is always visible itself, so the child's flag must not count here.
        EXPECT_EQ (UiFrameClock::isShowing (middle), c.onDesktop && c.topVisible);
    }
}

TEST_F (FrameClockFixture, AShownWindowIsAskedEveryFewFramesAndAMinimisedOneAtEveryFrame)
{
    juce::Component top;
    top.setBounds (0, 0, 60, 40);
    top.setVisible (true);
    top.addToDesktop (0);
    ASSERT_NE (top.getPeer(), nullptr);

    bool minimised = false;
    int asked = 0;
    // Stands in for the system's answer and counts how often it is asked.
    pump.setMinimisedQuery (
        [&] (juce::ComponentPeer&)
        {
            ++asked;
            return minimised;
        });

    std::vector<bool> shown;
    CountingListener listener;
    listener.onTick = [&] { shown.push_back (UiFrameClock::isShowing (top)); };
    pump.addListener (&listener, UiFrameClock::frameHz);
    constexpr auto hold = UiFrameClock::Pump::notMinimisedHoldFrames;

    runFrames (2 * hold);
    // The answer "not minimised" is kept for a whole hold, so two holds cost two questions.
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (std::count (shown.begin(), shown.end(), true), 2 * hold);

    // Minimising is seen within the hold, and from then on the window is asked at every frame.
    minimised = true;
    // Only the last frame of this hold is checked: the earlier ones may still go by the kept
    // answer.
    shown.clear();
    runFrames (hold);
    EXPECT_FALSE (shown.back());
    asked = 0;
    runFrames (3);
    // The answer "minimised" is not kept, which is why a restored window is noticed on the very
    // next frame.
    EXPECT_EQ (asked, 3);

    minimised = false;
    runFrames (1);
    EXPECT_TRUE (shown.back()) << "a restored window shows at the next frame";

    pump.removeListener (&listener);
    // The query refers to locals of this test, so it must come off the shared pump before they go.
    pump.setMinimisedQuery (nullptr);
}

TEST_F (FrameClockFixture, VerticalBlanksRunTheTimersFrameRateWhateverTheDisplaysRate)
{
    // The timer's 16 ms give 63 frames in a second; blanks at 60 Hz or slower run one frame each.
    const std::pair<double, int> blankPeriodsAndFramesInASecond[] = {
        { 10.0, 63 }, // 100 Hz, JUCE's rate when the display names none
        { 16.0, 63 }, // 60 Hz as JUCE's whole-millisecond timer gives it
        { 1000.0 / 60, 61 }, { 1000.0 / 75, 63 }, { 1000.0 / 144, 63 }, { 25.0, 40 },
    };

    for (const auto& [period, frames] : blankPeriodsAndFramesInASecond)
    {
        pump.followVBlankOf (nullptr);
        CountingListener l;
        pump.addListener (&l, UiFrameClock::frameHz);
        const auto start = 1.0e6;

        // The 60 Hz row gives 61 and not 60: its period has no exact binary value, and the
        // rounding in each addition leaves the 61st blank just short of the full second.
        for (auto t = start; t < start + 1000.0; t += period)
            pump.vBlank (t);

        pump.removeListener (&l);
        EXPECT_EQ (l.ticks, frames) << period << " ms between blanks";
    }
}

TEST_F (FrameClockFixture, TheTimerRestsWhileBlanksComeAndRunsTheFramesWhenTheyStop)
{
    pump.followVBlankOf (nullptr);
    CountingListener l;
    pump.addListener (&l, UiFrameClock::frameHz);
    ASSERT_TRUE (pump.isTimerRunningFrames());

    pump.vBlank (1.0e6);
    EXPECT_EQ (l.ticks, 1);
    EXPECT_FALSE (pump.isTimerRunningFrames()) << "a blank puts the timer to rest";

    pump.vBlank (1.0e6 + 5.0);
    EXPECT_EQ (l.ticks, 1) << "no frame is due yet: no tick";

    // The last blank came at 5 ms, so this is 45 ms of silence and the next call is 295 ms. The
    // limit at which the timer takes over lies between the two.
    pump.timerFired (1.0e6 + 50.0);
    EXPECT_EQ (l.ticks, 1) << "blanks came lately: the timer only looks";
    EXPECT_FALSE (pump.isTimerRunningFrames());

    pump.timerFired (1.0e6 + 300.0);
    EXPECT_EQ (l.ticks, 2) << "blanks stopped: the timer runs the frame";
    EXPECT_TRUE (pump.isTimerRunningFrames());

    // With the last listener gone the timer stops altogether, even though it was running the
    // frames.
    pump.removeListener (&l);
    EXPECT_FALSE (pump.isTimerRunning());
}
