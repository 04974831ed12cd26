/*
 * Drives the registered listeners from one shared frame loop, each at its own divided rate. Frames
 * come from the display's vertical blanks when a component is followed, and from a timer
 * otherwise; while blanks arrive, the timer only watches for them to stop. Both paths end in
 * Pump::timerCallback. Listeners may be added or removed during a frame, so removal then only
 * empties the slot, and the list is compacted afterwards. The visibility checks share the pump's
 * short-lived record of windows that are not minimised.
 */
#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace kalvo
{

namespace
{
// At least 1 and at most frameHz, so that frameHz / hz in the frame loop never divides by zero and
// never gives 0.
int clampRate (int hz) { return juce::jlimit (1, UiFrameClock::frameHz, hz); }

class PumpTimer : public juce::Timer
{
public:
    explicit PumpTimer (UiFrameClock::Pump& p) : pump (p) {}
    void timerCallback() override { pump.timerFired (juce::Time::getMillisecondCounterHiRes()); }

private:
    UiFrameClock::Pump& pump;
};
} // namespace

UiFrameClock::Pump& UiFrameClock::Pump::instance()
{
    static Pump pump;
    return pump;
}

UiFrameClock::Pump::~Pump()
{
    entries.clear();
    vBlankAttachment.reset();

    if (timer != nullptr)
        timer->stopTimer();

    timer.reset();
}

void UiFrameClock::Pump::addListener (Listener* listener, int hz)
{
    if (listener == nullptr)
        return;

    // Adding again replaces the earlier entry, so a listener is never ticked twice in a frame; its
    // new rate counts from 0.
    removeListener (listener);
    entries.push_back ({ listener, clampRate (hz), 0 });
    updateTimer();
}

void UiFrameClock::Pump::setListenerRate (Listener* listener, int hz)
{
    if (listener == nullptr)
        return;

    for (auto& e : entries)
    {
        if (e.listener == listener)
        {
            e.hz = clampRate (hz);
            e.counter = 0;
            return;
        }
    }

    addListener (listener, hz);
}

void UiFrameClock::Pump::removeListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    // The frame loop is walking the list by index, so erasing would shift entries under it. An
    // emptied slot is skipped, so a listener removed in mid-frame gets no further call.
    if (ticking)
    {
        for (auto& e : entries)
        {
            if (e.listener == listener)
            {
                e.listener = nullptr;
                needsCompaction = true;
            }
        }
        return;
    }

    entries.erase (
        std::remove_if (entries.begin(), entries.end(), [listener] (const Entry& e) { return e.listener == listener; }),
        entries.end());
    updateTimer();
}

int UiFrameClock::Pump::getListenerRate (Listener* listener) const
{
    for (const auto& e : entries)
        if (e.listener == listener)
            return e.hz;

    return 0;
}

bool UiFrameClock::isShowing (const juce::Component& component)
{
    auto* top = &component;

    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        top = c;
    }

    // A component that is not in a desktop window has no peer and counts as not showing.
    auto* peer = top->getPeer();
    return peer != nullptr && ! Pump::instance().isMinimised (*peer);
}

bool UiFrameClock::isSeen (const juce::Component& component)
{
    if (! isShowing (component))
        return false;

    // Checks the component, then each ancestor, against the siblings in front of it. A single
    // opaque sibling has to cover the whole area; two that cover it together don't count.
    for (auto* c = &component; c->getParentComponent() != nullptr; c = c->getParentComponent())
    {
        const auto* parent = c->getParentComponent();
        const auto area = c->getBounds();

        // Later children are in front.
        for (auto i = parent->getIndexOfChildComponent (c) + 1; i < parent->getNumChildComponents(); ++i)
        {
            const auto* front = parent->getChildComponent (i);
            if (front->isVisible() && front->isOpaque() && front->getBounds().contains (area))
                return false;
        }
    }

    return true;
}

bool UiFrameClock::Pump::isMinimised (juce::ComponentPeer& peer)
{
    if (! ticking)
        return askMinimised (peer);

    // Within a frame, a recent "not minimised" answer is reused. "Minimised" is never stored, so a
    // restored window is noticed at the next question.
    for (const auto& shown : shownWindows)
        if (shown.peer == &peer)
            return false;

    if (askMinimised (peer))
        return true;

    shownWindows.push_back ({ &peer, frameNumber });
    return false;
}

