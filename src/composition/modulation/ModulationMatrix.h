#pragma once

#include "composition/modulation/ModSource.h"
#include "composition/modulation/ModTarget.h"
#include "composition/modulation/ModulationRoute.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <vector>

namespace kalvo
{

class AudioSidechainSource;
class AutomationSource;
class EnvelopeFollowerSource;
class EnvelopeSource;
class LFOSource;
class MacroKnobSource;
class MidiSource;
class MiniNotationSource;
class OscSource;
class RandomSource;
class StepSequencerSource;

/** The project's modulation: it owns the sources, keeps the registry of targets
    under their string ids, and holds the routes that connect a source to a
    target with a depth, a polarity, a rate multiplier, a curve and a bypass
    flag. On every tick it advances the sources, adds each active route's
    contribution to its target's offset and hands every routed target its
    modulated value once. It dispatches MIDI, OSC and note gates to the sources
    that listen for them, seeds the random ones, re-phases on transport jumps,
    and writes and reads the "ModulationMatrix" tree.

    Threads: one lock guards everything here. A project's matrix shares the
    project's graph lock, which the clock thread already holds for its tick, so
    the tick waits on no lock of its own; a detached matrix (offline renders,
    tests) has a lock of its own. Every structural edit (sources, routes,
    targets, reading a tree) runs on the message thread, builds what it needs
    outside the lock where it can, and resolves the routes under the lock before
    it returns, so ticks walk flat, ready lists and allocate nothing. The
    message thread may read the source list, findRoute, getRoutesForTarget and
    toValueTree without the lock. Target apply callbacks run under the lock and
    must not call back into the matrix. A source that leaves the matrix is freed
    only after the source holders were told (SourceHolder), so a view never reads
    a freed source.
*/
class ModulationMatrix
{
public:
    using Route = ModulationRoute;

    /** An active route with its ends resolved. Valid until the next structural edit. */
    struct ResolvedRoute
    {
        Route route;
        ModSource* source = nullptr;
        ModTarget* target = nullptr;
        /** The first route of an automation source: its curve sets the target's
            base (recordAutomationSources), so the route adds no offset itself. */
        bool drivesBase = false;
    };

    /** One modulatable parameter of a source and the "mod:" target standing for it. */
    struct SourceParamBinding
    {
        juce::Uuid sourceId;
        juce::String paramId;
        std::shared_ptr<ModTarget> target;
        std::function<float()> getter;
        ModSource* source = nullptr;
    };

    /** Something on the message thread that holds sources by pointer (a card, a
        knob). Told, outside every lock and after the operation that caused it, that
        sources were replaced or removed (a tree read, a removal, clear): it drops
        every source pointer and reads the source list again. The sources that went
        are freed only after every listener has been told. */
    class SourceHolder
    {
    public:
        virtual ~SourceHolder() = default;
        virtual void modulationSourcesReplaced() = 0;
    };

    /** With a lock of its own. */
    ModulationMatrix();
    /** Sharing a lock that outlives the matrix (the project's graph lock). */
    explicit ModulationMatrix (juce::CriticalSection& sharedLock);
    ~ModulationMatrix();

    juce::CriticalSection& getLock() const noexcept { return lock; }
    /** Incremented by every structural edit; any thread. */
    int getEditCount() const noexcept { return editCounter.load(); }

    /** Deletes every source, route and target (the owners register theirs again). */
    void clear();

