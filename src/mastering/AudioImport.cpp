/*
 * Opens audio files, applies the import rules to them and measures whole takes offline. Each path
 * goes through openAudioReader and then checkAudioReader, so a reader that gets past both exists,
 * is mono or stereo and has a usable rate and length. measureTake streams such a reader block by
 * block through a loudness meter and a true-peak estimator, and gathers sample peaks and timeline
 * points on the way. Both meters must be flushed after the last block, before their final figures
 * are read.
 */
#include "mastering/AudioImport.h"

#include "audio/mastering/LoudnessMeter.h"
#include "base/RegularFile.h"
#include "mastering/TruePeakEstimator.h"

#include <cmath>

namespace kalvo::mastering
{

namespace
{
constexpr int maxTimelinePoints = 7200;
constexpr double minTimelineIntervalSeconds = 0.5;

// Zero, negative and NaN input all give the floor of -100, so no infinity from log10 (0) reaches a
// report. 1.0 gives 0 dB and 0.5 about -6.02 dB.
float toDb (double linear) noexcept
{
    return linear > 0.0 ? (float) std::max (-100.0, 20.0 * std::log10 (linear)) : -100.0f;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openAudioReader (const juce::File& file)
{
    // A pipe would block the reader, a device never end; takes are regular files.
    // By content, not by name: the workflow's stage files end in their own suffixes.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::String refusal;
    // The refusal text is dropped: a refused file and one that no format can decode both end as
    // null, which checkAudioReader reports as undecodable.
    auto stream = RegularFile::openStream (file, -1, refusal);
    return stream != nullptr ? std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (stream)))
                             : nullptr;
}

juce::String checkAudioReader (const juce::AudioFormatReader* reader)
{
    if (reader == nullptr)
        return importText::undecodable;

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return importText::channels;

    const double rate = reader->sampleRate;
    // NaN compares false with both limits and would pass them, hence the separate finite test.
    if (! std::isfinite (rate) || rate < minTakeRateHz || rate > maxTakeRateHz)
        return importText::sampleRate;

    if (reader->lengthInSamples < 1)
        return importText::empty;

    return {};
}

juce::String newTakeId() { return juce::Uuid().toString().toLowerCase(); }

juce::String inspectAudioFile (const juce::File& file, MasteringTake& take)
{
    // Cleared before the first check, so a failed call cannot leave the data of an earlier take
    // behind.
    take = {};
    auto reader = openAudioReader (file);

    if (auto error = checkAudioReader (reader.get()); error.isNotEmpty())
        return error;

    take.id = newTakeId();
    take.name = file.getFileNameWithoutExtension();
    take.file = file.getFullPathName();
    take.sampleRate = reader->sampleRate;
    take.channels = (int) reader->numChannels;
    take.frames = reader->lengthInSamples;
    return {};
}

// numFrames must not exceed the block's length; a block without channels or frames gives false.
bool containsNonFinite (const juce::AudioBuffer<float>& block, int numFrames) noexcept
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < numFrames; ++i)
            if (! std::isfinite (block.getSample (c, i)))
                return true;
    return false;
}

double timelineIntervalSeconds (juce::int64 frames, double sampleRate) noexcept
{
    // A rate of zero or less counts as no duration and gives the minimum interval. Up to one hour
    // the interval stays at 0.5 s (3600 / 7200); a two-hour take gets 1 s.
    const double duration = sampleRate > 0.0 ? (double) frames / sampleRate : 0.0;
    return std::max (minTimelineIntervalSeconds, duration / maxTimelinePoints);
}

