#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** JUCE takes X events from its connection to the X server only when the
    connection's socket becomes readable. Any round trip on that connection
    (JUCE's own when it destroys a window or looks for finished paints, a query
    of the pointer or of a window's state) first reads every event the server
    sent before its reply into Xlib's queue, where it then waits unseen until
    more data arrives: the exposure of the area under a closed menu or dialog
    waited so for seconds, or until the mouse moved.

    An instance looks at every vertical blank of the window it follows and hands
    such events to JUCE's windows right after. Without an X display it does
    nothing. Message thread only. */
class WaitingXEvents : private juce::AsyncUpdater
{
public:
    /** Follows the vertical blank of that component's window (whichever it has). */
    explicit WaitingXEvents (juce::Component& window);
    ~WaitingXEvents() override;

    /** Events read from the connection but not yet handed to JUCE's windows. */
    static int countWaiting();
    /** Hands every waiting event to JUCE's windows; true when there were any. */
    static bool dispatchWaiting();

private:
    void handleAsyncUpdate() override;

    juce::VBlankAttachment vBlank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaitingXEvents)
};

} // namespace kalvo
