/*
 * Presses, drags and releases a slider with hand-made mouse events and compares what the
 * automation hook reports with expected text. The path runs from the panel's binding to the hook,
 * from there to the song host's registry, and back through two callbacks that fill string lists. A
 * binding must exist before a press, and the host, registry and node must be in place when the
 * press arrives. The menu tests also pump the message loop, because the popup opens and closes
 * through messages. The first test needs no panel: it gives the name lookup a registry and a table
 * of cases.
 */
#include "ui/editors/SliderAutomationHook.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "song/parameters/SongParameterRegistry.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "UiTestHelpers.h"
#include "ui/editors/SongAutomationHost.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
using Hook = NodeEditorPanel::SliderAutomationHook;

// The address is the pair of owner and id, so the same id under two owners makes two parameters.
// Fields not set here keep their defaults.
song::SongParameterSpec specOf (const juce::Uuid& owner, const juce::String& id, const juce::String& name,
                                bool automatable = true)
{
    song::SongParameterSpec s;
    s.address = { owner, id };
    s.name = name;
    s.automatable = automatable;
    return s;
}

// Stands in for the song side: it lends out a real registry and writes lane requests down as text.
// A request for "rate" reads "rate@song" with a null scope and "rate@scope" with any other, so the
// text tells the two apart but not which scope it was.
struct RecordingHost : public SongAutomationHost
{
    song::SongParameterRegistry registry;
    // Cleared to act as a host that is present but has no registry to give, which is a different
    // case from a panel without a host.
    bool hasRegistry = true;
    juce::StringArray lanes;

    song::SongParameterRegistry* getParameterRegistry() override { return hasRegistry ? &registry : nullptr; }
    void showAutomationLane (const song::ParameterAddress& a, const juce::Uuid& scope) override
    {
        lanes.add (a.parameterId + "@" + (scope.isNull() ? juce::String ("song") : juce::String ("scope")));
    }
};

/** A pattern's panel with one horizontal slider, its song host and a log of the gestures it reports. */
struct HookFixture : public ::testing::Test
{
    // The order of the members matters. The node's initializer uses the project, the panel's uses
    // the node, and members are destroyed in reverse, so the slider goes first and the project
    // last.
    ManualClockProject p;
    CompositionNode* node = p.project->addNode (NodeFactory::getDefault().createNew (NodeType::pattern));
    // Before the host and the slider: a slider destroyed in the middle of a drag still reports its end.
    juce::StringArray gestures, valueChanges;
    RecordingHost host;
    NodeEditorPanel panel { node };
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

    HookFixture()
    {
        // Project and host are handed over before setNode, so the panel already has both when it
        // takes the node.
        panel.project = p.project.get();
        panel.songAutomation = &host;
        panel.setNode (node);
        panel.setSize (400, 200);
        slider.setRange (0.0, 1.0);
        slider.setBounds (10, 60, 200, 20);
        panel.addAndMakeVisible (slider);
        // Registered under the node's own id: the label "Rate" and the id "rate" both lead to this
        // one parameter, and the tests below rely on it.
        host.registry.registerBinding (specOf (node->getId(), "rate", "Rate"));
        // An entry reads id, phase, value with two decimals, origin: "rate 0 0.50 0". The tests
        // expect phase 0 for the begin, 1 for a change and 2 for the end.
        host.registry.onGesture = [this] (const song::ParameterAddress& a, int phase, float value, int origin)
        {
            gestures.add (a.parameterId + " " + juce::String (phase) + " " + juce::String (value, 2) + " "
                          + juce::String (origin));
        };
        host.registry.onValueChanged = [this] (const song::ParameterAddress& a) { valueChanges.add (a.parameterId); };
    }

    /** As JUCE hands a press on: to the slider, then to its mouse listeners. */
    void press (float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Calling mouseDown directly skips JUCE's dispatch to mouse listeners, so the hook gets
        // the same event by hand after the slider. An unbound slider has no hook, hence the null
        // check.
        const auto e = mouseEventOn (slider, { x, 10.0f }, { x, 10.0f }, mods);
        slider.mouseDown (e);
        if (auto* hook = panel.findAutomationHook (slider))
            hook->mouseDown (e);
        downAt = x;
    }
    // Drag and release pass the remembered press point as the event's down position, so a press
    // must come first for the drag distance to make sense.
    void dragTo (float x) { slider.mouseDrag (mouseEventOn (slider, { x, 10.0f }, { downAt, 10.0f })); }
    void release (float x) { slider.mouseUp (mouseEventOn (slider, { x, 10.0f }, { downAt, 10.0f })); }

