/*
 * Drives NodeEditorPanel through its header, its freeze toggle, its resizing edge and its refresh
 * tick. The fixture opens panels on a Pattern or a Rhythm and collects each reported change as a
 * word in one list, so a test can tell a commit from silence. The tests call refreshTick by hand
 * and count the calls, because the tick number decides which work is done. Clicks sent with
 * triggerClick arrive as messages and need flushMessages before their effect can be read.
 */
#include "ui/editors/NodeEditorPanel.h"
#include "UiTestHelpers.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModTarget.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A project holding one Pattern (which draws random values) and one Rhythm (which does not). */
struct PanelFixture : public ::testing::Test
{
    ManualClockProject p;
    // p has to stay declared above the nodes, because members are initialised in declaration order
    // and both nodes are added to its project.
    CompositionNode* pattern = p.project->addNode (NodeFactory::getDefault().createNew (NodeType::pattern));
    CompositionNode* rhythm = p.project->addNode (NodeFactory::getDefault().createNew (NodeType::rhythm));

    // The project and the callback are in place before setNode binds the node again, and the size
    // comes last. Opening a panel adds nothing to changes, which tests rely on when they expect
    // exactly one commit.
    std::unique_ptr<NodeEditorPanel> open (CompositionNode* node, int width = 600, int height = 200)
    {
        auto panel = std::make_unique<NodeEditorPanel> (node);
        panel->project = p.project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->setNode (node);
        panel->setSize (width, height);
        return panel;
    }

    juce::StringArray changes;
};

void rename (NodeEditorPanel& panel, const juce::String& text)
{
    // The synchronous notification reaches the label's listeners before setText returns, so the
    // result can be checked at once.
    panel.getNameLabel().setText (text, juce::sendNotificationSync);
}
} // namespace

TEST_F (PanelFixture, TheHeaderShowsTheCustomNameWithTheKindNameBesideIt)
{
    auto panel = open (pattern);
    pattern->setName ("Pattern 1");
    // The kind name was changed after the panel opened, so the header has to read it again.
    panel->refreshTitle();
    EXPECT_EQ (panel->getNameLabel().getText(), "Pattern 1");
    EXPECT_TRUE (panel->getTypeLabel().getText().isEmpty());
    EXPECT_EQ (panel->getNameLabel().getWidth(), panel->getWidth() - 16 - 24); // the freeze toggle at the right

    struct Case
    {
        const char* typed;
        const char* displayName;
        const char* nameLabel;
        const char* typeLabel;
    };

    // Typed text is trimmed. Blank text or the kind name itself clears the custom name, which is
    // why each of those rows follows one that sets a name: all rows run on the same panel and
    // node.
    const Case cases[] = {
        { "Lead line", "Lead line", "Lead line", "(Pattern 1)" },
        { "  Bass  ", "Bass", "Bass", "(Pattern 1)" },
        { "Pattern 1", "", "Pattern 1", "" }, // the kind name itself
        { "Keys", "Keys", "Keys", "(Pattern 1)" },
        { "   ", "", "Pattern 1", "" },
    };

    for (const auto& c : cases)
    {
        changes.clear();
        rename (*panel, c.typed);
        EXPECT_EQ (pattern->displayName, c.displayName) << c.typed;
        EXPECT_EQ (panel->getNameLabel().getText(), c.nameLabel) << c.typed;
        EXPECT_EQ (panel->getTypeLabel().getText(), c.typeLabel) << c.typed;
        EXPECT_EQ (changes, juce::StringArray ("commit")) << c.typed;

        if (juce::String (c.typeLabel).isNotEmpty())
        {
            // The kind name takes its text's width plus 12 at the right, the name the rest.
            const auto& type = panel->getTypeLabel();
            // At 600 px the right edge is 600 - 8 - 24 = 568: the margin and the freeze toggle lie
            // beyond it.
            EXPECT_EQ (type.getRight(), panel->getWidth() - 8 - 24) << c.typed;
            EXPECT_EQ (type.getWidth(), (int) std::ceil (type.getFont().getStringWidthFloat (c.typeLabel)) + 12);
            EXPECT_EQ (panel->getNameLabel().getRight(), type.getX());
        }
    }
}

TEST_F (PanelFixture, TheKindNameTakesAtMostAThirdOfTheRow)
{
    pattern->setName ("A very long kind name that would not fit into a narrow header at all");
    pattern->displayName = "Mine";
    auto panel = open (pattern, 200);
    // 160 px are left for the row, and a third of that is 53 in whole pixels.
    EXPECT_EQ (panel->getTypeLabel().getWidth(), (200 - 16 - 24) / 3);
}

