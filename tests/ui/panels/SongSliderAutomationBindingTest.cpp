/*
 * Checks how a slider bound to a song parameter reports a user's gestures and offers its menu. The
 * fixture registers one automatable and one fixed parameter, then records as strings what the
 * registry's callbacks receive. Tests build the binding with bind() and hand mouse events straight
 * to the slider and the binding, so no real mouse is involved. The binding gets its registry and
 * address through callbacks, which lets a test point it at another parameter by changing one
 * string.
 */
#include "UiTestHelpers.h"

#include "song/parameters/SongParameterRegistry.h"
#include "support/MouseEvents.h"
#include "ui/panels/SongSliderAutomationBinding.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// A default-constructed juce::Uuid is random, so this one object must serve both the registered
// specs and the binding's address for the two to match.
const juce::Uuid owner;

song::SongParameterSpec specOf (const juce::String& id, bool automatable)
{
    song::SongParameterSpec s;
    s.address = { owner, id };
    s.name = id;
    s.automatable = automatable;
    return s;
}

/** A slider in its owner, bound to "level" of a registry that records what reaches it. */
struct BindingFixture : public ::testing::Test
{
    song::SongParameterRegistry registry;
    // Held by pointer so that a test can destroy the owner while the slider and the binding live
    // on.
    std::unique_ptr<juce::Component> ownerComponent = std::make_unique<juce::Component>();
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::String parameterId = "level";
    // An entry in sent reads "id phase value", for example "level 0 0.50"; shown holds bare
    // parameter ids.
    juce::StringArray sent, shown;
    int customMenus = 0;
    // Declared last, so it is destroyed first, while the slider, the owner and the registry it
    // refers to still exist.
    std::unique_ptr<SongSliderAutomationBinding> binding;

    void SetUp() override
    {
        registry.registerBinding (specOf ("level", true));
        registry.registerBinding (specOf ("fixed", false));
        // The tests read phase 0 as begin, 1 as change and 2 as end. Two decimals keep the values
        // comparable as text.
        registry.onGesture = [this] (const song::ParameterAddress& a, int phase, float value, int)
        { sent.add (a.parameterId + " " + juce::String (phase) + " " + juce::String (value, 2)); };
        registry.onValueChanged = [this] (const song::ParameterAddress& a) { shown.add (a.parameterId); };

        ownerComponent->setSize (300, 60);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5, juce::dontSendNotification);
        slider.setBounds (0, 20, 200, 20);
        ownerComponent->addAndMakeVisible (slider);
    }

    // Calling this again builds the new binding before the old one is destroyed, so for a moment
    // both exist on the same slider.
    void bind (bool withCustomMenu = false)
    {
        binding = std::make_unique<SongSliderAutomationBinding> (
            *ownerComponent, slider, [this] { return &registry; },
            [this] {
                return song::ParameterAddress { owner, parameterId };
            },
            withCustomMenu ? std::function<void()> ([this] { ++customMenus; }) : std::function<void()>());
    }

    // Positions are in the slider's own coordinates: x is where the mouse is now, downX where it
    // was pressed. The fixed y of 10 is the middle of the 20 pixel height.
    juce::MouseEvent at (float x, float downX, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        return mouseEventOn (slider, { x, 10.0f }, { downX, 10.0f }, mods);
    }
    /** As JUCE hands a press on: to the slider, then to its mouse listeners. */
    void press (float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Calling mouseDown directly bypasses JUCE's listener dispatch, so the binding has to be
        // called by hand.
        slider.mouseDown (at (x, x, mods));
        if (binding != nullptr)
            binding->mouseDown (at (x, x, mods));
    }
};
} // namespace