    float downAt = 0.0f;
};
} // namespace

TEST (SliderAutomationHookResolve, FindsTheParameterByIdOrByTheLabelsKey)
{
    // A default juce::Uuid is a fresh random one, so the two owners differ and neither is null.
    const juce::Uuid owner, other;
    song::SongParameterRegistry registry;
    // "mix" and "plugin:mix" share an owner on purpose: without the prefix both read "mix", and
    // the lookup has to give up instead of picking one.
    for (const auto& s :
         { specOf (owner, "cycleLength", "Cycle Length"), specOf (owner, "variationAmount", "Variation"),
           specOf (owner, "developmentProb", "Development"), specOf (owner, "gain", "Level"),
           specOf (owner, "plugin:cutoff", "Filter Cutoff"), specOf (owner, "mix", "Mix"),
           specOf (owner, "plugin:mix", "Wet"), specOf (other, "swing", "Swing") })
        registry.registerBinding (s);

    struct Case
    {
        const char* id;
        const char* label;
        const char* expected; // empty: no automation
    };

    const Case cases[] = {
        { "", "Cycle", "cycleLength" }, // alias cycle -> cyclelength
        { "", "Variation", "variationAmount" }, // alias, also the display name
        { "", "Dev. Probability", "developmentProb" }, // alias of the key devprobability
        { "", "GAIN", "gain" }, // by id, case ignored
        { "", "Level", "gain" }, // by display name
        { "", "Cutoff", "plugin:cutoff" }, // "plugin:" dropped for matching, kept in the address
        { "", "Mix", "" }, // a node and a plug-in parameter: ambiguous
        { "", "Swing", "" }, // another node's parameter
        { "", "", "" },
        { "", "!!", "" },
        { "gain", "Cutoff", "gain" }, // an explicit id wins over the label
        { "unknown", "Level", "" }, // an unknown id gives nothing, even with a matching label
    };

    for (const auto& c : cases)
    {
        const auto address = Hook::resolve (registry, owner, c.id, c.label);
        EXPECT_EQ (address.parameterId, juce::String (c.expected)) << c.id << " / " << c.label;
        // A failed lookup shows as an address with a null owner, so the owner is compared as well
        // as the id.
        EXPECT_EQ (address.ownerId, juce::String (c.expected).isEmpty() ? juce::Uuid::null() : owner) << c.label;
        EXPECT_TRUE (address.occurrenceId.isNull());
    }
    // "gain" is registered, yet a null owner finds nothing: the id alone is not enough.
    EXPECT_TRUE (Hook::resolve (registry, juce::Uuid::null(), "gain", {}).ownerId.isNull());
}

TEST_F (HookFixture, ADragSendsOneBeginChangesAndOneEndAndCodeChangesSendNothing)
{
    // With an empty id the hook has to find the parameter through the label.
    panel.bindAutomationSlider (slider, "Rate", {});
    slider.setValue (0.5, juce::sendNotificationSync); // code: nothing
    press (50.0f);
    dragTo (100.0f);
    dragTo (150.0f);
    release (150.0f);
    // Read before the next setValue overwrites it, since the end of the gesture must carry this
    // value and not 0.1.
    const auto dragged = (float) slider.getValue();
    slider.setValue (0.1, juce::sendNotificationSync);
    release (150.0f); // a second end without a begin sends nothing

    // Phases in order: one begin, the changes of the drag with their values, one end at the last value.
    ASSERT_GE (gestures.size(), 3) << gestures.joinIntoString ("|");
    EXPECT_EQ (gestures[0], "rate 0 0.50 0"); // the value at the press
    // How many changes a drag yields is left open, so everything between the first and the last
    // entry is checked by its prefix. The size check above keeps both ends valid, as a StringArray
    // gives an empty string for an index out of range.
    for (int i = 1; i < gestures.size() - 1; ++i)
        EXPECT_EQ (gestures[i].substring (0, 7), "rate 1 ") << gestures.joinIntoString ("|");
    EXPECT_EQ (gestures[gestures.size() - 1], "rate 2 " + juce::String (dragged, 2) + " 0");
    // The drag ends at x 150 of a 200 pixel slider, roughly 0.75, well clear of the 0.5 it started
    // from. Without this check a slider that did not move could pass.
    EXPECT_GT (dragged, 0.6f);
    EXPECT_FALSE (panel.findAutomationHook (slider)->isGestureActive());
}

