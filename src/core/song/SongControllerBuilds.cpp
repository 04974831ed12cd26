/*
 * Turns song clips into playable performances on worker threads, brings the results back to the
 * message thread and keeps the song tempo in step. launchBuilds picks the clips whose signature
 * changed, copies their input into a job and queues it; the result returns through
 * onBuildFinished, which drops it when the generation, recipe revision or signature has moved on.
 * freezeClip takes the same road with an audio render. buildsInFlight, nativeJobs, the cancel flag
 * and buildGeneration tie the steps together. The timer runs due build passes, follows tempo
 * changes, frees retired schedules and stops itself when nothing is pending.
 */
#include "core/song/SongControllerImpl.h"
#include "core/song/SongRecorder.h"

#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "audio/mastering/MasteringChainPlugin.h"
#include "core/project/KalvoProject.h"
#include "song/compiler/SongCompiler.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
// Two native renders can fill the whole pool, and plain compiles then queue until one of them
// ends.
constexpr int numBuildWorkers = 2;
const juce::Identifier requiresAudioProperty ("requiresAudio");
const juce::Identifier tempoProperty ("tempo");
const juce::Identifier recordedAudioProperty ("recordedAudio");

/** Everything one build reads, copied at launch; released on the message thread. */
struct BuildJob
{
    /** Touched only on the message thread, after the alive check. */
    SongController::Impl* impl = nullptr;
    // Both flags are shared, so a job can still read them after the controller is gone or has
    // swapped in a new cancel flag.
    std::shared_ptr<std::atomic<bool>> alive, cancel;
    juce::Uuid clipId;
    juce::uint64 generation = 0, recipeRevision = 0;
    juce::String signature;
    SongRecipe recipe;
    SongCompileContext context;
    /** Owned by the controller's nativeJobs until the result is back. */
    SongNativeAudioJob* native = nullptr;
    // Travels through to onBuildFinished, where a successful freeze also takes the clip out of
    // live mode and asks for an undo point.
    bool freeze = false;
    SongCompileResult result;
};

// A default-constructed file marks a performance that holds MIDI events but no audio.
bool hasAudio (const SongClip& clip)
{
    return clip.performance != nullptr && clip.performance->audioFile != juce::File();
}
}

//==============================================================================
juce::String SongController::Impl::makeBuildSignature (const SongClip& clip, const SongRecipe& recipe)
{
    // The length a build compiles depends on the registry: a clip built before its
    // lanes were known is built again once they are.
    return song::makeBuildSignature (document, clip, recipe, automationDigest.get (document)) + "|"
           + juce::String (buildLengthBeats (clip, recipe), 9);
}

// With a recipe of 4 beats and a clip of 16 beats at source offset 2, a matching graph lane gives
// max (4, 16 + 2) = 18 beats; without one the length stays 4.
double SongController::Impl::buildLengthBeats (const SongClip& clip, const SongRecipe& recipe) const
{
    // Automation of the graph's own parameters runs to the clip's end.
    for (const auto& lane : document.automation)
    {
        const auto* spec = registry.findSpec (lane.address);

        // A lane with a null occurrence id concerns every clip, one with an id just that clip. The
        // first match is enough, because the result does not depend on which lane it was.
        if (lane.enabled && (lane.address.occurrenceId.isNull() || lane.address.occurrenceId == clip.id)
            && spec != nullptr && spec->category == ParameterCategory::graphParameter)
            return std::max (recipe.lengthBeats, clip.lengthBeats + clip.sourceOffsetBeats);
    }

    return recipe.lengthBeats;
}

// Decides between an audio render and a plain compile. A clip that already carries audio stays
// native, so a frozen clip is rendered again rather than turned back into MIDI.
bool SongController::Impl::isNativePart (const SongPart& part, const SongRecipe& recipe, const SongClip& clip) const
{
    const auto* node = project.findNode (part.endpointNodeId);
    return isKind<SampleSourceNode> (node) || hasAudio (clip)
           || (bool) recipe.graph.getProperty (requiresAudioProperty, false);
}

