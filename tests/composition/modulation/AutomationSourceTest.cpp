/*
 * Exercises a curve of beat and value points that is read at a playback position. Reading takes
 * two steps, which valueAt joins: setPosition places the source and getValue returns the curve's
 * value there. Points reach the curve by editing, by recording between beginRecording and
 * endRecording, or from a saved ValueTree, and getBreakpoints then shows the list in beat order.
 * The threaded recording test passes the source back and forth by joining each clock thread before
 * the test thread touches it, and finds warnings by counting lines in the log file.
 */
#include "ModulationTestHelpers.h"

#include "base/Logger.h"
#include "composition/modulation/AutomationSource.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace kalvo
{
namespace
{

using Points = std::vector<AutomationSource::Breakpoint>;

// Leaves the source standing at the given beat, so a later read without a new position still sees
// that place. The tempo matters only to advance, hence the fixed 120.
float valueAt (AutomationSource& source, double beat)
{
    source.setPosition (beat, 120.0);
    return source.getValue();
}

TEST (AutomationSource, TheCurveInterpolatesBetweenItsPoints)
{
    // The points run from 0 at beat 0 to 1 at beat 4, so beat 1 is t = 0.25: linear gives 0.25,
    // step holds the left point's 0, and smooth gives 3t² - 2t³ = 0.1875 - 0.03125 = 0.15625.
    // Outside the points the nearest end value holds, and a step takes its new value exactly on
    // the point's beat.
    const struct
    {
        int interpolation;
        double beat;
        float expected;
    } cases[] = {
        { AutomationSource::linear, 1.0, 0.25f },    { AutomationSource::step, 1.0, 0.0f },
        { AutomationSource::smooth, 1.0, 0.15625f }, { AutomationSource::linear, -1.0, 0.0f },
        { AutomationSource::linear, 5.0, 1.0f },     { AutomationSource::step, 4.0, 1.0f },
    };

    for (const auto& c : cases)
    {
        AutomationSource source;
        // The later point goes in first, so the expected values also depend on addBreakpoint
        // keeping the list sorted.
        source.addBreakpoint (4.0, 1.0f);
        source.addBreakpoint (0.0, 0.0f);
        source.interpolation = c.interpolation;
        EXPECT_NEAR (valueAt (source, c.beat), c.expected, 1.0e-6f)
            << "interpolation " << c.interpolation << " at beat " << c.beat;
    }
}

TEST (AutomationSource, OnePointHoldsEverywhereAndNoPointsGiveZero)
{
    AutomationSource source;
    EXPECT_EQ (valueAt (source, 3.0), 0.0f);
    source.addBreakpoint (2.0, -0.4f);

    for (auto beat : { -10.0, 2.0, 100.0 })
        EXPECT_FLOAT_EQ (valueAt (source, beat), -0.4f);
}

TEST (AutomationSource, EditsClampValuesAndIgnoreIndicesOutside)
{
    AutomationSource source;
    source.addBreakpoint (0.0, 1.7f);
    EXPECT_FLOAT_EQ (source.getBreakpoints()[0].value, 1.0f);

    // With one point the valid index is 0. An index equal to the count must not append, and a
    // negative one must not remove.
    source.setBreakpoint (1, 3.0, 0.5f); // index == count
    source.removeBreakpoint (-1);
    ASSERT_EQ (source.getNumBreakpoints(), 1);

    source.addBreakpoint (2.0, 0.5f);
    // Sorting changes what an index refers to: the point edited as 0 is found at 1 afterwards,
    // with its value of -2 clamped to -1.
    source.setBreakpoint (0, 5.0, -2.0f); // moves past the other point: the list stays sorted
    const auto points = source.getBreakpoints();
    ASSERT_EQ (points.size(), 2u);
    EXPECT_EQ (points[0].beat, 2.0);
    EXPECT_EQ (points[1].beat, 5.0);
    EXPECT_FLOAT_EQ (points[1].value, -1.0f);
}

TEST (AutomationSource, ThinningKeepsOnlyWhatTheShapeNeeds)
{
    // The tolerance is 0.02 in value: a bump of 0.01 goes, a peak of 0.5 stays. The inner points
    // of the ramp lie on the line between its ends, so two remain. The ends themselves are kept
    // even when they share a beat, where there is no slope to measure against.
    const struct
    {
        const char* name;
        Points points;
        size_t kept;
    } cases[] = {
        { "a bump within the tolerance", { { 0, 0.0f }, { 1, 0.01f }, { 2, 0.0f } }, 2 },
        { "a real peak", { { 0, 0.0f }, { 1, 0.5f }, { 2, 0.0f } }, 3 },
        { "ends on one beat: measured by value", { { 1, 0.0f }, { 1, 0.5f }, { 1, 0.0f } }, 3 },
        { "ends on one beat, close values", { { 1, 0.0f }, { 1, 0.01f }, { 1, 0.0f } }, 2 },
        { "a ramp", { { 0, 0.0f }, { 1, 0.25f }, { 2, 0.5f }, { 3, 0.75f }, { 4, 1.0f } }, 2 },
        { "two points", { { 0, 0.0f }, { 1, 1.0f } }, 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (simplifyCurve (c.points, 0.02f).size(), c.kept) << c.name;
}

TEST (AutomationSource, RecordingAddsAmongExistingPointsAndEndingThinsTheRun)
{
    // These two points lie outside the recorded stretch of beats 2 to 6 and must survive both the
    // recording and the thinning.
    AutomationSource source;
    source.addBreakpoint (0.0, 0.0f);
    source.addBreakpoint (10.0, 0.0f);
    source.beginRecording();

    // A flat run from beat 2 to 4, then a step up, recorded every 1 ms tick at 120 BPM.
    for (double beat = 2.0; beat < 4.0; beat += 0.002)
        source.recordPoint (beat, 0.3f);

    for (double beat = 4.0; beat < 6.0; beat += 0.002)
        source.recordPoint (beat, 0.8f);

    source.endRecording();
    EXPECT_FALSE (source.isRecording());

    const auto points = source.getBreakpoints();
    // Each flat run needs its two ends, which with the two earlier points makes 2 + 4 = 6. The
    // upper bound allows two more, against roughly 2,000 recorded ticks.
    ASSERT_GE (points.size(), 6u);
    EXPECT_LE (points.size(), 8u);
    EXPECT_EQ (points.front().beat, 0.0);
    EXPECT_EQ (points.back().beat, 10.0);
    EXPECT_FLOAT_EQ (valueAt (source, 3.0), 0.3f);
    EXPECT_FLOAT_EQ (valueAt (source, 5.0), 0.8f);
}

int countWarningsContaining (const juce::String& text)
{
    // Without the flush, messages still waiting to be written would be missing from the file. The
    // count covers the whole file, including lines from earlier tests, so callers compare a count
    // before with one after.
    Logger::instance().flush();
    int count = 0;
    for (const auto& line : juce::StringArray::fromLines (Logger::instance().getLogFile().loadFileAsString()))
        count += line.contains ("WARN") && line.contains (text) ? 1 : 0;
    return count;
}

TEST (AutomationSource, RecordingOnTheClockThreadAllocatesNothingAndKeepsTheWholeTake)
{
    // Four times the room a take starts with, recorded on a clock thread in batches; between
    // them the message thread keeps room, as its idle tick does. Then the same with a message
    // thread that never gets round to it: the end still follows the take.
    for (const bool roomKept : { true, false })
    {
        SCOPED_TRACE (roomKept ? "room kept" : "no room kept");
        AutomationSource source;
        source.beginRecording();
        // The total has to be a multiple of the batch, because the loop stops only between batches
        // and the checks below expect exactly this many points.
        constexpr int total = 4 * AutomationSource::recordingRoomPoints, batch = 8192;
        int recorded = 0;

        // Reset once per take, not per batch, so the check after the loop covers the allocations
        // of all batches together.
        test::AllocationCounter::reset();
        while (recorded < total)
        {
            std::thread clockThread (
                [&]
                {
                    // Counting is armed inside the thread and only around the recordPoint calls,
                    // so starting the thread and making room afterwards do not count.
                    test::AllocationCounter::setCountingOnThisThread (true);
                    test::AllocationCounter::arm (true);

                    // A slow ramp: every value differs from the last, so nothing collapses.
                    for (int i = 0; i < batch; ++i, ++recorded)
                        source.recordPoint (recorded * 0.002, (float) recorded / (float) total);

                    test::AllocationCounter::arm (false);
                    test::AllocationCounter::setCountingOnThisThread (false);
                });
            // The join also makes the plain int `recorded` and the source's state visible to this
            // thread, and keeps keepRecordingRoom from overlapping with a batch.
            clockThread.join();

            if (roomKept)
                source.keepRecordingRoom();
        }
        EXPECT_EQ (test::AllocationCounter::getAllocations(), 0);

        if (roomKept)
        {
            EXPECT_EQ (source.getNumBreakpoints(), total) << "every point is in the curve while recording";
        }

        // Counted just before the take ends, so the difference shows what endRecording itself
        // logged.
        const auto warningsBefore = countWarningsContaining ("outran its store");
        source.endRecording();
        EXPECT_EQ (countWarningsContaining ("outran its store") - warningsBefore, roomKept ? 0 : 1)
            << "a take that outran its store says so";

        // A straight ramp thins to its ends, and the last is the take's last tick.
        const auto points = source.getBreakpoints();
        ASSERT_EQ (points.size(), 2u);
        EXPECT_DOUBLE_EQ (points.back().beat, (total - 1) * 0.002);
        EXPECT_FLOAT_EQ (points.back().value, (float) (total - 1) / (float) total);
    }
}

TEST (AutomationSource, AdvanceMovesThePositionAtTheTempo)
{
    // At 120 BPM half a second is one beat, so 2 becomes 3. At tempo 0 the position stands still.
    AutomationSource source;
    source.setPosition (2.0, 120.0);
    source.advance (0.5);
    EXPECT_DOUBLE_EQ (source.getPosition(), 3.0);

    source.setPosition (2.0, 0.0);
    source.advance (0.5);
    EXPECT_DOUBLE_EQ (source.getPosition(), 2.0);
}

TEST (AutomationSource, SavedPointsReadBackSortedAndPointsThatAreNotNumbersAreLeftOut)
{
    AutomationSource saved;
    saved.interpolation = AutomationSource::smooth;
    saved.addBreakpoint (1.0, 0.5f);
    saved.addBreakpoint (3.0, -0.25f);
    auto tree = saved.toValueTree();

    // A ValueTree refers to shared data, so children appended here also appear in `tree`, which is
    // read back below.
    auto points = tree.getChildWithName ("Breakpoints");
    juce::ValueTree early ("BP"), broken ("BP");
    early.setProperty ("beat", 0.5, nullptr);
    early.setProperty ("value", 2.0, nullptr); // kept as stored
    broken.setProperty ("beat", std::nan (""), nullptr);
    points.appendChild (early, nullptr);
    points.appendChild (broken, nullptr);

    // Two saved points and the early one make three. The early one was appended last but comes
    // first by beat, and its 2.0 stays unclamped, unlike a value passed to addBreakpoint.
    AutomationSource read;
    read.fromValueTree (tree);
    EXPECT_EQ (read.interpolation.get(), (int) AutomationSource::smooth);
    const auto readPoints = read.getBreakpoints();
    ASSERT_EQ (readPoints.size(), 3u);
    EXPECT_EQ (readPoints[0].beat, 0.5);
    EXPECT_FLOAT_EQ (readPoints[0].value, 2.0f);
    EXPECT_FLOAT_EQ (readPoints[2].value, -0.25f);
}

} // namespace
} // namespace kalvo