TEST_F (HookFixture, GesturesNeedASongHostANodeAndAKnownParameter)
{
    // One missing precondition per case. The step runs after the setup below has been restored, so
    // a case breaks just its own part.
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
    };

    const Case cases[] = {
        { "no song host", [this] { panel.songAutomation = nullptr; } },
        { "host without registry", [this] { host.hasRegistry = false; } },
        { "no node", [this] { panel.setNode (nullptr); } },
        { "unknown label", [this] { panel.findAutomationHook (slider)->setLabel ("Nothing"); } },
    };

    for (const auto& c : cases)
    {
        // Binding comes first because one case looks up the hook and dereferences it, and because
        // it puts the label "Rate" back. The lines after it undo the other cases.
        panel.bindAutomationSlider (slider, "Rate", {});
        panel.songAutomation = &host;
        host.hasRegistry = true;
        panel.setNode (node);
        gestures.clear();
        c.setUp();
        press (20.0f);
        dragTo (120.0f);
        release (120.0f);
        EXPECT_TRUE (gestures.isEmpty()) << c.name << ": " << gestures.joinIntoString ("|");
    }
}

TEST_F (HookFixture, BindingAgainUpdatesTheOneHookAndKeepsTheIdOnTheSlider)
{
    panel.bindAutomationSlider (slider, "Rate", {});
    auto* hook = panel.findAutomationHook (slider);
    // The empty label in this second call must leave "Rate" in place, while the id is added to the
    // same hook.
    panel.bindAutomationSlider (slider, {}, "rate");
    EXPECT_EQ (panel.findAutomationHook (slider), hook);
    EXPECT_EQ (hook->getLabel(), "Rate");
    EXPECT_EQ (hook->getParameterId(), "rate");
    // The id is also kept as a property on the slider, so code that has the slider but not the
    // hook can read it.
    EXPECT_EQ (slider.getProperties()["kalvoParameterId"].toString(), "rate");

    press (20.0f);
    release (20.0f);
    ASSERT_GE (gestures.size(), 2) << gestures.joinIntoString ("|");
    EXPECT_TRUE (gestures[0].startsWith ("rate 0 "));
    EXPECT_TRUE (gestures[gestures.size() - 1].startsWith ("rate 2 "));
}

TEST_F (HookFixture, TheReadoutShowsLabelAndValueWhileDraggingAndClearsAtTheEnd)
{
    juce::StringArray status;
    panel.onStatusMessage = [&status] (const juce::String& text) { status.add (text); };
    int earlierCalls = 0;
    // Installed before the readout is set up, so the test can tell whether the setup keeps an
    // existing callback or replaces it.
    slider.onValueChange = [&earlierCalls] { ++earlierCalls; };
    slider.setRange (-10.0, 10.0);

    panel.setupSliderReadout (slider, "Node Gain", " dB", 1);
    slider.setValue (-3.5, juce::sendNotificationSync); // no button down: no text
    EXPECT_TRUE (status.isEmpty());
    EXPECT_EQ (earlierCalls, 1);

    press (20.0f);
    dragTo (100.0f);
    EXPECT_EQ (status[status.size() - 1], "Node Gain: " + juce::String (slider.getValue(), 1) + " dB");
    // Called by hand to see the text cleared while the mouse is still down. The release further
    // down then ends the slider's own drag.
    slider.onDragEnd();
    EXPECT_EQ (status[status.size() - 1], "");
    EXPECT_GE (earlierCalls, 2); // the callback it had still runs
    release (100.0f);

    struct Case
    {
        const char* label;
        const char* suffix;
        int decimals;
        double value;
        bool ownText;
        const char* expected;
    };

    // The decimals shape the number: 0.25 with two stays "0.25" and 7.0 with none becomes "7". In
    // the last row the slider's own text function wins, and the " %" suffix is not added to
    // "quarter".
    const Case cases[] = {
        { "Node Gain", " dB", 1, -3.5, false, "Node Gain: -3.5 dB" },
        { "Node Pan", "", 2, 0.25, false, "Node Pan: 0.25" },
        { "Steps", "", 0, 7.0, false, "Steps: 7" },
        { "Node Pan", " %", 2, 0.25, true, "Node Pan: quarter" },
    };

    for (const auto& c : cases)
    {
        // A fresh slider per case, so callbacks and text functions from one row cannot affect the
        // next.
        juce::Slider s;
        s.setRange (-10.0, 10.0);
        s.setBounds (0, 100, 200, 20);
        panel.addAndMakeVisible (s);
        if (c.ownText)
            s.textFromValueFunction = [] (double) { return juce::String ("quarter"); };
        panel.setupSliderReadout (s, c.label, c.suffix, c.decimals);
        status.clear();
        s.mouseDown (mouseEventOn (s, { 100.0f, 10.0f }, { 100.0f, 10.0f })); // the gesture begins
        // The button is still down, so this change made in code counts as part of the gesture and
        // produces a text.
        s.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (status[status.size() - 1], c.expected);
        s.mouseUp (mouseEventOn (s, { 100.0f, 10.0f }, { 100.0f, 10.0f }));
        panel.removeChildComponent (&s);
    }
}

