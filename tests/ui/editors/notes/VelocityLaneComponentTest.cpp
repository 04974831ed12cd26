/*
 * Presses on a velocity lane through synthetic mouse events and checks which note is written, with
 * what value, status text and end-of-edit calls. The fixture fixes the component's size so that a
 * beat is 101 px wide at zoom 1, which lets expected positions be worked out by hand. Tests fill
 * the in-memory source, hand it to the lane, act, then read back the recorded writes or the lane's
 * geometry and pixels.
 */
#include "ui/editors/notes/VelocityLaneComponent.h"

#include "support/MessageLoopWaits.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <map>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** Notes at beats on a 4-beat axis; records every write as "kind id value". */
struct FakeSource : public VelocityLaneDataSource
{
    std::vector<Item> items;
    bool mpe = false, aftertouch = false;
    double length = 4.0;
    float zoom = 1.0f, scroll = 0.0f, inset = 0.0f;
    std::vector<std::pair<juce::String, int>> writes;
    // Last value per id, whatever its kind: after a velocity write of 1.0 to id 3, getPitchBend
    // (3) returns 1.0 too.
    std::map<int, float> values;

    std::vector<Item> getItems() const override { return items; }
    void setVelocity (int id, float v) override { record ("vel", id, v); }
    double getLengthBeats() const override { return length; }
    float getZoom() const override { return zoom; }
    float getScrollBeats() const override { return scroll; }
    float getLeftInset() const override { return inset; }
    bool supportsAftertouch() const override { return aftertouch; }
    void setAftertouch (int id, float v) override { record ("at", id, v); }
    bool supportsMpe() const override { return mpe; }
    void setPressure (int id, float v) override { record ("prs", id, v); }
    void setSlide (int id, float v) override { record ("sld", id, v); }
    float getPitchBend (int id) const override { return values.count (id) ? values.at (id) : 0.0f; }
    void setPitchBend (int id, float v) override { record ("pb", id, v); }

    void record (const char* kind, int id, float v)
    {
        writes.emplace_back (kind, id);
        values[id] = v;
    }
};

struct LaneFixture : public ::testing::Test
{
    // Declared before the lane, so it is destroyed after it and outlives the pointer given to
    // setDataSource.
    FakeSource source;
    VelocityLaneComponent lane;
    juce::StringArray statuses;
    int finished = 0;

    void SetUp() override
    {
        lane.setSize (400 + 4, 104); // plot: x 0..404 (no inset), y 2..102, 101 px per beat
        lane.onStatus = [this] (const juce::String& s) { statuses.add (s); };
        lane.onEditFinished = [this] { ++finished; };
    }

    void press (juce::Point<float> at)
    {
        const auto e = mouseEventOn (lane, at, at);
        lane.mouseDown (e);
        lane.mouseUp (e);
    }
};
} // namespace

TEST_F (LaneFixture, WithoutASourceOnlyTheBackgroundShowsAndPressesDoNothing)
{
    press ({ 10.0f, 10.0f });
    EXPECT_TRUE (statuses.isEmpty());
    EXPECT_EQ (finished, 0);
    EXPECT_FALSE (lane.getModeButton().isVisible());
}

TEST_F (LaneFixture, APressEditsTheNearestEditableStem)
{
    struct Case
    {
        const char* what;
        std::vector<VelocityLaneDataSource::Item> items;
        float x;
        int expectedId; // -1: nothing written
    };

    using Item = VelocityLaneDataSource::Item;
    // Beat 1 is at x 101 and beat 1.05 at 106.05. A press at 107 is 0.95 px from id 11 and 6 px
    // from id 10, so 11 is edited; one at 110 is 9 px away and misses. In the fifth case the
    // unselected stem is nearest, and the lane does not fall back to the selected one 6 px off. In
    // the last, beat 1.004 is at 101.404, only 0.404 px from the unselected stem, so selection
    // decides.
    const Case cases[] = {
        { "nearest within 8 px", { Item { 1.0, 0.5f, true, 10 }, Item { 1.05, 0.5f, true, 11 } }, 107.0f, 11 },
        { "farther than 8 px", { Item { 1.0, 0.5f, true, 10 } }, 110.0f, -1 },
        { "a chord: the first", { Item { 1.0, 0.5f, true, 10 }, Item { 1.0, 0.5f, true, 11 } }, 101.0f, 10 },
        { "a chord: the selected one", { Item { 1.0, 0.5f, false, 10 }, Item { 1.0, 0.5f, true, 11 } }, 101.0f, 11 },
        { "nearest unselected blocks", { Item { 1.0, 0.5f, false, 10 }, Item { 1.05, 0.5f, true, 11 } }, 100.0f, -1 },
        { "selected within half a pixel wins",
          { Item { 1.0, 0.5f, false, 10 }, Item { 1.004, 0.5f, true, 11 } },
          101.0f,
          11 },
    };

    for (const auto& c : cases)
    {
        source.items = c.items;
        source.writes.clear();
        statuses.clear();
        finished = 0;
        lane.setDataSource (&source);
        press ({ c.x, 52.0f });

        if (c.expectedId < 0)
        {
            EXPECT_TRUE (source.writes.empty()) << c.what;
            EXPECT_EQ (statuses, juce::StringArray ("")) << c.what; // only the end of the gesture
        }
        else
        {
            ASSERT_EQ (source.writes.size(), 1u) << c.what;
            EXPECT_EQ (source.writes[0].second, c.expectedId) << c.what;
            // The value's text first, then the empty text that ends the gesture.
            EXPECT_EQ (statuses.size(), 2) << c.what;
        }

        EXPECT_EQ (finished, 1) << c.what; // the release ends the gesture either way
    }
}

