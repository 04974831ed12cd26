/*
 * Runs the project's clock and the edit's transport as a pair, and optionally shares start/stop
 * and tempo with Ableton Link. Local starts pass through startTransportAt(), which resets position
 * and nodes before anything runs. While Link shares a change, play(), stop() and setTempo() only
 * send a request; the link callbacks then do the work through startPlayback(), stopPlayback() or
 * syncEditTempo(). baseTempo is the tempo all these paths share, and the clock and the edit are
 * brought to it separately. Song tempo changes reach the edit or Link later, through
 * handleAsyncUpdate() on the message thread.
 */
#include "core/KalvoProject.h"

#include "composition/Generator.h"
#include "composition/ScaleQuantizer.h"
#include "base/Logger.h"
#include "platform/MTSManager.h"
#include "composition/ScopedEventOrigin.h"
#include "composition/SongMidiInputQueue.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr double minTempoBpm = 20.0, maxTempoBpm = 999.0;
constexpr double minSpeedRatio = 0.25, maxSpeedRatio = 4.0;
constexpr int sustainController = 64;

// Returns false for NaN or infinity and leaves result untouched, so callers keep the tempo they
// had. Finite values are limited to the range: 5 becomes 20 and 1200 becomes 999.
bool clampTempo (double bpm, double& result)
{
    if (! std::isfinite (bpm))
        return false;

    result = juce::jlimit (minTempoBpm, maxTempoBpm, bpm);
    return true;
}
}

// The match is exact and case-sensitive: "link" gives 0, like any unknown name. Mode 2 is
// recognised here, but setLinkMode() stores it as 1.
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
void KalvoProject::play()
{
    // Song mode starts the song controller here once it is part of the project.

    if (linkMode == 1 && linkStartStopSync && edit != nullptr && link != nullptr)
    {
        // Nothing starts yet: linkStartStopChanged() calls startPlayback() when Link reports the
        // change.
        link->requestStartStopChange (true);
        return;
    }

    startPlayback();
}

// Common path of every local start. With countIn the clock's start position replaces beat: a
// count-in of 4 starts the clock at -4, while the edit stays where resetToBeat() put it.
void KalvoProject::startTransportAt (double beat, bool countIn, double countInBeats)
{
    ensureMasterTrack();
    // The mastering chain gets the metronome, and the metronome the device rate,
    // here once they are part of the project.

    resetToBeat (beat);

    if (countIn)
        clock.startFrom (-countInBeats);
    else
        clock.start();

    // The clock runs first so that the first node events exist before the edit plays.
    if (edit != nullptr)
        edit->getTransport().play();
}

void KalvoProject::startPlayback()
{
    KALVO_LOG_INFO ("Play");
    startTransportAt (0.0, false, 0.0);
}

// Starts at once at the given beat, without asking Link even when start/stop is shared.
void KalvoProject::playHostAligned (double beat)
{
    KALVO_LOG_INFO ("Play (host-aligned at beat %.3f)", beat);
    startTransportAt (beat, false, 0.0);
}

void KalvoProject::playWithCountIn (double beats)
{
    // A shared start is only a request to Link and carries no count-in, so it falls back to
    // play(), as does a count of zero or less.
    if (beats <= 0.0 || (linkMode == 1 && linkStartStopSync && edit != nullptr))
    {
        play();
        return;
    }

    KALVO_LOG_INFO ("Play (count-in)");
    startTransportAt (0.0, true, beats);
}

// Puts clock, section tracking, nodes and edit back to a known state for the given beat. A beat of
// -2 leaves the clock at -2 but the edit at 0, since the edit position is limited to zero or
// later.
void KalvoProject::resetToBeat (double beat)
{
    // The position is set first because silenceSongMidiInput() stamps its messages with the
    // clock's current beat.
    clock.setPosition (beat);
    silenceSongMidiInput();

    // -1 means that no section has been entered and none is pending.
    lastEnteredSection = currentSection = -1;
    sectionRepeatCount = sectionStartBar = 0;
    conductorLastSlot = -1.0;
    pendingNextSection = -1;
    transitionPosted = false;
    arrangementEnded = false;

    {
        // The inner scope releases the graph lock before the edit's transport is moved.
        const juce::ScopedLock sl (getGraphLock());

        for (auto& node : nodes)
            node->reset();
    }

    // The modulation matrix follows the transport here once it is part of the project.

    if (edit != nullptr)
        edit->getTransport().setPosition (edit->tempoSequence.beatsToTime (std::max (beat, 0.0)));
}

