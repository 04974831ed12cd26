/*
 * Carries out edits of the song document, switches between live and song mode, and tears playback
 * down. The state sits in Impl. Most edits change the document and end in documentChanged or
 * commitEdit, which sanitise it, raise its revision, tell the store and listeners, and set a
 * deadline that a timer tick later answers with builds. Mute and solo take a shorter path that
 * updates the players without sanitising. The mode is held twice, in document.enabled and in the
 * atomic songModeActive, and both must change together. releasePlayback runs before the document
 * is restored or cleared and before Impl is destroyed.
 */
#include "core/song/SongControllerImpl.h"
#include "song/playback/SongMidiOutputPlugin.h"

#include "base/Logger.h"
#include "composition/generators/Generator.h"
#include "composition/generators/LiveCode.h"
#include "composition/io/AudioInputNode.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/plugins/PluginNode.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "core/project/KalvoProject.h"
#include "core/project/RecipeCapture.h"
#include "core/song/SongRecorder.h"
#include "song/compiler/RecipeGraph.h"
#include "song/parameters/SongParameterIds.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
constexpr juce::uint32 sourceChoiceColour = 0xff6bbab0, endpointChoiceColour = 0xff89a9df;

// Setting the lowest bit makes the seed odd and therefore never zero: a random 6 becomes 7, a 0
// becomes 1.
juce::int64 randomOddSeed() { return juce::Random::getSystemRandom().nextInt64() | 1; }

juce::String shownName (const CompositionNode& node)
{
    return node.displayName.isNotEmpty() ? node.displayName : node.name;
}

bool isNoteSource (const CompositionNode* node)
{
    return isKind<Pattern> (node) || isKind<Rhythm> (node) || isKind<Generator> (node) || isKind<LiveCode> (node);
}

bool canBeSongEndpoint (const CompositionNode* node)
{
    // Plugin nodes are decided here and never reach the list below: an effect or a MIDI effect
    // processes what others play, so it cannot be the end of a part.
    if (auto* plugin = kindCast<PluginNode> (node))
        return ! plugin->isEffect() && ! plugin->midiEffect;

    return isKind<SampleSourceNode> (node) || isKind<AudioInputNode> (node) || isKind<MidiOutputNode> (node);
}

juce::String stateLetter (int index) { return juce::String::charToString ((juce::juce_wchar) ('A' + index)); }
}

//==============================================================================
SongController::Impl::Impl (SongController& o, KalvoProject& p)
    : owner (o), project (p), store (p.getSongDocumentStore()), document (store.getDocument()),
      bridge (std::make_unique<SongParameterBridge> (p.getSongAccess(), registry))
{
    // Mirrors document.enabled into an atomic, so that other threads can ask for the mode without
    // touching the document.
    songModeActive.store (document.enabled, std::memory_order_release);
    // The null occurrence asks for a lane that belongs to the whole song, not to one clip.
    // Repeated changes of the same control find the lane made by the first one.
    registry.onValueChanged = [this] (const ParameterAddress& address)
    { owner.getOrCreateAutomationLane (address, juce::Uuid::null()); };
    registry.onGesture = [this] (const ParameterAddress& address, int phase, float value, int origin)
    { handleParameterGesture (address, phase, value, origin); };
    takeRecorder = std::make_unique<SongRecorder> (*this);

    // Runs when the bridge has finished preparing automation. The mode may have been switched off
    // in the meantime, in which case the result is ignored.
    bridge->onPreparationFinished = [this]
    {
        if (! document.enabled)
            return;

        if (const auto error = bridge->getLastError(); error.isNotEmpty())
        {
            // A start that was waiting for the preparation is dropped, because what it waited for
            // has failed.
            pendingStart = false;
            statusMessage = error;
        }
        else
        {
            // While a clip build is running or an edit still waits for its deadline, the schedules
            // are not published from here, since the clips they describe are still about to
            // change.
            if (buildsInFlight.empty() && updateDeadlineMs <= 0.0)
                publishPlaybackSchedules (false);
        }

        updatePreparationStatus();
        notifyChanged();
    };
}