juce::File SongController::Impl::nativeAssetFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("kalvo_waves")
        .getChildFile ("song");
}

SongCompileContext SongController::Impl::makeCompileContext (const SongPart& part, const SongClip& clip) const
{
    SongCompileContext context;
    context.endpointNodeId = part.endpointNodeId;
    context.tempo = document.tempo;
    context.beatsPerBar = document.beatsPerBar;
    // Song beat of the recipe's beat 0. A clip at beat 16 with source offset 4 gives 12, so recipe
    // beat 4 sounds at the clip's start; buildPartSchedules places events by the same sum.
    context.songBeatOffset = clip.startBeat - clip.sourceOffsetBeats;
    context.clipId = clip.id;
    context.songLanes = document.automation;
    context.eventBudget = SongCompileContext::defaultEventBudget;
    return context;
}

// The worker uses native as a plain pointer, so the caller must have stored its owner in
// nativeJobs before calling.
void SongController::Impl::addBuildJob (const SongClip& clip, const SongRecipe& recipeCopy, juce::uint64 recipeRevision,
                                        const juce::String& signature, SongCompileContext context,
                                        SongNativeAudioJob* native, bool freeze)
{
    auto job = std::make_shared<BuildJob>();
    job->impl = this;
    job->alive = aliveFlag;
    job->cancel = cancelFlag;
    job->clipId = clip.id;
    // Stamped now and compared when the result arrives: cancelBuilds raises the counter, which
    // makes results already on their way stale.
    job->generation = buildGeneration;
    job->recipeRevision = recipeRevision;
    job->signature = signature;
    job->recipe = recipeCopy;
    job->context = std::move (context);
    job->native = native;
    job->freeze = freeze;

    if (workers == nullptr)
        workers = std::make_unique<juce::ThreadPool> (numBuildWorkers);

    workers->addJob (
        [job]() mutable
        {
            // Native jobs were prepared on the message thread, so just the render runs here. The
            // result is complete before the callback is posted, and the worker does not touch the
            // job after that.
            if (job->native != nullptr)
                job->result = job->native->render (job->cancel.get());
            else
                job->result = SongCompiler::compile (job->recipe, job->context, job->cancel.get());

            // The job moves into the message thread's callback, which drops the
            // last reference there.
            juce::MessageManager::callAsync (
                [job = std::move (job)]
                {
                    // Must come before any use of impl, which may point to a destroyed controller
                    // by the time the callback runs.
                    if (! job->alive->load (std::memory_order_acquire))
                        return;

                    job->impl->onBuildFinished (job->clipId, job->generation, job->recipeRevision, job->signature,
                                                job->result, job->freeze);
                });
        });
}

void SongController::Impl::cancelBuilds()
{
    // Raised before the wait below, so that running jobs can end early instead of holding up the
    // message thread for a full render.
    cancelFlag->store (true, std::memory_order_release);

    // Waits without a time limit. The native jobs may be destroyed below because no worker can
    // hold a pointer to one after this.
    if (workers != nullptr)
        workers->removeAllJobs (true, -1);
    // Results already posted to the message thread still arrive. With the counter going from 7 to
    // 8, a callback that carries 7 returns at the top of onBuildFinished.
    ++buildGeneration;
    buildsInFlight.clear();
    // No worker renders any more: the jobs' edits and plug-ins go here, on the message thread.
    nativeJobs.clear();
}

