/*
 * Stores full snapshots of a project's nodes, modulation, tempo and master key in numbered slots
 * and brings them back at once, at the next bar line or through a crossfade. Triggers, recalls and
 * clock steps coming from other threads are parked under a lock and replayed by the async update,
 * so the project is only altered on the message thread. A trigger with a fade waits for the clock
 * step that crosses a bar; a recall starts its fade immediately. Each step then blends numeric
 * values from a snapshot taken at the fade's start, and the last one applies the whole target
 * scene.
 */
#include "song/scenes/SceneManager.h"

#include "base/MessageThread.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/nodes/CompositionNode.h"
#include "composition/plugins/PluginNode.h"
#include "song/scenes/SceneHost.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

namespace
{
const juce::Identifier masteringChainTag ("MasteringChain");
const juce::Identifier connectionsTag ("Connections");
const juce::Identifier sourcesTag ("Sources");
const juce::Identifier routesTag ("Routes");
const juce::Identifier matrixTag ("ModulationMatrix");

/** The properties a recall keeps from the node as it is now. */
const juce::Identifier keptNodeProperties[] = { "id", "name", "displayName", "posX", "posY", "ratioNum", "ratioDen" };

/** Holds the spin lock for a scope; only a few stores happen under it. */
class ScopedSpin
{
public:
    explicit ScopedSpin (TryLock& l) noexcept : lock (l) { lock.lock(); }
    ~ScopedSpin() { lock.unlock(); }

private:
    TryLock& lock;
    JUCE_DECLARE_NON_COPYABLE (ScopedSpin)
};

/** A copy of the snapshot's state with the node's identity, layout, ratio,
    connections and mastering chain as they are now. */
juce::ValueTree recallTreeFor (const juce::ValueTree& snapshotState, const CompositionNode& node)
{
    // The copy is deep because ValueTree handles share their data: editing the snapshot's own tree
    // would change the stored scene.
    auto tree = snapshotState.createCopy();
    const auto current = node.saveState();

    for (const auto& property : keptNodeProperties)
    {
        // A property the node lacks now is removed as well, so an old value from the snapshot
        // can't come back with the recall.
        if (current.hasProperty (property))
            tree.setProperty (property, current[property], nullptr);
        else
            tree.removeProperty (property, nullptr);
    }

    // The snapshot's connections are dropped even when the node has none now; otherwise a recall
    // would restore wiring that has since been removed.
    tree.removeChild (tree.getChildWithName (connectionsTag), nullptr);

    if (const auto connections = current.getChildWithName (connectionsTag); connections.isValid())
        tree.appendChild (connections.createCopy(), nullptr);

    tree.removeChild (tree.getChildWithName (masteringChainTag), nullptr);

    if (const auto chain = current.getChildWithName (masteringChainTag); chain.isValid())
        tree.appendChild (chain.createCopy(), nullptr);

    return tree;
}

// Returns the first match or null. The pointer refers into the list, so it holds only until that
// list is changed.
const SceneManager::NodeSnapshot* findSnapshot (const std::vector<SceneManager::NodeSnapshot>& list,
                                                const juce::Uuid& id)
{
    for (const auto& s : list)
        if (s.nodeId == id)
            return &s;

    return nullptr;
}
}

SceneManager::SceneManager() = default;

// A callback still queued must not reach a half-destroyed manager, so it is cancelled before any
// member goes.
SceneManager::~SceneManager() { cancelPendingUpdate(); }

// Also false when no message manager exists, in which case requests are queued rather than run.
bool SceneManager::isMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

//==============================================================================
void SceneManager::addListener (Listener* listener)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    // Duplicates are not filtered: a listener added twice is told twice, and one removal takes out
    // both entries.
    if (listener != nullptr)
        listeners.push_back (listener);
}