SongController::Impl::~Impl()
{
    // Both flags go up before the wait below, so that work still in progress can see that it
    // should end and that its owner is going away.
    aliveFlag->store (false, std::memory_order_release);
    cancelFlag->store (true, std::memory_order_release);
    stopTimer();

    // Interrupts running jobs and waits for them without a time limit (-1). Impl's members are
    // destroyed after this body, so no job may still be using them.
    if (workers != nullptr)
        workers->removeAllJobs (true, -1);
}

void SongController::Impl::notifyChanged()
{
    project.markChanged();

    // Calling an empty std::function throws, and the callback is optional.
    if (owner.onDocumentChanged)
        owner.onDocumentChanged();
}

void SongController::Impl::publishAfterEdit()
{
    // The loop is applied first, so listeners called by notifyChanged find the transport already
    // matching the document.
    applyTransportLoop();
    notifyChanged();
}

void SongController::Impl::commitEdit()
{
    // Sanitising comes first, so the new revision, the store and the mode flag all describe the
    // corrected document. documentChanged follows the same order.
    document.sanitise();
    ++document.revision;
    store.documentEdited();
    songModeActive.store (document.enabled, std::memory_order_release);
    publishAfterEdit();
    owner.scheduleUpdate();
}

void SongController::Impl::markEveryRecipeChanged()
{
    // The ids are copied so that the marking loop holds no iterator into document.recipes while
    // markRecipeChanged works on the document.
    std::vector<juce::Uuid> ids;

    for (const auto& recipe : document.recipes)
        ids.push_back (recipe.id);

    for (const auto& id : ids)
        document.markRecipeChanged (id);
}

void SongController::Impl::startTimerIfIdle()
{
    // Starting a running juce::Timer resets its countdown. Without this check, edits arriving
    // faster than the interval would keep postponing the tick.
    if (! isTimerRunning())
        startTimer (timerIntervalMs);
}

//==============================================================================
SongController::SongController (KalvoProject& project) : impl (std::make_unique<Impl> (*this, project)) {}

SongController::~SongController()
{
    // releasePlayback works through impl, so it must come before the reset. An exception that left
    // a destructor would end the program, hence the catch-all.
    try
    {
        releasePlayback();
    }
    catch (...)
    {
    }

    impl.reset();
}

SongDocument& SongController::getDocument() noexcept { return impl->document; }

juce::ValueTree SongController::getDocumentXml() const { return impl->store.save(); }

juce::String SongController::loadDocument (const juce::ValueTree& storedSong)
{
    // The players, recorders and builds belong to the old document, so they go before restore
    // replaces it.
    releasePlayback();
    const auto error = impl->store.restore (storedSong);
    auto& document = impl->document;
    // Done before the error return as well, so the flag follows whatever document the store holds
    // after a failed restore.
    impl->songModeActive.store (document.enabled, std::memory_order_release);
    impl->builtSignatures.clear();

    if (error.isNotEmpty())
        return error;

    // A build's length depends on which lanes drive the graph: the registry knows.
    if (! document.automation.empty())
        refreshParameterBridge();

    // Gives a signature to clips whose stored performance still fits their recipe. A performance
    // made at revision 3 counts while the recipe is at 3; once the recipe is at 4, the clip gets
    // no signature here.
    for (const auto& clip : document.clips)
        if (const auto* recipe = document.findRecipe (clip.recipeId))
            if (clip.performance != nullptr && clip.performance->recipeRevision == recipe->revision)
                impl->builtSignatures[clip.id] = impl->makeBuildSignature (clip, *recipe);

    return {};
}

void SongController::clearSong()
{
    releasePlayback();
    impl->store.clear();
    impl->songModeActive.store (false, std::memory_order_release);
    // releasePlayback leaves the state choices and built signatures alone, because they can
    // outlast a stop of playback. With the document gone they refer to nothing and are cleared
    // here.
    impl->stateChoices.clear();
    impl->builtSignatures.clear();
}

