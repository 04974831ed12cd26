#pragma once

#include "audio/mastering/MasteringVisualSnapshot.h"
#include "base/SingleProducerFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace kalvo::mastering
{

/** Carries the chain's input and output and the Maximizer's gain, paired sample
    by sample, from the audio thread to the message thread; all analysis
    happens on the reading side.

    Threads: prepare where the chain is prepared (never the audio thread);
    pushInput and pushOutput on the audio thread (they only copy into a lock-free
    queue); makeVisualSnapshot on the message thread. One writer, one reader.
    The sample rate and latency are published under a generation counter that is
    odd while prepare runs, so a reader never mixes two preparations.
*/
class MasteringSpectrumAnalyser
{
public:
    static constexpr int queueCapacity = 32768;

    MasteringSpectrumAnalyser();

    /** latencySamples: the engine's latency, by which the input is delayed to meet its output. */
    void prepare (double sampleRate, int latencySamples);

    /** Set by the host's analysis switch; nothing is queued while it is off. */
    void setActive (bool shouldAnalyse) noexcept { active.store (shouldAnalyse); }
    bool isActive() const noexcept { return active.load(); }

    /** Audio thread: the chain's input block, before the engine. */
    void pushInput (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Audio thread: the chain's output block and the Maximizer's gain in dB. */
    void pushOutput (const float* const* channels, int numChannels, int numSamples, float maximizerGainDb) noexcept;

    /** Message thread: analyses what arrived since the last call. */
    MasteringVisualSnapshot makeVisualSnapshot();

private:
    static constexpr int ringLength = 2048;
    static constexpr int fftOrder = 11;

    void resetAnalysis (double rate);
    void analyseSpectrum (const std::vector<float>& left, const std::vector<float>& right,
                          std::array<float, MasteringVisualSnapshot::numBands>& bands);

    // Writer side (audio thread), sized by the constructor and prepare.
    // queueCapacity entries, one of which the ring keeps free.
    SingleProducerFifo fifo { queueCapacity - 1 };
    std::vector<float> inLeft, inRight, outLeft, outRight, gains;
    std::vector<std::int64_t> sampleIndex, generationTag;
    std::vector<float> delayLeft, delayRight;
    int delayIndex = 0;
    std::int64_t pushedSamples = 0;
    int reservedStart1 = 0, reservedSize1 = 0, reservedStart2 = 0, reservedSize2 = 0, reservedOffset = 0;
    int samplesToSkip = 0;
    bool primed = false;
    std::atomic<bool> active { false };
    std::atomic<double> rate { 48000.0 };
    std::atomic<std::int64_t> generation { 0 };

    // Reader side (message thread).
    std::int64_t lastGeneration = -1, lastIndex = 0;
    bool continuous = false;
    std::vector<float> ringInL, ringInR, ringOutL, ringOutR;
    int ringIndex = 0;
    std::array<float, MasteringVisualSnapshot::historyLength> inputHistory {}, outputHistory {}, gainHistory {};
    int historyPosition = 0, stepCount = 0;
    float stepInput = 0.0f, stepOutput = 0.0f, stepGain = 0.0f;
    int scopePoints = 0;
    juce::dsp::FFT fft { fftOrder };
    std::vector<float> transform;
    std::vector<double> power;
    MasteringVisualSnapshot current;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringSpectrumAnalyser)
};

} // namespace kalvo::mastering
