#pragma once

#include "audio/samples/SampleSourcePlugin.h"

#include <array>

namespace kalvo
{

/** Turns a granular node's audio into a cloud of up to 64 grains ("kalvo_granular").

    Each grain is a short windowed piece of the audio with its own start
    (spread by scatter around the position), direction, pitch and stereo place.
    Free-running (mode 0), a scheduler emits grains at the density setting with
    a ±10 % jitter of the interval while the transport runs; in any mode every
    note-on starts one grain transposed from note 60. A 65th grain replaces the
    one furthest through its length. Random draws come from the plug-in's own
    linear congruential generator, so a seed gives the same cloud every time.

    The settings are written by the project (message or clock thread) as
    relaxed atomics and read by the audio thread as it goes; a change of mode
    and the transport's stop clear the grains at the next block. Snapshots
    arrive through setAudioSnapshot (SampleSourcePlugin).
*/
class GranularPlugin : public SampleSourcePlugin
{
    KALVO_CLASS_TAG (GranularPlugin, SampleSourcePlugin)
public:
    explicit GranularPlugin (const engine::PluginCreationInfo&);
    ~GranularPlugin() override;

    static constexpr const char* xmlTypeName = "kalvo_granular";
    static constexpr int maxGrains = 64;
    static constexpr int minGrainSamples = 4;

    juce::String getName() const override { return "Granular"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Granular Plugin"; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    //==============================================================================
    // Settings, in the node's parameter units.
    std::atomic<float> position { 0.5f }; // fraction of the audio
    std::atomic<float> grainSizeMs { 80.0f };
    std::atomic<float> density { 10.0f }; // grains per second, free-running
    std::atomic<float> scatter { 0.1f }; // fraction of the audio
    std::atomic<float> pitch { 0.0f }; // semitones
    std::atomic<float> panSpread { 0.5f };
    std::atomic<float> reverseProb { 0.0f };
    std::atomic<float> gain { 1.0f };
    /** 0 Hann, 1 triangle, 2 trapezoid, any other value flat. */
    std::atomic<int> envelopeType { 0 };

    /** The float setting of a node parameter id ("position", "grainSize", ...), or null. */
    std::atomic<float>* findSetting (const juce::String& parameterID) noexcept;

    /** 0 free-running, anything else note-triggered; a change clears the grains at the next block. */
    void setMode (int newMode) noexcept;
    int getMode() const noexcept { return mode.load(); }
    /** Whether the transport plays; a stop clears the grains at the next block. */
    void setRunning (bool) noexcept;
    bool isRunning() const noexcept { return running.load (std::memory_order_relaxed); }
    /** Clears the grains and restarts the scheduler at the next block. */
    void requestReset() noexcept { resetRequested.store (true); }
    /** Message thread, while not rendering (the song renderer's seed). */
    void setRandomSeed (juce::uint32 seed) noexcept { randomState = seed; }

    /** Bit i: grain slot i sounded at the end of the last block. */
    std::atomic<std::uint64_t> activeGrainMask { 0 };
    /** Mean start of the sounding grains after the last block that had any, as a fraction of the audio. */
    std::atomic<float> meanGrainPosition { 0.0f };

private:
    struct Grain
    {
        bool active = false;
        double startPosition = 0.0; // source frames
        int lengthSamples = 0; // device samples
        int age = 0;
        double rate = 1.0;
        float gain = 1.0f;
        float pan = 0.0f;
        bool reverse = false;
        int note = -1;
    };

    float nextRandom() noexcept;
    void spawnGrain (const NodeAudioSnapshot&, float grainGain, double rate, int note) noexcept;
    void handleMessage (const juce::MidiMessage&, const NodeAudioSnapshot&) noexcept override;
    void renderGrains (const NodeAudioSnapshot&, juce::AudioBuffer<float>&, int start, int count) noexcept;

    std::array<Grain, maxGrains> grains;
    std::atomic<int> mode { 0 };
    std::atomic<bool> running { false }, resetRequested { false };
    double samplesToNextGrain = 0.0;
    juce::uint32 randomState = 12345;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GranularPlugin)
};

} // namespace kalvo