void SongController::documentChanged (bool rebuildAllRecipes)
{
    auto& document = impl->document;
    document.sanitise();
    ++document.revision;
    impl->store.documentEdited();
    impl->songModeActive.store (document.enabled, std::memory_order_release);

    // Recipes are marked before publishAfterEdit, so listeners called from there already see them
    // as changed.
    if (rebuildAllRecipes)
        impl->markEveryRecipeChanged();

    impl->publishAfterEdit();
    scheduleUpdate();
}

void SongController::scheduleUpdate()
{
    // Each call moves the deadline instead of adding another one. With the 100 ms quiet period,
    // edits at 0, 60 and 90 ms lead to one deadline at 190 ms. A value of 0 means that no update
    // is waiting.
    impl->updateDeadlineMs = juce::Time::getMillisecondCounterHiRes() + Impl::quietPeriodMs;
    impl->startTimerIfIdle();
}

//==============================================================================
bool SongController::isSongModeEnabled() const noexcept
{
    return impl->songModeActive.load (std::memory_order_acquire);
}

void SongController::setSongModeEnabled (bool on)
{
    auto& d = *impl;

    // Stands before the early return, so asking for live mode cancels a waiting start even when
    // the mode is already off.
    if (! on)
        d.pendingStart = false;

    if (on == d.document.enabled)
        return;

    // Playback stops while the old mode is still in force, before either copy of the flag changes.
    if (d.project.isPlaying())
        d.project.stop();

    d.document.enabled = on;
    d.songModeActive.store (on, std::memory_order_release);
    ++d.document.revision;
    d.store.documentEdited();

    if (on)
    {
        // Scene recalls and crossfades act on the live graph. One that is still pending would
        // otherwise take effect after the song has taken over.
        d.project.getSceneManager().cancelPendingRecalls();
        d.project.getSceneManager().cancelCrossfade();
        refreshParameterBridge();
        refreshMidiInputRouting();
        scheduleUpdate();
    }
    else
    {
        d.statusMessage = "Live mode";
        // The players are switched off but stay in their maps, so a later return to song mode can
        // use them again. Deleting them is left to releasePlayback.
        d.detachLiveNodes();

        for (auto& [id, player] : d.partPlayers)
            player->setSongEnabled (false);

        d.bridge->release();

        for (auto& [id, player] : d.partAudioPlayers)
            player->setSongEnabled (false);
    }

    // Runs in both directions and after the flag has changed, because the tempo to apply depends
    // on the mode just entered.
    d.applySongTempo();
    d.publishAfterEdit();
}

void SongController::createSong()
{
    auto& document = impl->document;

    // An existing song keeps its tempo, metre and sections; just an empty one takes them from the
    // project.
    if (document.sections.empty())
    {
        document.tempo = getProjectTempo();
        document.beatsPerBar = getProjectBeatsPerBar();
        SongSection intro;
        intro.id = juce::Uuid();
        intro.name = "Intro";
        intro.startBeat = 0.0;
        // Eight bars: at 4 beats per bar this is 32 beats. The lower bound of 1 keeps the section
        // from having zero length, giving 8 beats at least.
        intro.lengthBeats = 8.0 * std::max (1, document.beatsPerBar);
        document.sections.push_back (intro);
        impl->store.documentEdited();
    }

    setSongModeEnabled (true);
    // setSongModeEnabled returns early when song mode is already on, so the refresh is requested
    // here too.
    refreshParameterBridge();
}

bool SongController::isRecording() const noexcept { return impl->recording; }
bool SongController::isStartingPlayback() const noexcept { return impl->startingPlayback; }
bool SongController::isStoppingPlayback() const noexcept { return impl->stoppingPlayback; }

bool SongController::isPreparing() const
{
    return ! impl->buildsInFlight.empty() || impl->updateDeadlineMs > 0.0 || impl->bridge->isPreparing();
}

