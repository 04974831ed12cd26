#include "CanvasTestSupport.h"

#include <algorithm>
#include <set>

using namespace kalvo;
using kalvo::test::GenericNode;

namespace
{
/** A canvas of that many cards, chained by cables, with the transport at rest. */
struct IdleCanvas
{
    explicit IdleCanvas (int numNodes)
    {
        CompositionNode* previous = nullptr;

        for (int i = 0; i < numNodes; ++i)
        {
            auto& node = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 240.0f * (float) (i % 40),
                                  120.0f * (float) (i / 40), "N" + juce::String (i));
            nodes.push_back (&node);

            if (previous != nullptr)
            {
                test::record (*previous, 0, node, 0);
                rig.canvas.addConnection (&rig.card (*previous), &rig.card (node), 0, 0);
            }
            previous = &node;
        }

        rig.canvas.setSize (1600, 1000);
    }

    /** One frame; the cards it looked at (a tick leaves its frame's step behind). */
    std::vector<CompositionNode*> frame()
    {
        for (auto* n : nodes)
            rig.card (*n).frameDelta = -1.0f;

        now += 1.0 / 60.0;
        rig.canvas.tickFrame (now);

        std::vector<CompositionNode*> seen;
        for (auto* n : nodes)
            if (rig.card (*n).frameDelta >= 0.0f)
                seen.push_back (n);
        return seen;
    }

    bool sees (const std::vector<CompositionNode*>& seen, CompositionNode* n) const
    {
        return std::find (seen.begin(), seen.end(), n) != seen.end();
    }

    test::CanvasRig rig;
    std::vector<CompositionNode*> nodes;
    double now = 10.0;
};
} // namespace

TEST (CanvasIdleFrames, ASmallGraphAtRestLooksAtEveryCardEachFrame)
{
    IdleCanvas idle (100);
    idle.frame();
    EXPECT_EQ (idle.frame().size(), idle.nodes.size());
}

TEST (CanvasIdleFrames, ALargeGraphAtRestLooksAtTheSelectedAndTheLitCardsEachFrameAndAtTheRestInTurn)
{
    IdleCanvas idle (2000);
    ASSERT_GT (idle.rig.canvas.getCables().size() + idle.nodes.size(), NodeCanvas::idleTicksPerFrame);
    auto* selected = idle.nodes[1500];
    auto* lit = idle.nodes[1700];
    idle.rig.canvas.selectOnly (&idle.rig.card (*selected));
    idle.frame();

    // A card lit by notes, once its turn has come, goes on being looked at until its light is gone.
    idle.rig.card (*lit).activityPulse = 1.0f;
    std::set<CompositionNode*> everSeen;
    bool litSeen = false;
    int framesLit = 0;

    for (int f = 0; f < 200; ++f)
    {
        const auto seen = idle.frame();
        EXPECT_LE (seen.size(), NodeCanvas::idleTicksPerFrame + 2);
        EXPECT_TRUE (idle.sees (seen, selected));
        everSeen.insert (seen.begin(), seen.end());

        if (litSeen && idle.rig.card (*lit).activityPulse > 0.0f)
        {
            ++framesLit;
            EXPECT_TRUE (idle.sees (seen, lit)) << "frame " << f;
        }

        litSeen = litSeen || idle.sees (seen, lit);
    }

    EXPECT_GT (framesLit, 2);
    EXPECT_EQ (idle.rig.card (*lit).activityPulse, 0.0f);

    // Every card's turn came within those frames.
    EXPECT_EQ (everSeen.size(), idle.nodes.size());

    // A change to a card's node shows once its turn comes.
    auto* renamed = idle.nodes[42];
    renamed->displayName = "Renamed";
    bool shown = false;
    for (int f = 0; f < 200 && ! shown; ++f)
        shown = idle.sees (idle.frame(), renamed);
    EXPECT_TRUE (shown);
}

// A card lit by notes while the transport stands still fades at its pace, and the dots of
// its cable, once they run, at theirs, however many cards the canvas holds: each moves
// once a frame, whatever lists (lit, selected, the slice of the rest) it is in.
TEST (CanvasIdleFrames, ALitSelectedCardAndItsCableMoveOnceAFrameInALargeGraphAsInASmallOne)
{
    struct Trace
    {
        std::vector<float> pulse, phaseStep;
    };

    const auto trace = [] (int numNodes)
    {
        IdleCanvas idle (numNodes);
        auto& card = idle.rig.card (*idle.nodes[50]);
        const ConnectionComponent* cable = nullptr;
        for (const auto& c : idle.rig.canvas.getCables())
            if (c->getSource() == &card)
                cable = c.get();

        Trace t;
        if (cable == nullptr)
            return t;

        idle.rig.canvas.selectOnly (&card);
        idle.frame();
        card.activityPulse = 1.0f;

        for (int f = 0; f < 60; ++f)
        {
            const auto phase = cable->getFlowPhase();
            idle.frame();
            t.pulse.push_back (card.activityPulse);
            t.phaseStep.push_back (std::fmod (cable->getFlowPhase() - phase + 1.0f, 1.0f));
        }
        return t;
    };

    const auto small = trace (100), large = trace (2000);
    ASSERT_EQ (small.pulse.size(), 60u);
    ASSERT_EQ (large.pulse.size(), 60u);
    ASSERT_LT (small.pulse.back(), small.pulse.front()) << "the light fades";
    const auto step = small.phaseStep.front();
    ASSERT_GT (step, 0.0f) << "the dots run";

    int framesRunning = 0;
    for (size_t f = 0; f < small.pulse.size(); ++f)
    {
        EXPECT_FLOAT_EQ (large.pulse[f], small.pulse[f]) << "frame " << f;
        EXPECT_NEAR (small.phaseStep[f], step, 1.0e-4f) << "frame " << f;

        // The cable of the large graph starts once its turn has come; then one step a frame.
        if (large.phaseStep[f] > 0.0f)
        {
            ++framesRunning;
            EXPECT_NEAR (large.phaseStep[f], step, 1.0e-4f) << "frame " << f;
        }
    }
    EXPECT_GT (framesRunning, 30);
}
