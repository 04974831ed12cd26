#pragma once

#include "audio/Metronome.h"
#include "composition/nodes/CompositionNode.h"
#include "composition/notes/NoteEvent.h"
#include "composition/clock/PolyrhythmClock.h"
#include "composition/clock/ProjectTempo.h"
#include "composition/clock/Transport.h"
#include "composition/nodes/NodeCreator.h"
#include "composition/nodes/ProjectSeed.h"
#include "core/project/ArrangementPlayer.h"
#include "core/project/NodePlaybackWiring.h"
#include "core/project/PlaybackRebuildRequester.h"
#include "core/control/ControlServices.h"
#include "core/routing/IoNodeWiring.h"
#include "core/control/LinkSync.h"
#include "core/routing/MidiEffectHost.h"
#include "core/routing/MidiTaps.h"
#include "core/tracks/NodeTrackPlugins.h"
#include "composition/routing/NoteRoute.h"
#include "composition/routing/NoteRouter.h"
#include "composition/routing/NoteRoutingGraph.h"
#include "core/routing/OutputPairSplits.h"
#include "core/routing/OutputRouting.h"
#include "core/tracks/NodeTracks.h"
#include "core/tracks/PluginNodeFactory.h"
#include "core/persistence/ProjectFile.h"
#include "core/project/ProjectReconnection.h"
#include "core/project/ProjectSongAccess.h"
#include "core/persistence/ProjectTreeIO.h"
#include "core/persistence/SavedCanvasView.h"
#include "core/project/ProjectModulation.h"
#include "core/project/RebuildScheduler.h"
#include "core/project/TempoDriftRange.h"
#include "core/routing/Sidechains.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/MidiOutputPort.h"
#include "song/scenes/SceneHost.h"
#include "song/scenes/SceneManager.h"
#include "song/document/SongDocumentStore.h"
#include "song/tempo/SongTempoMap.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

class AudioInputNode;
class MidiCCBindingManager;
class MidiCCOutNode;
class MidiOutputNode;
class OscService;
class Pattern;
class Rhythm;
class MasteringChainPlugin;
class MixerNode;
class MixerChannelPlugin;
class RecordingCapturePlugin;
class SongMidiInputQueue;
class Sequencer;
class Transformer;
class Waveform;
class Slicer;
class SlicerPlugin;
class Granular;
class GranularPlugin;

namespace song
{
class SongController;
}

