/*
 * Checks that a click with the command modifier puts a slider back to its double-click value, also
 * when the click lands on a child of the slider. Events are built by hand and given straight to
 * the listener, so the slider's own mouse handling plays no part. The search for the slider to
 * reset is then tested alone on a nested chain of components.
 */
#include "ui/main/CmdClickResetListener.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// The component is both the receiver and the originator of the event. The click count is the field
// that tells a single click from a double one.
juce::MouseEvent clickOn (juce::Component& c, juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             {},
             mods,
             1.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             {},
             now,
             clicks,
             false };
}
}

TEST (CmdClickReset, ACtrlClickOnAKnobOrItsLabelResetsItAndNothingElseDoes)
{
    // JUCE maps commandModifier to Ctrl on Windows and Linux and to Command on macOS.
    const auto ctrlLeft =
        juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier);

    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        int clicks;
        bool onLabel;
        bool resets;
    };

    const Case cases[] = {
        { "ctrl-click", ctrlLeft, 1, false, true },
        { "ctrl-click on its label", ctrlLeft, 1, true, true },
        { "ctrl-double-click", ctrlLeft, 2, false, false },
        { "plain click", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1, false, false },
        { "ctrl-right-click",
          juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::rightButtonModifier), 1, false,
          false },
    };

    for (const auto& c : cases)
    {
        juce::Slider knob;
        juce::Label label;
        knob.addAndMakeVisible (label);
        knob.setRange (0.0, 1.0);
        // The return value 0.25 differs from the 0.8 set next, so a reset and an untouched knob
        // cannot be confused.
        knob.setDoubleClickReturnValue (true, 0.25);
        knob.setValue (0.8, juce::dontSendNotification);

        CmdClickResetListener listener;
        // Label and Slider have no common type for ?: to choose, hence the casts to their base
        // class.
        listener.mouseDown (clickOn (c.onLabel ? (juce::Component&) label : (juce::Component&) knob, c.mods, c.clicks));
        EXPECT_DOUBLE_EQ (knob.getValue(), c.resets ? 0.25 : 0.8) << c.what;
    }

    juce::Component outer, middle, inner;
    juce::Slider top;
    top.addAndMakeVisible (outer);
    outer.addAndMakeVisible (middle);
    middle.addAndMakeVisible (inner);
    EXPECT_EQ (CmdClickResetListener::findResettable (&middle), &top); // two levels up
    EXPECT_EQ (CmdClickResetListener::findResettable (&inner), nullptr); // three is too far
}