void SceneManager::removeListener (Listener* listener)
{
    KALVO_ASSERT_MESSAGE_THREAD;
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

// Walks a copy of the list but checks each entry against the live one before calling it. A
// listener removed during the round is therefore not called afterwards, and one added during it is
// first told in the next round.
template <typename Notify>
void SceneManager::notifyListeners (Notify&& notify)
{
    // A listener may remove itself (or another) while being told.
    const auto snapshot = listeners;

    for (auto* l : snapshot)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            notify (*l);
}

//==============================================================================
void SceneManager::storeScene (int slot, SceneHost& project)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (! isSlot (slot))
        return;

    project.markChanged();
    auto& scene = scenes[(size_t) slot];
    // Read before the capture because only a first store gives a default name, "Scene 1" for slot
    // 0. A name set while the slot was empty is kept, and a stored scene whose name was blanked
    // stays blank when stored again.
    const bool wasStored = scene.stored;
    captureSnapshot (scene, project);
    scene.stored = true;

    if (! wasStored && scene.name.isEmpty())
        scene.name = "Scene " + juce::String (slot + 1);

    activeSceneIndex = slot;
    notifyListeners (
        [slot] (Listener& l)
        {
            l.sceneContentChanged (slot);
            l.activeSceneChanged (slot);
        });
}

void SceneManager::clearScene (int slot)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (! isSlot (slot))
        return;

    // Resets the name and the stored flag along with the snapshots. The project itself keeps
    // sounding as it is.
    scenes[(size_t) slot] = Scene {};

    if (activeSceneIndex == slot)
    {
        activeSceneIndex = -1;
        notifyListeners ([] (Listener& l) { l.activeSceneChanged (-1); });
    }

    notifyListeners ([slot] (Listener& l) { l.sceneContentChanged (slot); });
}

void SceneManager::setSceneName (int slot, const juce::String& name)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (! isSlot (slot))
        return;

    // Naming an empty slot does not make it stored, so it still can't be applied.
    scenes[(size_t) slot].name = name;
    notifyListeners ([slot] (Listener& l) { l.sceneContentChanged (slot); });
}

const SceneManager::Scene& SceneManager::getScene (int slot) const
{
    if (isSlot (slot))
        return scenes[(size_t) slot];

    // Out-of-range slots share this one unstored scene, so callers get a valid reference for any
    // index.
    static const Scene empty;
    return empty;
}

bool SceneManager::hasScene (int slot) const { return isSlot (slot) && scenes[(size_t) slot].stored; }

//==============================================================================
void SceneManager::captureSnapshot (Scene& scene, SceneHost& project) const
{
    // The lists are refilled from nothing, since storing over a used slot would otherwise mix old
    // nodes with new ones.
    scene.nodeSnapshots.clear();
    scene.nodeIds.clear();

    for (const auto& node : project.getNodes())
    {
        NodeSnapshot snapshot;
        snapshot.nodeId = node->getId();
        // Copied before stripping, so that removing the mastering chain can't touch a tree the
        // node may still be using.
        snapshot.state = stripMasteringChain (node->saveState().createCopy());
        snapshot.activeStateIndex = node->getActiveState();

        // Parameter values are kept apart from the state tree because the crossfade needs plain
        // numbers to blend.
        for (const auto& p : node->parameters)
            snapshot.parameters[p.id] = p.getValue();

        if (auto* pluginNode = node->asPluginNode())
        {
            snapshot.isPluginNode = true;
            snapshot.gainDb = pluginNode->getNodeGainDb();
            snapshot.pan = pluginNode->getNodePan();

            if (auto* plugin = pluginNode->getPlugin())
            {
                // The plugin's live values have to be written into its tree first; the copy on the
                // next line would otherwise hold whatever was last flushed.
                plugin->flushPluginStateToValueTree();
                snapshot.pluginState = plugin->state.createCopy();
            }
        }

        scene.nodeSnapshots.push_back (std::move (snapshot));
        scene.nodeIds.push_back (node->getId());
    }

    auto& matrix = project.getModulationMatrix();
    const auto matrixTree = matrix.toValueTree();
    auto& mod = scene.modSnapshot;
    // When a child is absent the copy is an invalid tree, which applySnapshot takes as a sign to
    // leave the matrix's sources and routes alone.
    mod.sources = matrixTree.getChildWithName (sourcesTag).createCopy();
    mod.routes = matrixTree.getChildWithName (routesTag).createCopy();
    mod.depths.clear();
    mod.rateMultipliers.clear();
    mod.curveTypes.clear();

    for (const auto& route : matrix.getRoutes())
    {
        // Route values are keyed by the id's text form, which is turned back into a Uuid when they
        // are applied or blended.
        const auto key = route.id.toString();
        mod.depths[key] = route.depth;
        mod.rateMultipliers[key] = route.rateMultiplier;
        mod.curveTypes[key] = (int) route.curveType;
    }

    scene.tempo = project.getTempo();
    scene.masterKeyEnabled = project.isMasterKeyEnabled();
    scene.masterKeyRoot = project.getMasterKeyRoot();
    scene.masterKeyScale = project.getMasterKeyScale();
}

