#pragma once

#include "audio/mastering/MasteringState.h"
#include "mastering/CancelFlag.h"
#include "mastering/MeasurementReport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace kalvo::mastering
{

/** Sample format of a delivered WAV file. */
enum DeliveryFormat
{
    pcm16 = 0,
    pcm24 = 1,
    float32 = 2
};

struct DeliverySettings
{
    juce::File file; // the file to deliver
    int format = pcm24; // DeliveryFormat
    bool dither = false; // before integer quantisation
    double sampleRate = 0.0; // 0 keeps the take's rate
    std::atomic<float>* progress = nullptr; // when set: the share done, 0 to 1, written by the job thread
};

/** How far under the ceiling a delivery trims a master whose true peak is over it, in dB. */
inline constexpr float deliveryCeilingMarginDb = 0.02f;

struct DeliveryReport
{
    juce::String error; // empty on success
    MasteringTake take; // the delivered file
    MeasurementReport measurement; // of the file as written
    bool dithered = false;
    bool ceilingPassed = false;
    float truePeakDb = -100.0f;
    float trimDb = 0.0f; // what the level was lowered by to keep the ceiling (0 or below)
    juce::String note;
};

/** Renders a take offline through a fresh mastering engine with the state, converts
    the rate when asked, trims the level so that the true peak keeps the ceiling,
    quantises (with reproducible dither) and writes a WAV file through a temporary
    file, which replaces the target only after it was read back and measured.
    Job thread; the cancel flag is read once per block. */
DeliveryReport renderDelivery (const MasteringTake& take, const MasteringState& state, const DeliverySettings& settings,
                               const CancelFlag* cancel);

/** Converts `source` to a 32-bit float WAV at `targetRate` in `target`, of
    round(N x targetRate / sourceRate) frames. Returns an error text. */
juce::String convertSampleRate (const juce::File& source, const juce::File& target, double targetRate,
                                const CancelFlag* cancel);

/** A WAV writer on the file (replaced from its start) for 16-bit, 24-bit integer or
    32-bit float samples (DeliveryFormat), no metadata; null when it cannot be made. */
std::unique_ptr<juce::AudioFormatWriter> createWavWriter (const juce::File& file, double sampleRate, int channels,
                                                          int format);

/** Writes the first `numFrames` of `block` as the writer's format: floats as they
    are, integer formats rounded to the nearest step and limited to full scale. */
bool writeQuantised (juce::AudioFormatWriter&, const juce::AudioBuffer<float>& block, int numFrames, int format);

/** The linear gain of a trim in dB; -100 dB or below is silence. */
float trimGain (float db) noexcept;

/** The seed of the delivery dither: the ASCII codes of "KALVO", first letter most significant. */
juce::int64 ditherSeed() noexcept;

} // namespace kalvo::mastering
