#pragma once

#include "composition/modulation/MeterTap.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/ModulationMidiQueue.h"
#include "core/tracks/GranularBindings.h"
#include "core/project/NodeParameterTarget.h"
#include "core/project/TempoModTarget.h"

#include <memory>
#include <utility>

namespace kalvo
{

class CompositionNode;
class MeteredSource;
class NodeTracks;
class NoteRoutingGraph;
class PolyrhythmClock;
class ProjectTempo;

/** The project's side of modulation: it owns the modulation matrix, decides which
    targets exist (the tempo with its drift range, every node parameter, every
    automatable parameter of a node's plug-in), offers ready-made tempo
    modulators, attaches the audio-following sources to the meters of their
    nodes' tracks, and runs the matrix from the clock tick and the idle tick.

    Node parameters take the modulation as their modulation offset, plug-in
    parameters as the engine parameter's modulation offset (read by the plug-in
    on the audio thread, for hosted plug-ins too), and the tempo moves the clock
    within its drift range.

    Threads: the matrix shares the project's graph lock. clockTick runs on the
    clock thread inside the project's tick (the lock held); everything else is
    for the message thread, and registration takes the lock through the matrix.
*/
class ProjectModulation
{
public:
    /** Ready-made tempo modulators (addTempoModulator). */
    enum TempoModulatorKind : int
    {
        tempoDriftLfo = 0,
        tempoDriftRandom = 1,
        tempoController = 2,
        tempoMacro = 3
    };

    static constexpr int deferredRegistrationAttempts = 40;
    static constexpr int deferredRegistrationIntervalMs = 250;
    /** Modulated tempo changes smaller than this are not passed to the clock. */
    static constexpr double tempoStepBpm = 0.01;

    ProjectModulation (NoteRoutingGraph& graph, NodeTracks& tracks, PolyrhythmClock& clock, ProjectTempo& tempo);
    ~ProjectModulation();

    ModulationMatrix& getMatrix() noexcept { return matrix; }
    const ModulationMatrix& getMatrix() const noexcept { return matrix; }
    TempoModTarget* getTempoTarget() const noexcept { return tempoTarget.get(); }
    /** Short MIDI messages for the MIDI sources, from any thread; drained on every tick. */
    ModulationMidiQueue& getMidiQueue() noexcept { return midiQueue; }

    //==============================================================================
    // Targets
    /** (Re)creates and registers the tempo target, keeping the drift range. */
    void registerModulationTargets();
    /** Every parameter of the node, and of its plug-in once it exists; null is ignored. */
    void registerNodeModulationTargets (CompositionNode* node);
    /** Removes the node's targets and every route into them. */
    void unregisterNodeModulationTargets (const CompositionNode* node);
    /** For a hosted plug-in still being instantiated: tries again every 250 ms. */
    void deferredRegisterPluginTargetsWhenReady (const juce::Uuid& nodeId, int attemptsLeft);

    //==============================================================================
    // Tempo modulation
    /** A source routed to the tempo at depth 1 (a default drift range first, when
        none is set); the source's id, or the null id for an unknown kind. */
    juce::Uuid addTempoModulator (int kind);
    void setTempoDriftRange (float low, float high);
    /** (0, 0) without a range. */
    std::pair<float, float> getTempoDriftRange() const;
    /** Modulation moves the tempo now: a route feeds it, Link is off, and the clock is off the base tempo. */
    bool isTempoDriftActive() const;
    /** Whether a route feeds the tempo target; any thread. */
    bool isTempoModulationActive() const noexcept { return tempoModulationActive.load(); }

    //==============================================================================
    // Ticks and transport
    /** Clock thread, under the graph lock: MIDI, node offsets cleared, bases, automation,
        the matrix's advance, the granular plug-ins' settings, then the tempo drift. */
    void clockTick (double beat, double deltaSeconds);
    /** Clock thread, under the graph lock, in song mode: MIDI only. The song's automation
        moves parameters and the tempo, so the matrix rests and drives no tempo. */
    void songClockTick();
    /** Message thread, 60 Hz: automation takes get room for their points; while the clock
        stands, edits and macro knobs still act. */
    void idleTick();
    /** Message thread: the granular plug-ins that the ticks feed, bound again after a graph change. */
    void refreshGranularBindings() { granularBindings.rebuild(); }
    /** The transport moved to a beat: sources re-phase; at beat 0 automation restarts. */
    void transportMoved (double beat);
    /** The transport stopped: recording automation sources end and thin their curves. */
    void transportStopped();
    void setRandomSeed (std::uint64_t seed) { matrix.setRandomSeed (seed); }

    //==============================================================================
    // Audio-following sources (envelope followers and sidechains)
    /** Attaches the source to the level meter of its input node's track, or detaches it. */
    void attachAudioSource (MeteredSource& source);
    /** The level meter of that node's track; null when the node or its track is gone. */
    MeterTap::MeterPtr findTrackMeter (const juce::String& nodeId) const;
    /** Detaches every source that follows this node. */
    void detachAudioSourcesOf (const CompositionNode& node);
    /** After a load or a rebuild of tracks: every source with an input node id
        attaches to that node's track meter again. */
    void reattachAudioSources();

    //==============================================================================
    // Project file and undo snapshots
    /** Writes tempoDriftLow and tempoDriftHigh onto the project's root when a range is set. */
    void writeTempoDriftRange (juce::ValueTree& projectRoot) const;
    /** Appends the "ModulationMatrix" child when the matrix holds sources or routes. */
    void appendMatrixState (juce::ValueTree& projectRoot) const;
    /** The modulation part of restoring a project tree, under the graph lock: the
        sources and routes of the "ModulationMatrix" child (none without one), the
        tempo target, the drift range read from the root, then the targets of
        every node. */
    void restoreFromProjectTree (const juce::ValueTree& projectRoot);
    /** The node list is being emptied: every source and target goes (the matrix is
        cleared), and the tempo target is registered again; the drift range stays
        unless told otherwise. */
    void resetForEmptyProject (bool keepDriftRange);

private:
    void captureAndAdvance (double elapsedSeconds, double beat, double bpm, bool recordAutomation);
    void followModulatedTempo();
    std::vector<std::shared_ptr<ModTarget>> makeNodeTargets (CompositionNode& node) const;

    NoteRoutingGraph& graph;
    NodeTracks& tracks;
    PolyrhythmClock& clock;
    ProjectTempo& tempo;
    ModulationMatrix matrix;
    ModulationMidiQueue midiQueue;
    std::shared_ptr<TempoModTarget> tempoTarget;
    std::shared_ptr<const NodeParameterTarget::NodeLookup> nodeLookup;
    std::atomic<bool> tempoModulationActive { false };
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);
    GranularBindings granularBindings;
    juce::uint32 clearedOffsetGeneration = 0; // under the graph lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectModulation)
};

} // namespace kalvo