juce::String SongController::getPlaybackProblem() const { return impl->checkPlayable(); }

int SongController::getNumBuildsInFlight() const noexcept { return (int) impl->buildsInFlight.size(); }

bool SongController::isProjectPlaying() const { return impl->project.isPlaying(); }

double SongController::getCurrentBeat() const
{
    auto& project = impl->project;

    // In song mode the position is a time, which the edit's own tempo sequence turns into beats.
    // In live mode, or without an edit, the project's count is used.
    if (isSongModeEnabled())
        if (auto* edit = project.getEdit())
            return edit->tempoSequence.timeToBeats (edit->getTransport().getPosition());

    return project.getCurrentBeat();
}

double SongController::getProjectTempo() const { return impl->project.getTempo(); }
int SongController::getProjectBeatsPerBar() const { return impl->project.getBeatsPerBar(); }
bool SongController::hasLegacyArrangement() const { return impl->project.getArrangement().getSection (0) != nullptr; }
bool SongController::isSongTempoActive() const noexcept { return impl->songTempoInstalled; }
juce::String SongController::getStatusMessage() const { return impl->statusMessage; }

juce::String SongController::getClipStatusText (const juce::Uuid& clipId) const
{
    const auto* clip = impl->document.findClip (clipId);

    if (clip == nullptr)
        return {};

    // The checks are in order of precedence: live hides locked, and locked hides the build status.
    // A live clip whose last update failed therefore reads "Live".
    if (clip->live)
        return "Live";

    if (clip->lockedNotes)
        return "Locked notes";

    switch (clip->status)
    {
        case SongClipStatus::preparing: return "Preparing";
        case SongClipStatus::ready:
            // A default-constructed File stands for "no audio rendered", so a performance that has
            // a file is shown as frozen.
            return clip->performance != nullptr && clip->performance->audioFile != juce::File() ? "Frozen audio"
                                                                                                : "Ready";
        case SongClipStatus::updating: return "Updating - playing previous revision";
        case SongClipStatus::captureRequired: return "Capture required";
        case SongClipStatus::updateFailed: return "Update failed";
    }

    return {};
}

SongParameterRegistry& SongController::getParameterRegistry()
{
    // Fills the registry on first use, so callers need not refresh the bridge beforehand.
    if (impl->registry.getSpecs().empty())
        refreshParameterBridge();

    return impl->registry;
}

void SongController::refreshParameterBridge()
{
    auto& d = *impl;
    d.stateChoices.clear();
    // Held until the function returns, so the node list cannot change between collecting the
    // choices and refreshing the bridge.
    const juce::ScopedLock sl (d.project.getGraphLock());
    const auto& nodes = d.project.getNodes();

    for (const auto& endpoint : nodes)
    {
        if (! canBeSongEndpoint (endpoint.get()))
            continue;

        const auto upstream = collectUpstreamNodes (d.project, endpoint->getId());
        const auto partName = shownName (*endpoint);
        bool anySource = false;

        // Pairs the endpoint with every note source upstream of it, one choice per state. A
        // pattern "Riff" with two states feeding "Bass" gives "Riff A" and "Riff B", both on the
        // part "Bass". A source that feeds two endpoints is offered once for each.
        for (const auto& node : nodes)
        {
            if (upstream.count (node->getId()) == 0 || ! isNoteSource (node.get()))
                continue;

            anySource = true;

            for (int i = 0; i < node->getNumStates(); ++i)
                d.stateChoices.push_back ({ node->getId(), endpoint->getId(), i, partName,
                                            shownName (*node) + " " + stateLetter (i), sourceChoiceColour });
        }

        // With no note source upstream, the endpoint offers its own states and is named as both
        // source and endpoint. The second colour tells these choices apart.
        if (! anySource)
            for (int i = 0; i < endpoint->getNumStates(); ++i)
                d.stateChoices.push_back ({ endpoint->getId(), endpoint->getId(), i, partName,
                                            partName + " " + stateLetter (i), endpointChoiceColour });
    }

    d.bridge->refresh();
}

