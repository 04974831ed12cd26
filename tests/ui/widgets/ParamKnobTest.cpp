/*
 * Checks a labelled knob: who refreshes its value readout, how the readout text is built, and how
 * the modulation dot and right clicks behave. A knob with a readout looks up its parents for a
 * host and registers there, and falls back to the shared frame clock when it finds none. Moving or
 * destroying the knob has to undo the earlier registration, which the tests read from the host's
 * list and the clock's listener count.
 */
#include "ui/widgets/ParamKnob.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kalvo;

namespace
{
// A minimal host that lists the registered knobs. It does not own them, so a knob has to
// unregister before it is destroyed.
struct TestHost : public juce::Component, public ParamKnob::Host
{
    void registerKnob (ParamKnob* k) override
    {
        // Ignores a repeated registration, so the size of the list is the number of different
        // knobs.
        if (std::find (knobs.begin(), knobs.end(), k) == knobs.end())
            knobs.push_back (k);
    }

    void unregisterKnob (ParamKnob* k) override
    {
        // Does nothing for a knob that is not in the list.
        knobs.erase (std::remove (knobs.begin(), knobs.end(), k), knobs.end());
    }

    std::vector<ParamKnob*> knobs;
};
} // namespace

TEST (ParamKnob, TheReadoutRefreshesFromTheNearestHostOrElseTheFrameClock)
{
    auto& pump = UiFrameClock::Pump::instance();
    TestHost host;
    juce::Component inner, plain;
    // Puts a plain component between host and knob, so the search has to go past the direct
    // parent.
    host.addAndMakeVisible (inner);

    {
        ParamKnob knob ("Cutoff", {});
        inner.addAndMakeVisible (knob);
        knob.setValueReadout (true);
        EXPECT_EQ (knob.getHost(), &host);
        EXPECT_EQ (host.knobs.size(), 1u);
        EXPECT_FALSE (knob.isOnFrameClock());

        // Adding the knob to another parent takes it out of the old one. It must leave the host
        // and join the clock without a further call.
        plain.addAndMakeVisible (knob);
        EXPECT_EQ (knob.getHost(), nullptr);
        EXPECT_TRUE (host.knobs.empty());
        EXPECT_TRUE (knob.isOnFrameClock());
        EXPECT_EQ (pump.getListenerRate (&knob), ParamKnob::clockRateHz);
    }

    // The knob is gone by now, and neither the host nor the clock may still hold a pointer to it.
    // The pump is shared by the whole process, so the count of 0 also requires that no other
    // listener is left.
    EXPECT_TRUE (host.knobs.empty());
    EXPECT_EQ (pump.getNumListeners(), 0);
}

TEST (ParamKnob, ReadoutDecimalsFollowTheInterval)
{
    struct Case
    {
        double interval, value;
        const char* text;
    };

    // The decimals are those the interval needs: 0.05 gives two, 1.0 none. An interval of 0 means
    // no steps and gets three, so 0.3333 shows as 0.333.
    const Case cases[] = { { 0.05, 0.25, "0.25" },
                           { 1.0, 3.0, "3" },
                           { 0.1, 0.5, "0.5" },
                           { 0.001, 0.125, "0.125" },
                           { 0.0, 0.3333, "0.333" } };

    for (const auto& c : cases)
    {
        ParamKnob knob ("Amount", {});
        knob.setRange (0.0, 10.0, c.interval, c.value);
        knob.setValueReadout (true);
        ASSERT_NE (knob.getReadout(), nullptr);
        EXPECT_EQ (knob.getReadout()->getText(), c.text) << c.interval;
    }
}

TEST (ParamKnob, TheReadoutTextIsBuiltOnlyWhenTheValueChanges)
{
    ParamKnob knob ("Gain", {});
    knob.setRange (0.0, 1.0, 0.01, 0.5);
    int calls = 0;
    knob.setValueReadout (true,
                          [&calls] (double v)
                          {
                              ++calls;
                              return juce::String (v, 2) + " dB";
                          });

    // Switching the readout on builds the text once; the two updates after it find the same value
    // and must not call the formatter again.
    EXPECT_EQ (calls, 1);
    knob.updateValueReadout();
    knob.updateValueReadout();
    EXPECT_EQ (calls, 1);

    // Set without notification, so the next updateValueReadout has to notice the change by
    // comparing values.
    knob.getSlider().setValue (0.75, juce::dontSendNotification);
    knob.updateValueReadout();
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (knob.getReadout()->getText(), "0.75 dB");

    knob.setValueReadout (false);
    EXPECT_EQ (knob.getReadout(), nullptr);
}

TEST (ParamKnob, TheModulationDotShowsForAnyVisibleColour)
{
    ParamKnob knob ("Depth", {});
    EXPECT_FALSE (knob.isModulationIndicatorVisible());
    knob.setModulationIndicator (juce::Colours::orange);
    EXPECT_TRUE (knob.isModulationIndicatorVisible());
    // A fully transparent colour is the way to switch the dot off again.
    knob.setModulationIndicator (juce::Colours::transparentBlack);
    EXPECT_FALSE (knob.isModulationIndicatorVisible());
}

TEST (ParamKnob, ARightPressRunsTheOwnersCallbackInsteadOfDragging)
{
    ParamKnob knob ("Pan", {});
    knob.setBounds (0, 0, 60, 80);
    knob.setRange (-1.0, 1.0, 0.01, 0.0);
    int rightClicks = 0;
    knob.onRightClick = [&rightClicks] { ++rightClicks; };

    // The press goes to the inner slider, since that is the component that would otherwise start a
    // drag.
    const auto press = kalvo::test::mouseEventOn (knob.getSlider(), { 30.0f, 30.0f }, { 30.0f, 30.0f },
                                                  juce::ModifierKeys::rightButtonModifier);
    knob.getSlider().mouseDown (press);
    EXPECT_EQ (rightClicks, 1);
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), 0.0);
}
