#pragma once

#include "mastering/CancelFlag.h"
#include "mastering/MeasurementReport.h"
#include "mastering/TruePeakEstimator.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace kalvo::mastering
{

/** Import rules and offline measurement of takes, references and rendered files.
    Job thread; each call makes its own readers. Failures are returned as texts,
    never thrown or logged. */

/** The texts of the import rules, tested in this order. */
namespace importText
{
inline constexpr const char* undecodable = "The audio file could not be decoded.";
inline constexpr const char* channels = "Mastering currently supports mono and stereo audio.";
inline constexpr const char* sampleRate = "Unsupported sample rate.";
inline constexpr const char* empty = "The audio file is empty.";
} // namespace importText

inline constexpr double minTakeRateHz = 8000.0;
inline constexpr double maxTakeRateHz = 384000.0;

/** A reader for WAV, AIFF, FLAC, Ogg Vorbis or MP3; null when none can read the file. */
std::unique_ptr<juce::AudioFormatReader> openAudioReader (const juce::File&);

/** The import rules for an open reader (null = no reader); empty when it passes. */
juce::String checkAudioReader (const juce::AudioFormatReader*);

/** 32 lowercase hexadecimal digits of a new random UUID. */
juce::String newTakeId();

/** Opens the file and applies the import rules. On success fills `take` (new id,
    the file's base name, full path, rate, channels, length); on failure `take`
    is empty and the text is returned. */
juce::String inspectAudioFile (const juce::File&, MasteringTake& take);

/** Makes the true-peak estimator of a measurement (rate, channels); tests fail it. */
using TruePeakEstimatorFactory = std::function<std::unique_ptr<TruePeakEstimator> (double, int)>;

/** Measures the whole file `take.file`: loudness, a 16x true-peak estimate, a
    timeline and notable moments. The cancel flag is read once per block. An
    estimate that could not be completed is the report's error, with the
    figures kept. */
MeasurementReport measureTake (const MasteringTake& take, const CancelFlag* cancel,
                               const TruePeakEstimatorFactory& makeEstimator = {});

/** Whether any of the first `numFrames` samples of any channel is NaN or infinite. */
bool containsNonFinite (const juce::AudioBuffer<float>&, int numFrames) noexcept;

/** The timeline interval of a take of this length: duration / 7200, at least 0.5 s. */
double timelineIntervalSeconds (juce::int64 frames, double sampleRate) noexcept;

} // namespace kalvo::mastering