void KalvoProject::stop()
{
    // Song mode and song recording stop through the song controller here once it exists.

    if (linkMode == 1 && linkStartStopSync && edit != nullptr && link != nullptr)
    {
        // As in play(), the actual stop waits for linkStartStopChanged(), which calls
        // stopPlayback().
        link->requestStartStopChange (false);
        return;
    }

    stopPlayback();
}

void KalvoProject::stopPlayback()
{
    KALVO_LOG_INFO ("Stop");

    if (edit != nullptr)
        edit->getTransport().stop (false, false, true);

    // Never with the graph lock held: stop() waits for a tick in progress.
    clock.stop();

    silenceSongMidiInput();
    // Drops an update still queued by setTempoFromSong(); the tempo itself stays in baseTempo.
    cancelPendingUpdate();

    const juce::ScopedLock sl (getGraphLock());

    for (auto& node : nodes)
        node->reset();
}

// Queues a pedal release and an all-notes-off for each of the 16 MIDI channels, 32 messages in
// all, at the clock's current beat. Does nothing without a queue.
void KalvoProject::silenceSongMidiInput()
{
    auto* queue = songMidiInputQueue.get();

    if (queue == nullptr)
        return;

    // Must come before the pushes, so that the releases are queued after the generation has
    // changed.
    queue->advanceGeneration();
    const auto beat = clock.getPosition();
    // Has to stay in scope for the whole loop, because each push reads
    // ScopedEventOrigin::current().
    const ScopedEventOrigin origin (1);

    for (int channel = 1; channel <= 16; ++channel)
    {
        // The pedal goes up before the notes go off; a receiver may otherwise keep sustaining
        // notes whose note-off it has had.
        queue->push (juce::MidiMessage::controllerEvent (channel, sustainController, 0), beat,
                     ScopedEventOrigin::current());
        queue->push (juce::MidiMessage::allNotesOff (channel), beat, ScopedEventOrigin::current());
    }
}

//==============================================================================
void KalvoProject::attachLink()
{
    if (link == nullptr)
        link = std::make_unique<engine::AbletonLink> (baseTempo.load());

    link->addListener (this);
    // NaN tells Link that there is no local beat while the transport is stopped. The lambda
    // captures this, so the link must not outlive the project.
    link->setLocalBeatSource ([this] { return isPlaying() ? clock.getPosition() : std::nan (""); });
    link->setEnabled (true);
    link->enableStartStopSync (linkStartStopSync);
}

void KalvoProject::detachLink()
{
    if (link == nullptr)
        return;

    // Unregistering comes first, so that disabling the session cannot call back into the project.
    link->removeListener (this);
    link->setEnabled (false);
    link.reset();
}

// Stores only 0 or 1: 2 is taken as 1, and anything else, such as 7, as 0. An unchanged mode
// returns early, without reattaching or telling the listeners.
void KalvoProject::setLinkMode (int mode)
{
    if (mode == 2)
        mode = 1;

    if (mode != 0 && mode != 1)
        mode = 0;

    if (mode == linkMode)
        return;

    // The old session is closed while linkMode still says 1, and a new one opens only after the
    // mode is stored. Without an edit just the mode changes.
    if (linkMode == 1 && edit != nullptr)
    {
        detachLink();
        KALVO_LOG_INFO ("Ableton Link disabled");
    }

    linkMode = mode;

    if (linkMode == 1 && edit != nullptr)
    {
        attachLink();
        KALVO_LOG_INFO ("Ableton Link enabled");
    }

    notifyLinkListeners();
}

void KalvoProject::setLinkStartStopSync (bool shouldSync)
{
    linkStartStopSync = shouldSync;

    if (linkMode == 1 && edit != nullptr && link != nullptr)
        link->enableStartStopSync (shouldSync);
}

