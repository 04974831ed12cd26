#pragma once

#include "engine/AbletonLink.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

/** The project's Ableton Link session: the mode (off or on), start/stop sync,
    the listeners told of each change, and the session itself, which exists
    only while Link is on and the project has an edit. Link's tempo, start/stop
    and phase changes reach the project through the callbacks.

    Threads: message thread, except getMode(), which the clock thread reads.
*/
class LinkSync : private engine::AbletonLink::Listener
{
public:
    /** Told on the message thread whenever the mode or the peers change. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void linkStateChanged() = 0;
    };

    /** What the session tells the project (message thread) and asks of it. */
    struct Callbacks
    {
        std::function<void (bool isPlaying)> startStopChanged;
        /** The session's tempo, not yet clamped. */
        std::function<void (double bpm)> tempoChanged;
        /** The local beat should move by this many beats. */
        std::function<void (double beatAdjustment)> positionChanged;
        /** The local beat while playing, NaN while stopped. */
        std::function<double()> localBeat;
        /** The project's tempo, for a session that starts. */
        std::function<double()> tempo;
    };

    explicit LinkSync (Callbacks);
    ~LinkSync() override;

    //==============================================================================
    /** The project has a new edit: the session starts when Link is on. */
    void editCreated();
    /** The project's edit goes: the session ends, the mode stays. */
    void editReleased();

    //==============================================================================
    /** 0 off, 1 on; 2 ("LinkAudio") is taken as 1, anything else as 0. */
    void setMode (int mode);
    /** Any thread. */
    int getMode() const noexcept { return mode.load(); }
    void setStartStopSync (bool shouldSync);
    bool isStartStopSyncEnabled() const noexcept { return startStopSync; }
    size_t getPeerCount() const;
    engine::AbletonLink* getLink() const noexcept { return link.get(); }

    /** True while play and stop go to the session instead of the transport. */
    bool sharesStartStop() const noexcept;
    /** Hands play or stop to the session; false (nothing done) unless it shares them. */
    bool requestStartStop (bool shouldPlay);
    /** Hands a tempo to the session; false (nothing done) while no session runs. */
    bool requestTempo (double bpm);

    void addListener (Listener*);
    void removeListener (Listener*);

private:
    //==============================================================================
    bool isActive() const noexcept;
    void attach();
    void detach();
    void notifyListeners();

    void linkStartStopChanged (bool isPlaying) override;
    void linkTempoChanged (double bpm) override;
    void linkConnectionChanged() override;
    void linkPositionChanged (double beatAdjustment) override;

    Callbacks callbacks;
    std::atomic<int> mode { 0 };
    bool startStopSync = false;
    bool hasEdit = false;
    std::vector<Listener*> listeners;
    std::unique_ptr<engine::AbletonLink> link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkSync)
};

/** "Link" = 1, "LinkAudio" = 2, anything else 0. */
int parseLinkMode (const juce::String& name);
/** 1 "Link", 2 "LinkAudio", anything else "Off". */
juce::String linkModeName (int mode);

} // namespace kalvo
