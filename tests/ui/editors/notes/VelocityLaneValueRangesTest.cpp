/*
 * Checks that dragging in the velocity lanes of the pattern and rhythm editors stores values that
 * stop at each lane's limits. Real nodes in a project sit behind real editor panels; each case
 * picks a lane, clicks its button to the wanted mode, drags the stem at beat 1 and reads the
 * result back from the node. This covers the path from the mouse to the stored note or hit, not
 * just the lane's own arithmetic.
 */
#include "UiTestHelpers.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/editors/pattern/PatternEditorPanel.h"
#include "ui/editors/pattern/PatternVelocityDataSource.h"
#include "ui/editors/rhythm/RhythmEditorPanel.h"
#include "ui/editors/rhythm/RhythmVelocityDataSource.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** The pattern and rhythm editors' lanes over one note (pattern) and one hit (rhythm) at beat 1. */
struct LaneRangesFixture : public ::testing::Test
{
    // Must stay the first member: the node pointers below are initialised through its project. The
    // panels come last, so they are destroyed before the project and the nodes they show.
    ManualClockProject p;
    Pattern* pattern =
        dynamic_cast<Pattern*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::pattern)));
    Rhythm* rhythm =
        dynamic_cast<Rhythm*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::rhythm)));
    std::unique_ptr<PatternEditorPanel> patternPanel;
    std::unique_ptr<RhythmEditorPanel> rhythmPanel;

    void SetUp() override
    {
        pattern->clearNotes();
        pattern->addNotes ({ { 1.0, 0.5, 60 } });
        patternPanel = std::make_unique<PatternEditorPanel> (pattern);
        patternPanel->project = p.project.get();
        patternPanel->setNode (pattern);
        patternPanel->setSize (1000, patternPanel->getPreferredHeight());

        rhythm->clearHits();
        // A velocity away from both limits, so neither expected value is there before a drag.
        rhythm->setHit (0, 1.0, 0.6f);
        rhythmPanel = std::make_unique<RhythmEditorPanel> (rhythm);
        rhythmPanel->project = p.project.get();
        rhythmPanel->setNode (rhythm);
        rhythmPanel->setSize (1000, rhythmPanel->getPreferredHeight());
    }

    // Clicks at most eight times, so a mode the lane does not offer fails the check at the end and
    // does not hang the test.
    static void showMode (VelocityLaneComponent& lane, const juce::String& buttonText)
    {
        for (int i = 0; i < 8 && lane.getModeButton().getButtonText() != buttonText; ++i)
        {
            lane.getModeButton().triggerClick();
            flushMessages(); // a click reaches its handler through the message loop
        }

        ASSERT_EQ (lane.getModeButton().getButtonText(), buttonText);
    }

    /** Presses the stem at beat 1 halfway up and drags to a height (a fraction of the plot from its top). */
    static void dragStemTo (VelocityLaneComponent& lane, float fractionFromTop)
    {
        const auto plot = lane.getPlotArea();
        const juce::Point<float> press (lane.beatToX (1.0), plot.getCentreY());
        // Fractions outside 0 to 1 leave the plot: 1.5 is half a plot height below its bottom and
        // -0.5 half a height above its top. The x stays on the stem.
        const juce::Point<float> to (press.x, plot.getY() + plot.getHeight() * fractionFromTop);
        lane.mouseDown (mouseEventOn (lane, press, press));
        lane.mouseDrag (mouseEventOn (lane, { press.x, (press.y + to.y) / 2.0f }, press));
        lane.mouseDrag (mouseEventOn (lane, to, press));
        lane.mouseUp (mouseEventOn (lane, to, press, {}));
    }
};
} // namespace

TEST_F (LaneRangesFixture, DrawingStopsAtEachLanesOwnLimits)
{
    struct Case
    {
        const char* name;
        std::function<VelocityLaneComponent&()> lane;
        const char* mode;
        float fractionFromTop;
        std::function<float()> stored;
        float expected;
    };

    // These read the node again at each call, so a case sees what its own drag stored and not a
    // value taken when the table was built.
    const auto note = [this] { return pattern->copyNotes().at (0); };
    const auto hitVelocity = [this] { return rhythm->getActiveStateData().lanes[0].hits.at (0).velocity; };
    // The lane lambdas need the explicit reference return, since plain deduction would try to
    // return the component by value. The velocity floors come from the data sources. For pitch
    // bend, 0.75 of the way down gives 1 - 2 * 0.75 = -0.5.
    const Case cases[] = {
        { "pattern velocity dragged below the lane", [this]() -> auto& { return patternPanel->getVelocityLane();
}
, "Vel", 1.5f, [&] { return note().velocity; }, PatternVelocityDataSource::minVelocity
}
, { "rhythm velocity dragged below the lane", [this]() -> auto& { return rhythmPanel->getVelocityLane();
}
, "Vel", 1.5f, hitVelocity, RhythmVelocityDataSource::minVelocity
}
, { "rhythm velocity at the top", [this]() -> auto& { return rhythmPanel->getVelocityLane();
}
, "Vel", -0.5f, hitVelocity, 1.0f
}
, { "pattern aftertouch dragged below the lane", [this]() -> auto& { return patternPanel->getVelocityLane();
}
, "AT", 1.5f, [&] { return note().aftertouch; }, 0.0f
}
, { "pattern pitch bend at three quarters down", [this]() -> auto& { return patternPanel->getVelocityLane();
}
, "PB", 0.75f, [&] { return note().pitchBend; }, -0.5f
}
, { "pattern pitch bend dragged below the lane", [this]() -> auto& { return patternPanel->getVelocityLane();
}
, "PB", 1.5f, [&] { return note().pitchBend; }, -1.0f
}
, { "pattern pitch bend at the top", [this]() -> auto& { return patternPanel->getVelocityLane();
}
, "PB", -0.5f, [&] { return note().pitchBend; }, 1.0f
}
,
}
;

for (const auto& c : cases)
{
    auto& lane = c.lane();
    // The lane keeps its mode between cases, so the mode is set for each one; when it already
    // shows, no click is made.
    showMode (lane, c.mode);
    dragStemTo (lane, c.fractionFromTop);
    EXPECT_NEAR (c.stored(), c.expected, 1.0e-4f) << c.name;
}
}
