/*
 * Plays real mouse events through a desktop window to check that dragging a source card's route
 * button onto a component creates a route in the matrix. The fixture places the panel and a knob
 * tagged with a target id in one window, and stores a copy of the matrix's tree at set-up and
 * after each finished edit, so a test can count edits and restore an earlier state. With a route
 * in place, the clock is advanced by hand and the values handed to the target's callback are
 * sampled.
 */
#include "UiTestHelpers.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "ui/modulation/LfoSourceCard.h"
#include "ui/modulation/ModulationMatrixPanel.h"
#include "ui/modulation/RandomSourceCard.h"
#include "ui/modulation/RouteDropTargets.h"
#include "ui/widgets/ParamKnob.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
/** A window with the modulation panel on the left and a synth's cutoff knob on the right. */
struct RouteDragFixture : ::testing::Test
{
    void SetUp() override
    {
        test::ignoreXErrorsAsTheApplicationDoes();
        cutoff = std::make_shared<ModTarget> ("synth-1:cutoff", "Synth:Cutoff", 0.0f, 1.0f, 0.5f);
        // Keeps just the last value handed over; playCutoff reads it after each clock step.
        cutoff->apply = [this] (float v) { appliedCutoff = v; };
        matrix.registerTarget (cutoff);

        panel = std::make_unique<ModulationMatrixPanel> (&matrix);
        // Unfinished edits are skipped, so the number of snapshots equals the number of undo steps
        // plus the first state.
        panel->onModulationEdited = [this] (bool finished)
        {
            if (finished)
                snapshots.push_back (matrix.toValueTree().createCopy());
        };
        window.setSize (700, 600);
        window.addAndMakeVisible (*panel);
        panel->setBounds (0, 0, 330, 600);
        window.addAndMakeVisible (knob);
        knob.setBounds (450, 100, 80, 90);
        // Must be the id registered above, since the drop takes the route's target from this tag.
        RouteDropTargets::setTargetId (knob, "synth-1:cutoff");
        // Creates the peer that mouse() sends its events to, so no event can be played before
        // this.
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        snapshots.push_back (matrix.toValueTree().createCopy());
    }

    void TearDown() override
    {
        // The panel goes first, so messages still queued run without it while the matrix and the
        // window are alive.
        panel.reset();
        test::flushMessages();
    }

    void mouse (juce::Point<int> at, juce::ModifierKeys mods)
    {
        // Time stamps must rise from event to event: the first is 1030, the next 1060.
        time += 30;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                            juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    /** Presses on the component's centre, drags in steps and releases at the point of the window. */
    void drag (juce::Component& from, juce::Point<int> to)
    {
        const auto start = window.getLocalPoint (&from, from.getLocalBounds().getCentre());
        // A move without a button comes first, so the pointer is already over the component when
        // the press arrives.
        mouse (start, {});
        mouse (start, juce::ModifierKeys::leftButtonModifier);
        // Multiplying before dividing keeps the whole-number steps exact at the end: a distance of
        // 100 gives 12 at step 1 and 100 at step 8, the release point.
        for (int step = 1; step <= 8; ++step)
            mouse (start + (to - start) * step / 8, juce::ModifierKeys::leftButtonModifier);
        mouse (to, {});
    }

    /** The cutoff the target hands on, sampled every 10 ms of clock time. */
    std::vector<float> playCutoff (double seconds)
    {
        std::vector<float> values;
        for (int i = 0; i < (int) (seconds * 100.0); ++i)
        {
            // Cleared before each step, so that a sample holds the modulation of one step only.
            cutoff->clearModulation();
            // The beat stays at 0, so movement can come only from the 10 ms of elapsed time.
            matrix.advance (0.01, 0.0, 120.0);
            values.push_back (appliedCutoff);
        }
        return values;
    }

    // Counts neighbours on different sides of the level. A value equal to the level counts as
    // above it, so 0.4, 0.5, 0.6 is one crossing. Fewer than two values give none.
    static int crossingsOf (const std::vector<float>& values, float level)
    {
        int crossings = 0;
        for (size_t i = 1; i < values.size(); ++i)
            crossings += (values[i - 1] < level) != (values[i] < level) ? 1 : 0;
        return crossings;
    }

    // Declared first and so destroyed last, after the components that draw with it.
    test::ScopedApplicationLook look;
    ModulationMatrix matrix;
    std::shared_ptr<ModTarget> cutoff;
    float appliedCutoff = -1.0f;
    juce::Component window;
    std::unique_ptr<ModulationMatrixPanel> panel;
    ParamKnob knob { "Cutoff", "Filter cutoff" };
    std::vector<juce::ValueTree> snapshots;
    juce::int64 time = 1000;
};
} // namespace

