#pragma once

#include "base/TryLock.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <map>
#include <vector>

namespace kalvo
{

class SceneHost;

/** Sixteen scene slots of the open project. A scene is a snapshot of the live
    graph's sound-relevant state: every node's saved state and parameter values,
    the gain, pan and hosted plug-in state of plug-in nodes, the modulation
    matrix with every route's depth, rate multiplier and curve, the tempo and the
    master key. A scene is stored from the current state, applied at once,
    triggered for the next bar line, or reached through a crossfade that blends
    parameter values, gains, pans, route depths, rate multipliers and the tempo
    over a number of beats and then switches the rest.

    Slots are 0..15 in code (scene 1..16 for users); every operation ignores a
    slot outside that range.

    Threads: everything is for the message thread, except triggerScene,
    recallScene and advance (any thread: off the message thread they hand their
    work over under a spin lock and finish it in handleAsyncUpdate) and
    cancelPendingRecalls (any thread). Listeners are told on the message thread,
    inside the operation that causes the change. No project code runs under the
    manager's locks.
*/
class SceneManager : private juce::AsyncUpdater
{
public:
    static constexpr int numSlots = 16;
    /** Cross-thread requests kept before the message thread takes them; the oldest go first. */
    static constexpr int maxRequests = 4;
    static constexpr double defaultFadeBeats = 4.0;

    struct NodeSnapshot
    {
        juce::Uuid nodeId;
        /** The node's saved tree without its "MasteringChain"; invalid for none. */
        juce::ValueTree state;
        /** Kept and saved, never applied here (song scene placement reads it). */
        int activeStateIndex = 0;
        /** Parameter id to base value (without modulation). */
        std::map<juce::String, float> parameters;
        bool isPluginNode = false;
        float gainDb = 0.0f;
        float pan = 0.0f;
        /** The hosted plug-in's state tree; invalid for none. */
        juce::ValueTree pluginState;
    };

    struct ModSnapshot
    {
        /** The matrix's "Sources" and "Routes" trees; invalid for none. */
        juce::ValueTree sources, routes;
        /** Keyed by route id as 32 lower-case hexadecimal digits. */
        std::map<juce::String, float> depths;
        std::map<juce::String, float> rateMultipliers;
        std::map<juce::String, int> curveTypes;
    };

    struct Scene
    {
        juce::String name;
        bool stored = false;
        std::vector<NodeSnapshot> nodeSnapshots;
        ModSnapshot modSnapshot;
        double tempo = 120.0;
        bool masterKeyEnabled = false;
        int masterKeyRoot = 0;
        juce::String masterKeyScale { "Major" };
        /** Every node of the project when stored, in list order. */
        std::vector<juce::Uuid> nodeIds;
    };

    /** Told on the message thread; the defaults do nothing. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** -1 for none. */
        virtual void activeSceneChanged (int /*slot*/) {}
        virtual void crossfadeStarted (int /*slot*/) {}
        virtual void crossfadeCompleted (int /*slot*/) {}
        virtual void crossfadeProgressChanged (float /*progress*/) {}
        virtual void sceneContentChanged (int /*slot*/) {}
        virtual void scenePending (int /*slot*/) {}
        /** A fade was asked for, but the graph's nodes are no longer the scene's: it was applied at once. */
        virtual void sceneAppliedForChangedTopology (int /*slot*/) {}
    };

    SceneManager();
    ~SceneManager() override;

    //==============================================================================
    // Message thread
    /** Appends (no duplicate check). */
    void addListener (Listener*);
    /** Removes every occurrence; safe inside a notification. */
    void removeListener (Listener*);

    /** Captures the project's state into the slot; an unnamed slot stored for the
        first time is named "Scene " + (slot + 1). The slot becomes active. */
    void storeScene (int slot, SceneHost& project);
    void clearScene (int slot);
    void setSceneName (int slot, const juce::String& name);

    /** The slot's scene; a shared empty scene for a slot outside 0..15. */
    const Scene& getScene (int slot) const;
    bool hasScene (int slot) const;

    int getActiveSceneIndex() const noexcept { return activeSceneIndex; }
    bool isCrossfading() const noexcept { return crossfading; }
    int getCrossfadeTargetSlot() const noexcept { return crossfadeTarget; }
    float getCrossfadeProgress() const noexcept { return crossfadeProgress; }
    /** The slot armed for the next bar line, or -1. */
    int getPendingSlot() const noexcept { return pendingSlot; }