TEST_F (HookFixture, ShowAutomationOpensTheLaneOfItsScopeOrTheSongLevel)
{
    ScopedApplicationLook look;
    panel.addToDesktop (0);
    panel.setVisible (true);
    host.registry.registerBinding (specOf (node->getId(), "frozen", "Frozen", false));

    struct Case
    {
        const char* label;
        bool scoped;
        bool enabled;
        const char* lane;
        const char* valueChange;
    };

    // The scope decides where the choice goes: without one the registry reports a value change for
    // "rate" and no lane is asked for, with one the host gets "rate@scope" and the registry stays
    // quiet.
    const Case cases[] = {
        { "Rate", false, true, "", "rate" },
        { "Rate", true, true, "rate@scope", "" },
        { "Frozen", false, false, "", "" }, // registered, not offered for automation
        { "Nothing", false, false, "", "" },
    };

    for (const auto& c : cases)
    {
        panel.bindAutomationSlider (slider, c.label, {});
        // A default Uuid is random and not null, which is enough to stand for a scope here.
        panel.songScopeId = c.scoped ? juce::Uuid() : juce::Uuid::null();
        host.lanes.clear();
        valueChanges.clear();

        press (20.0f, juce::ModifierKeys::rightButtonModifier);
        ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << c.label;
        // The one item is there even for an unknown or non-automatable parameter; it is disabled
        // then, not left out.
        EXPECT_EQ (countPopupMenuItems(), 1);
        if (c.enabled)
        {
            pickPopupMenuItem (0);
            EXPECT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; })) << c.label;
        }
        else
        {
            pickPopupMenuItem (0); // a disabled item: choosing it does nothing
            flushMessages();
        }
        EXPECT_EQ (host.lanes.joinIntoString (","), c.lane) << c.label;
        EXPECT_EQ (valueChanges.joinIntoString (","), c.valueChange) << c.label;
        // Picking a disabled item leaves the menu open. It has to go before the next round, whose
        // wait for a popup would otherwise find the old one.
        juce::PopupMenu::dismissAllActiveMenus();
    }
}

TEST_F (HookFixture, ASliderOrNodeGoneWhileItsMenuIsOpenReachesNothing)
{
    ScopedApplicationLook look;
    panel.addToDesktop (0);
    panel.setVisible (true);
    panel.bindAutomationSlider (slider, "Rate", {});

    // The node is deleted while the menu is open: the menu still opens the lane of the address it showed.
    press (20.0f, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; }));
    // From here on the node pointer must not be used. The menu works from the address it took when
    // it opened.
    p.project->removeNode (node);
    pickPopupMenuItem (0);
    pumpUntil ([] { return findPopupMenuWindow() == nullptr; });
    EXPECT_EQ (valueChanges.joinIntoString (","), "rate");

    // The slider is deleted while the menu is open: the menu closes and nothing is sent.
    valueChanges.clear();
    // Held by a unique_ptr so that it can be destroyed while its menu is open, which the fixture's
    // own slider member cannot.
    auto doomed = std::make_unique<juce::Slider>();
    doomed->setBounds (10, 100, 200, 20);
    panel.addAndMakeVisible (*doomed);
    panel.bindAutomationSlider (*doomed, "Rate", {});
    const auto rightPress =
        mouseEventOn (*doomed, { 20.0f, 10.0f }, { 20.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier);
    doomed->mouseDown (rightPress);
    panel.findAutomationHook (*doomed)->mouseDown (rightPress);
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; }));
    // Fetched while the slider still exists, because the lookup needs it. The hook is used after
    // the slider is gone, so it must outlive it.
    auto* hook = panel.findAutomationHook (*doomed);
    doomed.reset();
    // JUCE closes a menu whose target is gone from its timer; dismissing it first must reach nothing either way.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; }));
    EXPECT_EQ (hook->getSlider(), nullptr);
    hook->menu(); // the slider is gone: nothing opens
    // The right presses may have logged entries of their own; the list is emptied so that it shows
    // just what the next call sends.
    gestures.clear();
    hook->sliderDragStarted (nullptr);
    flushMessages();

    EXPECT_EQ (findPopupMenuWindow(), nullptr);
    EXPECT_TRUE (valueChanges.isEmpty());
    EXPECT_TRUE (gestures.isEmpty());
}
