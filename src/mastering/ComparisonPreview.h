#pragma once

#include "audio/mastering/MasteringPreview.h"
#include "audio/mastering/MasteringState.h"
#include "mastering/CancelFlag.h"
#include "mastering/MasteringCodec.h"

#include <memory>

namespace kalvo::mastering
{

/** What a comparison render needs, copied on the message thread. */
struct ComparisonRequest
{
    MasteringTake take, reference; // reference: empty when none is selected
    MasteringState state; // the master's settings, at finalize quality
    double previewRate = 48000.0; // the chain's rate
    juce::File folder; // "Previews"
    double previewStartSeconds = 0.0, referenceStartSeconds = 0.0;
    std::shared_ptr<MasteringCodec> codec;
    int bitrateKbps = 0; // 0 or less: a WAV comparison
};

struct ComparisonResult
{
    juce::String message; // empty on success
    std::shared_ptr<MasteringPreview> preview;
    juce::String note;
    bool codecComparison = false;
};

/** Length of every comparison clip. */
inline constexpr double comparisonClipSeconds = 12.0;

/** Renders the take through the state (and the codec), cuts the same region out of
    the original and the master and one out of the reference, and sets their
    loudness-matching gains. Its temporary files are deleted whatever happens. Job thread. */
ComparisonResult renderComparison (const ComparisonRequest&, const CancelFlag* cancel);

/** Reads a stereo clip (mono is doubled) from the time on, resampled to targetRate. Returns an error text. */
juce::String readPreviewClip (const MasteringTake& take, double startSeconds, double durationSeconds, double targetRate,
                              juce::AudioBuffer<float>& clip);

/** Integrated loudness of a clip in LUFS; -100 for an empty clip. */
float measureClipLoudness (double sampleRate, const juce::AudioBuffer<float>& clip);

/** The linear gain that turns a clip at `levelLufs` down to `targetLufs`, by at most 36 dB; 1 for unmeasured levels. */
float matchGain (float targetLufs, float levelLufs);

} // namespace kalvo::mastering