juce::ValueTree SceneManager::stripMasteringChain (juce::ValueTree tree)
{
    if (tree.isValid())
        tree.removeChild (tree.getChildWithName (masteringChainTag), nullptr);

    return tree;
}

// Writes a whole scene into the project: nodes, plugin state, modulation, tempo, then master key.
// It changes neither the active slot nor the listeners' view, which is left to the callers.
void SceneManager::applySnapshot (const Scene& scene, SceneHost& project)
{
    project.markChanged();

    if (! isMessageThread())
    {
        {
            const juce::ScopedLock sl (deferredApplyLock);
            // The scene is copied, so storing or clearing its slot before the update runs does not
            // alter what gets applied. The project is held by pointer and must live until then, or
            // the entry must be dropped with cancelPendingRecalls.
            deferredApplies.push_back ({ scene, &project });
        }

        triggerAsyncUpdate();
        return;
    }

    for (const auto& snapshot : scene.nodeSnapshots)
    {
        auto* node = project.findNode (snapshot.nodeId);

        // Nodes deleted since the capture are skipped, and nodes added since are left as they are.
        if (node == nullptr)
            continue;

        if (snapshot.state.isValid())
            node->loadState (recallTreeFor (snapshot.state, *node));

        auto* pluginNode = node->asPluginNode();

        if (! snapshot.isPluginNode || pluginNode == nullptr)
            continue;

        pluginNode->setNodeGainDb (snapshot.gainDb);
        pluginNode->setNodePan (snapshot.pan);

        if (auto* plugin = pluginNode->getPlugin(); plugin != nullptr && snapshot.pluginState.isValid())
        {
            // Flushing first makes the comparison below use the plugin's present values. An equal
            // state is not restored, which spares the plugin a needless reload.
            plugin->flushPluginStateToValueTree();

            if (! snapshot.pluginState.isEquivalentTo (plugin->state))
                plugin->restorePluginStateFromValueTree (snapshot.pluginState);
        }
    }

    auto& matrix = project.getModulationMatrix();
    const auto& mod = scene.modSnapshot;

    // Both parts are needed to rebuild the matrix. If either is missing, the present routes stay
    // and only the values below are applied to them.
    if (mod.sources.isValid() && mod.routes.isValid())
    {
        juce::ValueTree tree (matrixTag);
        tree.appendChild (mod.sources.createCopy(), nullptr);
        tree.appendChild (mod.routes.createCopy(), nullptr);
        matrix.fromValueTree (tree);
    }

    // These setters address routes by id, so they come after the routes themselves have been
    // loaded.
    for (const auto& [key, depth] : mod.depths)
        matrix.setRouteDepth (juce::Uuid (key), depth);

    for (const auto& [key, rate] : mod.rateMultipliers)
        matrix.setRouteRateMultiplier (juce::Uuid (key), rate);

    for (const auto& [key, curve] : mod.curveTypes)
        matrix.setRouteCurve (juce::Uuid (key), (CurveType) curve);

    project.setTempo (scene.tempo);

    if (scene.masterKeyEnabled)
        project.setMasterKey (scene.masterKeyRoot, scene.masterKeyScale);
    else
        project.disableMasterKey();
}

//==============================================================================
void SceneManager::applyScene (int slot, SceneHost& project)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (! hasScene (slot))
        return;

    // Applying a scene directly overrides one still waiting for its bar, which would otherwise
    // replace it moments later.
    pendingSlot = -1;
    applySnapshot (scenes[(size_t) slot], project);
    activeSceneIndex = slot;
    notifyListeners ([slot] (Listener& l) { l.activeSceneChanged (slot); });
}

void SceneManager::triggerScene (int slot, SceneHost& project, double fadeBeats)
{
    // Only the slot's range is checked here. Whether it holds a scene is decided on the message
    // thread, by its content at that time.
    if (isSlot (slot) && ! postOffMessageThread ({ slot, fadeBeats, &project, false }))
        triggerOnMessageThread (slot, project, fadeBeats);
}

