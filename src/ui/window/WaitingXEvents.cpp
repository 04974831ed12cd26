// The X11 declarations JUCE keeps for hosts: its display connection and Xlib's queue.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/window/WaitingXEvents.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace kalvo
{

namespace
{
::Display* juceDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}
} // namespace

// The events may close or remake windows, the followed one's among them: they are
// handed out after the blank, not from inside the window's own callback.
WaitingXEvents::WaitingXEvents (juce::Component& window)
    : vBlank (&window,
              [this]
              {
                  if (countWaiting() > 0)
                      triggerAsyncUpdate();
              })
{
}

WaitingXEvents::~WaitingXEvents() { cancelPendingUpdate(); }

void WaitingXEvents::handleAsyncUpdate() { dispatchWaiting(); }

int WaitingXEvents::countWaiting()
{
    auto* display = juceDisplay();

    if (display == nullptr)
        return 0;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
}

bool WaitingXEvents::dispatchWaiting()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (countWaiting() == 0)
        return false;

    // What JUCE runs when the socket turns readable: it takes every queued event.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (
        juce::X11Symbols::getInstance()->xConnectionNumber (juceDisplay()));
    return true;
}

} // namespace kalvo
