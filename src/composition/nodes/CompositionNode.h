#pragma once

#include "base/ClassTag.h"
#include "composition/nodes/Connection.h"
#include "composition/nodes/LoopEndCallback.h"
#include "composition/nodes/NodeParameter.h"
#include "composition/nodes/NodeType.h"
#include "composition/notes/NoteEvent.h"
#include "composition/nodes/PortType.h"
#include "composition/nodes/RouteTargetKind.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace kalvo
{

class PluginNode;

/** The base of every node of the composition graph.

    The project owns each node, and when it adopts one it sets graphLock,
    changeCounter and tempFolder before any other thread can see the node.
    A node that was never adopted (offline use, tests) has null pointers and
    then neither locks nor counts.

    The clock calls advance() on the clock thread while it holds the graph lock;
    members are read and written directly by the project, canvas and editors.

    Thread rules of the node model:
    - The graph lock is the clock's lane lock, re-entrant. The clock thread holds
      it for each node's advance and for the project's tick handlers, and note
      events that a node emits are delivered inside that same call; message-thread
      edits, saving and loading take it too. The audio thread never takes it: what
      reaches the audio thread goes through a lock-free queue (a track's live MIDI
      queue, a song's MIDI input queue) or an atomic.
    - May allocate under the graph lock: every message-thread operation (edits,
      states, connections, saving and loading); on the clock thread, work that
      follows a change and is done once, not once per step or note (a motive
      rebuilt, a rhythm rule's onsets recomputed, a pending list growing past
      what it held before, a condition's first log line).
    - May not, on the clock thread: build or search a juce::String per step or
      per note (parameters are read through the ParameterHandle that addParameter
      returned), log the same condition again before it cleared (see ReportOnce),
      touch files, create or destroy plug-ins and tracks, wait for the message
      thread, or take a blocking lock other than the graph lock.
    - Nobody stops the clock while holding the graph lock: the stop waits for a
      step in progress, and that step waits for the lock.
*/
class CompositionNode
{
    KALVO_CLASS_TAG_ROOT (CompositionNode)
private:
    // Written by every clock step: first, on the line of the vtable pointer.
    double stepEndBeat = std::numeric_limits<double>::quiet_NaN(); // while the clock drives advance()
    double stepLaneRatio = 1.0;

public:
    /** A node with states keeps at most this many. */
    static constexpr int maxStates = 16;

    virtual ~CompositionNode() = default;

    //==============================================================================
    // Ports
    virtual int getOutputType() const;
    virtual int getInputType() const;
    virtual int getOutputPortType (int port) const;
    virtual int getInputPortType (int port) const;
    virtual bool acceptsInputType (int portType) const;
    virtual juce::String getOutputPortName (int port) const;
    virtual juce::String getInputPortName (int port) const;

    /** The port types the base gives a node of this type code: {output, input}. */
    static std::pair<int, int> getPortTypesForTypeCode (int typeCode) noexcept;

    //==============================================================================
    // Capabilities
    /** Whether a sequencer may drive this node's states. */
    virtual bool acceptsSequencer() const;
    /** True for nodes that record audio connected into them. */
    virtual bool capturesAudioInput() const;
    /** A small count for the canvas's activity light. */
    virtual int getActivityCount() const;

    //==============================================================================
    // Note routing: what the project's router asks of a node, so that it never
    // needs to know the node's class.
    /** Whether the node emits note events through a note callback. */
    virtual bool producesNotes() const;
    /** Replaces the callback the node's notes leave through (empty: they are
        dropped). Nodes that emit no notes ignore it. */
    virtual void setNoteEventCallback (NoteEventCallback callback);
    /** How the router delivers notes that reach this node. */
    virtual RouteTargetKind getRouteTargetKind() const;
    /** True while each lane's notes leave only on the output port of the lane's number. */
    virtual bool routesLanesToPorts() const;
    /** This node as a plug-in node, or null. */
    virtual PluginNode* asPluginNode() noexcept;
    virtual const PluginNode* asPluginNode() const noexcept;

    //==============================================================================
    // States: between 1 and maxStates, one active. Nodes without states answer
    // one state, active 0, and refuse the rest (-1, or nothing happens).
    virtual int getNumStates() const;
    virtual int getActiveState() const;
    virtual void setActiveState (int index);
    /** Appends a default state; its index, or -1 when maxStates exist. */
    virtual int addState();
    /** Appends a copy of a state; the new index, or -1. */
    virtual int duplicateState (int index);
    virtual void removeState (int index);

    //==============================================================================
    // Randomness
    /** Stores the seed and reseeds the generators with it; freeze values are untouched. */
    virtual void setRandomSeed (std::uint64_t seed);
    /** Whether the node draws random values (the editor then shows a freeze toggle). */
    virtual bool usesRandomness() const;
    /** Freezing remembers the current seed in frozenSeedState; unfreezing keeps it. */
    virtual void setFrozen (bool shouldBeFrozen);

    /** Draws that follow the project's conventions (see RandomDraws). Clock thread
        or under the graph lock only. */
    float nextRandomFloat();
    double nextRandomDouble();
    std::uint64_t nextRandomIndex (std::uint64_t numValues);

    /** At the start of each cycle: a frozen node reseeds its generators from
        frozenSeedState, so every cycle repeats the same draws. Does nothing unfrozen. */
    void beginRandomCycle();

    //==============================================================================
    // Playback
    /** Moves the node forward by beats of its lane; clock thread, under the graph lock. */
    virtual void advance (double beats) = 0;
    /** Clock thread, under the graph lock: advance() through a clock step that ends at
        stepEndBeat on the master lane, with this node's lane at laneRatio times its tempo. */
    void advanceInClockStep (double beats, double stepEndBeat, double laneRatio);
    /** Inside advance(): the master-lane beat of the moment beatsBeforeEnd (beats of this
        node's lane) before the end of the step; NaN when the clock is not driving the call. */
    double dueBeatBeforeStepEnd (double beatsBeforeEnd) const noexcept;
    /** Beats of this node's lane as beats of the master lane. */
    double toMasterBeats (double laneBeats) const noexcept;
    /** Stops and flushes: pending note-offs go out, pending events are forgotten. */
    virtual void reset() = 0;
    /** Clock thread, under the graph lock, after each advance: false while advance() would
        do nothing, and keep doing nothing until ClockDemand's generation moves (whatever
        may turn the answer calls ClockDemand::changed()). The clock then leaves the node
        out of its steps. */
    virtual bool wantsClockSteps() const noexcept;
    /** What prefetchForClockStep asks the cache for: the node's own members that advance()
        reads, or, once those are in, what they point at. */
    enum class ClockPrefetch
    {
        members,
        referenced
    };
    /** Clock thread, under the graph lock, a node or two before this node's advance: asks
        the cache for what the advance will read. Changes nothing. */
    virtual void prefetchForClockStep (ClockPrefetch what) const noexcept;

    //==============================================================================
    // Saved form: one "CompositionNode" element. Subclasses call the base first
    // and add their own properties and children to the same element.
    /** Builds the tree; takes no lock (subclasses that need it take it). */
    virtual juce::ValueTree saveState() const;
    /** Reads a tree back, under the graph lock when it is set; never fails. */
    virtual void loadState (const juce::ValueTree& state);

    //==============================================================================
    // Identity and labels
    NodeType::Code getType() const noexcept { return type; }
    const juce::Uuid& getId() const noexcept { return id; }
    /** Replaces the id and refreshes idString. */
    void setId (const juce::Uuid& newId);
    /** Replaces the kind name and counts a graph change. */
    void setName (const juce::String& newName);

    //==============================================================================
    // Connections: each takes the graph lock when it is set.
    /** Appends unless an input with the same source id and ports exists. */
    void addInputConnection (const Connection& connection);
    /** Appends unless an output with the same target id and ports exists. */
    void addOutputConnection (const Connection& connection);
    void removeInputConnectionsFrom (const juce::Uuid& sourceId);
    void removeInputConnection (const juce::Uuid& sourceId, int sourcePort, int targetPort);
    void removeOutputConnectionsTo (const juce::Uuid& targetId);
    void removeOutputConnection (const juce::Uuid& targetId, int sourcePort, int targetPort);

    //==============================================================================
    // Parameters: no lock. The list is only ever appended to (in constructors, and
    // by a plug-in node when its plug-in is set), so a handle stays valid.
    /** A parameter resolved once, when it was added: its place in the list. The
        clock thread reads parameters through handles; ids are for the message
        thread, files and modulation. A default handle names no parameter. */
    class ParameterHandle
    {
    public:
        ParameterHandle() = default;
        bool isValid() const noexcept { return index >= 0; }

    private:
        friend class CompositionNode;
        explicit ParameterHandle (int parameterIndex) noexcept : index (parameterIndex) {}
        int index = -1;
    };

    /** Appends a parameter whose value is its default; the handle to read it by. */
    ParameterHandle addParameter (const juce::String& parameterId, const juce::String& parameterName, float minimum,
                                  float maximum, float defaultValue);
    /** The parameter a handle of this node names, or null for a default handle.
        No search and no allocation: for the clock thread. */
    NodeParameter* getParameter (ParameterHandle handle) noexcept;
    const NodeParameter* getParameter (ParameterHandle handle) const noexcept;
    /** The parameter's effective value, or fallback for a handle that names none. */
    float getParameterValue (ParameterHandle handle, float fallback = 0.0f) const noexcept;
    /** The handle of the first parameter with this id, or an invalid one; message thread. */
    ParameterHandle findParameterHandle (const juce::String& parameterId) const;

    /** The first parameter with this id (case-sensitive), or null. */
    NodeParameter* findParameter (const juce::String& parameterId);
    const NodeParameter* findParameter (const juce::String& parameterId) const;
    /** Sets the clamped value (a NaN sets the default); the parameter, or null. */
    NodeParameter* setParameterValue (const juce::String& parameterId, float value);
    /** Sets the modulation offset as given (a NaN sets 0); the parameter, or null. */
    NodeParameter* setParameterModulation (const juce::String& parameterId, float offset);
    void clearParameterModulation();
    /** The parameter's effective value, or fallback when the node has no such id. */
    float getParameterValue (const juce::String& parameterId, float fallback = 0.0f) const;

    //==============================================================================
    /** Holds the node's graph lock (re-entrantly) when it is set; a no-op otherwise. */
    class ScopedGraphLock
    {
    public:
        explicit ScopedGraphLock (const CompositionNode& node) noexcept;
        ~ScopedGraphLock();

    private:
        const juce::CriticalSection* lock;
        JUCE_DECLARE_NON_COPYABLE (ScopedGraphLock)
    };

    /** Increments the project's change counter when the node has one. */
    void markGraphChanged() noexcept;

    //==============================================================================
    LoopEndCallback onLoopEnd; // called when the node's loop or cycle completes

    const NodeType::Code type;
    juce::String name; // kind name: "Mixer", "Pattern", ...
    juce::String displayName; // the user's label
    juce::String groupId; // id text of the containing group node
    float posX = 0.0f, posY = 0.0f;
    int outputBus = 0; // 0 = main mix (mastered), n = device output pair n
    bool sendsFollowOutput = false;
    int ratioNum = 1, ratioDen = 1;

    std::vector<Connection> inputConnections;
    std::vector<Connection> outputConnections;
    std::vector<NodeParameter> parameters;

    juce::CriticalSection* graphLock = nullptr; // the project's, not owned
    std::atomic<int>* changeCounter = nullptr; // the project's, not owned
    juce::String idString; // id as 32 lowercase hex digits
    juce::File tempFolder; // the project's scratch folder

    std::uint64_t randomSeed = 0;
    // The generator's 2.5 KB state lives apart, so that what a clock step reads of a node
    // lies on a few neighbouring lines.
    std::unique_ptr<std::mt19937_64> rngState = std::make_unique<std::mt19937_64>();
    std::mt19937_64& rng = *rngState; // default-seeded (5489) until a seed is set or loaded
    bool frozen = false;
    std::uint64_t frozenSeedState = 0;

protected:
    explicit CompositionNode (NodeType::Code typeCode);
    /** For a code read as a number; any int is kept as it is. */
    explicit CompositionNode (int typeCode);

    /** Seeds every generator the node owns. Subclasses with more generators
        override it, call the base and seed theirs from the same seed. */
    virtual void seedGenerators (std::uint64_t seed);

private:
    juce::Uuid id;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompositionNode)
};

} // namespace kalvo