void SceneManager::triggerOnMessageThread (int slot, SceneHost& project, double fadeBeats)
{
    if (! hasScene (slot))
        return;

    // Written as a negated comparison so that a NaN fade also counts as none. With the clock
    // stopped no bar line would arrive, so the scene is applied immediately.
    if (! (fadeBeats > 0.0) || ! project.isPlaying())
    {
        applyScene (slot, project);
        return;
    }

    // There is a single waiting place: a second trigger before the bar replaces the first.
    pendingFade = fadeBeats;
    pendingSlot = slot;
    notifyListeners ([slot] (Listener& l) { l.scenePending (slot); });
}

void SceneManager::recallScene (int slot, SceneHost& project, double fadeBeats)
{
    if (isSlot (slot) && ! postOffMessageThread ({ slot, fadeBeats, &project, true }))
        recallOnMessageThread (slot, project, fadeBeats);
}

void SceneManager::recallOnMessageThread (int slot, SceneHost& project, double fadeBeats)
{
    if (! hasScene (slot))
        return;

    // With the clock stopped a requested fade counts as not asked for, so listeners aren't told
    // that changed nodes prevented it.
    const auto fadeAsked = fadeBeats > 0.0 && project.isPlaying();

    if (fadeAsked && canCrossfadeTo (slot, project))
        startCrossfade (slot, fadeBeats, project);
    else if (fadeBeats > 0.0 || ! crossfading || crossfadeTarget != slot)
        applyAtOnce (slot, project, fadeAsked);
}

//==============================================================================
void SceneManager::advance (double elapsedSeconds, double bpm, SceneHost& project)
{
    if (isMessageThread())
    {
        advanceOnMessageThread (elapsedSeconds, bpm, project);
        return;
    }

    {
        // Async updates coalesce, so elapsed time is summed instead of overwritten: three calls of
        // 0.01 s before one update advance the fade by 0.03 s. The latest tempo then counts for
        // the whole sum.
        const ScopedSpin sl (requestLock);
        accumulatedSeconds += elapsedSeconds;
        handOverTempo = bpm;
        handOverProject = &project;
        advancePending = true;
    }

    triggerAsyncUpdate();
}

void SceneManager::advanceOnMessageThread (double seconds, double bpm, SceneHost& project)
{
    // At 120 BPM, 0.5 s gives 120 / 60 * 0.5 = 1 beat.
    const auto beats = bpm / 60.0 * seconds;
    const auto position = project.getCurrentBeat();
    // The bar length may read 0 while it is being changed; the minimum of 1 keeps the divisions
    // below valid.
    const auto beatsPerBar = (double) std::max (1, project.getBeatsPerBar());

    // Fires when the bar number grows: with 4 beats per bar, moving from 7.9 to 8.1 goes from bar
    // 1 to bar 2. A jump backwards doesn't count, and a negative last position means there is
    // nothing to compare with yet.
    if (pendingSlot >= 0 && lastPosition >= 0.0
        && std::floor (position / beatsPerBar) > std::floor (lastPosition / beatsPerBar))
    {
        // Taken and cleared before anything is applied, because listeners called from there may
        // trigger another scene, which must not be wiped afterwards.
        const auto slot = pendingSlot;
        const auto fade = pendingFade;
        pendingSlot = -1;
        pendingFade = 0.0;

        if (fade > 0.0 && canCrossfadeTo (slot, project))
            startCrossfade (slot, fade, project);
        else
            applyAtOnce (slot, project, fade > 0.0);
    }

    lastPosition = position;

    if (! crossfading)
        return;

    // A fade started just above already gets this step's beats. With a length of 4 beats, a first
    // step of 1 beat gives a progress of 0.25.
    crossfadeElapsed += beats;
    crossfadeProgress = crossfadeLength > 0.0 ? (float) std::min (1.0, crossfadeElapsed / crossfadeLength) : 1.0f;
    applyCrossfadeMix (crossfadeProgress, project);
    const auto progress = crossfadeProgress;
    notifyListeners ([progress] (Listener& l) { l.crossfadeProgressChanged (progress); });

    // The flag is tested again because a listener may have cancelled the crossfade while being
    // told its progress.
    if (progress < 1.0f || ! crossfading)
        return;

    // The fade's state is cleared before the final apply and the notifications, so listeners find
    // no crossfade running and can start a new one.
    crossfading = false;
    crossfadeElapsed = 0.0;
    crossfadeProgress = 0.0f;
    const auto target = crossfadeTarget;
    crossfadeTarget = -1;
    clearFromState();

    if (! isSlot (target))
        return;

    // The blend covers only parameters, gain, pan, depths, rates and tempo. This step brings the
    // rest: node and plugin state, sources, routes, curves and master key. A scene triggered
    // during the fade keeps waiting for its bar, since applyScene isn't used here.
    applySnapshot (scenes[(size_t) target], project);
    activeSceneIndex = target;
    notifyListeners (
        [target] (Listener& l)
        {
            l.crossfadeCompleted (target);
            l.activeSceneChanged (target);
        });
}