TEST_F (PanelFixture, TheFreezeToggleShowsOnlyForNodesThatDrawRandomValues)
{
    auto withRandomness = open (pattern);
    auto without = open (rhythm);
    EXPECT_TRUE (withRandomness->getFreezeButton().isVisible());
    EXPECT_EQ (withRandomness->getFreezeButton().getParentComponent(), withRandomness.get());
    EXPECT_FALSE (without->getFreezeButton().isVisible());
    // The unused toggle is not merely hidden, it is no child of the panel at all.
    EXPECT_EQ (without->getFreezeButton().getParentComponent(), nullptr);
    EXPECT_EQ (without->getNameLabel().getWidth(), 600 - 16); // 24 px wider without it

    withRandomness->getFreezeButton().triggerClick();
    flushMessages();
    EXPECT_TRUE (pattern->frozen);
    EXPECT_EQ (changes, juce::StringArray ("commit"));

    // Rebinding reads the node's state again, without telling anyone.
    pattern->setFrozen (false);
    withRandomness->setNode (pattern);
    EXPECT_FALSE (withRandomness->getFreezeButton().getToggleState());
    // Still the one commit from the click above.
    EXPECT_EQ (changes.size(), 1);
}

TEST_F (PanelFixture, APanelKeepsItsNodesIdAndFindsNothingOnceTheNodeIsGone)
{
    auto panel = open (pattern);
    const auto id = pattern->getId();
    EXPECT_EQ (panel->getNode(), pattern);

    p.project->removeNode (pattern);
    EXPECT_EQ (panel->getNodeId(), id);
    EXPECT_EQ (panel->getNode(), nullptr);

    // Renaming, freezing and the refresh do nothing without a node.
    rename (*panel, "Orphan");
    panel->getFreezeButton().triggerClick();
    flushMessages();
    // One whole round of slow phases, so the less frequent work is tried without a node too.
    for (int i = 0; i < NodeEditorPanel::slowPhaseTicks; ++i)
        panel->refreshTick();
    EXPECT_TRUE (changes.isEmpty());

    panel->setNode (nullptr);
    EXPECT_TRUE (panel->getNameLabel().getText().isEmpty());
    EXPECT_FALSE (panel->getFreezeButton().isVisible());
}

TEST_F (PanelFixture, TheContentLiesBelowTheHeaderInsetByEightPixels)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> content;
    };

    // 48 px lie above the content and 8 below it, so a height of 200 leaves 144. Both sizes stop
    // at 0 rather than going negative: a panel 30 px high or 10 px wide has an empty content area.
    const Case cases[] = {
        { 600, 200, { 8, 48, 584, 144 } },
        { 600, 56, { 8, 48, 584, 0 } },
        { 600, 30, { 8, 48, 584, 0 } },
        { 10, 100, { 8, 48, 0, 44 } },
    };

    auto panel = open (rhythm);

    for (const auto& c : cases)
    {
        panel->setSize (c.width, c.height);
        EXPECT_EQ (panel->getContentBounds(), c.content) << c.width << "x" << c.height;
    }

    EXPECT_EQ (panel->getPreferredHeight(), 56);
    EXPECT_EQ (panel->getContentHeight(), 0);
}

TEST_F (PanelFixture, DraggingTheTopEdgeSetsTheHeightWithin120And800)
{
    struct Case
    {
        float pressY;
        float dragToY;
        int userHeight;
    };

    // The new height is the starting height plus the way up, then clamped: 56 + 1000 stops at 800,
    // and a drag down by 148 stops at 120. -1 means that no height has been set.
    const Case cases[] = {
        { 2.0f, -998.0f, 800 }, // up by 1000
        { 2.0f, 150.0f, 120 }, // down
        { 4.9f, -195.1f, 256 }, // the preferred 56, 200 taller
        { 5.0f, -500.0f, -1 }, // below the 5 px zone: no drag
    };

    for (const auto& c : cases)
    {
        // A fresh panel for each case, since a height set by one drag could carry into the next.
        auto panel = open (rhythm);
        int layouts = 0;
        panel->onLayoutChanged = [&layouts] { ++layouts; };
        const juce::Point<float> press (100.0f, c.pressY), to (100.0f, c.dragToY);
        panel->mouseDown (mouseEventOn (*panel, press, press));
        panel->mouseDrag (mouseEventOn (*panel, to, press));
        panel->mouseUp (mouseEventOn (*panel, to, press));
        EXPECT_EQ (panel->getUserHeight(), c.userHeight) << c.pressY << " to " << c.dragToY;
        EXPECT_EQ (layouts, c.userHeight > 0 ? 1 : 0);
    }
}

TEST_F (PanelFixture, ANewDragStartsFromTheSmallerOfTheUserAndTheNeededHeight)
{
    struct TallPanel : public NodeEditorPanel
    {
        using NodeEditorPanel::NodeEditorPanel;
        int getContentHeight() const override { return 200; }
    };

    TallPanel panel (rhythm);
    panel.project = p.project.get();
    panel.setSize (600, 200);
    const auto drag = [&panel] (float fromY, float toY)
    {
        const juce::Point<float> press (50.0f, fromY), to (50.0f, toY);
        panel.mouseDown (mouseEventOn (panel, press, press));
        panel.mouseDrag (mouseEventOn (panel, to, press));
        panel.mouseUp (mouseEventOn (panel, to, press));
    };

    drag (1.0f, -299.0f); // 200 + 300
    EXPECT_EQ (panel.getUserHeight(), 500);
    // Ten pixels down from 200 give 190; starting from the 500 set before would give 490.
    drag (1.0f, 11.0f); // from 200, not 500
    EXPECT_EQ (panel.getUserHeight(), 190);
}

