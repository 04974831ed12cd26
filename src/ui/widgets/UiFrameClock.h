#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
class Component;
class ComponentPeer;
class VBlankAttachment;
} // namespace juce

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kalvo
{

/** One shared 60 Hz message-thread timer that calls each registered listener at
    the listener's own rate from 1 to 60 Hz, in place of a timer per widget. The
    timer exists only while somebody listens. While a window's vertical blank is
    followed, its blanks run the frames (60 a second on average) and the timer only
    checks a few times a second that they still come: the window wakes once for both.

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

    /** Component::isShowing, but during ticks a window found not minimised is asked
        again (a round trip to the window server) only every few frames; a minimised
        one is asked at every tick, so frames resume at the first tick after a restore. */
    static bool isShowing (const juce::Component&);
    /** isShowing, and no opaque component in front of it or of a parent covers it whole
        (a full-window view over the workspace): what a person can see of it now. */
    static bool isSeen (const juce::Component&);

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
        /** Runs one frame. */
        void timerCallback();

        /** Frames follow the vertical blank of the component's window while it has one;
            null goes back to the timer alone. */
        void followVBlankOf (juce::Component*);
        /** A vertical blank at nowMs: runs a frame when one is due. */
        void vBlank (double nowMs);
        /** The timer's turn at nowMs: a frame, unless vertical blanks came lately. */
        void timerFired (double nowMs);
        /** Whether the timer runs at the frame rate (no recent vertical blank). */
        bool isTimerRunningFrames() const;

        bool isTimerRunning() const noexcept { return timer != nullptr; }
        int getNumListeners() const noexcept { return (int) entries.size(); }
        /** The stored rate of a listener, 0 when it has none. */
        int getListenerRate (Listener*) const;
        /** Whether the window is minimised: during a tick as isShowing says, every time outside a tick. */
        bool isMinimised (juce::ComponentPeer&);
        /** Replaces the window server's answer (tests); null restores it. */
        void setMinimisedQuery (std::function<bool (juce::ComponentPeer&)>);

        /** How many frames a window found not minimised is taken as such. */
        static constexpr int notMinimisedHoldFrames = 30;

    private:
        Pump() = default;

        struct Entry
        {
            Listener* listener = nullptr;
            int hz = 1;
            int counter = 0;
        };

        void updateTimer();
        void setTimerInterval (int ms);

        /** The timer's own period (whole milliseconds), which blanks keep on average. */
        static constexpr double framePeriodMs = 1000 / frameHz;
        static constexpr double maxEarlyMs = 8.0;
        /** Blanks older than this count as stopped. */
        static constexpr double vBlankStaleMs = 100.0;
        /** The timer's interval while blanks run the frames. */
        static constexpr int watchIntervalMs = 250;

        std::vector<Entry> entries;
        struct ShownWindow
        {
            const juce::ComponentPeer* peer = nullptr;
            std::uint64_t askedAtFrame = 0;
        };

        bool askMinimised (juce::ComponentPeer&);

        std::vector<ShownWindow> shownWindows; // found not minimised lately
        std::function<bool (juce::ComponentPeer&)> minimisedQuery;
        std::uint64_t frameNumber = 0;
        std::unique_ptr<juce::Timer> timer;
        std::unique_ptr<juce::VBlankAttachment> vBlankAttachment;
        double lastVBlankMs = -1.0e9;
        double nextFrameMs = 0.0;
        bool ticking = false;
        bool needsCompaction = false;
    };
};

} // namespace kalvo
