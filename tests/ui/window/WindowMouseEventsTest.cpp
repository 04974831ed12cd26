#include "support/ChildProcessHelpers.h"
#include "ui/window/WindowMouseEvents.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kalvo;

namespace
{
struct CountingMouseListener : public juce::MouseListener
{
    void mouseDown (const juce::MouseEvent& e) override
    {
        ++downs;
        lastTarget = e.eventComponent;
    }

    void mouseMove (const juce::MouseEvent&) override { ++moves; }

    int downs = 0, moves = 0;
    juce::Component* lastTarget = nullptr;
};

/** A window on the desktop with a child that takes the clicks. */
struct ClickWindow
{
    ClickWindow()
    {
        content.setSize (200, 100);
        child.setBounds (10, 10, 80, 40);
        content.addAndMakeVisible (child);
        content.addToDesktop (0);
        content.setVisible (true);
    }

    ~ClickWindow()
    {
        if (content.isOnDesktop())
            content.removeFromDesktop();
    }

    /** The left button goes down and up over the child, then the pointer moves on. */
    void clickChild()
    {
        using Source = juce::MouseInputSource::InputSourceType;
        auto* peer = content.getPeer();
        const auto now = juce::Time::currentTimeMillis();
        const juce::Point<float> at { 30.0f, 30.0f };
        peer->handleMouseEvent (Source::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, now);
        peer->handleMouseEvent (Source::mouse, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, now + 1);
        peer->handleMouseEvent (Source::mouse, at + juce::Point<float> (5.0f, 0.0f), {},
                                juce::MouseInputSource::defaultPressure, 0.0f, now + 2);
    }

    juce::Component content, child;
};
} // namespace

// Windows on the desktop pass their children's events on from the start, a window
// made later once the shared clock's frames found it, and none once the events'
// object is gone, or a window left the desktop or was deleted.
TEST (WindowMouseEvents, ClicksInEveryWindowReachTheListenerAsAGlobalListenerWould)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    auto& pump = UiFrameClock::Pump::instance();
    CountingMouseListener listener;
    ClickWindow first;
    auto events = std::make_unique<WindowMouseEvents> (listener);
    EXPECT_EQ (events->getNumJoinedWindows(), juce::Desktop::getInstance().getNumComponents());

    first.clickChild();
    EXPECT_EQ (listener.downs, 1);
    EXPECT_EQ (listener.lastTarget, &first.child) << "the event names the component clicked";
    EXPECT_GE (listener.moves, 1);

    auto second = std::make_unique<ClickWindow>();

    for (int i = 0; i < UiFrameClock::frameHz && events->getNumJoinedWindows() < 2; ++i)
        pump.timerCallback();

    second->clickChild();
    EXPECT_EQ (listener.downs, 2) << "a later window joined within the frames";
    EXPECT_EQ (listener.lastTarget, &second->child);

    second->content.removeFromDesktop();
    events->joinWindows();
    EXPECT_EQ (events->getNumJoinedWindows(), 1) << "a window off the desktop leaves";

    second->content.addToDesktop (0);
    events->joinWindows();
    EXPECT_EQ (events->getNumJoinedWindows(), 2);
    second.reset();
    events->joinWindows();
    EXPECT_EQ (events->getNumJoinedWindows(), 1) << "a deleted window leaves";

    events.reset();
    first.clickChild();
    EXPECT_EQ (listener.downs, 2) << "nothing passes on once it is gone";
    EXPECT_EQ (pump.getNumListeners(), 0);
}
