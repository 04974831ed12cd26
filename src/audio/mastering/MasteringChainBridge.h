#pragma once

#include "audio/mastering/CaptureService.h"
#include "audio/mastering/MasteringEngine.h"
#include "audio/mastering/MasteringParameterTable.h"
#include "audio/mastering/MasteringSpectrumAnalyser.h"
#include "audio/mastering/PreviewPlayer.h"
#include "base/ThreeSlotExchange.h"
#include "base/TryLock.h"

#include <cstddef>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace kalvo::mastering
{

/** The mastering side of the chain plug-in: how the message thread reads and
    changes the chain, the lock-free hand-over of states (message to audio
    thread) and meters (back), the runtime overrides of song automation, the
    bypass bookkeeping, the host master gain, the preparation of the engine and
    the processing of one block.

    Threads:
    - message thread: getState, setState, setBypassed, setInputGainDb, the
      session state, getMeterSnapshot, getProcessSpec, the overrides,
      getParameterValue, consumeBypassChange, getLatencySeconds;
    - the thread that initialises the plug-in (never the audio thread):
      prepareChain, which holds the engine lock while it prepares;
    - audio thread: processChain (which only tries the engine lock and lets a
      block pass untouched while a preparation runs) and renderPreview.
    `lock` guards the stored state and the session tree and is never taken on
    the audio thread.
*/
class MasteringChainBridge
{
public:
    /** Calls back into the plug-in: its change notification and a rebuild of the playback graph. */
    struct HostCallbacks
    {
        std::function<void()> changed;
        std::function<void()> restartPlayback;
    };

    MasteringChainBridge();
    ~MasteringChainBridge();

    void setHostCallbacks (HostCallbacks);

    //==============================================================================
    MasteringState getState() const;

    /** Sanitises, stores and publishes the state; a change of quality or bypass
        also stops a capture, returns the preview to the live mix and restarts
        playback. Marks the plug-in changed. */
    void setState (const MasteringState&);

    /** Sets the chain's bypass (as setState) and always returns the preview to the live mix. */
    void setBypassed (bool);

    /** The host master gain in dB, applied before the chain: clamped to -60..24, 0 for non-finite. */
    void setInputGainDb (float);
    float getInputGainDb() const noexcept { return hostMasterGainDb.load (std::memory_order_relaxed); }

    /** A deep copy of the workflow session tree ("MasteringSession"). */
    juce::ValueTree getSessionState() const;
    /** Installs a deep copy (an invalid tree becomes an empty session); marks the plug-in changed. */
    void setSessionState (const juce::ValueTree&);

    /** The newest meters the audio side published. */
    MeterSnapshot getMeterSnapshot();

    ProcessSpec getProcessSpec() const noexcept;

    //==============================================================================
    /** Song automation: overrides one parameter-table row (rows of 192 or more and
        non-finite values are ignored, as is a value within 1e-7 of the current one). */
    void setParameterOverride (size_t row, float value) noexcept;
    void clearParameterOverrides() noexcept;

    /** The row's value in the state the engine runs (overrides included); NaN past the table. */
    float getParameterValue (size_t row) const;

    /** True once when automation changed the bypass that was last reported with the latency. */
    bool consumeBypassChange() noexcept;

    /** The latency query: 0 while the chain is bypassed (its output is then not delayed). */
    double getLatencySeconds() noexcept;

    bool isEffectivelyBypassed() const noexcept;

    //==============================================================================
    /** Prepares the engine for a rate and block size (the plug-in's initialise). */
    void prepareChain (double sampleRate, int blockSize);

    /** Prepares again only when the stored quality differs from the prepared one. */
    void prepareChainIfQualityChanged (double sampleRate, int blockSize);

    /** Audio thread: applies the host master gain and runs the chain on up to two
        channels of [start, start + numSamples) in place. Offline renders are not
        captured or analysed. */
    void processChain (juce::AudioBuffer<float>&, int startSample, int numSamples, bool offline) noexcept;

    /** Audio thread: the preview player over up to two channels of the block (live playback only). */
    void renderPreview (juce::AudioBuffer<float>&, int startSample, int numSamples) noexcept;

    /** Message thread: stops a capture and returns the preview to the live mix (the plug-in's deinitialise). */
    void releaseChain();

    //==============================================================================
    PreviewPlayer& getPreviewPlayer() noexcept { return previewPlayer; }
    MasteringSpectrumAnalyser& getAnalyser() noexcept { return analyser; }
    std::shared_ptr<CaptureService> getCaptureService() const noexcept { return captureService; }
    double getHostSampleRate() const noexcept { return hostSampleRate.load (std::memory_order_relaxed); }
    int getLatencySamples() const noexcept { return latencySamples.load (std::memory_order_relaxed); }

private:
    static constexpr size_t overrideCapacity = parameterTableCapacity;

    void publish (const MasteringState&, bool qualityOrBypassChanged);
    void applyEffectiveState() noexcept;
    void runEngine (float* const* channels, int numChannels, int numSamples) noexcept;
    void acquireEngineLock() noexcept;
    void releaseEngineLock() noexcept { engineLock.unlock(); }

    mutable juce::CriticalSection lock;
    MasteringState storedState;
    juce::ValueTree sessionState;
    std::atomic<bool> bypassed { false };

    ThreeSlotExchange<MasteringState> stateExchange;
    ThreeSlotExchange<MeterSnapshot> meterExchange;
    MeterSnapshot lastMeters;

    std::unique_ptr<MasteringEngine> engine;
    TryLock engineLock; // the engine and its scratch: preparation waits for it, processing only tries
    std::atomic<bool> chainPrepared { false };
    std::atomic<int> preparedQuality { 0 }, latencySamples { 0 }, maximumBlockSize { 512 };
    std::atomic<double> sampleRate { 48000.0 }, hostSampleRate { 44100.0 };
    std::atomic<float> hostMasterGainDb { 0.0f };

    MasteringSpectrumAnalyser analyser;
    PreviewPlayer previewPlayer;
    std::shared_ptr<CaptureService> captureService;

    // Audio side (processChain, or prepareChain while it holds the engine lock).
    MasteringState audioState;
    juce::AudioBuffer<float> scratch;
    bool audioBypass = true;
    float bypassMix = 1.0f, bypassStep = 0.0f; // 1: the block passes undelayed (bypassed)
    std::uint64_t appliedGeneration = 0;
    float lastHostGainDb = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoother { 1.0f };

    std::atomic<bool> publishedBypass { false }, bypassChanged { false };
    std::array<std::atomic<float>, overrideCapacity> overrideValues {};
    std::array<std::atomic<bool>, overrideCapacity> overrideActive {};
    std::atomic<std::uint64_t> overrideGeneration { 0 };
    std::array<std::atomic<float>, overrideCapacity> effectiveValues {};
    std::atomic<bool> effectiveValuesValid { false };

    HostCallbacks callbacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringChainBridge)
};

} // namespace kalvo::mastering
