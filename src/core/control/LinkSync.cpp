/*
 * Owns the Ableton Link session and keeps it open only while the mode is 1 and an edit exists.
 * Session events go out through the callbacks given at construction, and mode or peer changes go
 * to the registered listeners. In the other direction, the request methods pass local changes to
 * the session and return whether it took them, so that a caller can act on its own when it did
 * not.
 */
#include "core/control/LinkSync.h"

#include "base/Logger.h"

#include <algorithm>

namespace kalvo
{

int parseLinkMode (const juce::String& name)
{
    if (name == "Link")
        return 1;

    if (name == "LinkAudio")
        return 2;

    return 0;
}

juce::String linkModeName (int mode)
{
    switch (mode)
    {
        case 1: return "Link";
        case 2: return "LinkAudio";
        default: return "Off";
    }
}

//==============================================================================
LinkSync::LinkSync (Callbacks c) : callbacks (std::move (c)) {}

// Takes this object off the session's listeners before the members go.
LinkSync::~LinkSync() { detach(); }

// The condition for using link: the methods that send to it or query it check this first, so they
// need no null test of their own.
bool LinkSync::isActive() const noexcept { return mode == 1 && hasEdit && link != nullptr; }

void LinkSync::editCreated()
{
    hasEdit = true;

    if (mode == 1)
        attach();
}

void LinkSync::editReleased()
{
    // The session closes before hasEdit is cleared. The mode stays, so the next editCreated()
    // attaches again.
    if (mode == 1)
        detach();

    hasEdit = false;
}

void LinkSync::attach()
{
    // The tempo callback is asked only when a session is created, to give it a starting tempo.
    if (link == nullptr)
        link = std::make_unique<engine::AbletonLink> (callbacks.tempo());

    link->addListener (this);
    link->setLocalBeatSource (callbacks.localBeat);
    link->setEnabled (true);
    link->enableStartStopSync (startStopSync);
}

void LinkSync::detach()
{
    if (link == nullptr)
        return;

    // The listener goes first, so that switching the session off cannot call back into this
    // object.
    link->removeListener (this);
    link->setEnabled (false);
    link.reset();
}

//==============================================================================
void LinkSync::setMode (int newMode)
{
    // Mode 2 is stored as 1 and unknown values as 0, so a change from 1 to 2 counts as no change
    // and leaves the session running.
    if (newMode == 2)
        newMode = 1;

    if (newMode != 0 && newMode != 1)
        newMode = 0;

    if (newMode == mode)
        return;

    if (mode == 1 && hasEdit)
    {
        detach();
        KALVO_LOG_INFO ("Ableton Link disabled");
    }

    mode = newMode;

    if (mode == 1 && hasEdit)
    {
        attach();
        KALVO_LOG_INFO ("Ableton Link enabled");
    }

    notifyListeners();
}

void LinkSync::setStartStopSync (bool shouldSync)
{
    // Kept even without a session; attach() hands it to the next one.
    startStopSync = shouldSync;

    if (isActive())
        link->enableStartStopSync (shouldSync);
}

size_t LinkSync::getPeerCount() const { return isActive() ? link->getNumPeers() : 0; }

bool LinkSync::sharesStartStop() const noexcept { return startStopSync && isActive(); }

// False means that nothing was sent and the caller must start or stop playback itself. True means
// only that the request went out; the change arrives through startStopChanged.
bool LinkSync::requestStartStop (bool shouldPlay)
{
    if (! sharesStartStop())
        return false;

    link->requestStartStopChange (shouldPlay);
    return true;
}

// bpm is passed on without a range check. False leaves the caller to apply the tempo itself.
bool LinkSync::requestTempo (double bpm)
{
    if (! isActive())
        return false;

    link->requestTempoChange (bpm);
    return true;
}

//==============================================================================
void LinkSync::addListener (Listener* l)
{
    // Ignores null and duplicates, so one removeListener() call is enough to undo any number of
    // adds.
    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void LinkSync::removeListener (Listener* l)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

void LinkSync::notifyListeners()
{
    // A listener may remove itself while being told.
    const auto copy = listeners;

    for (auto* l : copy)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            l->linkStateChanged();
}

void LinkSync::linkStartStopChanged (bool isPlayingNow)
{
    KALVO_LOG_INFO ("Link start/stop change: %s", isPlayingNow ? "play" : "stop");
    callbacks.startStopChanged (isPlayingNow);
}

void LinkSync::linkTempoChanged (double bpm)
{
    KALVO_LOG_INFO ("Link tempo change: %.1f BPM", bpm);
    // The session's value goes out as received; limiting it is up to the callback.
    callbacks.tempoChanged (bpm);
}

void LinkSync::linkConnectionChanged()
{
    KALVO_LOG_INFO ("Link connection changed: %zu peers", getPeerCount());
    notifyListeners();
}

void LinkSync::linkPositionChanged (double beatAdjustment) { callbacks.positionChanged (beatAdjustment); }

} // namespace kalvo
