/*
 * Stands in for the mouse and for the listener in tests of the mastering visuals. Mouse builds
 * JUCE events and calls the target's handlers directly, so no window or message loop takes part.
 * Reports supplies a callback that stores each reported state with its final flag, in order. Both
 * are plain aggregates that must outlive their use: Mouse holds a reference to its target, and the
 * callback holds a pointer to its Reports.
 */
#pragma once

#include "audio/mastering/MasteringState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace kalvo::mastering::test
{

/** Mouse events as the mouse sends them to a component, in its coordinates. */
struct Mouse
{
    juce::Component& target;
    juce::Point<float> pressedAt;
    juce::ModifierKeys extra {};

    // With held false the event carries only the extra modifiers and no button. It counts as
    // dragged as soon as its position differs from pressedAt, so that field has to be set before
    // the event is built.
    juce::MouseEvent event (juce::Point<float> at, bool held, int clicks = 1,
                            juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier) const
    {
        const auto t = juce::Time::getCurrentTime();
        const auto mods = held ? button.withFlags (extra.getRawFlags()) : extra;
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0, 0, 0, 0, &target,
                                 &target, t, pressedAt, t, clicks, at != pressedAt);
    }
    void press (juce::Point<float> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        pressedAt = at;
        target.mouseDown (event (at, true, 1, button));
    }
    // Passes no button, so a drag is a left-button drag whatever button press() was given.
    void drag (juce::Point<float> to) { target.mouseDrag (event (to, true)); }
    void release (juce::Point<float> at) { target.mouseUp (event (at, false)); }
    void dragFromTo (juce::Point<float> from, juce::Point<float> to)
    {
        press (from);
        drag (to);
        release (to);
    }
    void doubleClick (juce::Point<float> at)
    {
        // Moving the press point here keeps the event from counting as a drag. Only
        // mouseDoubleClick is called, with no mouseDown or mouseUp before it.
        pressedAt = at;
        target.mouseDoubleClick (event (at, false, 2));
    }
    void wheel (juce::Point<float> at, float deltaY, bool reversed = false)
    {
        pressedAt = at;
        juce::MouseWheelDetails w { 0.0f, deltaY, reversed, false, false };
        target.mouseWheelMove (event (at, false), w);
    }
};

/** What a visual reported through onStateChanged. */
struct Reports
{
    std::vector<std::pair<MasteringState, bool>> calls;
    std::function<void (const MasteringState&, bool)> sink()
    {
        // Captures this, so the Reports object must stay in place while the callback is installed.
        return [this] (const MasteringState& s, bool final) { calls.push_back ({ s, final }); };
    }
    std::vector<bool> finals() const
    {
        std::vector<bool> f;
        for (auto& c : calls)
            f.push_back (c.second);
        return f;
    }
};

// NaN and both infinities fail, and an empty list passes.
inline bool allFinite (std::initializer_list<float> values)
{
    for (auto v : values)
        if (! std::isfinite (v))
            return false;
    return true;
}

} // namespace kalvo::mastering::test