size_t KalvoProject::getLinkPeerCount() const
{
    return linkMode == 1 && edit != nullptr && link != nullptr ? link->getNumPeers() : 0;
}

void KalvoProject::addLinkListener (LinkListener* l)
{
    // Null and already registered listeners are ignored, so each is told once per change.
    if (l != nullptr && std::find (linkListeners.begin(), linkListeners.end(), l) == linkListeners.end())
        linkListeners.push_back (l);
}

void KalvoProject::removeLinkListener (LinkListener* l)
{
    linkListeners.erase (std::remove (linkListeners.begin(), linkListeners.end(), l), linkListeners.end());
}

void KalvoProject::notifyLinkListeners()
{
    // A listener may remove itself while being told.
    const auto copy = linkListeners;

    // Each pointer is looked up in the live list before use, since an earlier listener may have
    // removed it. Listeners added during the round wait for the next one.
    for (auto* l : copy)
        if (std::find (linkListeners.begin(), linkListeners.end(), l) != linkListeners.end())
            l->linkStateChanged();
}

void KalvoProject::linkStartStopChanged (bool isPlayingNow)
{
    KALVO_LOG_INFO ("Link start/stop change: %s", isPlayingNow ? "play" : "stop");

    // Calls the direct versions: play() and stop() would send the same change to Link again.
    if (isPlayingNow)
        startPlayback();
    else
        stopPlayback();
}

// Applies the session's tempo to the clock and the edit without going through setTempo(), which
// would send it back to Link. A non-finite bpm leaves baseTempo as it was.
void KalvoProject::linkTempoChanged (double bpm)
{
    double clamped = 0.0;

    if (clampTempo (bpm, clamped))
        baseTempo.store (clamped);

    KALVO_LOG_INFO ("Link tempo change: %.1f BPM", bpm);
    clock.setBpm (baseTempo.load());
    syncEditTempo (baseTempo.load());
}

void KalvoProject::linkConnectionChanged()
{
    KALVO_LOG_INFO ("Link connection changed: %zu peers", getLinkPeerCount());
    notifyLinkListeners();
}

// Shifts playback by a number of beats. The edit jumps at once, going by way of beats because its
// position is a time; the clock receives the shift as a pending nudge.
void KalvoProject::linkPositionChanged (double beatAdjustment)
{
    if (edit == nullptr)
        return;

    auto& editTransport = edit->getTransport();

    if (editTransport.isPlayContextActive())
    {
        const auto beats = edit->tempoSequence.timeToBeats (editTransport.getPosition()) + beatAdjustment;
        // With the edit at beat 0.5, an adjustment of -1 lands on 0 rather than -0.5.
        editTransport.setPosition (edit->tempoSequence.beatsToTime (std::max (0.0, beats)));
    }

    clock.addPendingNudge (beatAdjustment);
}

//==============================================================================
void KalvoProject::setTempo (double bpm)
{
    double clamped = 0.0;

    if (clampTempo (bpm, clamped))
        baseTempo.store (clamped);

    ++changeCounter;

    // The clock and the edit keep their tempo here; linkTempoChanged() updates both once Link
    // reports the new one.
    if (linkMode == 1 && edit != nullptr && link != nullptr)
    {
        link->requestTempoChange (baseTempo.load());
        return;
    }

    clock.setBpm (baseTempo.load());
    syncEditTempo (baseTempo.load());
}

void KalvoProject::setTempoFromSong (double bpm)
{
    double clamped = 0.0;

    if (clampTempo (bpm, clamped))
        baseTempo.store (clamped);

    // Link requests and edit changes belong to the message thread: both are deferred.
    if (linkMode != 1)
        clock.setBpm (baseTempo.load());

    // Several calls before the message thread gets round to it merge into one update, which reads
    // the latest baseTempo.
    triggerAsyncUpdate();
}

void KalvoProject::handleAsyncUpdate()
{
    if (edit == nullptr)
        return;

    if (linkMode == 1 && link != nullptr)
        link->requestTempoChange (baseTempo.load());
    else
        syncEditTempo (baseTempo.load());
}