const std::vector<SongStateChoice>& SongController::getStateChoices() const noexcept { return impl->stateChoices; }

void SongController::releasePlayback()
{
    auto& d = *impl;
    // Open automation passes are closed first, while the recorders they belong to still exist; the
    // recorders are cleared further down.
    d.closeAutomationPasses();
    d.stopTimer();
    d.cancelFlag->store (true, std::memory_order_release);

    // The transport is stopped just when the song has players or captures in the edit, so
    // releasing an unused song does not interrupt live playback.
    if (! d.partPlayers.empty() || ! d.partAudioPlayers.empty() || ! d.inputPlayers.empty()
        || d.takeRecorder->hasCaptures())
        if (auto* edit = d.project.getEdit())
            edit->getTransport().stop (false, false, true);

    // From here on nothing is meant to play: live nodes are detached and builds cancelled before
    // the players and tracks they could refer to disappear.
    d.detachLiveNodes();
    d.cancelBuilds();
    d.updateDeadlineMs = 0.0;
    d.pendingStart = false;
    d.buildsDeferred = false;
    d.failedSignatures.clear();
    d.takeRecorder->release();
    d.recording = false;
    d.recorders.clear();
    d.automationDigest = {};

    // All three maps hold players that sit on tracks. Each is silenced first, then taken off its
    // track if the edit still exists and the player is still on one.
    for (auto* map : { &d.partPlayers, &d.partAudioPlayers, &d.inputPlayers })
    {
        for (auto& [id, player] : *map)
        {
            player->setSongEnabled (false);

            if (d.project.getEdit() != nullptr && player->getOwnerTrack() != nullptr)
                player->deleteFromParent();
        }

        map->clear();
    }

    // The output plugins sit on tracks that are deleted further down, and others may hold
    // references to them. Clearing the node here keeps a plugin that outlives the map from
    // pointing at a node.
    for (auto& [id, plugin] : d.midiOutputPlugins)
        if (auto* output = kindCast<SongMidiOutputPlugin> (plugin.get()))
            output->setOutputNode (nullptr);

    d.midiOutputPlugins.clear();

    if (auto* edit = d.project.getEdit())
        for (auto& [id, track] : d.midiOutputTracks)
            if (d.project.isEditTrack (track))
                edit->deleteTrack (track);

    d.midiOutputTracks.clear();
    d.audioReaderCache.clear();
    d.bridge->reset();
}

void SongController::resetPlaybackAnchor() { impl->tempoAppliedRevision = 0; }

const juce::Uuid& SongController::tempoOwnerId() { return SongParameterIds::songOwnerId(); }
ParameterAddress SongController::tempoParameterAddress() { return SongParameterIds::tempoAddress(); }

//==============================================================================
// Editing
SongPart& SongController::Impl::findOrAddPartForEndpoint (const juce::Uuid& endpoint, const juce::String& name,
                                                          juce::uint32 colour)
{
    // One part per endpoint: when it exists, name and colour are ignored. The returned reference
    // points into document.parts and becomes invalid when another part is added, so callers should
    // copy what they need.
    for (auto& part : document.parts)
        if (part.endpointNodeId == endpoint)
            return part;

    SongPart part;
    part.id = juce::Uuid();
    part.name = name;
    part.endpointNodeId = endpoint;
    part.colour = colour;
    document.parts.push_back (part);
    return document.parts.back();
}

juce::Uuid SongController::addSection (const juce::String& name, double lengthBeats)
{
    auto& document = impl->document;
    SongSection section;
    section.id = juce::Uuid();
    section.name = name;
    section.startBeat = document.getContentEndBeat();
    // A non-finite, zero or negative length becomes 1/960 beat, so a section always has some
    // extent; 16 stays 16.
    section.lengthBeats = std::isfinite (lengthBeats) ? std::max (lengthBeats, 1.0 / 960.0) : 1.0 / 960.0;
    document.sections.push_back (section);
    const auto id = section.id;
    documentChanged (false);
    return id;
}