void SongController::Impl::launchBuilds()
{
    // Zero means that no pass is due; the end of this method or a later request arms it again.
    updateDeadlineMs = 0.0;
    buildsDeferred = false;
    int nativeStarted = 0;

    // A new flag object replaces the raised one. Lowering the old flag would also revive jobs that
    // still hold it.
    if (cancelFlag->load (std::memory_order_acquire))
        cancelFlag = std::make_shared<std::atomic<bool>> (false);

    for (auto& clip : document.clips)
    {
        // A clip in flight is left alone even if it was edited since: onBuildFinished compares
        // signatures and asks for another pass.
        if (clip.live || clip.muted || buildsInFlight.count (clip.id) != 0)
            continue;

        const auto* recipe = document.findRecipe (clip.recipeId);
        const auto* part = document.findPart (clip.partId);

        if (recipe == nullptr || part == nullptr)
            continue;

        // Here the performance is the recording itself, and a build would replace it.
        const bool recordedAudio = clip.lockedNotes && clip.performance != nullptr
                                   && (bool) clip.performance->controls.getProperty (recordedAudioProperty, false);

        // Locked MIDI is final too. Locked notes with rendered audio go on, since the audio has to
        // follow changes to the sound; the notes are handed to the build below.
        if (recordedAudio || (clip.lockedNotes && clip.performance != nullptr && ! hasAudio (clip)))
            continue;

        const auto signature = makeBuildSignature (clip, *recipe);

        // The lookup gives an empty string for a clip with no noted build. A signature contains at
        // least a "|", so the two differ and the clip is built.
        if (clip.performance != nullptr && builtSignatures[clip.id] == signature)
            continue;

        // The same input would fail again, so the clip waits until its signature changes or its
        // status leaves the two failed states.
        if (auto failed = failedSignatures.find (clip.id);
            failed != failedSignatures.end() && failed->second == signature
            && (clip.status == SongClipStatus::captureRequired || clip.status == SongClipStatus::updateFailed))
            continue;

        const bool native = isNativePart (*part, *recipe, clip);

        // Preparing a native job runs on the message thread, so one pass starts at most one, and
        // none while maxNativeJobs are held.
        if (native && (nativeStarted > 0 || (int) nativeJobs.size() >= maxNativeJobs))
        {
            buildsDeferred = true;
            continue;
        }

        auto context = makeCompileContext (*part, clip);

        if (clip.lockedNotes)
            context.lockedPerformance = clip.performance;

        // The longer length goes into a copy, leaving the document's recipe as it is. The
        // signature already includes that length.
        auto recipeCopy = *recipe;
        recipeCopy.lengthBeats = buildLengthBeats (clip, *recipe);

        // The old performance stays in the clip while it is updating; preparing means there is
        // none yet.
        clip.status = clip.performance != nullptr ? SongClipStatus::updating : SongClipStatus::preparing;
        buildsInFlight[clip.id] = buildGeneration;
        SongNativeAudioJob* nativeJob = nullptr;

        if (native)
        {
            ++nativeStarted;
            // A job that cannot render still runs: its render reports why.
            auto job = SongNativeAudioJob::prepare (project.getEngine(), recipeCopy, context, nativeAssetFolder());
            nativeJob = job.get();
            // The map takes ownership before the worker gets the plain pointer.
            nativeJobs[clip.id] = std::move (job);
        }

        addBuildJob (clip, recipeCopy, recipe->revision, signature, std::move (context), nativeJob, false);
    }

    // Take native clips A, B and C. This pass starts A and sets a retry; the next starts B, leaves
    // C deferred and sets none because both slots are taken. When A or B ends, onBuildFinished
    // finds no deadline and schedules the pass for C.
    if (buildsDeferred && (int) nativeJobs.size() < maxNativeJobs)
        updateDeadlineMs = juce::Time::getMillisecondCounterHiRes() + nativeRetryMs;

    // updatePreparationStatus recognises progress messages by the word "Preparing" at their start
    // and replaces them later.
    if (! buildsInFlight.empty())
        statusMessage = "Preparing " + juce::String ((int) buildsInFlight.size()) + " song variations";

    // Covers edits that need no build, such as a changed position with an unchanged signature.
    // Otherwise the last result publishes.
    if (buildsInFlight.empty() && ! buildsDeferred)
        publishPlaybackSchedules (false);

    // Can start a pending playback, so it has to follow the publish above.
    updatePreparationStatus();
    // This pass changes clip statuses and no automation, so the digest is carried to the new
    // revision. The new number also makes the next timer tick run applySongTempo.
    const auto oldRevision = document.revision++;
    automationDigest.carryOver (oldRevision, document.revision);
    notifyChanged();
}