TEST_F (RouteDragFixture, AnLfoDraggedOntoTheCutoffKnobMovesItAtItsRateUntilBypassedOrUndone)
{
    panel->addSourceOfType (ModSource::lfo);
    auto* lfo = dynamic_cast<LFOSource*> (matrix.getSources().front().get());
    ASSERT_NE (lfo, nullptr);
    lfo->frequency = 2.0f;
    // Taken after the source was added, so the snapshot at editsBefore - 1 has the LFO but no
    // route.
    const auto editsBefore = snapshots.size();

    auto& card = *panel->getCards().front();
    drag (card.getAddRouteButton(), window.getLocalPoint (&knob, knob.getLocalBounds().getCentre()));

    ASSERT_EQ (matrix.getRoutes().size(), 1u);
    EXPECT_EQ (matrix.getRoutes().front().targetId, "synth-1:cutoff");
    EXPECT_EQ (snapshots.size(), editsBefore + 1) << "one undo step";
    EXPECT_EQ (test::findPopupMenuWindow(), nullptr);

    ASSERT_EQ (panel->getPills().size(), 1u);
    auto& pill = *panel->getPills().front();
    // Half of the 0 to 1 range either side of the knob's 0.5 reaches both ends without clipping.
    pill.getDepthArc().setValue (0.5f, true);
    EXPECT_FLOAT_EQ (matrix.getRoutes().front().depth, 0.5f);

    // Two seconds at 2 Hz: four cycles around the knob's value, eight crossings, half the range either side.
    const auto moving = playCutoff (2.0);
    // One crossing of tolerance, because a sample near the level at either end of the run can add
    // or lose one.
    EXPECT_NEAR (crossingsOf (moving, 0.5f), 8, 1);
    EXPECT_NEAR (*std::max_element (moving.begin(), moving.end()), 1.0f, 0.02f);
    EXPECT_NEAR (*std::min_element (moving.begin(), moving.end()), 0.0f, 0.02f);

    juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    {
        juce::Graphics g (image);
        window.paintEntireComponent (g, false);
    }
    test::savePng (image, "modulation-route-dragged-onto-cutoff");

    pill.getBypassButton().triggerClick();
    // The click is delivered as a message, so the bypass takes effect only once the queue has run.
    test::flushMessages();
    ASSERT_TRUE (matrix.getRoutes().front().bypassed);
    const auto bypassed = playCutoff (1.0);
    EXPECT_EQ (crossingsOf (bypassed, 0.5f), 0);

    // Undo: the snapshot before the drop has no route.
    matrix.fromValueTree (snapshots[editsBefore - 1]);
    // The matrix was replaced behind the panel's back; refreshing removes the pill, so the
    // reference taken above must not be used from here on.
    panel->refresh();
    EXPECT_TRUE (matrix.getRoutes().empty());
    EXPECT_TRUE (panel->getPills().empty());
}

TEST_F (RouteDragFixture, TheHandleDropsOnACardParameterAndAClickStillOpensTheMenu)
{
    panel->addSourceOfType (ModSource::lfo);
    panel->addSourceOfType (ModSource::random);
    auto& lfoCard = *panel->getCards()[0];
    auto& randomCard = dynamic_cast<RandomSourceCard&> (*panel->getCards()[1]);
    const auto randomId = matrix.getSources()[1]->id;

    drag (lfoCard.getAddRouteButton(),
          window.getLocalPoint (&randomCard.getRateKnob(), randomCard.getRateKnob().getLocalBounds().getCentre()));
    ASSERT_EQ (matrix.getRoutes().size(), 1u);
    EXPECT_EQ (matrix.getRoutes().front().targetId, makeSourceParamTargetId (randomId, "rate"));

    // Dropped on nothing that stands for a target: no route.
    drag (panel->getCards()[0]->getAddRouteButton(), { 600, 500 });
    // The point lies right of the panel, which ends at 330, and below the knob, which ends at 190.
    EXPECT_EQ (matrix.getRoutes().size(), 1u);

    // A plain click opens the target menu and adds nothing.
    auto& button = panel->getCards()[0]->getAddRouteButton();
    const auto at = window.getLocalPoint (&button, button.getLocalBounds().getCentre());
    // Press and release share one point, so no drag begins.
    mouse (at, {});
    mouse (at, juce::ModifierKeys::leftButtonModifier);
    mouse (at, {});
    // The menu opens inside the window, at the button.
    const auto menuInWindow = [&]
    {
        for (auto* child : window.getChildren())
            if (child->getName() == "menu" && child->isVisible())
                return true;
        return false;
    };
    // The menu may open as a child of the window or as a window of its own; either one counts.
    EXPECT_TRUE (test::pumpUntil ([&] { return menuInWindow() || test::findPopupMenuWindow() != nullptr; }));
    EXPECT_EQ (matrix.getRoutes().size(), 1u);
    juce::PopupMenu::dismissAllActiveMenus();
}
