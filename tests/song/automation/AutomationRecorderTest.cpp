/*
 * Plays scripted gestures into a recorder and checks both of its results: the envelopes it writes
 * and the value it holds over playback. In touch a take ends with the gesture; in latch it runs on
 * until a stop or a mode change; read writes nothing but still holds the value. Beats go in as
 * song positions and come out as offsets from the start of each envelope.
 */
#include "song/automation/AutomationRecorder.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{
/** One step of a scripted take: a gesture phase, a timer pass or a stop. */
struct Step
{
    enum Kind
    {
        begin,
        change,
        end,
        advance,
        stop
    } kind;
    double beat;
    // The end, advance and stop steps use neither value nor origin, so the scripts leave them out
    // there.
    float value = 0.0f;
    int origin = 0;
};

// Point beats are offsets from start, so a take from 4 to 6 ends in a point at 2.
struct ExpectedEnvelope
{
    double start, length;
    std::vector<std::pair<double, float>> points;
};

// Steps run in list order, and a beat may be earlier than the one before it, as in the loop row.
void run (AutomationRecorder& r, const std::vector<Step>& steps)
{
    for (const auto& s : steps)
    {
        switch (s.kind)
        {
            case Step::begin: r.gestureBegan (s.beat, s.value, s.origin); break;
            case Step::change: r.gestureChanged (s.beat, s.value, s.origin); break;
            case Step::end: r.gestureEnded (s.beat); break;
            case Step::advance: r.advance (s.beat); break;
            case Step::stop: r.stop (s.beat); break;
        }
    }
}

// In touch, release writes a closing point with the last value. In latch it does not: the row
// released at 1.0 gets its next points from advance at 2.0 and 3.0 and closes at the stop, 4.0. In
// the loop row the jump from 8.0 to 0.0 closes the first envelope with length 2 and opens another
// at 0.0 with the held 0.6. The input 1.4 is stored as 1.0.
TEST (AutomationRecorder, ScriptedTakesWriteTheExpectedPoints)
{
    const struct
    {
        const char* name;
        int mode;
        std::vector<Step> steps;
        std::vector<ExpectedEnvelope> expected;
    } cases[] = {
        { "touch on a constant value",
          AutomationRecordMode::touch,
          { { Step::begin, 4.0, 0.5f }, { Step::end, 6.0 } },
          { { 4.0, 2.0, { { 0.0, 0.5f }, { 2.0, 0.5f } } } } },
        { "touch writes its changes",
          AutomationRecordMode::touch,
          { { Step::begin, 1.0, 0.2f }, { Step::change, 1.5, 0.4f }, { Step::change, 2.0, 1.4f }, { Step::end, 3.0 } },
          { { 1.0, 2.0, { { 0.0, 0.2f }, { 0.5, 0.4f }, { 1.0, 1.0f }, { 2.0, 1.0f } } } } },
        { "two writes at one beat keep the second",
          AutomationRecordMode::touch,
          { { Step::begin, 1.0, 0.2f }, { Step::change, 1.0, 0.7f }, { Step::end, 2.0 } },
          { { 1.0, 1.0, { { 0.0, 0.7f }, { 1.0, 0.7f } } } } },
        { "latch keeps writing after release",
          AutomationRecordMode::latch,
          { { Step::begin, 0.0, 0.3f },
            { Step::end, 1.0 },
            { Step::advance, 2.0 },
            { Step::advance, 3.0 },
            { Step::stop, 4.0 } },
          { { 0.0, 4.0, { { 0.0, 0.3f }, { 2.0, 0.3f }, { 3.0, 0.3f }, { 4.0, 0.3f } } } } },
        { "a loop back splits a latched take",
          AutomationRecordMode::latch,
          { { Step::begin, 6.0, 0.6f },
            { Step::end, 7.0 },
            { Step::advance, 8.0 },
            { Step::advance, 0.0 },
            { Step::advance, 1.0 },
            { Step::stop, 2.0 } },
          { { 6.0, 2.0, { { 0.0, 0.6f }, { 2.0, 0.6f } } },
            { 0.0, 2.0, { { 0.0, 0.6f }, { 1.0, 0.6f }, { 2.0, 0.6f } } } } },
        { "a change without a begin records",
          AutomationRecordMode::touch,
          { { Step::change, 2.0, 0.9f }, { Step::end, 3.0 } },
          { { 2.0, 1.0, { { 0.0, 0.9f }, { 1.0, 0.9f } } } } },
        { "read writes nothing",
          AutomationRecordMode::read,
          { { Step::begin, 0.0, 0.5f }, { Step::change, 1.0, 0.6f }, { Step::end, 2.0 }, { Step::stop, 3.0 } },
          {} },
        { "origin 3 and NaN change nothing",
          AutomationRecordMode::touch,
          { { Step::begin, 0.0, 0.5f, 3 }, { Step::begin, 0.0, NAN }, { Step::change, INFINITY, 0.5f } },
          {} },
    };

    for (const auto& c : cases)
    {
        AutomationRecorder r;
        r.setMode (c.mode);
        run (r, c.steps);
        const auto envelopes = r.takeEnvelopes();
        // A wrong count has to end the test here, since the loops below index both lists.
        ASSERT_EQ (envelopes.size(), c.expected.size()) << c.name;

        for (size_t i = 0; i < envelopes.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (envelopes[i].startBeat, c.expected[i].start) << c.name;
            EXPECT_DOUBLE_EQ (envelopes[i].lengthBeats, c.expected[i].length) << c.name;
            ASSERT_EQ (envelopes[i].points.size(), c.expected[i].points.size()) << c.name;

            for (size_t p = 0; p < envelopes[i].points.size(); ++p)
            {
                EXPECT_DOUBLE_EQ (envelopes[i].points[p].beat, c.expected[i].points[p].first) << c.name;
                EXPECT_FLOAT_EQ (envelopes[i].points[p].value, c.expected[i].points[p].second) << c.name;
            }
        }

        // Taking hands over the envelopes once, so a second call has nothing left to give.
        EXPECT_TRUE (r.takeEnvelopes().empty());
    }
}