// Renders one clip to audio in the background. An empty return means the render was queued, not
// that it succeeded; later failures show in the clip's diagnostic and the status message.
juce::String SongController::freezeClip (const juce::Uuid& clipId)
{
    auto& d = *impl;
    auto* clip = d.document.findClip (clipId);

    if (clip == nullptr)
        return "Select a clip to freeze.";

    // Both maps hold one entry per clip, so a second job would destroy the one a worker may be
    // rendering.
    if (d.buildsInFlight.count (clipId) != 0)
        return "Wait for this variation to finish preparing before freezing it.";

    const auto* recipe = d.document.findRecipe (clip->recipeId);
    const auto* part = d.document.findPart (clip->partId);

    if (recipe == nullptr || part == nullptr)
        return "This clip has a missing source.";

    auto context = d.makeCompileContext (*part, *clip);
    // Passed whether or not the notes are locked, unlike in launchBuilds; it is null for a clip
    // that was never built.
    context.lockedPerformance = clip->performance;
    auto recipeCopy = *recipe;
    // The render must cover the whole clip: a recipe of 4 beats, a clip of 8 at offset 2 and a
    // performance of 12 give max (4, 10, 12) = 12.
    recipeCopy.lengthBeats = std::max (recipeCopy.lengthBeats, clip->lengthBeats + clip->sourceOffsetBeats);

    if (clip->performance != nullptr)
        recipeCopy.lengthBeats = std::max (recipeCopy.lengthBeats, clip->performance->lengthBeats);

    if (d.cancelFlag->load (std::memory_order_acquire))
        d.cancelFlag = std::make_shared<std::atomic<bool>> (false);

    auto job = SongNativeAudioJob::prepare (d.project.getEngine(), recipeCopy, context, Impl::nativeAssetFolder());

    // Returns before anything is registered, so a refused freeze leaves the clip and both maps
    // untouched.
    if (const auto error = job->getError(); error.isNotEmpty())
        return error;

    // Made from the document's recipe, not the lengthened copy, because onBuildFinished recomputes
    // it from the document and would otherwise discard the render.
    const auto signature = d.makeBuildSignature (*clip, *recipe);
    d.buildsInFlight[clipId] = d.buildGeneration;
    auto* nativeJob = job.get();
    d.nativeJobs[clipId] = std::move (job);
    d.addBuildJob (*clip, recipeCopy, recipe->revision, signature, std::move (context), nativeJob, true);
    d.statusMessage = "Freezing " + clip->name;
    d.startTimerIfIdle();
    d.notifyChanged();
    return {};
}

