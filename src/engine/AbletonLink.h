#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kalvo::engine
{

/** Tempo, start/stop and beat phase shared with Ableton Link peers on the
    local network.

    Link reports changes on its own threads; this class gathers them and tells
    its listeners on the message thread. While Link is enabled and the session
    plays, it also compares the session's beat phase with the local beat (given
    by the owner) a few times a second and asks the listeners to move by the
    difference. Create, use and delete on the message thread.
*/
class AbletonLink : private juce::AsyncUpdater, private juce::Timer
{
public:
    /** Called on the message thread. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void linkStartStopChanged (bool isPlaying) = 0;
        virtual void linkTempoChanged (double bpm) = 0;
        virtual void linkConnectionChanged() = 0;
        /** The local beat should move by this many beats to match the session's phase. */
        virtual void linkPositionChanged (double beatAdjustment) = 0;
    };

    /** Phase is compared within a bar of four beats. */
    static constexpr double quantumBeats = 4.0;
    /** Smaller phase differences are left alone (about 10 ms at 120 BPM). */
    static constexpr double phaseToleranceBeats = 0.02;
    static constexpr int phaseCheckHz = 10;

    explicit AbletonLink (double initialBpm = 120.0);
    ~AbletonLink() override;

    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const;

    void enableStartStopSync (bool shouldSync);
    bool isStartStopSyncEnabled() const;

    /** Proposes a tempo to the session; listeners hear it through linkTempoChanged. */
    void requestTempoChange (double bpm);
    /** Proposes play or stop to the session (only shared while start/stop sync is on). */
    void requestStartStopChange (bool shouldPlay);

    size_t getNumPeers() const;
    double getSessionTempo() const;
    bool isSessionPlaying() const;
    /** The session's beat now, for a bar of quantumBeats. */
    double getSessionBeat() const;

    /** The local beat while playing, or NaN while stopped (no phase alignment then). */
    void setLocalBeatSource (std::function<double()> source);

    void addListener (Listener*);
    void removeListener (Listener*);

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;

    struct Session;
    std::unique_ptr<Session> session;
    std::function<double()> localBeatSource;
    template <typename Call>
    void callListeners (Call&&);

    std::vector<Listener*> listeners;

    // Written by Link's threads, read on the message thread.
    std::atomic<double> reportedTempo;
    std::atomic<bool> reportedPlaying { false };
    std::atomic<size_t> reportedPeers { 0 };

    double notifiedTempo;
    bool notifiedPlaying = false;
    size_t notifiedPeers = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbletonLink)
};

} // namespace kalvo::engine