juce::Uuid SongController::addClipForState (const SongStateChoice& choice, double start, double length)
{
    auto& d = *impl;
    auto& document = d.document;

    // Refused before anything in the document is touched, so a bad request leaves no part behind.
    if (d.project.findNode (choice.endpointNodeId) == nullptr || ! std::isfinite (start) || ! std::isfinite (length)
        || ! (length > 0.0))
        return juce::Uuid::null();

    // The id is copied, not the reference. A part that is new here cannot fail the overlap test
    // below, because no clip carries its id yet; a refusal therefore never leaves an empty part.
    const auto partId = d.findOrAddPartForEndpoint (choice.endpointNodeId, choice.partName, choice.colour).id;
    // Only the start moves and the length stays: a request for beat -2 with length 8 covers 0 to
    // 8.
    start = std::max (start, 0.0);

    for (const auto& clip : document.clips)
    {
        // Ranges include their start but not their end. Next to a clip covering 0 to 8, a new clip
        // at 8 is accepted, while one at 7 is refused.
        if (clip.partId == partId && start < clip.startBeat + clip.lengthBeats && start + length > clip.startBeat)
        {
            d.statusMessage = "That part already contains a clip in this range.";
            d.notifyChanged();
            return juce::Uuid::null();
        }
    }

    SongRecipe recipe;
    recipe.id = juce::Uuid();
    recipe.revision = 1;
    recipe.name = choice.label;
    recipe.graph = captureRecipeGraph (d.project, choice.sourceNodeId, choice.endpointNodeId, choice.stateIndex);
    recipe.seed = randomOddSeed();
    recipe.lengthBeats = length;

    SongClip clip;
    clip.id = juce::Uuid();
    clip.partId = partId;

    // A clip belongs to the section in which it starts, even when it runs past that section's end.
    // If no section contains the start, the section id keeps its default.
    for (const auto& section : document.sections)
    {
        if (start >= section.startBeat && start < section.startBeat + section.lengthBeats)
        {
            clip.sectionId = section.id;
            break;
        }
    }

    clip.recipeId = recipe.id;
    clip.name = choice.label;
    clip.startBeat = start;
    clip.lengthBeats = length;
    // Taken before the clip is moved into the document, after which the local must not be read.
    const auto clipId = clip.id;
    document.recipes.push_back (std::move (recipe));
    document.clips.push_back (std::move (clip));

    // Placing a clip implies song mode. The switch publishes on its own, and commitEdit then
    // sanitises and schedules the build for the new clip.
    if (! document.enabled)
        setSongModeEnabled (true);

    d.commitEdit();
    return clipId;
}

void SongController::rerollClip (const juce::Uuid& clipId)
{
    auto& document = impl->document;
    auto* clip = document.findClip (clipId);
    auto* recipe = clip != nullptr ? document.findRecipe (clip->recipeId) : nullptr;

    if (recipe == nullptr)
        return;

    // The seed belongs to the recipe, so any other clip with the same recipe id gets the new
    // variation as well.
    recipe->seed = randomOddSeed();
    // Locked notes would contradict the request for a new variation, so the lock is released.
    clip->lockedNotes = false;
    document.markRecipeChanged (recipe->id);
    documentChanged (false);
}

void SongController::updateRecipeNode (const juce::Uuid& clipId, const CompositionNode& node)
{
    auto& document = impl->document;
    auto* clip = document.findClip (clipId);
    auto* recipe = clip != nullptr ? document.findRecipe (clip->recipeId) : nullptr;

    if (recipe == nullptr)
        return;

    auto tree = findRecipeGraphNode (recipe->graph, node.getId());

    if (! tree.isValid())
        return;

    // A ValueTree refers to shared data, so changing the parent changes the recipe's own graph.
    // The new state goes in at the old index to keep the order of its siblings, and it is copied
    // because a tree can have just one parent.
    auto parent = tree.getParent();
    const auto index = parent.indexOf (tree);
    parent.removeChild (tree, nullptr);
    parent.addChild (node.saveState().createCopy(), index, nullptr);
    document.markRecipeChanged (recipe->id);
    documentChanged (false);
}