    //==============================================================================
    // Sources (message thread)
    /** Adopts the source: lock pointer, a colour, its "mod:" targets. Returns it. */
    ModSource* addSource (std::unique_ptr<ModSource> source);
    LFOSource* addLFOSource (const juce::String& name);
    EnvelopeSource* addEnvelopeSource (const juce::String& name);
    StepSequencerSource* addStepSequencerSource (const juce::String& name, int numSteps);
    RandomSource* addRandomSource (const juce::String& name);
    EnvelopeFollowerSource* addEnvelopeFollowerSource (const juce::String& name);
    AudioSidechainSource* addAudioSidechainSource (const juce::String& name);
    MacroKnobSource* addMacroKnobSource (const juce::String& name);
    MidiSource* addMidiSource (const juce::String& name);
    MiniNotationSource* addMiniNotationSource (const juce::String& name);
    OscSource* addOscSource (const juce::String& name);
    AutomationSource* addAutomationSource (const juce::String& name);
    /** Deletes the source with its routes, the routes into its parameters and its "mod:" targets. */
    void removeSource (const juce::Uuid& sourceId);
    ModSource* findSource (const juce::Uuid& sourceId) const;
    /** In insertion order (the panel's and the saved order). */
    const std::vector<std::unique_ptr<ModSource>>& getSources() const noexcept { return sources; }
    /** Message thread; a holder is told until it is removed (before it goes). */
    void addSourceHolder (SourceHolder*);
    void removeSourceHolder (SourceHolder*);
    /** Under the lock: the source's current output, 0 when there is none (for readers off the clock). */
    float readSourceValue (const juce::Uuid& sourceId) const;

    //==============================================================================
    // Routes (message thread)
    /** The new route's id, depth clamped to -1..1; when the source or the target is
        missing nothing is added and the id names no route. */
    juce::Uuid addRoute (const juce::Uuid& sourceId, const juce::String& targetId, float depth);
    void removeRoute (const juce::Uuid& routeId);
    void setRouteDepth (const juce::Uuid& routeId, float depth);
    void setRouteRateMultiplier (const juce::Uuid& routeId, float multiplier);
    void setRouteCurve (const juce::Uuid& routeId, CurveType curve);
    void setRouteBipolar (const juce::Uuid& routeId, bool bipolar);
    void setRouteBypassed (const juce::Uuid& routeId, bool bypassed);
    const Route* findRoute (const juce::Uuid& routeId) const;
    std::vector<Route> getRoutes() const;
    std::vector<Route> getRoutesForTarget (const juce::String& targetId) const;

    //==============================================================================
    // Targets
    /** Stores the target under its id, replacing any other. */
    void registerTarget (std::shared_ptr<ModTarget> target);
    /** Several at once, resolving the routes once. */
    void registerTargets (std::vector<std::shared_ptr<ModTarget>> newTargets);
    /** Removes every route to the id and the target itself. */
    void removeRoutesForTarget (const juce::String& targetId);
    /** The same for several ids at once. */
    void removeRoutesForTargets (const juce::StringArray& targetIds);
    ModTarget* getTarget (const juce::String& targetId) const;
    std::shared_ptr<ModTarget> getSharedTarget (const juce::String& targetId) const;
    /** The registered ids in order. */
    juce::StringArray getTargetIds() const;
    /** Under the lock: every target at least one active route feeds, once each. */
    const std::vector<std::shared_ptr<ModTarget>>& getBoundTargets() const noexcept { return boundTargets; }

    //==============================================================================
    // Per tick, under the lock (the clock thread holds the project's graph lock)
    /** The base of every "mod:" target from its source parameter's current value. */
    void captureBaseValues();
    /** Automation sources take the position; a recording one samples its routed
        target, a playing one writes its curve into that target's base. */
    void recordAutomationSources (double beat, double bpm);
    /** Advances every source, applies the routes, then the source-parameter offsets. */
    void advance (double elapsedSeconds, double beat, double bpm);

    //==============================================================================
    // Events (any thread; each takes the lock). MIDI channels are 1..16.
    void handleController (int controllerNumber, int value, int midiChannel);
    void handleNoteOn (int noteNumber, float velocity, bool isNoteOn);
    void handleChannelPressure (int pressure, int midiChannel);
    void handlePitchWheel (int value, int midiChannel);
    /** A raw short message: controllers, pitch wheel, channel pressure and note-ons. */
    void handleMidiBytes (const juce::uint8* data, int size);
    void handleOscMessage (const juce::String& address, float value);
    /** Envelope sources triggered by this node id (exact text) open or close. */
    void triggerEnvelopes (const juce::String& nodeId, bool gateOn);

