/*
 * Checks a draggable panel divider and a collector that times component paints. The divider gets
 * made-up mouse events and reports the new panel size through a callback. The collector is fed
 * either by real paints, timed by a scoped timer inside paint, or by durations passed in directly,
 * and hands out its totals through takeResults, which also starts a new count.
 */
#include "ui/widgets/PaintDiagnosticsCollector.h"
#include "ui/widgets/PanelSplitter.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <utility>

using namespace kalvo;

namespace
{
// A component whose paint lasts at least a chosen time, so that a test can tell what the timer
// should measure.
struct TimedComponent : public juce::Component
{
    void paint (juce::Graphics&) override
    {
        // Needs a name to live until paint returns; an unnamed temporary would end before the
        // sleep and measure almost nothing.
        const PaintDiagnosticsCollector::ScopedPaintTimer timer (*this);
        juce::Thread::sleep (sleepMs);
    }

    int sleepMs = 0;
};
} // namespace

TEST (PanelSplitter, DraggingLeftWidensThePanelWithinItsLimits)
{
    PanelSplitter splitter;
    splitter.setBounds (0, 0, 6, 400);
    splitter.setValue (520);
    std::vector<int> sizes;
    splitter.onResize = [&sizes] (int w) { sizes.push_back (w); };

    // Every size counts from 520, not from the previous result, because the callback does not pass
    // the new size back through setValue: 520 + 30 = 550, 520 - 40 = 480. The long drags would
    // give 1520 and -480 and are held at 700 and 280.
    const std::pair<float, int> cases[] = { { -30.0f, 550 }, { 40.0f, 480 }, { -1000.0f, 700 }, { 1000.0f, 280 } };

    for (const auto& [dx, expected] : cases)
    {
        splitter.mouseDown (kalvo::test::mouseEventOn (splitter, { 3.0f, 100.0f }, { 3.0f, 100.0f }));
        // The second point is where the button went down, so the distance dragged is dx.
        splitter.mouseDrag (kalvo::test::mouseEventOn (splitter, { 3.0f + dx, 100.0f }, { 3.0f, 100.0f }));
        ASSERT_FALSE (sizes.empty());
        EXPECT_EQ (sizes.back(), expected) << dx;
    }
}

TEST (PaintDiagnosticsCollector, StartsEmptyAndMeasuresTrackedPaints)
{
    PaintDiagnosticsCollector collector;
    const auto empty = collector.takeResults();
    EXPECT_EQ (empty.paints, 0);
    EXPECT_EQ (empty.longestMicroseconds, 0.0);
    EXPECT_EQ (empty.slowest, nullptr);

    // A paint is measured from its own start to its end: a loaded machine only adds time.
    TimedComponent slow, untracked;
    slow.sleepMs = 60;

    for (auto* c : { &slow, &untracked })
        c->setSize (10, 10);

    collector.track (&slow);
    // Tracking the same component twice must not count its paint twice; stats.paints below stays
    // 1.
    collector.track (&slow);

    // A snapshot runs paint straight away without a window. Both components are painted, but the
    // untracked one must leave no trace in the results.
    for (auto* c : { &slow, &untracked })
        c->createComponentSnapshot (c->getLocalBounds());

    const auto stats = collector.takeResults();
    EXPECT_EQ (stats.paints, 1);
    EXPECT_EQ (stats.slowest, &slow);
    // Allows 5 ms less than the 60 ms sleep for timer granularity. There is no upper limit, as a
    // busy machine can stretch the paint.
    EXPECT_GE (stats.longestMicroseconds, 55000.0);
    EXPECT_GE (stats.totalMicroseconds, stats.longestMicroseconds);
    EXPECT_EQ (collector.takeResults().paints, 0);
}

TEST (PaintDiagnosticsCollector, TheLongestPaintNamesTheSlowestComponent)
{
    PaintDiagnosticsCollector collector;
    TimedComponent a, b;
    collector.track (&a);
    collector.track (&b);

    // Durations go in as seconds and come out as microseconds: 0.010 + 0.030 + 0.020 s gives
    // 60000. The longest paint is neither first nor last, so keeping either of those would fail.
    const std::pair<juce::Component*, double> paints[] = { { &a, 0.010 }, { &b, 0.030 }, { &a, 0.020 } };

    for (const auto& [component, seconds] : paints)
        collector.notePaint (component, seconds);

    const auto stats = collector.takeResults();
    EXPECT_EQ (stats.paints, 3);
    EXPECT_EQ (stats.slowest, &b);
    EXPECT_DOUBLE_EQ (stats.longestMicroseconds, 30000.0);
    EXPECT_DOUBLE_EQ (stats.totalMicroseconds, 60000.0);
}

TEST (PaintDiagnosticsCollector, ForgetsADeletedSlowestComponent)
{
    PaintDiagnosticsCollector collector;
    auto doomed = std::make_unique<TimedComponent>();
    doomed->setSize (10, 10);
    collector.track (doomed.get());
    doomed->createComponentSnapshot (doomed->getLocalBounds());
    // Deleted between the paint and the query: the paint still counts, but the pointer to the
    // slowest component must come back null instead of dangling.
    doomed.reset();

    const auto stats = collector.takeResults();
    EXPECT_EQ (stats.paints, 1);
    EXPECT_EQ (stats.slowest, nullptr);
}
