#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
class Component;
class ComponentPeer;
} // namespace juce

#include <memory>
#include <utility>
#include <vector>

namespace kalvo
{

/** One shared 60 Hz message-thread timer that calls each registered listener at
    the listener's own rate from 1 to 60 Hz, in place of a timer per widget. The
    timer exists only while somebody listens.

    Message thread only, no lock. Listeners may add and remove listeners from
    inside frameTick: removal during a tick is deferred, and the walk re-reads
    the list by index. A listener removes itself before it is destroyed. */
class UiFrameClock
{
public:
    static constexpr int frameHz = 60;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Called when the listener is due and answered wantsFrameTick with true. */
        virtual void frameTick() = 0;
        /** Asked first; most listeners answer with their component's isShowing(). */
        virtual bool wantsFrameTick() = 0;
    };

    /** Component::isShowing, but during a tick each window is asked whether it is
        minimised (a round trip to the window server) only once for all listeners. */
    static bool isShowing (const juce::Component&);

    /** The process-wide pump. */
    class Pump
    {
    public:
        static Pump& instance();
        ~Pump();

        /** Registers the listener (once) with the rate clamped to 1..60 and its counter at 0. */
        void addListener (Listener*, int hz);
        /** Sets a registered listener's rate (clamped) and restarts its counter; registers it otherwise. */
        void setListenerRate (Listener*, int hz);
        void removeListener (Listener*);
        void timerCallback();

        bool isTimerRunning() const noexcept { return timer != nullptr; }
        int getNumListeners() const noexcept { return (int) entries.size(); }
        /** The stored rate of a listener, 0 when it has none. */
        int getListenerRate (Listener*) const;
        /** Whether the window is minimised, asked once per tick (every time outside a tick). */
        bool isMinimised (juce::ComponentPeer&);

    private:
        Pump() = default;

        struct Entry
        {
            Listener* listener = nullptr;
            int hz = 1;
            int counter = 0;
        };

        void updateTimer();

        std::vector<Entry> entries;
        std::vector<std::pair<const juce::ComponentPeer*, bool>> minimisedThisTick;
        std::unique_ptr<juce::Timer> timer;
        bool ticking = false;
        bool needsCompaction = false;
    };
};

} // namespace kalvo
