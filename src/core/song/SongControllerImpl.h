#pragma once

#include "core/song/SongController.h"
#include "song/automation/AutomationRecorder.h"
#include "song/bridge/SongParameterBridge.h"
#include "song/builds/SongBuildSignature.h"
#include "song/compiler/SongCompileResult.h"
#include "song/playback/SongPlaybackPlugin.h"
#include "song/tempo/SongTempoMap.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>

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
    void launchBuilds();
    void onBuildFinished (const juce::Uuid& clipId, juce::uint64 generation, juce::uint64 recipeRevision,
                          const juce::String& signature, const SongCompileResult& result, bool fromFreeze);
    void updatePreparationStatus();
    bool isNativePart (const SongPart&, const SongRecipe&, const SongClip&) const;

    // Playback
    juce::String checkPlayable() const;
    bool isPlayable() const { return checkPlayable().isEmpty(); }
    juce::String beginPlayback (double beat);
    void publishPlaybackSchedules (bool routingOnly);
    void buildPartSchedules (const SongPart&, SongPlaybackPlugin& player);
    void applyTransportLoop();
    void applyPartAudibility();
    void detachLiveNodes();
    void ensurePartPlayer (const SongPart&, engine::AudioTrack&, std::map<juce::Uuid, PlayerPtr>&,
                           const juce::String& role, int index);
    double songEndBeat() const;

    // Automation writing
    void handleParameterGesture (const ParameterAddress&, int phase, float value, int origin);
    void updateAutomationRecorders();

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
    std::map<juce::Uuid, juce::uint64> buildsInFlight;
    std::map<juce::Uuid, juce::String> builtSignatures, failedSignatures;
    SongAutomationDigestCache automationDigest;
    bool buildsDeferred = false;
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>> (true);
    std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>> (false);
    juce::ThreadPool workers { 2 };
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
};

} // namespace kalvo::song