    //==============================================================================
    // Transport and randomness
    /** After a jump of the transport: every source takes the position; beat-following ones re-phase. */
    void syncToTransport (double beat, double bpm);
    /** Each source gets the seed XOR the 64-bit hash of its id text. */
    void setRandomSeed (std::uint64_t seed);
    /** Every source back to its start, every target's modulation cleared. */
    void resetAll();
    /** The record arm of every automation source; ending thins the curves (message thread). */
    void beginAutomationRecording();
    void endAutomationRecording();
    /** Automation sources back to position 0 (the transport went to beat 0). */
    void resetAutomationSources();
    /** Message thread, on every idle tick: recording automation sources grow their store off the clock. */
    void keepAutomationRecordingRoom();

    //==============================================================================
    juce::ValueTree toValueTree() const;
    /** Replaces sources and routes (targets others registered stay). Routes keep
        their values as stored; one naming a missing source or target stays in the
        list, inactive. A source without an id, or with one taken, gets a new one. */
    void fromValueTree (const juce::ValueTree& tree);

private:
    //==============================================================================
    struct AutomationLink
    {
        AutomationSource* source = nullptr;
        ModTarget* target = nullptr; // of its first route, when active
    };

    /** Sources that left the matrix: freed at once when nobody holds sources, else
        kept until every holder was told on the message thread. Outside the lock. */
    void releaseSources (std::vector<std::unique_ptr<ModSource>> gone);

    class HolderNotice : public juce::AsyncUpdater
    {
    public:
        explicit HolderNotice (ModulationMatrix& m) : matrix (m) {}
        void handleAsyncUpdate() override;

    private:
        ModulationMatrix& matrix;
    };

    ModSource* adoptLocked (std::unique_ptr<ModSource> source, bool assignColour);
    void rebuildSourceIndex();
    void registerSourceParamTargets (ModSource& source);
    void removeSourceParamTargets (const juce::Uuid& sourceId);
    /** Counts the edit and resolves the routes again; under the lock. */
    void structureChanged();
    void rebuildRouteBindings();
    void applyRoutes();
    ModSource* findSourceLocked (const juce::Uuid& sourceId) const;
    Route* findRouteLocked (const juce::Uuid& routeId);
    template <typename Change>
    void changeRoute (const juce::Uuid& routeId, Change&& change);
    template <typename Source>
    Source* addSourceOfKind (const juce::String& name, std::unique_ptr<Source> source);
    int leastUsedColourIndex() const;

    //==============================================================================
    juce::CriticalSection ownLock;
    juce::CriticalSection& lock;
    std::atomic<int> editCounter { 0 };
    int lastBoundEditCount = -1;

    std::vector<std::unique_ptr<ModSource>> sources;
    std::vector<EnvelopeSource*> envelopeSources;
    std::vector<MidiSource*> midiSources;
    std::vector<OscSource*> oscSources;
    std::vector<AutomationSource*> automationSources;

    std::map<juce::String, std::shared_ptr<ModTarget>> targets;
    std::vector<Route> routes;
    std::vector<ResolvedRoute> resolvedRoutes;
    std::vector<std::shared_ptr<ModTarget>> boundTargets;
    std::vector<AutomationLink> automationLinks;
    std::vector<SourceParamBinding> sourceParamBindings;

    // Message thread only.
    std::vector<SourceHolder*> sourceHolders;
    std::vector<std::unique_ptr<ModSource>> releasedSources;
    HolderNotice holderNotice { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationMatrix)
};

/** "mod:" + 32 hexadecimal digits of the source id + ":" + the parameter id. */
juce::String makeSourceParamTargetId (const juce::Uuid& sourceId, const juce::String& parameterId);

} // namespace kalvo