bool UiFrameClock::Pump::askMinimised (juce::ComponentPeer& peer)
{
    return minimisedQuery != nullptr ? minimisedQuery (peer) : peer.isMinimised();
}

void UiFrameClock::Pump::setMinimisedQuery (std::function<bool (juce::ComponentPeer&)> query)
{
    minimisedQuery = std::move (query);
    // The stored answers came from the previous query.
    shownWindows.clear();
}

void UiFrameClock::Pump::timerCallback()
{
    ticking = true;
    ++frameNumber;
    // A window deleted meanwhile is only compared by address, and is gone within a few frames.
    shownWindows.erase (std::remove_if (shownWindows.begin(), shownWindows.end(),
                                        [this] (const ShownWindow& w)
                                        { return frameNumber - w.askedAtFrame >= notMinimisedHoldFrames; }),
                        shownWindows.end());
    // Fixed before the loop, so listeners added during this frame first run in the next one.
    const auto n = entries.size();

    for (size_t i = 0; i < n && i < entries.size(); ++i)
    {
        auto* listener = entries[i].listener;

        if (listener == nullptr)
            continue;

        // Counted before the callback, which may add listeners and move the entries in memory. The
        // rate is a whole division: were frameHz 60, 15 Hz would run every 4th frame, and 25 Hz
        // every 2nd, that is 30 times a second.
        const auto count = entries[i].counter++;
        const auto interval = frameHz / entries[i].hz;

        if (count % interval == 0 && listener->wantsFrameTick())
            listener->frameTick();
    }

    ticking = false;

    if (needsCompaction)
    {
        needsCompaction = false;
        entries.erase (
            std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.listener == nullptr; }),
            entries.end());
        updateTimer();
    }
}

void UiFrameClock::Pump::followVBlankOf (juce::Component* component)
{
    vBlankAttachment.reset();
    // A time far in the past makes the blanks look stale, so the timer runs the frames until the
    // first blank arrives; nextFrameMs at 0 lets that blank run a frame at once.
    lastVBlankMs = -1.0e9;
    nextFrameMs = 0.0;

    if (component != nullptr)
        vBlankAttachment = std::make_unique<juce::VBlankAttachment> (
            component, [this] { vBlank (juce::Time::getMillisecondCounterHiRes()); });
    else
        setTimerInterval ((int) framePeriodMs);
}

void UiFrameClock::Pump::vBlank (double nowMs)
{
    // A blank up to half a blank early runs the frame that is due.
    const auto early = juce::jlimit (1.0, maxEarlyMs, (nowMs - lastVBlankMs) / 2.0);
    lastVBlankMs = nowMs;
    setTimerInterval (watchIntervalMs);

    if (nowMs + early < nextFrameMs)
        return;

    // As many frames a second as the timer gave, whatever the display's rate.
    nextFrameMs += framePeriodMs;

    // The due time normally advances by whole periods, so small delays don't add up. After a long
    // gap it restarts from now, which avoids a burst of catch-up frames.
    if (nextFrameMs < nowMs)
        nextFrameMs = nowMs + framePeriodMs;

    timerCallback();
}

void UiFrameClock::Pump::timerFired (double nowMs)
{
    // Blanks are still arriving and run the frames themselves; a frame from here as well would
    // tick listeners too often.
    if (nowMs - lastVBlankMs < vBlankStaleMs)
    {
        setTimerInterval (watchIntervalMs);
        return;
    }

    setTimerInterval ((int) framePeriodMs);
    timerCallback();
}

bool UiFrameClock::Pump::isTimerRunningFrames() const
{
    return timer != nullptr && timer->getTimerInterval() == (int) framePeriodMs;
}

void UiFrameClock::Pump::setTimerInterval (int ms)
{
    // Restarting a timer begins its wait anew, so an unchanged interval is left alone; vBlank
    // comes through here at each blank.
    if (timer != nullptr && timer->getTimerInterval() != ms)
        timer->startTimer (ms);
}

void UiFrameClock::Pump::updateTimer()
{
    // The timer exists only while there are entries, so an idle clock causes no wake-ups of its
    // own.
    if (! entries.empty() && timer == nullptr)
    {
        timer = std::make_unique<PumpTimer> (*this);
        timer->startTimerHz (frameHz);
    }
    else if (entries.empty() && timer != nullptr)
    {
        timer->stopTimer();
        timer.reset();
    }
}

} // namespace kalvo