void SongController::Impl::onBuildFinished (const juce::Uuid& clipId, juce::uint64 generation,
                                            juce::uint64 recipeRevision, const juce::String& signature,
                                            const SongCompileResult& result, bool fromFreeze)
{
    // The maps must stay untouched here: cancelBuilds has cleared them, and an entry under this id
    // now belongs to a newer build.
    if (generation != buildGeneration)
        return;

    buildsInFlight.erase (clipId);
    // The render is over, so its job can go. The result lives in the BuildJob and stays valid.
    nativeJobs.erase (clipId);

    // launchBuilds sets no retry while the native slots are full, so the slot freed here has to
    // trigger the next pass.
    if (buildsDeferred && updateDeadlineMs <= 0.0)
        owner.scheduleUpdate();

    auto* clip = document.findClip (clipId);

    if (clip == nullptr)
    {
        failedSignatures.erase (clipId);
        owner.scheduleUpdate();
        return;
    }

    const auto* recipe = document.findRecipe (clip->recipeId);

    if (recipe == nullptr)
    {
        owner.scheduleUpdate();
        return;
    }

    // The document changed during the build. The result is dropped and, as the clip is no longer
    // in flight, the next pass can build it again.
    if (recipe->revision != recipeRevision || makeBuildSignature (*clip, *recipe) != signature)
    {
        owner.scheduleUpdate();
        return;
    }

    // A success without a performance counts as a failure. The clip keeps its earlier performance,
    // and the noted signature stops launchBuilds from repeating the same attempt.
    if (result.kind != SongCompileResult::success || result.performance == nullptr)
    {
        failedSignatures[clipId] = signature;
        clip->diagnostic = result.message;
        clip->status = result.kind == SongCompileResult::captureRequired ? SongClipStatus::captureRequired
                                                                         : SongClipStatus::updateFailed;
        statusMessage = clip->name + ": " + result.message;
    }
    else
    {
        auto performance = result.performance;

        if (performance->audioFile != juce::File())
        {
            // The tempo stamp lets buildPartSchedules turn beats into seconds of this file. The
            // result's performance is shared and its controls tree is held by reference, so both
            // are copied before the write.
            auto copy = std::make_shared<PerformanceRevision> (*performance);
            copy->controls = performance->controls.createCopy();
            copy->controls.setProperty (tempoProperty, document.tempo, nullptr);
            performance = std::move (copy);
        }

        clip->performance = std::move (performance);
        failedSignatures.erase (clipId);

        if (fromFreeze)
            clip->live = false;

        clip->status = SongClipStatus::ready;
        clip->diagnostic.clear();
        builtSignatures[clipId] = signature;
    }

    const auto oldRevision = document.revision++;
    automationDigest.carryOver (oldRevision, document.revision);

    // With five builds running, the first four results are stored and the fifth publishes them
    // together.
    if (buildsInFlight.empty() && ! buildsDeferred)
        publishPlaybackSchedules (false);

    notifyChanged();

    // Asked for last, when the clip already holds its audio and listeners have been told.
    if (fromFreeze && clip->status == SongClipStatus::ready && owner.onUndoPointRequested)
        owner.onUndoPointRequested();

    if (buildsInFlight.empty())
    {
        if (! owner.isPreparing() && isPlayable())
            statusMessage = "Song ready";

        updatePreparationStatus();
    }
}

// Settles a waiting start once preparation is over: it either plays or gives the reason it cannot.
void SongController::Impl::updatePreparationStatus()
{
    if (! document.enabled)
    {
        pendingStart = false;
        return;
    }

    if (owner.isPreparing())
        return;

    const auto reason = checkPlayable();

    if (pendingStart)
    {
        if (reason.isNotEmpty())
        {
            pendingStart = false;
            statusMessage = reason;
        }
        else
        {
            // beginPlayback clears pendingStart itself, or keeps it set if preparation has begun
            // again.
            beginPlayback (pendingStartBeat);
        }

        return;
    }

    // Replaces progress text alone, so the message of a failed build stays visible.
    if (statusMessage.startsWith ("Preparing"))
        statusMessage = reason.isNotEmpty() ? reason : (project.isPlaying() ? "Playing song" : "Song ready");
}