/** The open project: the edit that plays, the node graph, the clock that drives
    it, and the wiring between them.

    The main component creates exactly one project after the engine host and
    keeps it for the life of the window; new, load and undo replace the
    project's contents, never the object.

    Threads: everything here is for the message thread unless it says otherwise.
    The clock thread enters through onClockTick and onClockPostTick, and routes
    notes through the NoteRouter. The graph lock (the clock's recursive lane lock)
    is held by every clock tick and by every change of the node list, the clock
    lanes, the node callbacks and the published route table, so graph edits and
    ticks never overlap. Every graph change made here rebuilds the route table
    on the message thread before it returns.

    The project is a facade: it owns the edit, the node list and the clock, and
    hands each concern to a collaborator that owns its own state: NoteRouter
    (note delivery and the route table), OutputRouting (master, bus returns and
    outputs), PluginNodeFactory (plug-in nodes), IoNodeWiring (MIDI, OSC and
    audio input and output nodes), LinkSync (Ableton Link),
    ArrangementPlayer (the legacy arrangement, the conductor and their random
    choices), RebuildScheduler (deferred playback-graph rebuilds),
    NodeTrackPlugins (sends, mixer channel, capture and raw MIDI on node tracks),
    MidiTaps (plug-ins' MIDI back into the graph), OutputPairSplits (extra output
    pairs on split tracks), Sidechains and MidiEffectHost (where MIDI effects play),
    ProjectModulation (the modulation matrix and its targets), ProjectTreeIO
    (the saved tree), ProjectFile (".klv" files), ProjectReconnection (the
    pass that binds a restored graph to the edit), song::SongDocumentStore (the
    song document) and ProjectSongAccess (what the song parameter bridge reaches).

    The project owns the SceneManager (the sixteen scenes) and is the
    SceneHost it acts on; it is also the NoteRoutingGraph its router walks,
    the NodeTracks, PlaybackRebuildRequester and NodePlaybackWiring its track
    collaborators use, and
    the Transport that panic, live recording and exports drive, and the
    NodeCreator through which the song structure, its companion parts, the
    randomiser and the plug-in node factory add nodes.
    It owns one song::SongController: in song mode play and stop go through
    it, and the clock tick follows the song's tempo instead of advancing scenes.
*/
class KalvoProject : public SceneHost,
                     public NoteRoutingGraph,
                     public NodeTracks,
                     public PlaybackRebuildRequester,
                     public NodePlaybackWiring,
                     public Transport,
                     public NodeCreator,
                     public ProjectSeed,
                     public ProjectTempo,
                     public ControlServices,
                     private juce::AsyncUpdater
{
public:
    /** How the clock runs: on its own 1 ms thread, or driven by the owner (offline
        bounces call advanceClockForRender, tests may call getClock().hiResTimerCallback()). */
    struct ClockOptions
    {
        PolyrhythmClock::TimerMode mode = PolyrhythmClock::TimerMode::highResolutionThread;
        PolyrhythmClock::MillisecondSource timeSource; // empty: the audio device's clock (DeviceClock)
    };

    explicit KalvoProject (engine::Engine&);
    KalvoProject (engine::Engine&, ClockOptions);
    ~KalvoProject() override;

    //==============================================================================
    // Edit
    engine::Edit* getEdit() const noexcept override { return edit.get(); }
    engine::Engine& getEngine() const noexcept override { return engine; }
    /** Replaces the edit by a new empty one. */
    void createDefaultEdit();
    /** Makes a loaded edit the project's (after releaseCurrentEdit). Without
        allocatePlayback the edit gets no playback graph until the next rebuild:
        a file load leaves that to the reconnection after it, which first brings
        back what the saved edit refers to (library waves). */
    void installEdit (std::unique_ptr<engine::Edit> loadedEdit, bool allocatePlayback = true);
    /** Replaces the edit by one made from a copy of a saved edit state; false (and
        the edit unchanged) with the reason in error when the state is no edit.
        Plug-in nodes lose their bindings, as when the edit goes. */
    bool loadEditFromState (const juce::ValueTree& editState, juce::String& error);
    /** Stops and destroys the edit; with the flag set it is saved to its file first. */
    void releaseCurrentEdit (bool saveTempCopy);

    //==============================================================================
    // Node list (message thread, asserted; each change under the graph lock)
    /** Takes ownership; the node is linked to the graph lock, version and temp folder.
        Returns the node, or null when it could not be added. */
    CompositionNode* addNode (std::unique_ptr<CompositionNode> node) override;
    /** Unwires, deletes its tracks and plug-ins, and deletes the node. */
    void removeNode (CompositionNode* node);
    void removeAllNodes();
    /** A new empty project in the same object. */
    void clear();
    void resetAfterFailedLoad();
    CompositionNode* findNode (const juce::Uuid& id) const override;
    const std::vector<std::unique_ptr<CompositionNode>>& getNodes() const noexcept override { return nodes; }
    MixerNode* findMixerNode() const override;
    void shutdownPlayback();
    void deleteTrackIfUnused (engine::AudioTrack* track) override;
    /** Deletes a track of the edit, whatever it carries. */
    void deleteTrack (engine::AudioTrack* track);
    /** A restore: under the graph lock, every node goes and the given ones are
        adopted in their order (graph lock, graph version, temp folder). */
    void replaceAllNodes (std::vector<std::unique_ptr<CompositionNode>> restored);

    //==============================================================================
    // Node tracks: a node's track carries the node's id in its state, so nodes
    // with equal names never find each other's tracks.
    static const juce::Identifier nodeIdProperty;
    /** The lane (0 to 3) a Waveform node's track plays. */
    static const juce::Identifier waveLaneProperty;
    engine::AudioTrack* findTrackForNode (const CompositionNode* node) const override;
    CompositionNode* findNodeForTrack (const engine::AudioTrack* track) const override;
    juce::Array<engine::AudioTrack*> findAllTracksForNode (const CompositionNode* node) const override;
    /** Marks a track as the node's. */
    static void tagTrackWithNode (engine::AudioTrack& track, const CompositionNode& node);

    //==============================================================================
    // Wiring for playback
    void wireConnection (CompositionNode* source, CompositionNode* target, int depth = 0);
    /** Both ports >= 0: one connection; either negative: every connection between the two. */
    void unwireConnection (CompositionNode* source, CompositionNode* target, int sourcePort, int targetPort,
                           int depth = 0);
    void disconnectAll (CompositionNode* node);
    void wireUpNodeForPlayback (CompositionNode* node) override;
    void wireUpPattern (Pattern* pattern);
    void wireUpRhythm (Rhythm* rhythm);
    /** Lane 0, so the clock releases its delayed events, and a note output into the router. */
    void wireUpTransformer (Transformer* transformer);
    /** Links the sequencer to the node its target id names, when that exists. */
    void rewireSequencer (Sequencer* sequencer);
    /** Adds both connection records (unless present), then wires. */
    void connectNodes (CompositionNode* source, int sourcePort, CompositionNode* target, int targetPort) override;

    //==============================================================================
    // Waveform nodes: four lane tracks, each a looping clip of the node's file whose
    // speed follows the project tempo. Tracks carry the node's id; their names are
    // the node's name (lane 1), "~" + name + " L<n>" (hidden lanes) or name + " L<n>"
    // (layered output).
    void wireUpWaveform (Waveform* node);
    /** Sets speed, stretch mode, direction and loop range of one lane's clip. */
    void applyClipTimeStretch (engine::WaveAudioClip& clip, const Waveform& node, int lane, bool firstSetup);
    void updateWaveformClips (Waveform* node);
    /** Mutes the node's tracks, or routes them to the mixer or into an effect, from its connections. */
    void updateWaveformRouting (Waveform* node);
    void removeWaveformTracks (const Waveform& node);
    bool hasWaveformTracks (const Waveform& node) const;
    /** The node's lane tracks in lane order (missing lanes left out). */
    juce::Array<engine::AudioTrack*> getWaveformTracks (const Waveform& node) const;
    //==============================================================================
    // Slicer nodes: one track named after the node holding a SlicerPlugin that plays
    // the node's published audio; notes reach it through its MIDI queue.
    void wireUpSlicer (Slicer* node);
    /** Hands the node's audio to its plug-in again and routes or mutes its track. */
    void updateSlicerRouting (Slicer* node);
    /** The slicer plug-in on the node's track, or null. */
    SlicerPlugin* findSlicerPlugin (const Slicer& node) const override;
    /** Deletes the tracks that carry the node's id. */
    void removeSlicerTracks (const Slicer& node);

    // Granular nodes: the same, with a GranularPlugin that takes the node's parameters.
    void wireUpGranular (Granular* node);
    void updateGranularRouting (Granular* node);
    GranularPlugin* findGranularPlugin (const Granular& node) const override;
    void removeGranularTracks (const Granular& node);

    //==============================================================================
    // Master track, bus returns and output routing
    static constexpr const char* masterTrackName = OutputRouting::masterTrackName;
    static constexpr const char* busReturnTrackNames[2] = { OutputRouting::busReturnTrackNames[0],
                                                            OutputRouting::busReturnTrackNames[1] };
    static constexpr int maxHardwarePair = OutputRouting::maxHardwarePair;

    /** Also applies a mastering chain state the Mixer node holds and the chain has not had yet. */
    void ensureMasterTrack();
    void ensureBusReturnTracks();
    engine::AudioTrack* getMasterTrack() const;
    /** The chain on the master track, or null before there is one. */
    MasteringChainPlugin* getMasteringChain() const;
    /** Writes the chain's state tree into the Mixer node (for saving with it). */
    void storeMasteringChainInMixer();
    engine::AudioTrack* getBusReturnTrack (int bus) const;
    void routeTrackTo (engine::AudioTrack* track, engine::AudioTrack* destination);
    bool hasMultipleOutputs() const;
    bool isOutputPairAvailable (int pair) const;
    juce::String getOutputPairName (int pair) const;
    void openOutputChannels (int pair);
    void setNodeOutputPair (CompositionNode* node, int pair);
    /** outputPair <= 0: the node's main output; above: an extra output pair of a plug-in node. */
    void setNodeOutputRouting (CompositionNode* node, int outputPair, int hardwarePair);
    bool hasPathToMixer (const CompositionNode* node, int depth = 0) const;
    void rerouteLegacyOutputDevices();

    //==============================================================================
    // Playback graph rebuild (deferred while no audio device runs)
    static constexpr int rebuildPollMs = RebuildScheduler::pollMs;
    static constexpr int maxRebuildPolls = RebuildScheduler::maxPolls;
    void rebuildPlaybackGraph() override;
    bool isRebuildDeferred() const noexcept { return rebuildScheduler.isDeferred(); }

    //==============================================================================
    // Plug-in, effect and MIDI-effect nodes: each makes a track and a plug-in,
    // wraps them in a PluginNode owned by the project and puts it on lane 0.
    // Null (and an error in the log) on failure, leaving no node and no track behind.
    CompositionNode* loadPluginAsNode (const juce::String& name, const juce::String& format);
    CompositionNode* loadEffectAsNode (const juce::String& name, const juce::String& format);
    CompositionNode* loadMidiEffectAsNode (const juce::String& name, const juce::String& format);
    /** "quadrel", "marzel", "tabora", "lirune", "dromko". */
    CompositionNode* loadInternalPluginAsNode (const juce::String& type) override;
    /** "reverb", "delay", "eq", "compressor", "chorus", "phaser", "filter", "utility". */
    CompositionNode* loadInternalEffectAsNode (const juce::String& type) override;
    CompositionNode* insertInternalEffectAsNode (CompositionNode& host, const juce::String& type) override;
    engine::AudioTrack* getFirstAudioTrack() const;

    //==============================================================================
    // Saved form, project files and undo snapshots. Undo and redo hand a
    // snapshot to restoreFromState; a file load is loadFromFile. Both are
    // followed by reconnectNodesAfterLoad.
    /** The project's tree, without the edit. */
    juce::ValueTree saveToState() const { return treeIO.save(); }
    /** The tree with the edit embedded (its plug-ins' states included): what
        files and undo snapshots hold. */
    juce::ValueTree saveToStateWithEdit();
    /** Restores a tree in place; false (nothing changed) when it is refused. */
    bool restoreFromState (const juce::ValueTree& tree) { return treeIO.restore (tree); }
    bool loadFromFile (const juce::File& file, juce::String* failureReason = nullptr)
    {
        return projectFile.load (file, failureReason);
    }
    bool saveToFile (const juce::File& file, juce::String* failureReason = nullptr)
    {
        return projectFile.save (file, failureReason);
    }
    std::unique_ptr<engine::Edit> createEditFromProjectState (const juce::ValueTree& tree)
    {
        return projectFile.createEditFromProjectState (tree);
    }
    void reconnectNodesAfterLoad() { reconnection.reconnectNodesAfterLoad(); }
    /** The embedded edit of the last restored tree, until the reconnection has run. */
    const juce::ValueTree& getRestoredEditState() const noexcept { return treeIO.getRestoredEditState(); }
    void forgetRestoredEditState() { treeIO.forgetRestoredEditState(); }

    /** While set, rebuildPlaybackGraph waits: the reconnection rebuilds once at its end. */
    void setBatchRewiring (bool shouldBatch) noexcept { batchRewiring = shouldBatch; }
    bool isBatchRewiring() const noexcept { return batchRewiring; }

    /** Many nodes and connections added as one edit (a patch, a paste): while the
        outermost one lives, neither the route table nor the playback graph is
        rebuilt per node; both are rebuilt once when it goes. Message thread. */
    class ScopedGraphBatch
    {
    public:
        explicit ScopedGraphBatch (KalvoProject&);
        ~ScopedGraphBatch();

    private:
        KalvoProject& project;
        const bool wasBatching, routesWereDeferred;

        JUCE_DECLARE_NON_COPYABLE (ScopedGraphBatch)
    };
    /** The next rebuild is the first after a load. */
    void markReconnectedAfterLoad() noexcept { rebuildScheduler.markReconnectedAfterLoad(); }
    /** A node binding changed: the granular bindings and the route table follow. */
    void markNodeBindingsChanged() noexcept
    {
        graphDirty = true;
        ++graphVersion;
    }

    /** Samples a load could not bring back; the load action reports them. */
    int getUnrestoredSampleCount() const noexcept { return unrestoredSampleCount; }
    void resetUnrestoredSampleCount() noexcept { unrestoredSampleCount = 0; }
    void countUnrestoredSamples (int count) noexcept { unrestoredSampleCount += count; }

    /** Stores the master key without retuning the nodes (they bring their own scales). */
    void restoreMasterKey (bool enabled, int root, const juce::String& scale);

    /** The tempo drift band (off unless taken whole, see TempoDriftRange). */
    void setTempoDriftRange (double low, double high);
    TempoDriftRange getTempoDriftRange() const;

    /** The canvas view a file holds; setting one counts a new view revision. */
    void setCanvasView (const SavedCanvasView& view) { restoreCanvasView (view, true); }
    void restoreCanvasView (const SavedCanvasView& view, bool countsAsNewView);
    SavedCanvasView getCanvasView() const noexcept { return canvasView; }
    int getCanvasViewRevision() const noexcept { return canvasViewRevision.load(); }

    //==============================================================================
    // Node track plug-ins (NodeTrackPlugins, MidiTaps)
    MixerChannelPlugin* getMixerChannelPluginForNode (const CompositionNode* node) const;
    static MixerChannelPlugin* getMixerChannelPlugin (const engine::AudioTrack* track);
    engine::Plugin* getTapewalkPlugin (const CompositionNode* node) const;
    void ensureTapewalkPlugin (CompositionNode* node);
    void removeTapewalkPlugin (CompositionNode* node);
    /** Bus 0 or 1, a linear level 0..1 (20 x log10 dB, -100 dB at or below 0.001). */
    void setBusSendLevel (CompositionNode* node, int bus, float level);
    void setSendsFollowOutput (CompositionNode* node, bool shouldFollow);
    void setBusReturnMuted (int bus, bool muted);
    void setBusReturnVolume (int bus, float dB);
    std::vector<std::pair<CompositionNode*, int>> resolveMixerChannelSources (const Connection& mixerInput) const;
    /** The Mixer node's channel settings into the tracks that feed it. */
    void syncMixerChannels();
    /** The same for the channels this node feeds only (after its tracks were made again). */
    void syncMixerChannelsOf (const CompositionNode& node);

    //==============================================================================
    // MIDI taps, output-pair splits, sidechains and MIDI-effect hosting: message
    // thread, through the collaborators that own them.
    MidiTaps& getMidiTaps() noexcept { return midiTaps; }
    OutputPairSplits& getOutputPairSplits() noexcept { return outputPairSplits; }
    Sidechains& getSidechains() noexcept { return sidechains; }
    MidiEffectHost& getMidiEffectHost() noexcept { return midiEffectHost; }

    //==============================================================================
    // Transport
    /** Clicks on the master output after the mastering chain; saved settings are set by the owner. */
    Metronome& getMetronome() noexcept { return metronome; }
    void play() override;
    void startPlayback();
    void playHostAligned (double beat);
    void playWithCountIn (double beats) override;
    void stop() override;
    void stopPlayback();
    void resetToBeat (double beat);
    void rewind() override;
    bool isPlaying() const noexcept override { return clock.isRunning(); }
    /** The clock's position in beats; any thread. */
    double getCurrentBeat() const noexcept override { return clock.getPosition(); }
    /** The clock's bar length; any thread. */
    int getBeatsPerBar() const noexcept override { return clock.beatsPerBar.load(); }

    /** Offline renders with the clock in manual mode (see Transport): runs the clock to the beat the edit
        reaches renderLookaheadMs after editSeconds (along the edit's tempo), so that every
        note due before editSeconds has reached the engine. Pass it as the renderer's
        beforeBlock with the end of each block. */
    void advanceClockForRender (double editSeconds) override;
    static constexpr double renderLookaheadMs = 20.0;
    /** The tempo of a new project (and of one whose file names none). */
    static constexpr double newProjectTempoBpm = 120.0;

    bool isRenderingOffline() const noexcept { return renderingOffline; }

    // Ableton Link: mode 0 off, 1 on ("LinkAudio", 2, is taken as 1).
    using LinkListener = LinkSync::Listener;
    void setLinkMode (int mode)
    {
        linkSync.setMode (mode);
        ++changeCounter;
    }
    int getLinkMode() const noexcept override { return linkSync.getMode(); }
    void setLinkStartStopSync (bool shouldSync)
    {
        linkSync.setStartStopSync (shouldSync);
        ++changeCounter;
    }
    bool isLinkStartStopSyncEnabled() const noexcept { return linkSync.isStartStopSyncEnabled(); }
    size_t getLinkPeerCount() const { return linkSync.getPeerCount(); }
    void addLinkListener (LinkListener* l) { linkSync.addListener (l); }
    void removeLinkListener (LinkListener* l) { linkSync.removeListener (l); }

    // Tempo (clamped to 20..999 BPM)
    void setTempo (double bpm) override;
    /** Also safe on the clock thread: the edit follows asynchronously. */
    void setTempoFromSong (double bpm) override;
    void syncEditTempo (double bpm);
    double getTempo() const noexcept override { return baseTempo.load(); }
    double getPlaybackSpeedRatio() const;
    void setPlaybackSpeedRatio (double ratio);

    // Master key
    void setMasterKey (int root, const juce::String& scale) override;
    void disableMasterKey() override;
    bool isMasterKeyEnabled() const noexcept override { return masterKeyEnabled; }
    int getMasterKeyRoot() const noexcept override { return masterKeyRoot; }
    juce::String getMasterKeyScale() const override { return masterKeyScale; }

    /** The window's MIDI output device, not owned; null when none is open. MIDI clock
        reaches devices through MIDI output nodes, not through this. */
    void setMidiOutputDevice (engine::MidiOutputPort* device);
    engine::MidiOutputPort* getMidiOutputDevice() const noexcept { return midiOutputDevice; }

    // Tuning forwarded to the MTS-ESP service; the files load in master mode only.
    void setMtsMode (int mode);
    int getMtsMode() const;
    juce::String getMtsScaleName() const;
    bool isMtsConnected() const;
    bool loadMtsSclFile (const juce::File& file);
    bool loadMtsKbmFile (const juce::File& file);
    void resetMtsTuning();

    //==============================================================================
    // Input and output nodes (see IoNodeWiring)
    IoNodeWiring& getIoNodeWiring() noexcept { return ioNodeWiring; }

    // Collaborators, for the helpers and windows that call them directly
    /** Note delivery and the route table: routeNoteEvent on the clock thread inside a
        tick, or on the message thread (it takes the lock); refresh on the message thread
        (every graph change made through the project does it already). */
    NoteRouter& getNoteRouter() noexcept { return noteRouter; }
    OutputRouting& getOutputRouting() noexcept { return outputRouting; }
    NodeTrackPlugins& getNodeTrackPlugins() noexcept { return nodeTrackPlugins; }
    void wireUpAudioInput (AudioInputNode& node) { ioNodeWiring.wireUpAudioInput (node); }
    void updateAudioInputDevice (AudioInputNode& node) { ioNodeWiring.updateAudioInputDevice (node); }

    /** Non-owning; the main window sets them. OSC nodes send through the service. */
    void setOscService (OscService* service) override;
    OscService* getOscService() const noexcept { return oscService; }
    void setMidiCCBindingManager (MidiCCBindingManager* m) noexcept override { midiCCBindings = m; }
    MidiCCBindingManager* getMidiCCBindingManager() const noexcept { return midiCCBindings; }

    //==============================================================================
    // Clock tick and idle work
    /** Message thread, 60 times a second. */
    void onIdleTick();
    static constexpr int idleTickHz = 60;
    /** False while another 60 Hz source calls onIdleTick (the window's frame clock), so
        the project's own timer rests and the two share their wake-ups; true starts it again. */
    void setOwnIdleTimer (bool shouldRun);
    bool hasOwnIdleTimer() const noexcept { return callbackTimer.isTimerRunning(); }

    /** Reseeds the arrangement's generator, every node and the modulation. */
    void setRandomSeed (std::uint64_t seed) override;
    std::uint64_t getRandomSeed() const noexcept { return arrangementPlayer.getRandomSeed(); }

    /** The clock reads it on every step: while it runs, edit it under the graph lock. */
    SongArrangement& getArrangement() noexcept { return arrangementPlayer.getArrangement(); }
    ConductorSettings& getConductor() noexcept { return arrangementPlayer.getConductor(); }
    int getCurrentSection() const noexcept { return arrangementPlayer.getCurrentSection(); }
    /** The arrangement's playback, the conductor and the generator behind the seed. */
    ArrangementPlayer& getArrangementPlayer() noexcept { return arrangementPlayer; }

    //==============================================================================
    // Scenes: the sixteen slots, saved with the project; this project is the
    // host every scene operation takes.
    SceneManager& getSceneManager() noexcept { return sceneManager; }

    // Song: the project's song document as the file keeps it, and the project
    // as the song parameter bridge reaches it (message thread).
    song::SongDocumentStore& getSongDocumentStore() noexcept { return songDocumentStore; }
    song::SongDocument& getSongDocument() noexcept { return songDocumentStore.getDocument(); }
    song::SongProjectAccess& getSongAccess() noexcept { return songAccess; }
    /** The song's owner: song mode, builds and song playback. Null only while the
        project is being built or destroyed. */
    song::SongController* getSongController() const noexcept { return songController.get(); }
    bool isSongModeEnabled() const noexcept;
    /** Where the clock stops by itself: in song mode the song's end (none while the
        song loops), otherwise the end of a plain arrangement (message thread). */
    void refreshPlaybackEnd();
    /** Works out and keeps the tempo asked for: in song mode the song's, otherwise, while the
        arrangement is on, that of the scene its section at the playhead recalls; -1 for none
        (message thread). */
    void refreshRequestedTempo() override;
    /** What refreshRequestedTempo last found, in BPM; -1 for none. Any thread. */
    double getRequestedTempo() const noexcept { return requestedTempo.load(); }
    /** The song's tempo over time, read by every clock tick in song mode; null
        for the project's own tempo. The clock thread never frees a map. */
    void setTempoAutomation (song::SongTempoMapPtr map);

    //==============================================================================
    // Modulation: the matrix, its targets and the tempo modulators (ProjectModulation)
    ProjectModulation& getModulation() noexcept { return modulation; }
    ModulationMatrix& getModulationMatrix() noexcept override { return modulation.getMatrix(); }
    void registerNodeModulationTargets (CompositionNode* node) { modulation.registerNodeModulationTargets (node); }
    void deferredRegisterPluginTargetsWhenReady (const juce::Uuid& nodeId, int attemptsLeft)
    {
        modulation.deferredRegisterPluginTargetsWhenReady (nodeId, attemptsLeft);
    }
    juce::Uuid addTempoModulator (int kind) { return modulation.addTempoModulator (kind); }
    bool isTempoDriftActive() const { return modulation.isTempoDriftActive(); }

    //==============================================================================
    // Shared state
    PolyrhythmClock& getClock() noexcept { return clock; }
    juce::CriticalSection& getGraphLock() noexcept override { return clock.getLaneLock(); }
    int getGraphVersion() const noexcept override { return graphVersion.load(); }
    int getChangeCount() const noexcept { return changeCounter.load(); }
    void markChanged() noexcept override { ++changeCounter; }
    const juce::File& getTempFolder() const noexcept { return tempFolder; }
    bool isEditTrack (const engine::AudioTrack* track) const override;

    /** Shows a short text to the user; the main window installs it. */
    std::function<void (const juce::String&)> statusCallback;
    bool restoreAllowsMtsMaster = true, restoreAllowsLink = true;
    juce::String projectDetails;

    // Song MIDI input (song playback); under the graph lock.
    void setSongMidiInputQueue (std::shared_ptr<SongMidiInputQueue> queue);
    /** A plug-in node's MIDI goes to the song player's queue (null: back to live MIDI). */
    void setSongPluginInputQueue (const juce::Uuid& nodeId, std::shared_ptr<SongMidiInputQueue> queue);
    std::shared_ptr<SongMidiInputQueue> getSongMidiInputQueue() const { return songMidiInputQueue; }
    /** A MIDI output node's MIDI goes to the queue of the track's "midi" song player
        (none, or no track: back to its own destination). */
    void setSongMidiOutputTrack (const juce::Uuid& nodeId, engine::AudioTrack* track);

private:
    //==============================================================================
    // Transport, for those who hold it as one
    /** An offline render of this live project (an export): stops playback, then plays from
        beat 0 with the clock moved only by advanceClockForRender (no clock thread) and the
        metronome silent. While it lasts, play, stop and rewind requests (keys, OSC, Link)
        are ignored. endOfflineRender stops that playback and puts clock and metronome back. */
    void beginOfflineRender() override;
    void endOfflineRender() override;
    /** In song mode the song's whole length, looping or not. */
    double findPlaybackEnd() override;

    //==============================================================================
    // Used only by the project's own files
    /** Switches off every wave input; audio input nodes enable what they use. */
    void disableAudioInputs();
    /** Makes each loop end of the target step the sequencer and set the step's state. */
    void connectSequencerToTarget (Sequencer* sequencer, CompositionNode* target);
    /** Takes the loop-end link off the target and forgets the target. */
    void clearSequencerTarget (Sequencer* sequencer);
    void setWaveformTracksMuted (const Waveform& node, bool muted);
    /** Removes an older project's "_wf:" + name + ":" clips of the node from a track. */
    void removeWaveformClipsFromTrack (const Waveform& node, engine::AudioTrack& track);
    /** Re-applies every Waveform node's clips after a tempo change. */
    void syncWaveformTempo();
    /** The later of sampleStart and loopStart, and the earlier of sampleEnd and loopEnd, in beats. */
    static double waveformLoopLengthBeats (const Waveform& node);
    /** Applies the Mixer node's chain state when it is one the chain has not had yet. */
    void restoreMasteringChainFromMixer();
    engine::WaveOutputDevice* findOutputDeviceForPair (int pair) const;
    void countUnrestoredSample() noexcept { ++unrestoredSampleCount; }
    void ensureMixerChannelPluginForNode (CompositionNode* node);
    void ensureMixerChannelPlugin (engine::AudioTrack* track);
    void removeMixerChannelPlugin (CompositionNode* node);
    bool sendsMidiOutTo (const CompositionNode* node, const CompositionNode* other) const;
    /** Under the graph lock: clock thread at the start of a tick, message thread while stopped. */
    void pollMidiTaps();
    engine::RackType::Ptr ensurePluginRack (PluginNode* node);
    static void setRackOutputPair (engine::RackInstance& instance, int pair, bool main);
    void removeOutputPairSplit (CompositionNode* node, int pair);
    bool isEffectMidiInputConnection (const Connection& c) const;
    bool clearSidechain (PluginNode* effect);
    void clearSidechainsFedBy (engine::AudioTrack* track);
    CompositionNode* findSingleDownstreamNode (CompositionNode* node) const;
    void moveMidiEffectToInstrumentTrack (PluginNode* midiEffect, PluginNode* instrument);
    void silenceSongMidiInput();
    void sendTransportToMidiOutputs (bool playing, double beat)
    {
        ioNodeWiring.sendTransportToMidiOutputs (playing, beat);
    }
    void wireUpMidiCCOut (MidiCCOutNode& node) { ioNodeWiring.wireUpMidiCCOut (node); }
    void updateAudioInputRouting (AudioInputNode& node) { ioNodeWiring.updateAudioInputRouting (node); }
    /** Clock thread, under the graph lock: beat after the advance, step seconds. */
    void onClockTick (double beat, double deltaSeconds);
    /** Clock thread, under the graph lock, on every step (count-in too). */
    void onClockPostTick (double beat);
    void registerModulationTargets() { modulation.registerModulationTargets(); }
    void unregisterNodeModulationTargets (CompositionNode* node) { modulation.unregisterNodeModulationTargets (node); }

    //==============================================================================
    void handleAsyncUpdate() override;
    void clearSong();
    /** Clock thread: the song tempo map's tempo at the beat, the base tempo without one. */
    void followSongTempo (double beat);

    void cacheTransport();
    void deleteAllNodes();
    void startTransportAt (double beat, bool countIn, double countInBeats);
    /** Lane 0, and a note output into the router. */
    void wireUpNoteSource (CompositionNode& node);
    /** Follows a tempo the Link session set. */
    void followLinkTempo (double bpm);
    /** Moves the edit and the clock by the phase difference Link found. */
    void followLinkPosition (double beatAdjustment);
    /** Makes the route table follow the graph; after every graph change (a graph batch defers it). */
    void routesChanged()
    {
        if (! routesDeferred)
            noteRouter.refresh();
    }
    void applyPendingPluginGainPan();
    /** A sample node's track with its plug-in at index 0, replacing the node's old tracks; muted. */
    engine::AudioTrack* makeSampleNodeTrack (CompositionNode& node, const char* pluginType);
    /** The tracks that carry the node's id, last first. */
    void deleteTracksTaggedWith (const CompositionNode& node);
    /** A Waveform, Slicer or Granular node's tracks go; nothing for other nodes. */
    void removeSampleNodeTracks (const CompositionNode& node);
    /** Mutes the track, or routes it into the first audio effect the node feeds, else to the output. */
    void routeSampleNodeTrack (CompositionNode& node, engine::AudioTrack& track);
    /** Free-running granular clouds of the nodes play while the transport runs; a stop
        halts every cloud on the edit, also one whose node is gone. */
    void setGranularPluginsRunning (bool running);
    /** Note-offs for what a note source left sounding on a plug-in node it no longer feeds. */
    void silenceUnwiredNotes (CompositionNode& source, CompositionNode& target);

    //==============================================================================
    engine::Engine& engine;
    Metronome metronome; // before the edit: the master track renders it until the edit goes
    juce::ValueTree appliedMasteringTree;
    std::unique_ptr<engine::Edit> edit;
    std::vector<std::unique_ptr<CompositionNode>> nodes;
    PolyrhythmClock clock;
    juce::File tempFolder;

    engine::MidiOutputPort* midiOutputDevice = nullptr;
    OscService* oscService = nullptr;
    MidiCCBindingManager* midiCCBindings = nullptr;
    std::shared_ptr<SongMidiInputQueue> songMidiInputQueue;
    SongMidiInputQueue* songMidiInputQueueRaw = nullptr;

    bool renderingOffline = false, metronomeEnabledBeforeRender = false;

    bool masterKeyEnabled = false;
    int masterKeyRoot = 0;
    juce::String masterKeyScale { "Major" };

    std::atomic<int> changeCounter { 0 };
    bool graphDirty = true;
    std::atomic<int> graphVersion { 1 };

    SavedCanvasView canvasView;
    std::atomic<int> canvasViewRevision { 0 };
    int unrestoredSampleCount = 0;
    bool batchRewiring = false, routesDeferred = false;

    std::atomic<double> baseTempo { 120.0 };
    std::atomic<double> editTempo { 120.0 }; // read on the clock thread
    std::atomic<double> requestedTempo { -1.0 };
    engine::TransportControl* transport = nullptr;

    //==============================================================================
    NoteRouter noteRouter { *this };
    OutputRouting outputRouting { *this, *this, *this, nodeTrackPlugins, midiTaps, outputPairSplits, metronome };
    RebuildScheduler rebuildScheduler { *this, *this, outputRouting, sidechains };
    PluginNodeFactory pluginNodeFactory { *this, *this, *this, *this, outputRouting, clock, modulation };
    IoNodeWiring ioNodeWiring { *this, *this, *this, clock, noteRouter, outputRouting, nodeTrackPlugins };
    ArrangementPlayer arrangementPlayer { clock, *this, sceneManager, *this, *this };
    NodeTrackPlugins nodeTrackPlugins { *this, *this, outputRouting, outputPairSplits };
    MidiTaps midiTaps { *this, *this, noteRouter, ioNodeWiring };
    OutputPairSplits outputPairSplits { *this, *this, outputRouting, sidechains, nodeTrackPlugins };
    Sidechains sidechains { *this, *this, outputPairSplits };
    MidiEffectHost midiEffectHost { *this, *this, midiTaps };
    LinkSync linkSync;
    ProjectModulation modulation { *this, *this, clock, *this };
    ProjectTreeIO treeIO { *this };
    ProjectFile projectFile { *this };
    ProjectReconnection reconnection { *this };
    SceneManager sceneManager;

    /** Counts the scenes' changes among the project's: a scene stored, renamed, cleared or recalled. */
    struct SceneChangeCount : public SceneManager::Listener
    {
        explicit SceneChangeCount (std::atomic<int>& c) : counter (c) {}
        void activeSceneChanged (int) override { ++counter; }
        void sceneContentChanged (int) override { ++counter; }
        std::atomic<int>& counter;
    };
    SceneChangeCount sceneChanges { changeCounter };
    song::SongDocumentStore songDocumentStore;
    ProjectSongAccess songAccess { *this };
    std::unique_ptr<song::SongController> songController;
    juce::SpinLock tempoAutomationLock;
    song::SongTempoMapPtr tempoAutomation;

    struct CallbackTimer : public juce::Timer
    {
        void timerCallback() override
        {
            if (callback)
                callback();
        }
        std::function<void()> callback;
    };
    CallbackTimer callbackTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoProject)
};

} // namespace kalvo