MeasurementReport measureTake (const MasteringTake& take, const CancelFlag* cancel,
                               const TruePeakEstimatorFactory& makeEstimator)
{
    MeasurementReport report;
    const juce::File file (take.file);
    // An empty or relative path leaves the reader null, so it is reported like a file that cannot
    // be decoded.
    auto reader = take.file.isNotEmpty() && juce::File::isAbsolutePath (take.file) ? openAudioReader (file) : nullptr;

    if (report.error = checkAudioReader (reader.get()); report.error.isNotEmpty())
        return report;

    // The id and name given by the caller are kept where present, but rate, channels and length
    // come from the opened file, whatever the passed take says.
    report.take.id = take.id.isNotEmpty() ? take.id : newTakeId();
    report.take.name = take.name.isNotEmpty() ? take.name : file.getFileNameWithoutExtension();
    report.take.file = take.file;
    report.take.sampleRate = reader->sampleRate;
    report.take.channels = (int) reader->numChannels;
    report.take.frames = reader->lengthInSamples;

    const double rate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    const juce::int64 frames = reader->lengthInSamples;

    LoudnessMeter meter;
    meter.prepare (rate, channels);
    auto estimatorOwner =
        makeEstimator ? makeEstimator (rate, channels) : std::make_unique<TruePeakEstimator> (rate, channels);
    // Used without a null test, so a supplied factory must return an object; failure is signalled
    // through getError().
    auto& estimator = *estimatorOwner;

    if (estimator.getError().isNotEmpty())
    {
        report.error = estimator.getError();
        return report;
    }

    const double interval = timelineIntervalSeconds (frames, rate);
    double nextPointSeconds = 0.0;
    float bestPeakDb = -100.0f;
    double bestPeakSeconds = 0.0;
    juce::AudioBuffer<float> block (channels, workflowBlockFrames);

    for (juce::int64 position = 0; position < frames; position += workflowBlockFrames)
    {
        if (isCancelled (cancel))
        {
            report.error = cancelledText;
            return report;
        }

        // The last block may be shorter: 10000 frames are read as 4096, 4096 and 1808.
        const int n = (int) std::min<juce::int64> (workflowBlockFrames, frames - position);

        if (! reader->read (&block, 0, n, position, true, true))
        {
            report.error = "Reading the audio file failed.";
            return report;
        }

        meter.process (block, 0, n);
        estimator.process (block, n);

        float blockPeak = 0.0f;
        // NaN and infinite samples are left out so that they cannot become the peak; the meter's
        // count of them turns into an error at the end.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                if (const float x = std::abs (block.getSample (c, i)); std::isfinite (x))
                    blockPeak = std::max (blockPeak, x);

        const float blockPeakDb = toDb (blockPeak);
        const double blockSeconds = (double) position / rate;

        // The strict comparison keeps the earliest of equally loud blocks. The time is the start
        // of the block, so at 48 kHz it is exact to about 85 ms.
        if (blockPeakDb > bestPeakDb)
        {
            bestPeakDb = blockPeakDb;
            bestPeakSeconds = blockSeconds;
        }

        // Points fall on block starts, at most one per block. At 48 kHz the point due at 0.5 s is
        // taken at 0.512 s. The due time advances by the interval and not from the block's own
        // time, so the delays do not add up.
        if (blockSeconds >= nextPointSeconds)
        {
            const auto& now = meter.getResult();
            report.timeline.push_back ({ blockSeconds, now.momentaryLufs, now.shortTermLufs, blockPeakDb });
            nextPointSeconds += interval;
        }
    }

    meter.flush();
    report.loudness = meter.getResult();
    estimator.flush();
    const double peak = estimator.getPeak();
    // Overwrites this field of the meter's result with the independent estimate; a linear peak of
    // 2.0 gives about 6.02 dB.
    report.loudness.truePeakDb = peak > 1e-10 ? (float) (20.0 * std::log10 (peak)) : -100.0f;
    report.note = "Estimated loudness; true peak uses independent 16x reconstruction of the decoded file. "
                  "External conformance verification pending.";

    // Without the whole reconstruction the figure is a sample peak, not a true peak.
    const auto estimateFailure = estimator.getError();
    if (estimateFailure.isNotEmpty())
        report.note = "Estimated loudness; the 16x reconstruction failed, so the true peak is only partly measured.";

    // -100 stands for silence here, so a silent take gets no peak event.
    if (bestPeakDb > -100.0f)
        report.events.push_back ({ bestPeakSeconds, "Highest sample peak", bestPeakDb });

    if (report.loudness.maxMomentaryLufs > -100.0f)
        report.events.push_back (
            { report.loudness.maxMomentarySeconds, "Loudest 400 ms passage", report.loudness.maxMomentaryLufs });

    // Tested last, with the figures, timeline and events already in the report. Non-finite samples
    // take precedence when the estimate failed as well.
    if (report.loudness.nonFiniteSamples != 0)
        report.error = "The decoded file contains non-finite audio samples.";
    else if (estimateFailure.isNotEmpty())
        report.error = "The true peak could not be measured: " + estimateFailure;

    return report;
}

} // namespace kalvo::mastering