//==============================================================================
bool SongController::Impl::writeTempoSequence (const SongTempoPoints& points, engine::TempoSequence& sequence)
{
    // The return value tells whether the sequence was changed; an empty list leaves it alone.
    if (points.empty())
        return false;

    // The edit ramps where the map ramps, so the transport and the clock agree.
    const auto curveOf = [] (const SongTempoPoint& p)
    { return p.step ? engine::TempoSequence::stepCurve : engine::TempoSequence::rampCurve; };
    // An equal map is not rewritten, so edits that leave the tempo alone do not move the
    // transport. Equal counts also keep getTempo within range in the loop.
    bool same = sequence.getNumTempos() == (int) points.size();

    for (int i = 0; same && i < (int) points.size(); ++i)
    {
        const auto* setting = sequence.getTempo (i);
        const auto& point = points[(size_t) i];
        same = std::abs (setting->getStartBeat() - point.beat) <= 1.0e-9
               && std::abs (setting->getBpm() - point.bpm) <= 1.0e-6
               && std::abs (setting->getCurve() - curveOf (point)) <= 1.0e-6f;
    }

    if (same)
        return false;

    // Removes from the end down to one setting, which is then rewritten in place while the other
    // points are inserted after it.
    while (sequence.getNumTempos() > 1)
        sequence.removeTempo (sequence.getNumTempos() - 1);

    if (sequence.getNumTempos() == 0)
        sequence.insertTempo (0.0, points.front().bpm, curveOf (points.front()));
    else
    {
        sequence.getTempo (0)->setBpm (points.front().bpm);
        sequence.getTempo (0)->setCurve (curveOf (points.front()));
    }

    for (size_t i = 1; i < points.size(); ++i)
        sequence.insertTempo (points[i].beat, points[i].bpm, curveOf (points[i]));

    return true;
}

void SongController::Impl::applySongTempo()
{
    tempoAppliedRevision = document.revision;
    SongTempoPoints points;

    if (document.enabled && project.getLinkMode() == 0)
        points = buildSongTempoPoints (document);

    if (! points.empty() && ! SongTempoMap::isConstant (points))
    {
        // Read before the sequence changes: the same time in seconds falls on another beat
        // afterwards, and the transport is set back to this beat.
        const auto beat = owner.getCurrentBeat();

        if (auto* edit = project.getEdit())
            if (writeTempoSequence (points, edit->tempoSequence) && project.isPlaying())
                edit->getTransport().setPosition (edit->tempoSequence.beatsToTime (std::max (beat, 0.0)));

        // Moves the points away, so it must follow writeTempoSequence.
        project.setTempoAutomation (std::make_shared<const SongTempoMap> (std::move (points)));
        songTempoInstalled = true;
    }
    else if (songTempoInstalled)
    {
        songTempoInstalled = false;
        project.setTempoAutomation (nullptr);
        project.syncEditTempo (project.getTempo());
        // Counts any revision raised by the calls above as applied, so the timer does not come
        // back for it.
        tempoAppliedRevision = document.revision;
    }
}

//==============================================================================
void SongController::Impl::timerCallback()
{
    if (tempoAppliedRevision != document.revision)
        applySongTempo();

    if (auto* chain = project.getMasteringChain(); chain != nullptr && chain->consumeBypassChange())
        if (auto* edit = project.getEdit())
            edit->restartPlayback();

    if (songTempoInstalled && project.isPlaying())
    {
        const auto drift = owner.getCurrentBeat() - project.getCurrentBeat();

        // 0.01 beat is 5 ms at 120 BPM; smaller differences are left uncorrected.
        if (std::abs (drift) > 0.01)
            project.getClock().nudge (drift);
    }

    // The document takes over the project's tempo. Build contexts carry it, so every recipe is
    // marked changed; the values then agree and the next tick skips this.
    if (document.enabled && std::abs (document.tempo - project.getTempo()) > 0.001)
    {
        document.tempo = project.getTempo();
        document.beatsPerBar = project.getBeatsPerBar();

        markEveryRecipeChanged();

        owner.scheduleUpdate();
        notifyChanged();
    }

    if (updateDeadlineMs > 0.0 && updateDeadlineMs <= juce::Time::getMillisecondCounterHiRes())
        launchBuilds();

    takeRecorder->drainPlayers();
    updateAutomationRecorders();

    for (auto* map : { &partPlayers, &partAudioPlayers })
        for (auto& [id, player] : *map)
            player->releaseRetiredSchedules();

    bridge->releaseRetiredPlans();

    // Asked now: the build pass above may have started a deferred playback.
    if (buildsInFlight.empty() && updateDeadlineMs <= 0.0 && ! recording && ! project.isPlaying())
        stopTimer();
}

} // namespace kalvo::song