//==============================================================================
void SceneManager::startCrossfade (int slot, double fadeBeats, SceneHost& project)
{
    if (! hasScene (slot))
        return;

    // The start point is the project as it stands now, so a fade begun in the middle of another
    // continues from the blended values without a jump.
    Scene from;
    captureSnapshot (from, project);
    fromSnapshots = std::move (from.nodeSnapshots);
    fromDepths = std::move (from.modSnapshot.depths);
    fromRateMultipliers = std::move (from.modSnapshot.rateMultipliers);
    fromTempo = from.tempo;

    crossfading = true;
    crossfadeTarget = slot;
    crossfadeLength = fadeBeats;
    crossfadeElapsed = 0.0;
    crossfadeProgress = 0.0f;
    notifyListeners ([slot] (Listener& l) { l.crossfadeStarted (slot); });
}

void SceneManager::applyAtOnce (int slot, SceneHost& project, bool fadeAsked)
{
    applyScene (slot, project);

    if (fadeAsked && hasScene (slot))
        notifyListeners ([slot] (Listener& l) { l.sceneAppliedForChangedTopology (slot); });
}

// A blend needs the same nodes on both sides. Both id lists are sorted copies, so order doesn't
// matter: B, A matches a stored A, B, while A, B, C fails on size alone.
bool SceneManager::canCrossfadeTo (int slot, SceneHost& project) const
{
    if (! hasScene (slot))
        return false;

    auto current = collectNodeIds (project);
    auto stored = scenes[(size_t) slot].nodeIds;

    if (current.size() != stored.size())
        return false;

    std::sort (current.begin(), current.end());
    std::sort (stored.begin(), stored.end());
    return current == stored;
}

std::vector<juce::Uuid> SceneManager::collectNodeIds (SceneHost& project)
{
    std::vector<juce::Uuid> ids;

    for (const auto& node : project.getNodes())
        ids.push_back (node->getId());

    return ids;
}

// Sets every blended value for progress p, from 0 (the start) to 1 (the target). Values are
// computed from the saved start rather than from the current ones, so rounding does not build up
// over many steps.
void SceneManager::applyCrossfadeMix (float p, SceneHost& project)
{
    if (! isSlot (crossfadeTarget))
        return;

    const auto& target = scenes[(size_t) crossfadeTarget];

    for (const auto& to : target.nodeSnapshots)
    {
        auto* node = project.findNode (to.nodeId);
        const auto* from = findSnapshot (fromSnapshots, to.nodeId);

        if (node == nullptr || from == nullptr)
            continue;

        // Parameters missing from the start snapshot are left alone here, as there is nothing to
        // blend from.
        for (const auto& [id, toValue] : to.parameters)
            if (const auto it = from->parameters.find (id); it != from->parameters.end())
                node->setParameterValue (id, it->second + (toValue - it->second) * p);

        if (auto* pluginNode = node->asPluginNode(); pluginNode != nullptr && to.isPluginNode && from->isPluginNode)
        {
            pluginNode->setNodeGainDb (from->gainDb + (to.gainDb - from->gainDb) * p);
            pluginNode->setNodePan (from->pan + (to.pan - from->pan) * p);
        }
    }

    auto& matrix = project.getModulationMatrix();

    for (const auto& [key, toDepth] : target.modSnapshot.depths)
    {
        const auto it = fromDepths.find (key);
        // A route unknown at the start fades in from depth 0. For a known one going from 0.2 to
        // 0.8, p = 0.25 gives 0.35.
        const auto fromDepth = it != fromDepths.end() ? it->second : 0.0f;
        matrix.setRouteDepth (juce::Uuid (key), fromDepth + (toDepth - fromDepth) * p);
    }

    for (const auto& [key, toRate] : target.modSnapshot.rateMultipliers)
    {
        const auto it = fromRateMultipliers.find (key);
        // The neutral multiplier 1 stands in for a missing start rate, so the rate moves from
        // normal speed to the target's.
        const auto fromRate = it != fromRateMultipliers.end() ? it->second : 1.0f;
        matrix.setRouteRateMultiplier (juce::Uuid (key), fromRate + (toRate - fromRate) * p);
    }

    // Uses the setter meant for blend steps; the edit's tempo is set at once only by the final
    // applySnapshot. From 100 to 140 BPM, p = 0.25 gives 110.
    project.setTempoFromSong (fromTempo + (target.tempo - fromTempo) * (double) p);
}