TEST_F (BindingFixture, GesturesFollowTheDragAndCodeChangesSendNothing)
{
    bind();

    // A click without movement: begin and end with the same value.
    press (100.0f);
    // x = 100 is the middle of the 200 pixel slider, where its value 0.5 already sits, so no
    // change should come between begin and end.
    slider.mouseUp (at (100.0f, 100.0f));
    ASSERT_EQ (sent.size(), 2) << sent.joinIntoString (", ");
    EXPECT_TRUE (sent[0].startsWith ("level 0 "));
    EXPECT_TRUE (sent[1].startsWith ("level 2 "));
    // Compares the text after the phase, such as "0.50", because the whole entries differ in their
    // phase.
    EXPECT_EQ (sent[0].fromFirstOccurrenceOf (" 0 ", false, false),
               sent[1].fromFirstOccurrenceOf (" 2 ", false, false));

    // A drag: begin, one change per value change, end.
    sent.clear();
    press (40.0f);
    slider.mouseDrag (at (80.0f, 40.0f));
    slider.mouseDrag (at (120.0f, 40.0f));
    slider.mouseUp (at (120.0f, 40.0f));
    // A lower bound, not an exact count: the press at 40 may itself move the value before the two
    // drag steps do.
    ASSERT_GE (sent.size(), 4) << sent.joinIntoString (", ");
    EXPECT_TRUE (sent[0].startsWith ("level 0 "));
    for (int i = 1; i < sent.size() - 1; ++i)
        EXPECT_TRUE (sent[i].startsWith ("level 1 ")) << sent[i];
    EXPECT_EQ (sent[sent.size() - 1], "level 2 " + juce::String (slider.getValue(), 2));

    // Code moving the slider is no gesture; nor is an address the registry does not know.
    sent.clear();
    // A synchronous notification reaches the slider's listeners before the check, so a wrongly
    // sent gesture could not arrive too late to be seen.
    slider.setValue (0.1, juce::sendNotificationSync);
    parameterId = "unknown";
    press (60.0f);
    slider.mouseUp (at (60.0f, 60.0f));
    EXPECT_TRUE (sent.isEmpty()) << sent.joinIntoString (", ");
}

TEST_F (BindingFixture, AfterTheOwnerIsGoneDragsAndMenusDoNothing)
{
    // With a custom menu in place, a right press that still got through would show up in
    // customMenus.
    bind (true);
    ownerComponent->removeChildComponent (&slider);
    ownerComponent.reset();
    EXPECT_FALSE (binding->isAlive());

    press (100.0f, juce::ModifierKeys::rightButtonModifier);
    press (30.0f);
    slider.mouseDrag (at (90.0f, 30.0f));
    slider.mouseUp (at (90.0f, 30.0f));
    EXPECT_TRUE (sent.isEmpty());
    EXPECT_EQ (customMenus, 0);
}

TEST_F (BindingFixture, ARightPressOffersShowAutomationOrTheOwnersMenu)
{
    ownerComponent->addToDesktop (0);
    ownerComponent->setVisible (true);

    struct Case
    {
        const char* parameter;
        bool customMenu;
        bool itemEnabled;
        const char* shownLane;
    };
    const Case cases[] = {
        { "level", false, true, "level" },
        { "fixed", false, false, "" }, // registered, not offered for automation
        { "unknown", false, false, "" },
        { "level", true, false, "" }, // the owner's menu instead of the binding's
    };

    for (const auto& c : cases)
    {
        parameterId = c.parameter;
        bind (c.customMenu);
        shown.clear();
        customMenus = 0;

        // Opens the menu directly, without a press, so the cases differ just in parameter and menu
        // callback.
        binding->showMenu();
        if (c.customMenu)
        {
            EXPECT_EQ (customMenus, 1);
            EXPECT_EQ (findPopupMenuWindow(), nullptr);
            continue;
        }
        // The popup appears through the message loop, so the test pumps messages until its window
        // exists.
        ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << c.parameter;
        EXPECT_EQ (countPopupMenuItems(), 1);
        pickPopupMenuItem (0);
        // An enabled choice closes the menu by itself, and waiting for that gives its callback
        // time to run.
        if (c.itemEnabled)
            EXPECT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; })) << c.parameter;
        else
            flushMessages(); // a disabled item: choosing it does nothing
        // A menu left open by a disabled item would be mistaken for the next case's menu.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([] { return findPopupMenuWindow() == nullptr; });
        EXPECT_EQ (shown.joinIntoString (","), c.shownLane) << c.parameter;
    }
    binding.reset();
    ownerComponent->removeFromDesktop();
}
