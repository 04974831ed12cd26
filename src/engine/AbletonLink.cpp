/*
 * Changes reported by Link's callbacks and by local requests take the same path: the new value
 * goes into an atomic, an async update is triggered, and handleAsyncUpdate() tells the listeners
 * what differs from the last values they were told. Several changes before an update therefore
 * merge into one call with the latest value. Phase alignment runs separately, from a timer that is
 * active while Link is enabled.
 */
#include "engine/AbletonLink.h"

#include <ableton/Link.hpp>

#include <algorithm>
#include <cmath>

namespace kalvo::engine
{

struct AbletonLink::Session
{
    explicit Session (double bpm) : link (bpm) {}

    ableton::Link link;
};

// Reported and notified tempo start out equal, so listeners hear nothing until the tempo moves
// away from initialBpm. The callbacks capture this, which is why the destructor has to replace
// them.
AbletonLink::AbletonLink (double initialBpm)
    : session (std::make_unique<Session> (initialBpm)), reportedTempo (initialBpm), notifiedTempo (initialBpm)
{
    auto& link = session->link;

    link.setTempoCallback (
        [this] (double bpm)
        {
            // The value is stored before the trigger, so the update that follows can't miss it.
            reportedTempo.store (bpm);
            triggerAsyncUpdate();
        });

    link.setStartStopCallback (
        [this] (bool isPlaying)
        {
            reportedPlaying.store (isPlaying);
            triggerAsyncUpdate();
        });

    link.setNumPeersCallback (
        [this] (std::size_t numPeers)
        {
            reportedPeers.store (numPeers);
            triggerAsyncUpdate();
        });
}

AbletonLink::~AbletonLink()
{
    stopTimer();
    cancelPendingUpdate();

    // Link's threads may still call back until it is disabled and gone.
    session->link.enable (false);
    session->link.setTempoCallback ([] (double) {});
    session->link.setStartStopCallback ([] (bool) {});
    session->link.setNumPeersCallback ([] (std::size_t) {});
    session.reset();
}

void AbletonLink::setEnabled (bool shouldBeEnabled)
{
    session->link.enable (shouldBeEnabled);

    if (shouldBeEnabled)
        startTimerHz (phaseCheckHz);
    else
        stopTimer();
}

bool AbletonLink::isEnabled() const { return session->link.isEnabled(); }

void AbletonLink::enableStartStopSync (bool shouldSync) { session->link.enableStartStopSync (shouldSync); }

bool AbletonLink::isStartStopSyncEnabled() const { return session->link.isStartStopSyncEnabled(); }

void AbletonLink::requestTempoChange (double bpm)
{
    // NaN, infinity, zero and negative tempos are dropped before they reach the session.
    if (! std::isfinite (bpm) || bpm <= 0.0)
        return;

    auto& link = session->link;
    // The captured state is a snapshot; peers see the edit only once it is committed.
    auto state = link.captureAppSessionState();
    state.setTempo (bpm, link.clock().micros());
    link.commitAppSessionState (state);

    // Read back from the state because Link limits tempos to its own range, so listeners hear the
    // value that was really set.
    reportedTempo.store (state.tempo());
    triggerAsyncUpdate();
}

void AbletonLink::requestStartStopChange (bool shouldPlay)
{
    auto& link = session->link;
    auto state = link.captureAppSessionState();
    const auto now = link.clock().micros();

    // Starting asks for beat 0 now, but with peers connected Link may place it at the next moment
    // that fits the session's phase in the bar.
    if (shouldPlay)
        state.setIsPlayingAndRequestBeatAtTime (true, now, 0.0, quantumBeats);
    else
        state.setIsPlaying (false, now);

    link.commitAppSessionState (state);

    // If Link's callback reports the same state too, the comparison in handleAsyncUpdate() keeps
    // listeners from hearing it twice.
    reportedPlaying.store (shouldPlay);
    triggerAsyncUpdate();
}

size_t AbletonLink::getNumPeers() const { return session->link.numPeers(); }

double AbletonLink::getSessionTempo() const { return session->link.captureAppSessionState().tempo(); }

bool AbletonLink::isSessionPlaying() const { return session->link.captureAppSessionState().isPlaying(); }

double AbletonLink::getSessionBeat() const
{
    auto& link = session->link;
    return link.captureAppSessionState().beatAtTime (link.clock().micros(), quantumBeats);
}

void AbletonLink::setLocalBeatSource (std::function<double()> source) { localBeatSource = std::move (source); }

void AbletonLink::addListener (Listener* l)
{
    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void AbletonLink::removeListener (Listener* l)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

template <typename Call>
void AbletonLink::callListeners (Call&& call)
{
    // A listener may remove itself (or others) while being told.
    const auto copy = listeners;

    // Iterates over the copy but checks the live list before each call, so a listener removed
    // during the round is never called through a stale pointer, and one added waits for the next
    // round.
    for (auto* l : copy)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            call (*l);
}

void AbletonLink::handleAsyncUpdate()
{
    const auto peers = reportedPeers.load();

    if (peers != notifiedPeers)
    {
        notifiedPeers = peers;
        callListeners ([] (Listener& l) { l.linkConnectionChanged(); });
    }

    const auto tempo = reportedTempo.load();

    // notifiedTempo stays put for differences this small, so a slow drift still adds up until it
    // is reported.
    if (std::abs (tempo - notifiedTempo) > 1.0e-6)
    {
        notifiedTempo = tempo;
        callListeners ([tempo] (Listener& l) { l.linkTempoChanged (tempo); });
    }

    const auto playing = reportedPlaying.load();

    if (playing != notifiedPlaying)
    {
        notifiedPlaying = playing;
        callListeners ([playing] (Listener& l) { l.linkStartStopChanged (playing); });
    }
}

void AbletonLink::timerCallback()
{
    if (! localBeatSource || ! isEnabled() || getNumPeers() == 0)
        return;

    const auto local = localBeatSource();

    // A stopped local transport gives NaN, which ends the check here.
    if (! std::isfinite (local))
        return;

    auto& link = session->link;
    const auto state = link.captureAppSessionState();

    if (! state.isPlaying())
        return;

    // The phase difference within one bar, folded into -q/2 .. q/2.
    const auto sessionPhase = state.phaseAtTime (link.clock().micros(), quantumBeats);
    // Session phase 3.9 against local beat 8.1 gives 3.9 - 0.1 = 3.8, folded to -0.2: a short step
    // back rather than nearly a bar forward. The outer fmod matters for negative local beats,
    // where the inner one is negative: 3.5 - (-1) = 4.5 becomes 0.5.
    auto difference = std::fmod (sessionPhase - std::fmod (local, quantumBeats), quantumBeats);

    if (difference > quantumBeats * 0.5)
        difference -= quantumBeats;
    else if (difference < -quantumBeats * 0.5)
        difference += quantumBeats;

    // Repeats on each tick until the listeners have brought the local beat within tolerance.
    if (std::abs (difference) > phaseToleranceBeats)
        callListeners ([difference] (Listener& l) { l.linkPositionChanged (difference); });
}

} // namespace kalvo::engine