TEST (AutomationRecorder, PlaybackValueHoldsThenGlidesBackAfterTouch)
{
    AutomationRecorder r;
    r.setMode (AutomationRecordMode::touch);
    // Nothing is held before the first gesture, and an empty result means there is no value to put
    // over the automation.
    EXPECT_FALSE (r.playbackValue (0.0, 0.1f, 120.0, false).has_value());

    r.gestureBegan (4.0, 0.9f, 0);
    EXPECT_EQ (r.playbackValue (4.5, 0.1f, 120.0, false), 0.9f);
    // Release at 5.0 starts a glide from the held 0.9 to the automation value 0.1. Beat 5.1 is
    // halfway, so 0.9 - 0.5 * 0.8 = 0.5, and from 5.2 on the recorder has let go.
    r.gestureEnded (5.0);

    // At 120 BPM the glide lasts 0.2 beat.
    EXPECT_NEAR (*r.playbackValue (5.1, 0.1f, 120.0, false), 0.5f, 1.0e-5f);
    EXPECT_FALSE (r.playbackValue (5.2, 0.1f, 120.0, false).has_value());
    EXPECT_FALSE (r.playbackValue (5.1, 0.1f, 120.0, true).has_value()); // a toggle returns at once
}

TEST (AutomationRecorder, ReadHoldsUntilPlaybackStartsAndLatchUntilStop)
{
    // A new recorder is in read, so no setMode is needed. The value is still held at beat 10, long
    // after the release, because this mode does not glide back.
    AutomationRecorder read;
    read.gestureBegan (0.0, 0.4f, 0);
    read.gestureEnded (1.0);
    EXPECT_EQ (read.playbackValue (10.0, 0.0f, 120.0, false), 0.4f);
    // No take is running in read, so this clears the held value. The latched recorder below still
    // has an open take and must keep its value through the same call.
    read.resetIfIdle();
    EXPECT_FALSE (read.playbackValue (10.0, 0.0f, 120.0, false).has_value());

    AutomationRecorder latch;
    latch.setMode (AutomationRecordMode::latch);
    latch.gestureBegan (0.0, 0.7f, 0);
    latch.gestureEnded (1.0);
    latch.resetIfIdle(); // not idle: still latched
    EXPECT_EQ (latch.playbackValue (10.0, 0.0f, 120.0, false), 0.7f);
    EXPECT_TRUE (latch.isEnvelopeOpen());

    // A mode change closes the take although no end arrived.
    latch.setMode (AutomationRecordMode::touch);
    EXPECT_FALSE (latch.isEnvelopeOpen());
    EXPECT_EQ (latch.takeEnvelopes().size(), 1u);
    EXPECT_FALSE (latch.getHeldValue().has_value());

    // Held values are limited to 0 to 1 as well, so -0.5 is held as 0.
    latch.gestureBegan (0.0, -0.5f, 0);
    EXPECT_EQ (latch.getHeldValue(), 0.0f);
    // Stopping also puts the mode back to read, so the next take needs setMode again.
    latch.stop (2.0);
    EXPECT_EQ (latch.getMode(), AutomationRecordMode::read);
    EXPECT_FALSE (latch.playbackValue (3.0, 0.2f, 120.0, false).has_value());
}

} // namespace
} // namespace kalvo::song