// Reduces the edit's tempo sequence to a single tempo. A finite bpm is clamped and used; otherwise
// baseTempo applies, or 120 if that is not positive.
void KalvoProject::syncEditTempo (double bpm)
{
    if (edit == nullptr)
        return;

    auto t = baseTempo.load() > 0.0 ? baseTempo.load() : 120.0;
    double clamped = 0.0;

    if (clampTempo (bpm, clamped))
        t = clamped;

    auto& tempos = edit->tempoSequence;

    // Removes from the end, so that index 0 survives to be changed below.
    while (tempos.getNumTempos() > 1)
        tempos.removeTempo (tempos.getNumTempos() - 1);

    if (tempos.getNumTempos() == 0)
        tempos.insertTempo (0.0, t);
    else
        tempos.getTempo (0)->setBpm (t);

    // Must be stored before the next line, because getPlaybackSpeedRatio() divides by it.
    editTempo = t;
    setPlaybackSpeedRatio (getPlaybackSpeedRatio());
    // Song mode re-anchors its playback here once the song controller exists.
}

// How much faster the clock runs than the edit's tempo: 180 against 120 gives 1.5, and 999 against
// 20 is limited to 4. With Link on, or with an unusable tempo, the ratio is 1.
double KalvoProject::getPlaybackSpeedRatio() const
{
    if (linkMode != 0)
        return 1.0;

    const auto clockTempo = clock.getBpm();
    const auto currentEditTempo = editTempo.load();

    if (std::isfinite (clockTempo) && clockTempo > 0.0 && std::isfinite (currentEditTempo) && currentEditTempo > 0.0)
        return juce::jlimit (minSpeedRatio, maxSpeedRatio, clockTempo / currentEditTempo);

    return 1.0;
}

void KalvoProject::setPlaybackSpeedRatio (double ratio)
{
    // Zero, negative and non-finite ratios become 1. The limits of 0.25 and 4 are applied in
    // getPlaybackSpeedRatio(), not here.
    if (transport != nullptr)
        transport->setPlaybackSpeedRatio (std::isfinite (ratio) && ratio > 0.0 ? ratio : 1.0);
}

//==============================================================================
void KalvoProject::setMasterKey (int root, const juce::String& scale)
{
    masterKeyRoot = root;
    masterKeyEnabled = true;
    masterKeyScale = scale;
    ++changeCounter;
    keyIsNotMajor = scale != "Major";

    // The second modulo keeps negative roots in 0 to 11: -1 gives 11, and 14 gives 2.
    const auto pitchClass = ((root % 12) + 12) % 12;

    for (auto& node : nodes)
    {
        if (auto* generator = dynamic_cast<Generator*> (node.get()))
        {
            // Generators take the root shifted up by 60 and not wrapped, so root 2 becomes 62,
            // while quantizers get the pitch class 2.
            generator->setScaleForAllStates (scale, root + 60);
        }
        else if (auto* quantizer = dynamic_cast<ScaleQuantizer*> (node.get()))
        {
            quantizer->setScaleName (scale);
            quantizer->setRootNote (pitchClass);
        }
    }
}

void KalvoProject::disableMasterKey()
{
    // Only the flag changes: the stored root and scale, and the scales already given to the nodes,
    // stay.
    masterKeyEnabled = false;
    ++changeCounter;
}

void KalvoProject::setMidiOutputDevice (juce::MidiOutput* device)
{
    midiOutputDevice = device;

    if (device != nullptr)
        KALVO_LOG_INFO ("MIDI output set: %s", device->getName().toRawUTF8());
}

// These four forward to the one shared MTSManager; the project holds no MTS state of its own here.
void KalvoProject::setMtsMode (int mode) { MTSManager::instance().setMode (mode); }
int KalvoProject::getMtsMode() const { return MTSManager::instance().getMode(); }
juce::String KalvoProject::getMtsScaleName() const { return MTSManager::instance().getScaleName(); }
bool KalvoProject::isMtsConnected() const { return MTSManager::instance().isConnected(); }

} // namespace kalvo
