/*
 * Forwards take commands to the recorder and turns parameter gestures into automation envelopes. A
 * gesture feeds a recorder kept per parameter key; updateAutomationRecorders() then advances the
 * recorders with the transport, hands held values to the bridge and stores finished envelopes in
 * the target lane. Gesture handling and the periodic update both return early while a take is
 * recording. Recorders work on normalised 0 to 1 values, so values are converted on the way in and
 * out.
 */
#include "core/song/SongControllerImpl.h"
#include "core/song/SongRecorder.h"

#include "core/project/KalvoProject.h"

namespace kalvo::song
{

juce::String SongController::startRecording() { return impl->takeRecorder->start(); }
juce::String SongController::commitRecording() { return impl->takeRecorder->commit(); }
void SongController::sampleMixControls() { impl->takeRecorder->sampleMixControls(); }

int SongController::getAutomationMode() const noexcept { return impl->automationRecordMode; }

void SongController::setAutomationMode (int mode)
{
    impl->automationRecordMode = mode;

    // Existing recorders take the mode at once. handleParameterGesture() works it out again per
    // gesture, so a recorder whose parameter is not the target lane's goes back to 0 at its next
    // gesture.
    for (auto& [key, recorder] : impl->recorders)
        recorder.setMode (mode);
}

void SongController::setAutomationTargetLane (const juce::Uuid& laneId) { impl->automationTargetLane = laneId; }

//==============================================================================
void SongController::Impl::handleParameterGesture (const ParameterAddress& address, int phase, float value, int origin)
{
    const auto binding = registry.findBinding (address);
    const auto* spec = registry.findSpec (address);

    if (recording || spec == nullptr || ! spec->recordable || binding == nullptr)
        return;

    // The first gesture on a parameter creates its recorder. The mode stays 0 unless the target
    // lane controls the same owner and parameter.
    auto& recorder = recorders[address.toKey()];
    int mode = 0;

    for (const auto& lane : document.automation)
        if (lane.id == automationTargetLane && lane.address.ownerId == address.ownerId
            && lane.address.parameterId == address.parameterId)
            mode = automationRecordMode;

    if (recorder.getMode() != mode)
        recorder.setMode (mode);

    const auto beat = owner.getCurrentBeat();
    const auto v = binding->convertTo0to1 (value);

    if (phase == ParameterGesturePhase::begin)
        recorder.gestureBegan (beat, v, origin);
    else if (phase == ParameterGesturePhase::change)
        recorder.gestureChanged (beat, v, origin);
    else
        recorder.gestureEnded (beat);

    startTimerIfIdle();
    updateAutomationRecorders();
}

void SongController::Impl::updateAutomationRecorders()
{
    if (recording || recorders.empty())
        return;

    const auto beat = owner.getCurrentBeat();
    const bool playing = project.isPlaying();
    bool changed = false;

    for (auto& [key, recorder] : recorders)
    {
        if (playing)
            recorder.advance (beat);

        const auto& bindings = registry.getBindings();
        const auto found = std::find_if (bindings.begin(), bindings.end(),
                                         [&key = key] (const auto& b) { return b->spec.address.toKey() == key; });

        if (found != bindings.end())
        {
            const auto& binding = **found;
            const auto current = binding.getValue ? binding.getValue() : binding.cachedValue.load();
            // The base is the value without the gesture: the automation at this beat, or the
            // control's current value where no automation gives one.
            const auto base = automationValueAt (document.automation, binding.spec.address, beat)
                                  .value_or (binding.convertTo0to1 (current));
            const auto held = recorder.playbackValue (beat, base, document.tempo,
                                                      binding.spec.kind != ParameterValueKind::continuous);
            bridge->applyLiveValue (binding.spec.address, held.has_value()
                                                              ? std::optional<float> (binding.convertFrom0to1 (*held))
                                                              : std::nullopt);
        }

        // The call stands left of the || on purpose. With changed first, short-circuiting would
        // skip the remaining recorders once one had stored something.
        changed = storeFinishedEnvelopes (key, recorder) || changed;
    }

    if (changed)
    {
        owner.documentChanged (true);

        if (owner.onUndoPointRequested)
            owner.onUndoPointRequested();
    }
}

bool SongController::Impl::storeFinishedEnvelopes (const juce::String& key, AutomationRecorder& recorder)
{
    const auto envelopes = recorder.takeEnvelopes();
    bool stored = false;

    if (envelopes.empty())
        return false;

    for (auto& lane : document.automation)
    {
        // The key is compared with the lane's address without its occurrence, so the lane's own
        // occurrence plays no part in the match.
        if (lane.id != automationTargetLane || lane.address.withoutOccurrence().toKey() != key)
            continue;

        for (const auto& envelope : envelopes)
        {
            // Envelopes with no length or no points are skipped. If nothing else was taken the
            // result is false, and the caller reports no document change.
            if (envelope.lengthBeats > 0.0 && ! envelope.points.empty())
            {
                lane.envelopes.push_back (envelope);
                stored = true;
            }
        }
    }

    return stored;
}

void SongController::Impl::closeAutomationPasses()
{
    if (recorders.empty())
        return;

    const auto beat = owner.getCurrentBeat();
    bool changed = false;

    for (auto& [key, recorder] : recorders)
    {
        // The beat is read once before the loop, so the recorders all stop at the same position
        // before their envelopes are collected.
        recorder.stop (beat);
        changed = storeFinishedEnvelopes (key, recorder) || changed;
    }

    // No undo point: playback is released while a project is replaced or closed.
    if (changed)
    {
        document.sanitise();
        ++document.revision;
        store.documentEdited();
        notifyChanged();
    }
}

} // namespace kalvo::song