std::unique_ptr<CompositionNode> SongController::createClipSourceNode (const juce::Uuid& clipId) const
{
    const auto& document = impl->document;
    const auto* clip = document.findClip (clipId);
    const auto* recipe = clip != nullptr ? document.findRecipe (clip->recipeId) : nullptr;

    if (recipe == nullptr)
        return {};

    // Builds a separate node from the recipe's stored source state. Changes to it do not reach the
    // song until the node is handed to updateRecipeNode. An unknown clip, recipe or source node
    // gives null.
    const juce::Uuid sourceId (recipe->graph.getProperty (RecipeGraph::primarySourceId).toString());
    const auto tree = findRecipeGraphNode (recipe->graph, sourceId);

    if (! tree.isValid())
        return {};

    return createFromState (tree);
}

void SongController::setClipLive (const juce::Uuid& clipId, bool live)
{
    auto* clip = impl->document.findClip (clipId);

    if (clip == nullptr)
        return;

    clip->live = live;
    documentChanged (false);
}

void SongController::setClipNotesLocked (const juce::Uuid& clipId, bool locked)
{
    auto* clip = impl->document.findClip (clipId);

    if (clip == nullptr)
        return;

    // Locking keeps the notes of an existing performance, so there must be one. Unlocking is
    // allowed at any time.
    if (locked && clip->performance == nullptr)
    {
        impl->statusMessage = "Prepare this variation before locking its notes.";
        impl->notifyChanged();
        return;
    }

    clip->lockedNotes = locked;
    documentChanged (false);
}

void SongController::setPartMuted (const juce::Uuid& partId, bool muted)
{
    auto& d = *impl;
    auto* part = d.document.findPart (partId);

    if (part == nullptr || part->muted == muted)
        return;

    part->muted = muted;
    // Muting changes neither recipes nor clip positions, so this skips documentChanged with its
    // sanitising and its build deadline, and just passes the new audibility to the players.
    ++d.document.revision;
    d.store.documentEdited();
    d.applyPartAudibility();
    d.notifyChanged();

    if (muted)
        return;

    // Unmuting may reveal clips whose performance is absent or out of date. One such clip is
    // enough, since a single update covers the whole song; live and muted clips do not count.
    for (const auto& clip : d.document.clips)
    {
        if (clip.partId != partId || clip.live || clip.muted)
            continue;

        if (clip.performance == nullptr || clip.status == SongClipStatus::preparing
            || clip.status == SongClipStatus::updating)
        {
            scheduleUpdate();
            break;
        }
    }
}

void SongController::setPartSolo (const juce::Uuid& partId, bool solo)
{
    auto& d = *impl;
    auto* part = d.document.findPart (partId);

    if (part == nullptr || part->solo == solo)
        return;

    part->solo = solo;
    ++d.document.revision;
    d.store.documentEdited();
    d.applyPartAudibility();
    d.notifyChanged();
}

void SongController::Impl::applyPartAudibility()
{
    if (document.parts.empty())
        return;

    // One solo anywhere silences every part without solo, and mute wins over solo. With A soloed,
    // B plain and C both soloed and muted, just A is heard.
    const bool anySolo = std::any_of (document.parts.begin(), document.parts.end(), [] (auto& p) { return p.solo; });

    for (const auto& part : document.parts)
    {
        const bool audible = ! (part.muted || (anySolo && ! part.solo));

        for (auto* map : { &partPlayers, &partAudioPlayers })
            if (auto it = map->find (part.id); it != map->end())
                it->second->setAudible (audible);
    }
}