    /** Applies a stored slot at once (does not stop a running crossfade). */
    void applyScene (int slot, SceneHost& project);
    /** Stops a running crossfade where it is; nothing is applied, nobody is told. */
    void cancelCrossfade();

    //==============================================================================
    // Any thread
    /** Applies the slot at once when stopped or with no fade, else arms it for the
        next bar line (a newer trigger replaces an armed one). */
    void triggerScene (int slot, SceneHost& project, double fadeBeats);
    /** Crossfades to the slot now (playing, fade above 0, same nodes as the scene)
        or applies it at once; an instant recall of the slot a running crossfade
        leads to does nothing. */
    void recallScene (int slot, SceneHost& project, double fadeBeats);
    /** One clock tick: fires an armed trigger on a bar crossing and steps a
        crossfade. The clock thread hands over only the time; ticks that arrive
        before the message thread runs are merged. */
    void advance (double elapsedSeconds, double bpm, SceneHost& project);
    /** Drops queued cross-thread work; an armed trigger and a crossfade stay. */
    void cancelPendingRecalls();

    //==============================================================================
    // Saved form (message thread): the "SceneManager" element of the project file.
    juce::ValueTree createXml() const;
    /** Replaces every slot and the active index from a "SceneManager" tree; any
        other tree changes nothing. Nobody is told. */
    void restoreFromXml (const juce::ValueTree& tree);
    /** One "Scene" element; "slot" only for a record that is one of the slots. */
    juce::ValueTree writeSceneXml (const Scene& scene) const;
    static Scene readSceneXml (const juce::ValueTree& element);

private:
    //==============================================================================
    struct Request
    {
        int slot = -1;
        double fadeBeats = 0.0;
        SceneHost* project = nullptr;
        bool recall = false;
    };

    struct DeferredApply
    {
        Scene scene;
        SceneHost* project = nullptr;
    };

    static bool isSlot (int slot) noexcept { return (unsigned) slot < (unsigned) numSlots; }
    static bool isMessageThread();

    void handleAsyncUpdate() override;

    void captureSnapshot (Scene& scene, SceneHost& project) const;
    void applySnapshot (const Scene& scene, SceneHost& project);
    void startCrossfade (int slot, double fadeBeats, SceneHost& project);
    void applyCrossfadeMix (float progress, SceneHost& project);
    bool canCrossfadeTo (int slot, SceneHost& project) const;
    /** Applies the slot; fadeAsked: a crossfade was wanted but the nodes differ (listeners are told). */
    void applyAtOnce (int slot, SceneHost& project, bool fadeAsked);
    static std::vector<juce::Uuid> collectNodeIds (SceneHost& project);
    void advanceOnMessageThread (double seconds, double bpm, SceneHost& project);
    void triggerOnMessageThread (int slot, SceneHost& project, double fadeBeats);
    void recallOnMessageThread (int slot, SceneHost& project, double fadeBeats);
    /** Off the message thread: queues the request for handleAsyncUpdate and returns true. */
    bool postOffMessageThread (const Request& request);
    /** Caller holds the request lock. */
    void postRequest (const Request& request) noexcept;
    void clearFromState();
    static juce::ValueTree stripMasteringChain (juce::ValueTree tree);

    template <typename Notify>
    void notifyListeners (Notify&& notify);

    //==============================================================================
    std::array<Scene, numSlots> scenes;

    int activeSceneIndex = -1;
    bool crossfading = false;
    int crossfadeTarget = -1;
    double crossfadeLength = defaultFadeBeats;
    double crossfadeElapsed = 0.0;
    float crossfadeProgress = 0.0f;
    std::vector<NodeSnapshot> fromSnapshots;
    std::map<juce::String, float> fromDepths;
    std::map<juce::String, float> fromRateMultipliers;
    double fromTempo = 120.0;
    int pendingSlot = -1;
    double pendingFade = 0.0;
    double lastPosition = -1.0;

    std::vector<Listener*> listeners;

    juce::CriticalSection deferredApplyLock;
    std::vector<DeferredApply> deferredApplies;

    // Guarded by requestLock: the clock's hand-over and the request ring.
    TryLock requestLock;
    double accumulatedSeconds = 0.0;
    double handOverTempo = 120.0;
    SceneHost* handOverProject = nullptr;
    bool advancePending = false;
    std::array<Request, maxRequests> requests;
    int requestCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneManager)
};

} // namespace kalvo