// Stops the fade where it is: values blended so far stay, no listener is told, and a scene waiting
// for a bar line is not affected.
void SceneManager::cancelCrossfade()
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (! crossfading)
        return;

    crossfadeElapsed = 0.0;
    crossfadeProgress = 0.0f;
    crossfading = false;
    crossfadeTarget = -1;
    clearFromState();
}

void SceneManager::clearFromState()
{
    fromSnapshots.clear();
    fromDepths.clear();
    fromRateMultipliers.clear();
}

// Drops everything handed over from other threads but not yet run: requests, summed clock time and
// deferred snapshots. A scene already waiting for its bar and a running crossfade carry on.
void SceneManager::cancelPendingRecalls()
{
    cancelPendingUpdate();

    {
        const ScopedSpin sl (requestLock);
        advancePending = false;
        accumulatedSeconds = 0.0;
        requestCount = 0;
    }

    const juce::ScopedLock sl (deferredApplyLock);
    deferredApplies.clear();
}

//==============================================================================
bool SceneManager::postOffMessageThread (const Request& request)
{
    if (isMessageThread())
        return false;

    {
        const ScopedSpin sl (requestLock);
        postRequest (request);
    }

    triggerAsyncUpdate();
    return true;
}

// The caller must hold requestLock. When the array is full the oldest request is dropped and the
// others move down one place, so the newest is always kept and order is preserved.
void SceneManager::postRequest (const Request& request) noexcept
{
    if (requestCount >= maxRequests)
    {
        std::move (requests.begin() + 1, requests.end(), requests.begin());
        requestCount = maxRequests - 1;
    }

    requests[(size_t) requestCount++] = request;
}

// Replays the parked work on the message thread: requests oldest first, then the summed clock
// step, then deferred snapshots. Requests go first so that a scene triggered before this update
// can already be started by the bar check of the clock step.
void SceneManager::handleAsyncUpdate()
{
    std::array<Request, maxRequests> taken;
    int numTaken = 0;

    {
        const ScopedSpin sl (requestLock);
        // Copied out so the lock is released before scenes are applied. That work is long and
        // calls listeners, and the lock is a spin lock that other threads would busy-wait on.
        taken = requests;
        numTaken = requestCount;
        requestCount = 0;
    }

    for (int i = 0; i < numTaken; ++i)
    {
        const auto& r = taken[(size_t) i];

        if (r.slot < 0 || r.project == nullptr)
            continue;

        if (r.recall)
            recallOnMessageThread (r.slot, *r.project, r.fadeBeats);
        else
            triggerOnMessageThread (r.slot, *r.project, r.fadeBeats);
    }

    double seconds = 0.0, bpm = 120.0;
    SceneHost* project = nullptr;
    bool advanceTaken = false;

    {
        const ScopedSpin sl (requestLock);

        if (advancePending)
        {
            seconds = accumulatedSeconds;
            bpm = handOverTempo;
            project = handOverProject;
            advancePending = false;
            accumulatedSeconds = 0.0;
            advanceTaken = true;
        }
    }

    if (advanceTaken && project != nullptr)
        advanceOnMessageThread (seconds, bpm, *project);

    std::vector<DeferredApply> applies;

    {
        const juce::ScopedLock sl (deferredApplyLock);
        // Swapping empties the shared list in a moment, and the snapshots are then applied without
        // holding the lock.
        applies.swap (deferredApplies);
    }

    for (const auto& a : applies)
        if (a.project != nullptr)
            applySnapshot (a.scene, *a.project);
}

} // namespace kalvo
