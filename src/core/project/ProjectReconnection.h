#pragma once

#include "core/tracks/PluginNodeMatcher.h"

#include <juce_data_structures/juce_data_structures.h>

#include <set>

namespace kalvo
{

class CompositionNode;
class KalvoProject;
class PluginNode;

/** Turns a restored project back into a playing graph in one pass, after a
    file load or an undo or redo: plug-in nodes are bound to the plug-ins the
    edit holds (see PluginNodeMatcher); a node whose plug-in the edit in use no
    longer has (an undone delete) gets it back, with its state, from the edit
    embedded in the restored tree; every node is wired by its kind; effect
    chains and outputs are routed; tracks no node uses go (tracks hosting a
    third-party plug-in stay); and the playback graph is rebuilt once at the
    end, while a reallocation inhibitor and the project's batch-rewiring flag
    keep the wiring calls from rebuilding it one by one.

    Built-in instruments and effects take their stored patches, and the
    master track's mastering chain the first Mixer's saved chain. Sample nodes
    load their library waves and get their tracks made again; audio-following
    modulation sources attach to their nodes' meters and plug-in parameters
    become modulation targets. Steps that reach parts of Kalvo not in the
    project yet (groups, songs) are marked where they fall.

    Threads: message thread; the graph lock is taken around the bindings and
    the target registrations.
*/
class ProjectReconnection
{
public:
    explicit ProjectReconnection (KalvoProject&);

    /** The whole pass. */
    void reconnectNodesAfterLoad();

    /** Binds plug-in nodes to the edit's plug-ins (and those the edit lost, from the restored tree). */
    void reconnectPluginNodes();
    void wireUpAllNodes();
    void removeStaleReferencesAndOrphanTracks();
    /** Places every plug-in node's MIDI tap again on the track it now plays on. */
    void replaceMidiTaps();

    /** The matched-by text of plug-ins brought back from the restored tree's edit. */
    static constexpr const char* restoredFromSnapshotText = "snapshot";

private:
    void rebuildInputConnections();
    void openNeededOutputs();
    void relinkPluginNode (PluginNode&, engine::Plugin::Ptr, engine::AudioTrack&, const char* matchedBy);
    /** The node's track and plug-in made again from the restored tree's edit; false when it holds none. */
    bool restoreFromEmbeddedEdit (PluginNode&);
    /** An effect that plays inside the track of a node feeding it (a companion's
        effect) takes its plug-in there; false when none of those tracks holds one. */
    bool bindOnFeedingTrack (PluginNode&);
    void reportUnmatched (const std::vector<PluginNode*>& unmatched) const;
    void findMidiEffectHoldingTracks();
    void routeEffectChains();
    /** A Waveform, Slicer or Granular node's tracks and players made again and routed. */
    void wireUpSampleNode (CompositionNode&);
    /** Sample nodes playing a library wave load it again, keeping their name and loop length. */
    void restoreLibraryWaves();
    /** Every plug-in's parameters as modulation targets (hosted ones still loading, when ready). */
    void registerPluginModulationTargets();

    KalvoProject& project;
    std::set<const engine::Plugin*> claimed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectReconnection)
};

} // namespace kalvo