TEST_F (PanelFixture, RegisteredKnobsShowTheirModulationUntilTheLastRouteGoes)
{
    auto panel = open (pattern);
    ParamKnob knob ("Gate", {});
    panel->addAndMakeVisible (knob);
    knob.setRange (0.0, 1.0, 0.0, 0.3);
    panel->registerParameterKnob (knob, ":gate");

    auto& matrix = p.project->getModulationMatrix();
    // The target id is the node's id string followed by the suffix given to registerParameterKnob;
    // the two must agree for the knob to follow this target.
    const auto targetId = pattern->idString + ":gate";
    auto target = std::make_shared<ModTarget> (targetId, "Gate", 0.0f, 1.0f, 0.3f);
    matrix.registerTarget (target);
    auto* lfo = matrix.addLFOSource ("LFO");
    const auto route = matrix.addRoute (lfo->id, targetId, 1.0f);
    target->setBaseValue (0.3f);
    // The offset is put in by hand instead of by a running LFO: 0.3 + 0.4 gives the 0.7 expected
    // below.
    target->addModulation (0.4f);

    panel->refreshTick(); // phase 0: colour and value
    EXPECT_TRUE (knob.isModulationIndicatorVisible());
    EXPECT_NEAR (knob.getSlider().getValue(), 0.7, 1.0e-6);

    // A knob the user holds is left alone.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
    {
        knob.setBounds (20, 60, 60, 70);
        panel->addToDesktop (0);
        panel->setVisible (true);
        const auto at =
            panel->getLocalPoint (&knob.getSlider(), knob.getSlider().getLocalBounds().getCentre()).toFloat();
        const auto press = [&] (juce::ModifierKeys mods, juce::int64 time)
        {
            panel->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                                juce::MouseInputSource::defaultPressure, 0.0f, time);
        };

        target->addModulation (0.1f);
        press (juce::ModifierKeys::leftButtonModifier, 1000);
        ASSERT_TRUE (knob.getSlider().isMouseButtonDown());
        // The target is now at 0.8, but the knob stays at 0.7 while the button is down and catches
        // up on the tick after the release.
        panel->refreshTick();
        EXPECT_NEAR (knob.getSlider().getValue(), 0.7, 1.0e-6);
        press ({}, 1100);
        panel->refreshTick();
        EXPECT_NEAR (knob.getSlider().getValue(), 0.8, 1.0e-6);
        panel->removeFromDesktop();
    }

    // The last route gone: the plain value once, then the knob is the user's again.
    matrix.removeRoute (route);
    target->clearModulation();
    panel->refreshTick();
    EXPECT_NEAR (knob.getSlider().getValue(), 0.3, 1.0e-6);
    EXPECT_TRUE (knob.isModulationIndicatorVisible()); // the colour follows at the next 2 Hz phase
    // Plays the part of a value the user chose; a panel still following the target would put 0.3
    // back during the next ticks.
    knob.getSlider().setValue (0.9, juce::dontSendNotification);
    for (int i = 0; i < NodeEditorPanel::slowPhaseTicks; ++i)
        panel->refreshTick();
    EXPECT_NEAR (knob.getSlider().getValue(), 0.9, 1.0e-6);
    EXPECT_FALSE (knob.isModulationIndicatorVisible());
}

TEST_F (PanelFixture, KnobsInsideThePanelReadOutFromItsTick)
{
    auto panel = open (rhythm);
    juce::Component box;
    panel->addAndMakeVisible (box);
    ParamKnob knob ("Swing", {});
    box.addAndMakeVisible (knob);
    knob.setRange (0.0, 100.0, 1.0, 10.0);
    knob.setValueReadout (true);
    // The knob sits in a box, not directly in the panel, so nested knobs are counted as well.
    EXPECT_EQ (panel->getNumHostedKnobs(), 1);
    EXPECT_FALSE (knob.isOnFrameClock());

    knob.getSlider().setValue (42.0, juce::dontSendNotification);
    panel->refreshTick(); // odd tick: readouts wait
    EXPECT_EQ (knob.getReadout()->getText(), "10");
    panel->refreshTick();
    EXPECT_EQ (knob.getReadout()->getText(), "42");
}

TEST_F (PanelFixture, PeriodicRefreshRunsEveryFifteenthTick)
{
    struct Counting : public NodeEditorPanel
    {
        using NodeEditorPanel::NodeEditorPanel;
        void periodicRefresh() override { ++calls; }
        int calls = 0;
    };

    Counting panel (rhythm);
    for (int i = 0; i < 31; ++i)
        panel.refreshTick();
    // With 31 ticks the last one is number 30; 30 ticks would give only two calls.
    EXPECT_EQ (panel.calls, 3); // ticks 0, 15 and 30
}