TEST_F (LaneFixture, TheHeightSetsTheValueInEachModesRange)
{
    source.items = { { 1.0, 0.5f, true, 3 } };
    source.mpe = source.aftertouch = true;
    lane.setDataSource (&source);
    EXPECT_TRUE (lane.getModeButton().isVisible());
    EXPECT_FLOAT_EQ (lane.getPlotArea().getX(), VelocityLaneComponent::modeButtonInset);

    struct Case
    {
        const char* button;
        const char* kind;
        float y;
        // Pitch bend runs from -1 at the bottom to 1 at the top, the other modes from 0 to 1. At y
        // 77, a quarter of the way up, slide is 0.25 and pitch bend 0.25 * 2 - 1 = -0.5. Heights
        // outside the plot are held at the nearer end.
        float expected;
        // The 0 to 127 number is cut, not rounded: 0.5 * 127 = 63.5 shows as 63, and 31.75 as 31.
        const char* status;
    };

    // The plot runs from y 2 to 102.
    const Case cases[] = {
        { "Vel", "vel", 2.0f, 1.0f, "Velocity: 127" },    { "Vel", "vel", 200.0f, 0.0f, "Velocity: 0" },
        { "AT", "at", 52.0f, 0.5f, "Aftertouch: 63" },    { "Prs", "prs", 27.0f, 0.75f, "Pressure: 95" },
        { "Sld", "sld", 77.0f, 0.25f, "Slide: 31" },      { "PB", "pb", 52.0f, 0.0f, "Pitch Bend: 0%" },
        { "PB", "pb", 77.0f, -0.5f, "Pitch Bend: -50%" }, { "PB", "pb", -20.0f, 1.0f, "Pitch Bend: 100%" },
    };

    for (const auto& c : cases)
    {
        // The modes wrap round, so the cases can come in any order, but the text must be one the
        // lane offers or this loop does not end.
        while (lane.getModeButton().getButtonText() != c.button)
        {
            lane.getModeButton().triggerClick();
            flushMessages(); // a click reaches its handler through the message loop
        }

        source.writes.clear();
        statuses.clear();
        // Asked of the lane because the mode button moves the plot's left edge, so beat 1 is no
        // longer at 101.
        const auto x = lane.beatToX (1.0);
        press ({ x, c.y });
        ASSERT_EQ (source.writes.size(), 1u) << c.button << c.y;
        EXPECT_EQ (source.writes[0].first, c.kind);
        EXPECT_NEAR (source.values[3], c.expected, 1e-5f) << c.button << c.y;
        EXPECT_EQ (statuses[0], c.status);
    }
}

TEST_F (LaneFixture, TheModeButtonCyclesThroughWhatTheSourceSupports)
{
    // Gives the starting text and the text after each of five clicks, enough to pass through five
    // modes and show the wrap.
    const auto cycle = [this]
    {
        juce::StringArray texts { lane.getModeButton().getButtonText() };
        for (int i = 0; i < 5; ++i)
        {
            lane.getModeButton().triggerClick();
            flushMessages(); // a click reaches its handler through the message loop

            texts.add (lane.getModeButton().getButtonText());
        }
        return texts.joinIntoString (" ");
    };

    source.aftertouch = source.mpe = true;
    lane.setDataSource (&source);
    EXPECT_EQ (cycle(), "Vel AT Prs Sld PB Vel");

    // No new setDataSource here: the next clicks must already skip the dropped modes. The list
    // starts at Vel because the first cycle ended there.
    source.mpe = false;
    EXPECT_EQ (cycle(), "Vel AT Vel AT Vel AT");

    source.aftertouch = false;
    lane.setDataSource (&source);
    EXPECT_FALSE (lane.getModeButton().isVisible());
    source.inset = 60.0f;
    EXPECT_FLOAT_EQ (lane.getPlotArea().getX(), 60.0f);
}

TEST_F (LaneFixture, StemsFollowTheGridsViewAndAZeroLengthPutsThemAtTheLeft)
{
    source.items = { { 2.0, 0.5f, true, 0 } };
    lane.setDataSource (&source);
    EXPECT_FLOAT_EQ (lane.beatToX (2.0), 202.0f);
    // Zoom and scroll cancel out for beat 2: (2 - 1) * 202 is the same as 2 * 101.
    source.zoom = 2.0f;
    source.scroll = 1.0f;
    EXPECT_FLOAT_EQ (lane.beatToX (2.0), 202.0f); // 202 px a beat from beat 1
    // A length or zoom of 0 gives no usable scale, so the lane must answer 0 and not an infinite
    // or undefined position.
    source.length = 0.0;
    EXPECT_FLOAT_EQ (lane.beatToX (2.0), 0.0f);
    source.length = 4.0;
    source.zoom = 0.0f;
    EXPECT_FLOAT_EQ (lane.beatToX (2.0), 0.0f);
}

TEST_F (LaneFixture, UnselectedStemsAreDrawnFainter)
{
    // Both stems have the full value 1.0, so the sampled row 60 crosses each of them.
    source.items = { { 1.0, 1.0f, true, 0 }, { 3.0, 1.0f, false, 1 } };
    lane.setDataSource (&source);
    lane.setBarColour (juce::Colours::red);
    juce::Image image (juce::Image::RGB, lane.getWidth(), lane.getHeight(), true);
    juce::Graphics g (image);
    lane.paintEntireComponent (g, true);

    const auto selected = image.getPixelAt (juce::roundToInt (lane.beatToX (1.0)), 60);
    const auto unselected = image.getPixelAt (juce::roundToInt (lane.beatToX (3.0)), 60);
    EXPECT_GT (selected.getRed(), unselected.getRed() + 60);
    EXPECT_GT (unselected.getRed(), unselected.getGreen() + 10); // still drawn, faintly
}
