#pragma once

#include "composition/CompositionNode.h"
#include "composition/NoteEvent.h"
#include "composition/PolyrhythmClock.h"
#include "composition/ConductorSettings.h"
#include "core/NoteRoute.h"
#include "engine/AbletonLink.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "song/SongArrangement.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace kalvo
{

class Pattern;
class Rhythm;
class MixerNode;
class SongMidiInputQueue;
class PluginNode;
class Sequencer;
class Transformer;

/** The open project: the edit that plays, the node graph, the clock that drives
    it, and the wiring between them.

    The main component creates exactly one project after the engine host and
    keeps it for the life of the window; new, load and undo replace the
    project's contents, never the object.

    Threads: everything here is for the message thread unless it says otherwise.
    The clock thread enters through onClockTick and onClockPostTick, and routes
    notes with routeNoteEvent. The graph lock (the clock's recursive lane lock)
    is held by every clock tick and by every change of the node list, the clock
    lanes, the node callbacks and the route cache, so graph edits and ticks never
    overlap.

    The modulation matrix, scene manager, song controller, metronome, MIDI CC
    bindings and OSC service join the project as they are built; the places that
    will call them are marked where their steps fall.
*/
class KalvoProject : private juce::Timer,
                     private juce::AsyncUpdater,
                     private juce::ChangeListener,
                     private engine::AbletonLink::Listener
{
public:
    /** How the clock runs: on its own 1 ms thread, or driven by the owner (offline
        bounces and tests call getClock().hiResTimerCallback() themselves). */
    struct ClockOptions
    {
        PolyrhythmClock::TimerMode mode = PolyrhythmClock::TimerMode::highResolutionThread;
        PolyrhythmClock::MillisecondSource timeSource; // empty: the monotonic clock
    };

    explicit KalvoProject (engine::Engine&);
    KalvoProject (engine::Engine&, ClockOptions);
    ~KalvoProject() override;

    //==============================================================================
    // Edit
    engine::Edit* getEdit() const noexcept { return edit.get(); }
    engine::Engine& getEngine() const noexcept { return engine; }
    /** Replaces the edit by a new empty one. */
    void createDefaultEdit();
    /** Stops and destroys the edit; with the flag set it is saved to its file first. */
    void releaseCurrentEdit (bool saveTempCopy);
    /** Switches off every wave input; audio input nodes enable what they use. */
    void disableAudioInputs();

    //==============================================================================
    // Node list (message thread; each change under the graph lock)
    /** Takes ownership; the node is linked to the graph lock, version and temp folder.
        Returns the node, or null when it could not be added. */
    CompositionNode* addNode (std::unique_ptr<CompositionNode> node);
    /** Unwires, deletes its tracks and plug-ins, and deletes the node. */
    void removeNode (CompositionNode* node);
    void removeAllNodes();
    /** A new empty project in the same object. */
    void clear();
    void resetAfterFailedLoad();
    CompositionNode* findNode (const juce::Uuid& id) const;
    const std::vector<std::unique_ptr<CompositionNode>>& getNodes() const noexcept { return nodes; }
    /** The first Mixer node, or null. */
    MixerNode* findMixerNode() const;
    void shutdownPlayback();
    /** Deletes the track when only volume-and-pan and meter plug-ins are left on it. */
    void deleteTrackIfUnused (engine::AudioTrack* track);

    //==============================================================================
    // Node tracks: a node's track carries the node's id in its state, so nodes
    // with equal names never find each other's tracks.
    static const juce::Identifier nodeIdProperty;
    /** The node's track: a plug-in node's own track, else the first track that
        carries the node's id (tracks of older files without an id: by name). */
    engine::AudioTrack* findTrackForNode (const CompositionNode* node) const;
    /** The node that owns a track, or null. */
    CompositionNode* findNodeForTrack (const engine::AudioTrack* track) const;
    /** Marks a track as the node's. */
    static void tagTrackWithNode (engine::AudioTrack& track, const CompositionNode& node);

    //==============================================================================
    // Wiring for playback
    void wireConnection (CompositionNode* source, CompositionNode* target, int depth = 0);
    /** Both ports >= 0: one connection; either negative: every connection between the two. */
    void unwireConnection (CompositionNode* source, CompositionNode* target, int sourcePort, int targetPort,
                           int depth = 0);
    void disconnectAll (CompositionNode* node);
    void wireUpNodeForPlayback (CompositionNode* node);
    void wireUpPattern (Pattern* pattern);
    void wireUpRhythm (Rhythm* rhythm);
    /** Lane 0, so the clock releases its delayed events, and a note output into the router. */
    void wireUpTransformer (Transformer* transformer);
    /** Makes each loop end of the target step the sequencer and set the step's state. */
    void connectSequencerToTarget (Sequencer* sequencer, CompositionNode* target);
    /** Links the sequencer to the node its target id names, when that exists. */
    void rewireSequencer (Sequencer* sequencer);
    /** Takes the loop-end link off the target and forgets the target. */
    void clearSequencerTarget (Sequencer* sequencer);
    /** Adds both connection records (unless present), then wires. */
    void connectNodes (CompositionNode* source, int sourcePort, CompositionNode* target, int targetPort);

    //==============================================================================
    // Note routing: clock thread inside a tick, or message thread (takes the lock).
    void routeNoteEvent (CompositionNode* source, const NoteEvent& event, int portFilter, int depth);
    void routeNoteEventSlow (CompositionNode* source, const NoteEvent& event, int portFilter, int depth);
    /** Brings the route cache up to date with the graph version. */
    void rebuildRouteCache();
    /** The graph version the cache was built for (0 before the first routing). */
    int getRouteCacheVersion() const noexcept { return routeCacheVersion; }
    /** The cached routes of a node, or null; under the graph lock. */
    const RouteEntry* findRouteEntry (const CompositionNode* node) const;

    //==============================================================================
    // Master track, bus returns and output routing
    static constexpr const char* masterTrackName = "~Master";
    static constexpr const char* busReturnTrackNames[2] = { "~BusReturn1", "~BusReturn2" };
    static constexpr int maxHardwarePair = 7;

    void ensureMasterTrack();
    void ensureBusReturnTracks();
    engine::AudioTrack* getMasterTrack() const;
    engine::AudioTrack* getBusReturnTrack (int bus) const;
    void applyTrackOutputRouting (engine::AudioTrack* track);
    void routeTrackTo (engine::AudioTrack* track, engine::AudioTrack* destination);
    engine::WaveOutputDevice* findOutputDeviceForPair (int pair) const;
    bool hasMultipleOutputs() const;
    bool isOutputPairAvailable (int pair) const;
    juce::String getOutputPairName (int pair) const;
    void openOutputChannels (int pair);
    void setNodeOutputPair (CompositionNode* node, int pair);
    /** outputPair <= 0: the node's main output; above: an extra output pair of a plug-in node. */
    void setNodeOutputRouting (CompositionNode* node, int outputPair, int hardwarePair);
    bool hasPathToMixer (const CompositionNode* node, int depth = 0) const;
    void rerouteTracksFeeding (engine::AudioTrack* deletedTrack);
    void rerouteLegacyOutputDevices();

    //==============================================================================
    // Playback graph rebuild (deferred while no audio device runs)
    static constexpr int rebuildPollMs = 100;
    static constexpr int maxRebuildPolls = 80;
    void rebuildPlaybackGraph();
    bool isRebuildDeferred() const noexcept { return rebuildWait != RebuildWait::none; }

    //==============================================================================
    // Plug-in, effect and MIDI-effect nodes: each makes a track and a plug-in,
    // wraps them in a PluginNode owned by the project and puts it on lane 0.
    // Null (and an error in the log) on failure, leaving no node and no track behind.
    CompositionNode* loadPluginAsNode (const juce::String& name, const juce::String& format);
    CompositionNode* loadEffectAsNode (const juce::String& name, const juce::String& format);
    CompositionNode* loadMidiEffectAsNode (const juce::String& name, const juce::String& format);
    /** "quadrel", "marzel", "tabora", "lirune", "dromko". */
    CompositionNode* loadInternalPluginAsNode (const juce::String& type);
    /** "reverb", "delay", "eq", "compressor", "chorus", "phaser", "filter", "utility". */
    CompositionNode* loadInternalEffectAsNode (const juce::String& type);
    engine::AudioTrack* getFirstAudioTrack() const;

    //==============================================================================
    // Transport
    void play();
    void startPlayback();
    void playHostAligned (double beat);
    void playWithCountIn (double beats);
    void stop();
    void stopPlayback();
    void resetToBeat (double beat);
    void rewind() { resetToBeat (0.0); }
    bool isPlaying() const noexcept { return clock.isRunning(); }
    void silenceSongMidiInput();

    // Ableton Link: mode 0 off, 1 on ("LinkAudio", 2, is taken as 1).
    struct LinkListener
    {
        virtual ~LinkListener() = default;
        virtual void linkStateChanged() = 0;
    };
    void setLinkMode (int mode);
    int getLinkMode() const noexcept { return linkMode.load(); }
    void setLinkStartStopSync (bool shouldSync);
    bool isLinkStartStopSyncEnabled() const noexcept { return linkStartStopSync; }
    size_t getLinkPeerCount() const;
    engine::AbletonLink* getLink() const noexcept { return link.get(); }
    void addLinkListener (LinkListener*);
    void removeLinkListener (LinkListener*);

    // Tempo (clamped to 20..999 BPM)
    void setTempo (double bpm);
    /** Also safe on the clock thread: the edit follows asynchronously. */
    void setTempoFromSong (double bpm);
    void syncEditTempo (double bpm);
    double getTempo() const noexcept { return baseTempo.load(); }
    double getPlaybackSpeedRatio() const;
    void setPlaybackSpeedRatio (double ratio);

    // Master key
    void setMasterKey (int root, const juce::String& scale);
    void disableMasterKey();
    bool isMasterKeyEnabled() const noexcept { return masterKeyEnabled; }
    int getMasterKeyRoot() const noexcept { return masterKeyRoot; }
    juce::String getMasterKeyScale() const { return masterKeyScale; }

    /** Not owned. MIDI clock reaches devices through MIDI output nodes, not through this. */
    void setMidiOutputDevice (juce::MidiOutput* device);
    juce::MidiOutput* getMidiOutputDevice() const noexcept { return midiOutputDevice; }

    // Tuning forwarded to the MTS-ESP service
    void setMtsMode (int mode);
    int getMtsMode() const;
    juce::String getMtsScaleName() const;
    bool isMtsConnected() const;

    //==============================================================================
    // Clock tick and idle work
    /** Clock thread, under the graph lock: beat after the advance, step seconds. */
    void onClockTick (double beat, double deltaSeconds);
    /** Clock thread, under the graph lock, on every step (count-in too). */
    void onClockPostTick (double beat);
    /** Message thread, 60 times a second. */
    void onIdleTick();
    static constexpr int idleTickHz = 60;

    void setRandomSeed (std::uint64_t seed);
    std::uint64_t getRandomSeed() const noexcept { return randomSeed; }
    void resetArrangementState();
    void refreshPlaybackEnd();
    void enterArrangementSection (int index, int startBar);
    void checkArrangementTransition();
    int nextArrangementSection (int current);
    int findPlayableSection (int start);
    void conductorTick (double deltaSeconds);

    /** The clock reads it on every step: while it runs, edit it under the graph lock. */
    SongArrangement& getArrangement() noexcept { return arrangement; }
    ConductorSettings& getConductor() noexcept { return conductor; }
    int getCurrentSection() const noexcept { return currentSection; }
    /** Any thread. */
    void setConductorTargetEnergy (float e) noexcept { conductorTargetEnergy.store (e); }

    //==============================================================================
    // Shared state
    PolyrhythmClock& getClock() noexcept { return clock; }
    juce::CriticalSection& getGraphLock() noexcept { return clock.getLaneLock(); }
    int getGraphVersion() const noexcept { return graphVersion.load(); }
    int getChangeCount() const noexcept { return changeCounter.load(); }
    void markChanged() noexcept { ++changeCounter; }
    const juce::File& getTempFolder() const noexcept { return tempFolder; }
    bool isGraphDirty() const noexcept { return graphDirty; }

    /** Shows a short text to the user; the main window installs it. */
    std::function<void (const juce::String&)> statusCallback;
    bool restoreAllowsMtsMaster = true, restoreAllowsLink = true;
    juce::String projectDetails;

    // Song MIDI input (song playback); under the graph lock.
    void setSongMidiInputQueue (std::shared_ptr<SongMidiInputQueue> queue);
    /** A plug-in node's MIDI goes to the song player's queue (null: back to live MIDI). */
    void setSongPluginInputQueue (const juce::Uuid& nodeId, std::shared_ptr<SongMidiInputQueue> queue);
    std::shared_ptr<SongMidiInputQueue> getSongMidiInputQueue() const { return songMidiInputQueue; }

private:
    //==============================================================================
    enum class RebuildWait
    {
        none,
        plugin,
        device
    };

    void timerCallback() override;
    void handleAsyncUpdate() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void linkStartStopChanged (bool isPlaying) override;
    void linkTempoChanged (double bpm) override;
    void linkConnectionChanged() override;
    void linkPositionChanged (double beatAdjustment) override;
    void notifyLinkListeners();
    void attachLink();
    void detachLink();

    void cacheTransport();
    void deleteAllNodes();
    void stepArrangement();
    void startTransportAt (double beat, bool countIn, double countInBeats);
    void deliverToTarget (const RouteTarget& target, CompositionNode* source, const NoteEvent& event, int depth,
                          bool slowPath);
    static RouteTargetKind classifyTarget (const CompositionNode& target);
    static RouteTarget makeRouteTarget (CompositionNode& target, const Connection& connection);
    bool routeSkipsTarget (const CompositionNode& source, const RouteEntry* entry, const NoteEvent& event,
                           int portFilter, int targetSourcePort) const;
    void ensureBusReturnTrack (int bus, const juce::Array<engine::AudioTrack*>& tracks);
    int getTrackHardwarePair (const engine::AudioTrack& track) const;
    bool hasPathToMixerAvoiding (const CompositionNode* node, const CompositionNode* avoided, int depth) const;
    bool isEditTrack (const engine::AudioTrack* track) const;
    NoteEventCallback makeRoutingCallback (CompositionNode* node);

    // Plug-in nodes (KalvoProjectPlugins)
    static PluginNode* asPluginNode (const CompositionNode* node);
    /** A MIDI-producing instrument: its port 1 is "MIDI out". */
    static bool pluginNodeSendsMidiOut (const PluginNode* node);
    /** Plays the event; true when it continues from the node (a MIDI effect that passes it on). */
    bool deliverNoteToPluginNode (PluginNode& node, const NoteEvent& event);
    /** The plug-in part of wireConnection; false when the call ends there. */
    bool wirePluginSource (PluginNode& source, CompositionNode& target);
    /** Whether a connection into this port carries the audio of an effect chain. */
    bool isAudioEffectInput (const PluginNode& target, int targetPort) const;
    void reparkInstrumentTrack (CompositionNode& feeder);
    /** Note-offs for what a note source left sounding on a plug-in node it no longer feeds. */
    void silenceUnwiredNotes (CompositionNode& source, CompositionNode& target);
    static bool producesNotes (const CompositionNode& node);
    static void clearNoteCallback (CompositionNode& node);
    /** Under the graph lock: resets the plug-in nodes the node's notes reach, and the
        transformers, groups and passing MIDI effects on the way. */
    void silenceNotesReachedFrom (CompositionNode& node, int depth);
    /** True while the rebuild waits for plug-ins still loading; forced once it gave up. */
    bool waitForLoadingPlugins (bool& forced);
    void prepareTracksForRebuild();
    void logPluginDiagnostics() const;
    void applyPendingPluginGainPan();
    /** Idle tick: opens the editors of hosted plug-ins loaded long enough ago. */
    void showDueEditorWindows();
    void releasePluginNodeBindings();
    void removePluginNodeTracks (CompositionNode* node);
    engine::AudioTrack* findOwnTrackOfNode (const CompositionNode& node) const;
    struct PluginRequest;
    CompositionNode* createPluginNode (const PluginRequest& request);

    //==============================================================================
    engine::Engine& engine;
    std::unique_ptr<engine::Edit> edit;
    std::vector<std::unique_ptr<CompositionNode>> nodes;
    SongArrangement arrangement;
    PolyrhythmClock clock;
    juce::File tempFolder;

    int lastEnteredSection = -1, currentSection = -1;
    int sectionRepeatCount = 0, sectionStartBar = 0;
    int pendingNextSection = -1;
    bool transitionPosted = false;
    bool arrangementEnded = false;
    juce::Random projectRandom;
    std::uint64_t randomSeed = 0;

    juce::MidiOutput* midiOutputDevice = nullptr;
    std::shared_ptr<SongMidiInputQueue> songMidiInputQueue;
    SongMidiInputQueue* songMidiInputQueueRaw = nullptr;

    bool masterKeyEnabled = false;
    int masterKeyRoot = 0;
    juce::String masterKeyScale { "Major" };

    ConductorSettings conductor;
    double conductorLastSlot = -1.0;
    std::atomic<float> conductorTargetEnergy { 0.5f };
    std::mt19937_64 projectRng { 0x5EED5EEDull };
    std::atomic<bool> keyIsNotMajor { false };

    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);

    /** A hosted plug-in whose editor opens a moment after it was loaded; the pointer is only compared. */
    struct PendingEditorWindow
    {
        engine::EditItemID pluginID;
        const engine::Plugin* plugin = nullptr;
        juce::uint32 dueMs = 0; // juce::Time::getMillisecondCounter()
    };
    std::vector<PendingEditorWindow> pendingEditorWindows; // message thread

    std::atomic<int> changeCounter { 0 };

    std::atomic<int> linkMode { 0 }; // read on the clock thread
    bool linkStartStopSync = false;
    std::vector<LinkListener*> linkListeners;
    std::unique_ptr<engine::AbletonLink> link;

    engine::AudioTrack* masterTrack = nullptr;
    engine::AudioTrack* busReturnTracks[2] = { nullptr, nullptr };
    int rebuildPollCount = 0;
    RebuildWait rebuildWait = RebuildWait::none;

    std::atomic<double> baseTempo { 120.0 };
    std::atomic<double> editTempo { 120.0 }; // read on the clock thread
    engine::TransportControl* transport = nullptr;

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

    bool graphDirty = true;
    std::atomic<int> graphVersion { 1 };

    std::unordered_map<const CompositionNode*, RouteEntry> routeCache;
    int routeCacheVersion = 0;
    int transformerOutputDepth = 0; // under the graph lock: depth of a transformer's output while it is delivered to

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoProject)
};

/** Picks a degree with probability proportional to its weight, drawing one value
    from the generator: 0 for no degrees, the first degree when the lists differ
    in length, the last one when rounding leaves none chosen. */
int weightedChoice (const std::vector<int>& degrees, const std::vector<float>& weights, std::mt19937_64& generator);

/** "Out 3/4" for pair 1; "Main" for pair 0 or below. */
juce::String formatOutputPairLabel (int pair);
/** "3/4" for pair 1. */
juce::String formatOutputPairChannels (int pair);

/** "Link" = 1, "LinkAudio" = 2, anything else 0. */
int parseLinkMode (const juce::String& name);
/** 1 "Link", 2 "LinkAudio", anything else "Off". */
juce::String linkModeName (int mode);

} // namespace kalvo
