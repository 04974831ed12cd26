#pragma once

#include "audio/mastering/DelayLine.h"
#include "audio/mastering/DynamicEqBand.h"
#include "audio/mastering/HarmonicColor.h"
#include "audio/mastering/LoudnessMeter.h"
#include "audio/mastering/LowEndShaper.h"
#include "audio/mastering/MasteringState.h"
#include "audio/mastering/Maximizer.h"
#include "audio/mastering/MeterSnapshot.h"
#include "audio/mastering/MultibandDynamics.h"
#include "audio/mastering/ParameterSmoother.h"
#include "audio/mastering/ProcessSpec.h"
#include "audio/mastering/ResonanceControl.h"
#include "audio/mastering/StereoImager.h"

#include <array>
#include <cstddef>
#include <memory>

namespace kalvo::mastering
{

/** The signal path of the mastering chain: input gain, the six reorderable
    modules in the state's order, the Maximizer last, a latency-aligned dry copy
    for the global bypass, and the loudness meter on the output.

    No thread and no lock of its own: the owner serialises every call. prepare
    allocates (never call it on the audio thread); setState, process and
    getMeterSnapshot do not. Every coefficient change cross-fades and every
    level, mix and width passes a 10 ms smoother; a new order fades the
    processed path out and in over 5 ms each; the bypass ramps over 10 ms.
*/
class MasteringEngine
{
public:
    /** 48000 Hz, blocks of 512, 2 channels, performance quality; not prepared. */
    static std::unique_ptr<MasteringEngine> create();

    MasteringEngine();

    /** Sizes everything for the spec (rate clamped to 32 to 192 kHz, 1 or 2
        channels; quality 1 oversamples 8 times, else 4), applies the state at
        once and clears all processing state. May be repeated. */
    void prepare (const ProcessSpec&, const MasteringState&);

    /** Applies a new state with smoothing and crossfades; ignored until prepared.
        Its quality has no effect until the next prepare. */
    void setState (const MasteringState&) noexcept;

    /** Processes up to two channels in place, in chunks of at most the prepared
        block size; a mono call runs both internal channels from channel 0. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The same for every state and order: a switched-off module still delays by its latency. */
    int getLatencySamples() const noexcept { return prepared ? totalLatency : 0; }

    MeterSnapshot getMeterSnapshot() const noexcept { return snapshot; }

    bool isPrepared() const noexcept { return prepared; }
    const ProcessSpec& getProcessSpec() const noexcept { return spec; }

private:
    enum Smoother
    {
        enableFirst = 0, // 0 to 6: module enables, by module index
        widthFirst = 7, // 7 to 10: imager widths
        inputGain = 11,
        maximizerDrive = 12,
        maximizerCeiling = 13,
        stereoLink = 14,
        colorDrive = 15,
        colorMix = 16,
        clipDrive = 17,
        clipOn = 18,
        active = 19, // moved by a linear ramp, not stepped
        multibandMix = 20,
        imagerActive = 21,
        numSmoothers = 22
    };

    void applyState (const MasteringState&, bool firstTime) noexcept;
    void resetProcessors() noexcept;
    void reset() noexcept;
    void runIdle (float* const* out, int n, int offset, int length) noexcept;
    void runModule (int id, int length) noexcept;
    void publishSnapshot() noexcept;
    ParameterSmoother& smoother (int index) noexcept { return smoothers[(size_t) index]; }
    ParameterSmoother& enableOf (int module) noexcept { return smoother (enableFirst + module); }

    ProcessSpec spec;
    double sampleRate = 48000.0;
    int blockSize = 512, factor = 4;
    MasteringState applied;
    bool prepared = false, idle = false;
    int totalLatency = 0;

    HarmonicColor color;
    Maximizer maximizer;
    std::array<DynamicEqBand, numEqBands> eqBands;
    ResonanceControl clean;
    LowEndShaper bass;
    MultibandDynamics dynamics;
    StereoImager imager;

    juce::AudioBuffer<float> wet, dry;
    juce::AudioBuffer<float> moduleRun; // a module's left, right and gain (dB) over a run
    std::array<DelayLine, 2> globalDry;
    std::array<ParameterSmoother, numSmoothers> smoothers;

    std::array<int, numReorderableModules> currentOrder {}, pendingOrder {};
    float fadeGain = 1.0f, fadeStep = 0.0f, activeStep = 0.0f;
    int fadeState = 0, latencyHold = 0;
    int silentDrySamples = 0; // +0.0 samples the dry delays took last in a row, up to its length

    LoudnessMeter meter;
    MeterSnapshot snapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringEngine)
};

} // namespace kalvo::mastering