void SongController::returnToSongAutomation()
{
    // Every held control lets go and an open Latch or Touch pass is closed here.
    const auto beat = getCurrentBeat();

    // All recorders stop at the same beat, read once above. They stop before the overrides are
    // cleared, so closing a pass comes ahead of the jump back to the song's values.
    for (auto& [key, recorder] : impl->recorders)
        recorder.stop (beat);

    impl->updateAutomationRecorders();
    impl->bridge->clearOverrides();
    impl->publishPlaybackSchedules (false);
    impl->statusMessage = "Following song automation";
}

std::optional<float> SongController::getLiveValue (const ParameterAddress& address) const
{
    return impl->bridge != nullptr ? impl->bridge->getLiveValue (address) : std::nullopt;
}

juce::Uuid SongController::getOrCreateAutomationLane (const ParameterAddress& address, const juce::Uuid& occurrence)
{
    auto& d = *impl;
    auto& document = d.document;
    auto resolved = d.registry.resolve (address);

    // An explicit occurrence replaces the one in the address, which makes the lane apply to that
    // clip alone.
    if (! occurrence.isNull())
        resolved.occurrenceId = occurrence;

    // An address has one lane. Finding it brings it into focus but changes nothing, so there is no
    // commit and no undo point.
    for (const auto& lane : document.automation)
    {
        if (lane.address == resolved)
        {
            if (onFocusLaneRequested)
                onFocusLaneRequested (lane.id);

            return lane.id;
        }
    }

    const auto* spec = d.registry.findSpec (resolved);
    SongAutomationLane lane;
    lane.id = juce::Uuid();
    lane.address = resolved;
    lane.name = spec != nullptr ? spec->group + " / " + spec->name : resolved.parameterId;

    AutomationEnvelope envelope;
    envelope.id = juce::Uuid();
    envelope.startBeat = 0.0;
    // A lane for the whole song reaches to the end of the content, and at least 4 beats in an
    // empty song.
    envelope.lengthBeats = std::max (document.getContentEndBeat(), 4.0);

    // A lane for one clip takes that clip's range. If the occurrence matches no clip, the range of
    // the whole song stays.
    if (const auto* clip = occurrence.isNull() ? nullptr : document.findClip (occurrence))
    {
        envelope.startBeat = clip->startBeat;
        envelope.lengthBeats = clip->lengthBeats;
    }

    float value = 0.5f;

    // Points hold normalised values, so the control's current plain value is converted. With a
    // linear range of 0 to 200, a value of 50 becomes 0.25. Without a binding the middle, 0.5, is
    // used.
    if (const auto binding = d.registry.findBinding (resolved))
        value = binding->convertTo0to1 (binding->cachedValue.load());

    // Parameters that are not continuous hold each value until the next point, because values in
    // between would have no meaning for them. An unknown parameter is treated as continuous.
    const int interpolation = spec != nullptr && spec->kind != ParameterValueKind::continuous
                                  ? AutomationInterpolation::step
                                  : AutomationInterpolation::linear;
    // Point positions count from the envelope's start, not the song's: for a clip at beat 16 with
    // length 8 they are 0 and 8. Two equal values make a flat line, so a new lane starts out at
    // the control's present value.
    envelope.points.push_back ({ 0.0, value, interpolation, 0.0f, 0.0f, 1.0f });
    envelope.points.push_back ({ envelope.lengthBeats, value, interpolation, 0.0f, 0.0f, 1.0f });
    lane.envelopes.push_back (std::move (envelope));
    const auto id = lane.id;
    document.automation.push_back (std::move (lane));
    // Committed before the callbacks, so the undo point includes the lane and the listener asked
    // to focus it can find it in the document.
    d.commitEdit();

    if (onUndoPointRequested)
        onUndoPointRequested();

    if (onFocusLaneRequested)
        onFocusLaneRequested (id);

    return id;
}

void SongController::runTimerTickForTesting() { impl->timerCallback(); }
bool SongController::isTimerRunning() const { return impl->isTimerRunning(); }

} // namespace kalvo::song
