/*
 * Starts, stops and positions playback, and keeps the clock, the edit's transport, the metronome
 * and the nodes in step with each other. The public play and stop calls first offer the request to
 * the song controller or to Link, and reach startTransportAt or stopPlayback only when neither
 * takes it. Tempo flows from baseTempo to the clock and, through syncEditTempo, to the edit; the
 * ratio of the two tempos becomes the transport's playback speed. While playing, onClockTick and
 * onClockPostTick drive modulation, scenes and the click, and onIdleTick covers the work still due
 * while stopped. An offline render sets renderingOffline, which blocks play, stop and rewind until
 * endOfflineRender.
 */
#include "core/project/KalvoProject.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "base/Logger.h"
#include "composition/generators/Generator.h"
#include "composition/transformers/ScaleQuantizer.h"
#include "composition/io/ScopedEventOrigin.h"
#include "composition/io/SongMidiInputQueue.h"
#include "composition/nodes/NodeSeed.h"
#include "core/song/SongController.h"
#include "platform/MTSManager.h"

#include <cmath>

namespace kalvo
{

namespace
{
// Finite tempos passed through clampTempo end up in this range, so a stored tempo from there can
// be used as a divisor.
constexpr double minTempoBpm = 20.0, maxTempoBpm = 999.0;
constexpr double minSpeedRatio = 0.25, maxSpeedRatio = 4.0;
/** Song tempo changes smaller than this are not passed to the clock. */
constexpr double songTempoStepBpm = 1.0e-6;
// MIDI controller 64 is the sustain pedal; a value of 0 releases it.
constexpr int sustainController = 64;

// Returns false for NaN or infinity and leaves result untouched, so callers keep the tempo they
// had. Finite values are limited: 5 gives 20 and 1200 gives 999.
bool clampTempo (double bpm, double& result)
{
    if (! std::isfinite (bpm))
        return false;

    result = juce::jlimit (minTempoBpm, maxTempoBpm, bpm);
    return true;
}
}

//==============================================================================
void KalvoProject::play()
{
    // In song mode the controller owns the start. It answers with a text when there is something
    // to report, and an empty text passes silently.
    if (isSongModeEnabled())
    {
        if (const auto reason = songController->startPlayback (0.0); reason.isNotEmpty() && statusCallback)
            statusCallback (reason);

        return;
    }

    // A true result means that Link has taken the request, so nothing is started locally here.
    if (linkSync.requestStartStop (true))
        return;

    startPlayback();
}

// The common start for plain, counted-in and host-aligned playback. The position is set before the
// clock runs, and the clock runs before the edit plays. It asks neither the song controller nor
// Link, so callers must have settled that first.
void KalvoProject::startTransportAt (double beat, bool countIn, double countInBeats)
{
    if (renderingOffline)
    {
        KALVO_LOG_INFO ("Play ignored: an offline render is running");
        return;
    }

    ensureMasterTrack();

    // Without an open device the rate can be 0; the metronome then keeps its earlier preparation
    // instead of being given an unusable rate.
    if (const auto rate = engine.getDeviceManager().getSampleRate(); rate > 0.0)
        metronome.prepare (rate);

    if (countIn)
        metronome.setBeatsPerBar (clock.beatsPerBar.load());

    // Goes before the clock start because it resets the nodes and moves the clock; run afterwards,
    // it would undo the negative count-in position.
    resetToBeat (beat);

    // A count-in of 4 beats starts the clock at beat -4, so beat 0 falls where the count ends.
    if (countIn)
        clock.startFrom (-countInBeats);
    else
        clock.start();

    // The clock runs first so that the first node events exist before the edit plays.
    setGranularPluginsRunning (true);

    if (edit != nullptr)
        edit->getTransport().play();
}

// Starts at beat 0 without consulting song mode or Link. beginOfflineRender relies on that to
// start the transport directly.
void KalvoProject::startPlayback()
{
    KALVO_LOG_INFO ("Play");
    startTransportAt (0.0, false, 0.0);
}

void KalvoProject::playHostAligned (double beat)
{
    // While the controller reports that it is starting, the call goes on to the transport. Without
    // that test, a call made from within its start would enter startPlayback again.
    if (isSongModeEnabled() && ! songController->isStartingPlayback())
    {
        if (const auto reason = songController->startPlayback (beat); reason.isNotEmpty() && statusCallback)
            statusCallback (reason);

        return;
    }

    KALVO_LOG_INFO ("Play (host-aligned at beat %.3f)", beat);
    startTransportAt (beat, false, 0.0);
}

void KalvoProject::playWithCountIn (double beats)
{
    // A count-in would put this side out of step with peers when Link shares start and stop, so it
    // falls back to an ordinary play, as it does for zero or negative beats.
    if (beats <= 0.0 || linkSync.sharesStartStop())
    {
        play();
        return;
    }

    KALVO_LOG_INFO ("Play (count-in)");
    startTransportAt (0.0, true, beats);
}

// Moves every follower of the position at once. The clock goes first because silenceSongMidiInput
// stamps its messages with the clock's position. Nodes are reset under the graph lock, which is
// released before modulation and the edit are moved.
void KalvoProject::resetToBeat (double beat)
{
    clock.setPosition (beat);
    silenceSongMidiInput();

    arrangementPlayer.resetForNewPosition();

    {
        const juce::ScopedLock sl (getGraphLock());

        for (auto& node : nodes)
            node->reset();
    }

    modulation.transportMoved (beat);

    // The edit has no time before 0: beat -2 places it at the start, while the clock keeps the
    // negative beat.
    if (edit != nullptr)
        edit->getTransport().setPosition (edit->tempoSequence.beatsToTime (std::max (beat, 0.0)));
}

void KalvoProject::stop()
{
    if (renderingOffline)
    {
        KALVO_LOG_INFO ("Stop ignored: an offline render is running");
        return;
    }

    // The controller also takes the stop when it is only recording outside song mode. The last
    // test lets a stop issued while it is already stopping fall through to the code below rather
    // than enter the controller again.
    if (songController != nullptr && (isSongModeEnabled() || songController->isRecording())
        && ! songController->isStoppingPlayback())
    {
        songController->stopPlayback();
        return;
    }

    if (linkSync.requestStartStop (false))
        return;

    stopPlayback();
}

// The local stop, without the song controller or Link. The graph lock is taken only near the end,
// after clock.stop() has returned, and covers the final transport message and the node resets.
void KalvoProject::stopPlayback()
{
    KALVO_LOG_INFO ("Stop");
    setGranularPluginsRunning (false);

    if (edit != nullptr)
        edit->getTransport().stop (false, false, true);

    // Never with the graph lock held: stop() waits for a tick in progress.
    clock.stop();
    metronome.setRunning (false);
    modulation.transportStopped();

    silenceSongMidiInput();
    // A tempo update deferred by setTempoFromSong and not yet delivered is dropped here; baseTempo
    // itself keeps the value.
    cancelPendingUpdate();

    // A blend stops where it is; a trigger armed for the next bar stays armed.
    sceneManager.cancelPendingRecalls();
    sceneManager.cancelCrossfade();

    const juce::ScopedLock sl (getGraphLock());
    sendTransportToMidiOutputs (false, clock.getPosition());

    for (auto& node : nodes)
        node->reset();
}

// Queues a pedal release and an all-notes-off for each of the 16 MIDI channels, 32 messages in
// all, at the clock's present beat. Does nothing when there is no queue. The generation advances
// before the messages are pushed, so that they come after the change.
void KalvoProject::silenceSongMidiInput()
{
    auto* queue = songMidiInputQueue.get();

    if (queue == nullptr)
        return;

    queue->advanceGeneration();
    const auto beat = clock.getPosition();
    // Sets the origin that ScopedEventOrigin::current() reports below, and restores the former one
    // when the method returns.
    const ScopedEventOrigin origin (1);

    for (int channel = 1; channel <= 16; ++channel)
    {
        // The pedal goes up before the all-notes-off: a receiver with sustain held may keep notes
        // sounding in spite of the latter.
        queue->push (juce::MidiMessage::controllerEvent (channel, sustainController, 0), beat,
                     ScopedEventOrigin::current());
        queue->push (juce::MidiMessage::allNotesOff (channel), beat, ScopedEventOrigin::current());
    }
}

void KalvoProject::rewind()
{
    if (! renderingOffline)
        resetToBeat (0.0);
}

// Puts the clock under the renderer's control and starts from beat 0. Calling it again during a
// render does nothing, which also protects the saved metronome setting from being overwritten with
// the disabled one.
void KalvoProject::beginOfflineRender()
{
    if (renderingOffline)
        return;

    // Uses stopPlayback rather than stop, so neither the song controller nor Link is asked.
    if (clock.isRunning())
        stopPlayback();

    metronomeEnabledBeforeRender = metronome.isEnabled();
    metronome.setEnabled (false);
    clock.setDrivenByOwner (true);
    startPlayback();
    // Set only now, because startTransportAt refuses to start while this flag is true.
    renderingOffline = true;
}

// Undoes beginOfflineRender and leaves everything at beat 0. Without a matching begin it returns
// at once, so the stored metronome setting is applied only after a render.
void KalvoProject::endOfflineRender()
{
    if (! renderingOffline)
        return;

    renderingOffline = false;
    stopPlayback();
    clock.setDrivenByOwner (false);
    metronome.setEnabled (metronomeEnabledBeforeRender);
    resetToBeat (0.0);
}

void KalvoProject::advanceClockForRender (double editSeconds)
{
    if (edit == nullptr)
        return;

    // Notes leave a transformer up to a step after they fall due; the lookahead covers that.
    const auto& tempo = edit->tempoSequence.getMap();
    // Converts seconds to beats after adding the lookahead. At a steady 120 bpm, 10 s with a
    // lookahead of, say, 100 ms becomes 10.1 s and moves the clock to beat 20.2.
    clock.advanceTo (tempo.timeToBeats (editSeconds + renderLookaheadMs / 1000.0), tempo);
}

//==============================================================================
void KalvoProject::followLinkTempo (double bpm)
{
    // Applies a tempo that came from Link, so unlike setTempo it does not request it from Link
    // again. A non-finite value changes nothing in baseTempo; the tempo already there is applied
    // once more.
    double clamped = 0.0;

    if (clampTempo (bpm, clamped))
        baseTempo.store (clamped);

    clock.setBpm (baseTempo.load());
    syncEditTempo (baseTempo.load());
}

// Shifts the edit and the clock by the same number of beats without resetting nodes, as a full
// reposition would.
void KalvoProject::followLinkPosition (double beatAdjustment)
{
    if (edit == nullptr)
        return;

    auto& editTransport = edit->getTransport();

    if (editTransport.isPlayContextActive())
    {
        // The shift is made in beats and converted back. At 120 bpm a position of 2.0 s is beat 4;
        // an adjustment of 0.25 gives beat 4.25, or 2.125 s. Results before the start are held at
        // 0.
        const auto beats = edit->tempoSequence.timeToBeats (editTransport.getPosition()) + beatAdjustment;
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

    // When Link accepts the request, the clock and edit are left alone here; baseTempo already
    // holds the wanted value.
    if (linkSync.requestTempo (baseTempo.load()))
        return;

    clock.setBpm (baseTempo.load());
    syncEditTempo (baseTempo.load());
}

// Changes the clock directly except in Link mode 1, and leaves the rest to handleAsyncUpdate.
// Several calls before that runs collapse into one update, which reads the latest baseTempo.
void KalvoProject::setTempoFromSong (double bpm)
{
    double clamped = 0.0;

    if (clampTempo (bpm, clamped))
        baseTempo.store (clamped);

    // Link requests and edit changes belong to the message thread: both are deferred.
    if (linkSync.getMode() != 1)
        clock.setBpm (baseTempo.load());

    triggerAsyncUpdate();
}

void KalvoProject::handleAsyncUpdate()
{
    if (edit == nullptr)
        return;

    // The edit is changed here only if Link did not take the tempo.
    if (! linkSync.requestTempo (baseTempo.load()))
        syncEditTempo (baseTempo.load());
}

// Reduces the edit to a single tempo at time 0, then brings speed, waveforms and the song's anchor
// into line with it. Without a usable bpm it falls back to baseTempo, and to 120 if that is not
// positive either.
void KalvoProject::syncEditTempo (double bpm)
{
    if (edit == nullptr)
        return;

    auto t = baseTempo.load() > 0.0 ? baseTempo.load() : 120.0;
    double clamped = 0.0;

    if (clampTempo (bpm, clamped))
        t = clamped;

    auto& tempos = edit->tempoSequence;

    // Removes from the end, so index 0 survives and is reused below.
    while (tempos.getNumTempos() > 1)
        tempos.removeTempo (tempos.getNumTempos() - 1);

    if (tempos.getNumTempos() == 0)
        tempos.insertTempo (0.0, t);
    else
        tempos.getTempo (0)->setBpm (t);

    // Must be stored before the next two calls: getPlaybackSpeedRatio divides by it, and
    // syncWaveformTempo stretches the clips against it.
    editTempo = t;
    setPlaybackSpeedRatio (getPlaybackSpeedRatio());
    syncWaveformTempo();
    if (isSongModeEnabled())
        songController->resetPlaybackAnchor();
}

// Under Link or in song mode the ratio is 1. Otherwise it is clock tempo over edit tempo: 150 over
// 120 gives 1.25, while 600 over 120 would be 5 and is held at 4. Tempos that are zero, negative
// or not finite also give 1.
double KalvoProject::getPlaybackSpeedRatio() const
{
    if (linkSync.getMode() != 0 || isSongModeEnabled())
        return 1.0;

    const auto clockTempo = clock.getBpm();
    const auto currentEditTempo = editTempo.load();

    if (std::isfinite (clockTempo) && clockTempo > 0.0 && std::isfinite (currentEditTempo) && currentEditTempo > 0.0)
        return juce::jlimit (minSpeedRatio, maxSpeedRatio, clockTempo / currentEditTempo);

    return 1.0;
}

void KalvoProject::setPlaybackSpeedRatio (double ratio)
{
    // A ratio that cannot be played, such as 0 or NaN, becomes normal speed.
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
    arrangementPlayer.setKeyIsMajor (scale == "Major");

    // The double modulo keeps negative roots in 0 to 11: -1 gives -1, then 11, then 11, while 14
    // gives 2.
    const auto pitchClass = ((root % 12) + 12) % 12;

    for (auto& node : nodes)
    {
        if (auto* generator = kindCast<Generator> (node.get()))
        {
            // Generators take a MIDI note based on 60 rather than a pitch class, and the root is
            // not wrapped: 2 becomes 62. Quantizers below get the wrapped value.
            generator->setScaleForAllStates (scale, root + 60);
        }
        else if (auto* quantizer = kindCast<ScaleQuantizer> (node.get()))
        {
            quantizer->setScaleName (scale);
            quantizer->setRootNote (pitchClass);
        }
    }
}

void KalvoProject::disableMasterKey()
{
    // Only the flag changes: root, scale and whatever scale the nodes were given stay as they are.
    masterKeyEnabled = false;
    ++changeCounter;
}

void KalvoProject::setMidiOutputDevice (engine::MidiOutputPort* device)
{
    midiOutputDevice = device;

    if (device != nullptr)
        KALVO_LOG_INFO ("MIDI output set: %s", device->getName().toRawUTF8());
}

void KalvoProject::setMtsMode (int mode)
{
    // Carried tuning is forgotten before the new setting is made, and the other calls below that
    // change the tuning do the same. The manager is a shared instance, not one per project.
    treeIO.forgetCarriedTuning();
    MTSManager::instance().setMode (mode);
}
int KalvoProject::getMtsMode() const { return MTSManager::instance().getMode(); }
juce::String KalvoProject::getMtsScaleName() const { return MTSManager::instance().getScaleName(); }
bool KalvoProject::isMtsConnected() const { return MTSManager::instance().isConnected(); }
bool KalvoProject::loadMtsSclFile (const juce::File& file)
{
    treeIO.forgetCarriedTuning();
    return MTSManager::instance().loadSclFile (file);
}
bool KalvoProject::loadMtsKbmFile (const juce::File& file)
{
    treeIO.forgetCarriedTuning();
    return MTSManager::instance().loadKbmFile (file);
}
void KalvoProject::resetMtsTuning()
{
    treeIO.forgetCarriedTuning();
    MTSManager::instance().resetTuning();
}

//==============================================================================
void KalvoProject::onClockTick (double beat, double deltaSeconds)
{
    midiTaps.pollMidiTaps();

    // A song leads on its own: its tempo curve, its automation, its parts. The edit's
    // tempo sequence carries the curve, so the transport plays at speed 1.
    if (isSongModeEnabled())
    {
        modulation.songClockTick();
        setPlaybackSpeedRatio (1.0);
        followSongTempo (beat);
        return;
    }

    // Outside song mode, arrangement, scenes and modulation advance in this order. The speed ratio
    // is computed last, so a clock tempo altered by one of them counts within the same tick.
    arrangementPlayer.tick (deltaSeconds);
    sceneManager.advance (deltaSeconds, clock.getBpm(), *this);
    modulation.clockTick (beat, deltaSeconds);
    setPlaybackSpeedRatio (getPlaybackSpeedRatio());
}

// Follows the song's tempo curve at this beat, or baseTempo when there is no curve. With Link in
// any mode but 0 the clock is left to it.
void KalvoProject::followSongTempo (double beat)
{
    if (linkSync.getMode() != 0)
        return;

    const juce::SpinLock::ScopedTryLockType sl (tempoAutomationLock);

    // Busy: the clock keeps its tempo for this tick rather than wait.
    if (! sl.isLocked())
        return;

    const auto bpm = tempoAutomation != nullptr ? tempoAutomation->getTempoAt (beat) : baseTempo.load();

    // Avoids setting the clock again for rounding differences: a move from 120 to 120.0000001 is
    // ignored.
    if (std::abs (bpm - clock.getBpm()) > songTempoStepBpm)
        clock.setBpm (bpm);
}

void KalvoProject::onClockPostTick (double beat)
{
    // The clock's tempo: a song's ramp or a drift moves the clicks with it.
    const auto tempo = clock.getBpm();
    metronome.setBeatPosition (beat);
    metronome.setTempo (tempo > 0.0 ? tempo : 120.0);
    // The click is switched on by the tick rather than by the start, so it has a position and a
    // tempo before it runs. stopPlayback switches it off.
    metronome.setRunning (true);

    sendTransportToMidiOutputs (true, beat);
}

void KalvoProject::onIdleTick()
{
    // Changes made on nodes directly (a rename, a connection record) reach the
    // route table here at the latest.
    routesChanged();

    // While stopped, edits and macro knobs keep acting on nodes and plug-ins; a song
    // leads its nodes itself.
    modulation.refreshGranularBindings();

    if (! isSongModeEnabled())
        modulation.idleTick();

    applyPendingPluginGainPan();
    pluginNodeFactory.showDueEditorWindows();

    // While the clock runs, onClockTick does this polling. When stopped, no tick does, so it
    // happens here under the graph lock.
    if (! clock.isRunning())
    {
        const juce::ScopedLock sl (getGraphLock());
        midiTaps.pollMidiTaps();
    }

    if (songController != nullptr)
        songController->sampleMixControls();

    // MIDI outputs that were clocking send their Stop once playback ended.
    if (! clock.isRunning())
        sendTransportToMidiOutputs (false, clock.getPosition());
}

void KalvoProject::setOwnIdleTimer (bool shouldRun)
{
    if (! shouldRun)
        callbackTimer.stopTimer();
    else if (! callbackTimer.isTimerRunning())
        callbackTimer.startTimerHz (idleTickHz);
}

void KalvoProject::setRandomSeed (std::uint64_t seed)
{
    arrangementPlayer.setRandomSeed (seed);

    // Each node its own seed from the shared one, as a compiled song seeds them.
    for (auto& node : nodes)
        node->setRandomSeed (nodeSeed (seed, node->idString));

    modulation.setRandomSeed (seed);
}

} // namespace kalvo
