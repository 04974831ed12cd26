#pragma once

#include "core/song/SongController.h"
#include "song/automation/AutomationRecorder.h"
#include "song/bridge/SongParameterBridge.h"
#include "song/builds/SongBuildSignature.h"
#include "song/compiler/SongCompileResult.h"
#include "song/nativejob/SongNativeAudioJob.h"
#include "song/playback/SongPlaybackPlugin.h"
#include "song/tempo/SongTempoMap.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <memory>

namespace kalvo
{
class MidiOutputNode;
}

namespace kalvo::song
{

class SongDocumentStore;
class SongRecorder;

/** The controller's state and the operations its parts share. Message thread. */
struct SongController::Impl : private juce::Timer
{
    using PlayerPtr = juce::ReferenceCountedObjectPtr<SongPlaybackPlugin>;

    Impl (SongController& owner, KalvoProject& project);
    ~Impl() override;

    // Publishing
    void notifyChanged();
    void publishAfterEdit();
    void commitEdit();
    void startTimerIfIdle();
    void markEveryRecipeChanged();

    // Tempo
    void applySongTempo();
    static bool writeTempoSequence (const SongTempoPoints&, engine::TempoSequence&);

    // Builds
    juce::String makeBuildSignature (const SongClip&, const SongRecipe&);
    /** The recipe's length, or up to the clip's end when graph automation reaches the clip. */
    double buildLengthBeats (const SongClip&, const SongRecipe&) const;
    void launchBuilds();
    void onBuildFinished (const juce::Uuid& clipId, juce::uint64 generation, juce::uint64 recipeRevision,
                          const juce::String& signature, const SongCompileResult& result, bool fromFreeze);
    void updatePreparationStatus();
    bool isNativePart (const SongPart&, const SongRecipe&, const SongClip&) const;
    SongCompileContext makeCompileContext (const SongPart&, const SongClip&) const;
    /** Puts the job on the pool; its result comes back through onBuildFinished. */
    void addBuildJob (const SongClip&, const SongRecipe& recipeCopy, juce::uint64 recipeRevision,
                      const juce::String& signature, SongCompileContext, SongNativeAudioJob* native, bool freeze);
    /** Raises the cancel flag, waits for running builds and forgets every build in flight. */
    void cancelBuilds();
    static juce::File nativeAssetFolder();

    // Playback
    juce::String checkPlayable() const;
    bool isPlayable() const { return checkPlayable().isEmpty(); }
    juce::String beginPlayback (double beat);
    void publishPlaybackSchedules (bool routingOnly);
    void buildPartSchedules (const SongPart&, SongPlaybackPlugin& player);
    void applyTransportLoop();
    void applyPartAudibility();
    void detachLiveNodes();
    void ensureInputPlayer (const juce::Uuid& nodeId, engine::AudioTrack* track);
    void chainInputPlayers();
    engine::AudioTrack* findOrAddMidiOutputTrack (const SongPart&);
    void ensureMidiOutputPlugin (const SongPart&, engine::AudioTrack&, MidiOutputNode&);
    void ensurePartPlayer (const SongPart&, engine::AudioTrack&, std::map<juce::Uuid, PlayerPtr>&,
                           const juce::String& role, int index);
    double songEndBeat() const;

    // Automation writing
    void handleParameterGesture (const ParameterAddress&, int phase, float value, int origin);
    void updateAutomationRecorders();
    /** Moves a recorder's finished envelopes into the armed lane of its parameter; true when one landed. */
    bool storeFinishedEnvelopes (const juce::String& key, AutomationRecorder&);
    /** Ends every recorder's pass at the current beat and keeps what it wrote. */
    void closeAutomationPasses();

    // Editing
    SongPart& findOrAddPartForEndpoint (const juce::Uuid& endpoint, const juce::String& name, juce::uint32 colour);

    void timerCallback() override;
    using juce::Timer::isTimerRunning;
    using juce::Timer::stopTimer;

    SongController& owner;
    KalvoProject& project;
    SongDocumentStore& store;
    SongDocument& document;
    std::atomic<bool> songModeActive { false };
    SongParameterRegistry registry;
    std::unique_ptr<SongParameterBridge> bridge;
    std::vector<SongStateChoice> stateChoices;
    std::map<juce::Uuid, PlayerPtr> partPlayers, partAudioPlayers;
    /** The null id is the project-level input. */
    std::map<juce::Uuid, PlayerPtr> inputPlayers;
    /** Tracks made for parts whose endpoint is a MIDI output node, and their output plug-ins. */
    std::map<juce::Uuid, engine::AudioTrack*> midiOutputTracks;
    std::map<juce::Uuid, engine::Plugin::Ptr> midiOutputPlugins;
    std::map<juce::Uuid, juce::uint64> buildsInFlight;
    std::map<juce::Uuid, juce::String> builtSignatures, failedSignatures;
    /** The only owners of the native jobs: a worker renders through a plain pointer,
        and entries go only on the message thread once no worker renders them
        (the result arrived, or cancelBuilds waited for the pool). */
    std::map<juce::Uuid, std::shared_ptr<SongNativeAudioJob>> nativeJobs;
    struct AudioReaderEntry
    {
        double sampleRate = 0.0;
        juce::int64 numSamples = 0;
        std::shared_ptr<engine::AudioFileCache::Reader> reader;
    };
    /** Part id in hex + ":" + the audio file's path. */
    std::map<juce::String, AudioReaderEntry> audioReaderCache;
    SongAutomationDigestCache automationDigest;
    bool buildsDeferred = false;
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>> (true);
    std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>> (false);
    std::unique_ptr<juce::ThreadPool> workers; // made on the first build: idle pool threads wake twice a second
    juce::uint64 buildGeneration = 1;
    juce::uint64 scheduleGeneration = 1;
    double updateDeadlineMs = 0.0;
    bool recording = false;
    bool pendingStart = false;
    bool startingPlayback = false;
    bool stoppingPlayback = false;
    bool publishing = false;
    double pendingStartBeat = 0.0;
    juce::String statusMessage;
    juce::uint64 tempoAppliedRevision = 0;
    bool songTempoInstalled = false;

    // Automation writing: 0 Read, 1 Touch, 2 Latch; recorders by address key
    int automationRecordMode = 0;
    juce::Uuid automationTargetLane = juce::Uuid::null();
    std::map<juce::String, AutomationRecorder> recorders;

    // Declared last: it listens to the scene manager and is destroyed first.
    std::unique_ptr<SongRecorder> takeRecorder;

    static constexpr int timerIntervalMs = 1000 / 30;
    static constexpr double quietPeriodMs = 100.0;
    static constexpr double nativeRetryMs = 33.0;
    static constexpr int maxNativeJobs = 2;
};

} // namespace kalvo::song
