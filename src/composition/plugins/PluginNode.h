#pragma once

#include "base/ReportOnce.h"
#include "base/SampleStateIO.h"
#include "composition/nodes/CompositionNode.h"
#include "composition/notes/NoteEvent.h"
#include "engine/AudioTrack.h"
#include "engine/Plugin.h"
#include "composition/io/MpeChannelAllocator.h"
#include "engine/AutomatableParameter.h"

#include <atomic>
#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kalvo
{

class LirunePlugin;
class PolyrhythmClock;
class SongMidiInputQueue;

/** A node that stands for one plug-in on an audio track of its own: a hosted
    VST3 or LV2 plug-in (instrument, audio effect or MIDI effect) or one of the
    built-in instruments and effects.

    The project creates the track and the plug-in, keeps them and binds them
    with setTrack() and setPlugin(); the node only refers to them. Notes reach
    the plug-in as MIDI through receiveNoteEvent(), either live into the track
    or, while a song player feeds the track, into the song's MIDI input queue.

    Binding, setters and port queries run on the message thread; advance() and
    note delivery on the clock thread under the graph lock (or on the message
    thread for user actions).
*/
class PluginNode : public CompositionNode
{
    KALVO_CLASS_TAG (PluginNode, CompositionNode)
public:
    /** Where the project put a MIDI effect's plug-in: on its own holding track while
        it feeds nothing (Unconnected) or feeds anything but exactly one instrument
        (Standalone, where it receives the notes itself), or on the track of the one
        instrument it feeds (OnInstrumentTrack, where notes pass it on the way). */
    enum MidiEffectHosting : int
    {
        Unconnected = 0,
        OnInstrumentTrack = 1,
        Standalone = 2
    };

    /** A sample of the built-in drum sampler, kept in the project. */
    struct CustomSample
    {
        int slot = 0;
        juce::String name; // a plain file name with its extension, never a path
        juce::String data; // read from older projects only: Base64 of the file's bytes
        StoredSampleRef stored; // the sample store's copy, by the content's hash
    };

    static constexpr float minGainDb = -60.0f, maxGainDb = 6.0f;
    static constexpr int defaultPitchBendRange = 48;
    /** The widest member-channel bend range an MPE instrument accepts, in semitones. */
    static constexpr int maxPitchBendRange = 96;
    static constexpr double defaultLoopLengthBeats = 4.0;

    PluginNode();
    ~PluginNode() override;

    //==============================================================================
    // Binding, message thread
    /** Takes the plug-in (null releases it) and derives name, identifier,
        exposed parameters and MIDI capabilities from it. */
    void setPlugin (engine::Plugin::Ptr newPlugin);
    engine::Plugin* getPlugin() const noexcept { return plugin.get(); }

    /** Binds the track (non-owning). A different track drops the song queue binding. */
    void setTrack (engine::AudioTrack* newTrack);
    engine::AudioTrack* getTrack() const noexcept { return track; }

    /** Re-reads whether the plug-in takes and produces MIDI. Message thread (the flags
        are atomic, so the clock thread may read them meanwhile). */
    void refreshMidiCapabilities();
    bool producesMidi() const noexcept { return producesMidiFlag.load (std::memory_order_relaxed); }
    /** An instrument that produces MIDI: its output port 1 is "MIDI out". */
    bool hasMidiOutPort() const noexcept { return ! midiEffect && producesMidi(); }
    bool acceptsMidiInput() const noexcept { return acceptsMidiInputFlag.load (std::memory_order_relaxed); }

    /** A hosted plug-in the node names but cannot play: none was found for its
        identifier (it was never scanned here, or is gone), or the one found could
        not be made and is not still loading. */
    bool isPluginMissing() const;

    /** The plug-in's name, or "No Plugin". */
    juce::String getPluginName() const;
    /** "VST3", "LV2", ... for a hosted plug-in; empty for a built-in one. */
    juce::String getPluginFormatName() const;
    bool isEffect() const;

    /** Stereo output pairs beyond the main one; logs when the plug-in's channel count changes. */
    int getExtraOutputPairCount() const;

    /** An audio effect node (effect, not a MIDI effect, a plug-in, no extra pairs)
        whose plug-in accepts a sidechain: its input port 1 is "Sidechain in". */
    bool canSidechain() const;
    /** An audio effect node whose plug-in takes MIDI: it has a "MIDI in" port. */
    bool hasMidiInputPort() const;
    /** The "MIDI in" port: 2 with a sidechain port, else 1. */
    int getMidiInputPort() const { return canSidechain() ? 2 : 1; }

    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const noexcept { return bypassed; }

    /** Puts a file's content into the sample store for a sampler slot; the node keeps
        its hash. Returns an empty text, or why nothing changed: a missing or unreadable
        file, one that is no regular file, one above maxCustomSampleBytes, or a failed
        store write. */
    juce::String setCustomSample (int slot, const juce::File& file);
    /** A drum sound; far larger files are a slip (a whole recording) the store needn't keep. */
    static constexpr juce::int64 maxCustomSampleBytes = (juce::int64) 128 * 1024 * 1024;

    /** A file name that stays inside whatever folder it is joined to. */
    static juce::String makeSafeSampleFileName (const juce::String& name);

    //==============================================================================
    // Gain and pan
    void setNodeGainDb (float gainDb);
    float getNodeGainDb() const noexcept { return nodeGainDb; }
    void setNodePan (float pan);
    float getNodePan() const noexcept { return nodePan; }

    /** Message thread (the project's idle work): applies the modulated gain and
        pan that advance() left, each at most once. */
    void applyPendingGainPan();

    float getPendingGainDb() const noexcept { return pendingGainDb.load(); }
    float getPendingPan() const noexcept { return pendingPan.load(); }

    /** Whether any plug-in node was left a gain or pan to apply since the last
        call, so that idle work visits the nodes only then. Any thread. */
    static bool takeAnyPendingGainPan() noexcept
    {
        return anyPendingGainPan.exchange (false, std::memory_order_acquire);
    }

    //==============================================================================
    // Note and MIDI delivery
    /** Turns a note event into MIDI for the plug-in: plain, or MPE while MTS-ESP
        tuning is active and the node hosts a built-in instrument. */
    void receiveNoteEvent (const NoteEvent& event);

    /** Raw MIDI for the plug-in; dropped when no track is bound. */
    void sendMidiMessage (const juce::MidiMessage& message);

    /** The single exit of every message: the song queue when bound, else live into the
        track; at dueBeat on the clock's master lane, or as soon as it can when that is NaN. */
    void deliverMidiMessage (const juce::MidiMessage& message, double dueBeat);

    /** The clock whose time line turns due beats into device times (the project's; not
        owned). Without one, live MIDI plays as soon as it arrives. */
    void setTimingClock (const PolyrhythmClock* clock) noexcept;

    /** Binds the node's MIDI to a song player's queue, or releases it with an
        empty pointer. Called under the graph lock. */
    void clearTrackBinding (std::shared_ptr<SongMidiInputQueue> queue, std::function<double()> currentBeat);

    SongMidiInputQueue* getSongInputQueue() const noexcept
    {
        return songQueueForDelivery.load (std::memory_order_acquire);
    }

    int getMpePitchBendRange() const noexcept { return mpePitchBendRange; }
    /** Clamped to 1..maxPitchBendRange. */
    void setMpePitchBendRange (int semitones) noexcept;

    //==============================================================================
    // CompositionNode
    int getOutputType() const override;
    int getInputType() const override;
    int getOutputPortType (int port) const override;
    int getInputPortType (int port) const override;
    bool acceptsInputType (int portType) const override;
    juce::String getOutputPortName (int port) const override;
    juce::String getInputPortName (int port) const override;
    bool acceptsSequencer() const override;
    int getActivityCount() const override { return noteOnCount.load (std::memory_order_relaxed); }
    /** Any thread: counts one note the node played or passed on. */
    void countActivity() noexcept { noteOnCount.fetch_add (1, std::memory_order_relaxed); }

    /** With the built-in formant voice, the states are its lyric states (at most 16);
        setActiveState may come from the clock thread and never waits. Otherwise one
        state, and adding, duplicating and removing do nothing. */
    int getNumStates() const override;
    int getActiveState() const override;
    void setActiveState (int index) override;
    int addState() override;
    int duplicateState (int index) override;
    void removeState (int index) override;
    RouteTargetKind getRouteTargetKind() const override { return RouteTargetKind::plugin; }
    PluginNode* asPluginNode() noexcept override { return this; }
    const PluginNode* asPluginNode() const noexcept override { return this; }

    void advance (double deltaBeats) override;
    /** While a parameter has an offset, one may have been set since the last step, or a
        loop-end callback is installed. */
    bool wantsClockSteps() const noexcept override;
    /** Silences every channel and forgets sounding notes; clears the MPE setup. */
    void reset() override;

    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

    //==============================================================================
    // Set by the project; read by the project, the canvas and editors
    juce::String pluginIdentifier;
    juce::String internalType; // "quadrel", "marzel", "reverb", ...; empty for a hosted plug-in
    bool effect = false;
    bool midiEffect = false;
    int midiEffectHosting = Unconnected;
    engine::Track* holdingTrack = nullptr; // non-owning
    juce::Uuid hostInstrumentNodeId = juce::Uuid::null();
    juce::String holdingTrackName;
    std::map<int, int> pairOutputs; // extra output pair (from 1) -> output bus (from 1)
    int defaultMidiChannel = 1;
    double pluginLoopLength = defaultLoopLengthBeats;

    /** Patch data read from a saved node, kept until the project applies it. */
    juce::ValueTree pendingQuadrelPatch, pendingTaboraPatch, pendingLirunePatch, pendingDromkoPatch,
        pendingInternalEffectPatch;
    std::vector<CustomSample> customSamples;
    /** How many of customSamples the drum sampler could not be given when it last took them. */
    int unrestoredCustomSamples = 0;

    /** Whether the type name is one of the built-in effects ("reverb", "delay", ...). */
    static bool isInternalEffectType (const juce::String& type);

private:
    //==============================================================================
    int getFirstExtraOutputPort() const noexcept;
    engine::VolumeAndPanPlugin* findVolumePlugin() const;
    void appendExposedParameters();
    void bindInstrumentTargets();
    /** Hands modulated gain, pan and instrument values over; whether any offset was set. */
    bool applyModulation() noexcept;
    bool applyInstrumentModulation() noexcept;
    LirunePlugin* getLirunePlugin() const;

    void deliverPlainNote (const NoteEvent& event);
    void deliverMpeNote (const NoteEvent& event);
    void sendMpeConfiguration (double dueBeat);
    int computePitchWheel (double bendSemitones) const noexcept;

    juce::ValueTree writeQuadrelPatch() const;
    juce::ValueTree writeInternalEffectPatch() const;

    bool bypassed = false;

    std::shared_ptr<SongMidiInputQueue> songQueue;
    std::function<double()> songBeat;
    std::atomic<SongMidiInputQueue*> songQueueForDelivery { nullptr };
    std::atomic<const PolyrhythmClock*> timingClock { nullptr };

    engine::Plugin::Ptr plugin;
    mutable int lastReportedOutputChannels = -1;
    engine::AudioTrack* track = nullptr;

    float nodeGainDb = 0.0f;
    float nodePan = 0.0f;
    std::atomic<float> pendingGainDb, pendingPan;
    static inline std::atomic<bool> anyPendingGainPan { false };

    std::atomic<int> noteOnCount { 0 };
    // Written on the message thread, read by the clock thread's routing without the graph lock.
    std::atomic<bool> producesMidiFlag { false };
    std::atomic<bool> acceptsMidiInputFlag { false };

    ParameterHandle gainParameter, panParameter;

    ReportOnce missingTrackReport; // cleared when a track is bound
    ReportOnce noMpeChannelReport; // cleared when a note gets a channel again
    std::bitset<17 * 128> soundingKeys; // plain path: channel (1..16) * 128 + pitch; never allocates
    MpeChannelAllocator mpeAllocator;
    int mpePitchBendRange = defaultPitchBendRange;
    bool mpeConfigured = false;

    double loopAccumulator = 0.0;

    // Clock thread: while no parameter anywhere was given an offset since a step that found
    // none here, a step reads none of this node's parameters (at hundreds of nodes those reads
    // were most of the clock's cost). Set under the graph lock to make the next step look.
    juce::uint32 lookedAtOffsetGeneration = 0;
    bool modulationSeen = true;

    /** An exposed parameter of a built-in instrument and where its modulated value
        goes: the plug-in's own parameter (as its modulation offset, so that the
        next block does not overwrite it) or, for a plain setting, the setting.
        Built on the message thread under the graph lock; read by advance. */
    struct InstrumentTarget
    {
        ParameterHandle nodeParameter;
        engine::AutomatableParameter::Ptr pluginParameter;
        std::atomic<float>* setting = nullptr;
        bool offsetApplied = false; // clock thread
    };

    std::vector<InstrumentTarget> instrumentTargets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginNode)
};

} // namespace kalvo
