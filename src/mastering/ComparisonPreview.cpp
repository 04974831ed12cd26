/*
 * Renders a short listening comparison of a take, its master and an optional reference. The master
 * is written to temporary files, either as a WAV or encoded and decoded again, and
 * renderComparison then cuts the same region from original and master with readPreviewClip. The
 * clips are held in memory at one common rate, measured, and given gains that bring them to the
 * level of the quietest. Failures travel as texts in the result's message, and each later step
 * runs while that message is empty.
 */
#include "mastering/ComparisonPreview.h"

#include "audio/mastering/LoudnessMeter.h"
#include "mastering/AudioImport.h"
#include "mastering/EncodedDelivery.h"

#include <cmath>

namespace kalvo::mastering
{

namespace
{
constexpr float maxMatchCutDb = 36.0f;
constexpr float unmeasuredLufs = -90.0f;
constexpr int interpolatorLatency = 100; // samples of juce::WindowedSincInterpolator
// Extra frames after the audio that was read; they stay zero.
constexpr int readPadding = 256;

// Keeps the three MPEG-1 Layer III rates and sends every other rate to 44100, so a 96000 Hz take
// is encoded at 44100.
int encodingRateFor (double takeRate) noexcept
{
    return takeRate == 32000.0 || takeRate == 44100.0 || takeRate == 48000.0 ? (int) takeRate : 44100;
}
} // namespace

// Only ever turns down, so matching cannot push a clip into clipping. A target of -20 and a level
// of -14 give -6 dB, a gain of about 0.501; a level below the target gives 1. An unmeasured or
// non-finite value on either side also gives 1.
float matchGain (float targetLufs, float levelLufs)
{
    if (! std::isfinite (targetLufs) || ! std::isfinite (levelLufs) || targetLufs < unmeasuredLufs
        || levelLufs < unmeasuredLufs)
        return 1.0f;
    const float differenceDb = juce::jlimit (-maxMatchCutDb, 0.0f, targetLufs - levelLufs);
    return std::pow (10.0f, differenceDb / 20.0f);
}

float measureClipLoudness (double sampleRate, const juce::AudioBuffer<float>& clip)
{
    // -100 lies below the unmeasured limit, so an absent clip, such as a missing reference, takes
    // no part in the matching.
    if (clip.getNumSamples() == 0 || clip.getNumChannels() == 0)
        return -100.0f;
    LoudnessMeter meter;
    meter.prepare (sampleRate, juce::jmin (2, clip.getNumChannels()));
    meter.process (clip, 0, clip.getNumSamples());
    meter.flush();
    return meter.getResult().integratedLufs;
}

juce::String readPreviewClip (const MasteringTake& take, double startSeconds, double durationSeconds, double targetRate,
                              juce::AudioBuffer<float>& clip)
{
    auto reader = juce::File::isAbsolutePath (take.file) ? openAudioReader (juce::File (take.file)) : nullptr;
    if (reader == nullptr)
        return "Could not open preview audio.";

    const double rate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;
    // Written as a negation so that a NaN rate is caught too, and tested first because the rate is
    // the divisor next to it.
    if (! (rate > 0.0) || startSeconds >= (double) length / rate)
        return "Preview start is beyond the end of " + take.name + ". Choose an earlier time.";

    const auto start =
        juce::jlimit<juce::int64> (0, std::max<juce::int64> (length - 1, 0), (juce::int64) (startSeconds * rate));
    // A region that runs past the end is shortened: 10 s asked for 4 s before the end give 4 s.
    const auto frames = std::min<juce::int64> ((juce::int64) (durationSeconds * rate), length - start);
    if (frames <= 0)
        return "The selected preview region is empty.";

    juce::AudioBuffer<float> source (2, (int) frames + readPadding);
    source.clear();
    if (! reader->read (&source, 0, (int) frames, start, true, true))
        return "Could not decode preview audio.";
    // The clip has two channels whatever the file holds, so a mono take gets the same audio on
    // both sides.
    if (reader->numChannels == 1)
        source.copyFrom (1, 0, source, 0, 0, (int) frames);

    // Length at the target rate: 480000 frames at 96 kHz become 240000 at 48 kHz. A very short
    // region still gives one sample.
    const int m = std::max (1, (int) ((double) frames * targetRate / rate));
    clip.setSize (2, m);

    if (std::abs (targetRate - rate) < 0.01)
    {
        for (int c = 0; c < 2; ++c)
            clip.copyFrom (c, 0, source, c, 0, std::min (m, source.getNumSamples()));
        return {};
    }

    // The interpolator's delay counts input samples, so it is converted to output samples and
    // rounded up: 100 at 96 kHz become 50 at 48 kHz. That many extra samples are produced and then
    // skipped.
    const int latency = (int) std::ceil (targetRate * interpolatorLatency / rate);
    const double ratio = rate / targetRate;
    std::vector<float> out ((size_t) (m + latency));
    // Feeds the interpolator the buffer's zeros beyond the read frames.
    const auto inputNeeded = (int) std::ceil ((double) (m + latency) * ratio) + 8;
    std::vector<float> in ((size_t) inputNeeded, 0.0f);

    for (int c = 0; c < 2; ++c)
    {
        std::fill (in.begin(), in.end(), 0.0f);
        std::copy_n (source.getReadPointer (c), std::min (source.getNumSamples(), inputNeeded), in.begin());
        // The interpolator keeps a history of its input, so each channel starts with a new one;
        // otherwise the end of the left channel would leak into the start of the right.
        juce::WindowedSincInterpolator interpolator;
        interpolator.process (ratio, in.data(), out.data(), m + latency, inputNeeded, 0);
        // Skipping the delay keeps resampled clips aligned with clips that were copied directly.
        clip.copyFrom (c, 0, out.data() + latency, m);
    }

    return {};
}

ComparisonResult renderComparison (const ComparisonRequest& request, const CancelFlag* cancel)
{
    ComparisonResult result;

    if (auto created = request.folder.createDirectory(); created.failed())
        return result.message = created.getErrorMessage(), result;

    // A new id for each render keeps its files apart from those of other renders in the same
    // folder.
    const auto base = "Preview-" + newTakeId();
    // A bitrate below 1 selects the WAV comparison.
    const bool codecComparison = request.bitrateKbps >= 1;
    const auto masterFile = request.folder.getChildFile (base + (codecComparison ? ".mp3" : ".wav"));
    const auto decodedFile = request.folder.getChildFile (base + ".decoded.wav");
    const auto pcmFile = request.folder.getChildFile (base + ".pcm.wav");
    // Covers all three names whichever branch ran; deleting a file that does not exist does no
    // harm. The request's own take and reference are not among them.
    const auto deleteFiles = [&]
    {
        for (const auto& f : { masterFile, decodedFile, pcmFile })
            f.deleteFile();
    };

    MasteringTake originalSource, masterSource;

    if (! codecComparison)
    {
        const auto delivery = renderDelivery (request.take, request.state, { masterFile, float32, false, 0.0 }, cancel);
        result.message = delivery.error;
        masterSource = delivery.take;
        originalSource = request.take;
        result.note = "Finalize WAV preview. Original and master are the same captured performance.";
    }
    else if (request.codec == nullptr)
    {
        result.message = "This host does not provide a codec.";
    }
    else
    {
        CodecDeliverySettings settings;
        settings.file = masterFile;
        settings.bitrateKbps = request.bitrateKbps;
        settings.sampleRate = encodingRateFor (request.take.sampleRate);
        // A master over the ceiling is still worth hearing, so the outcome of that check goes into
        // the note and not into the message.
        settings.requireCeiling = false;
        settings.decodedFile = decodedFile;
        settings.encoderInputFile = pcmFile;
        const auto delivery = deliverEncoded (request.take, request.state, settings, *request.codec, cancel);
        result.message = delivery.error;
        masterSource = delivery.decodedTake;
        // The original is what went into the encoder, not the untouched take, so the two clips
        // differ by the encoding and not by the mastering.
        originalSource = delivery.encoderInputTake;
        result.codecComparison = true;
        result.note << "Decoded " << delivery.codecName << " | " << request.bitrateKbps << " kbps. "
                    << (delivery.ceilingPassed ? "Ceiling check passed." : "Codec peaks exceed the selected ceiling.");
    }

    if (result.message.isNotEmpty() || isCancelled (cancel))
        return deleteFiles(), result;

    auto preview = std::make_shared<MasteringPreview>();
    preview->sampleRate = request.previewRate;
    const double rate = request.previewRate;

    result.message =
        readPreviewClip (originalSource, request.previewStartSeconds, comparisonClipSeconds, rate, preview->original);
    if (result.message.isEmpty())
        result.message =
            readPreviewClip (masterSource, request.previewStartSeconds, comparisonClipSeconds, rate, preview->master);
    // The reference has its own start time. Without a usable one its clip stays empty; one that
    // fails to read costs the whole preview.
    if (result.message.isEmpty() && request.reference.isUsable() && ! isCancelled (cancel))
        result.message = readPreviewClip (request.reference, request.referenceStartSeconds, comparisonClipSeconds, rate,
                                          preview->reference);

    if (result.message.isEmpty() && ! isCancelled (cancel))
    {
        const std::array<float, 3> loudness { measureClipLoudness (rate, preview->original),
                                              measureClipLoudness (rate, preview->master),
                                              measureClipLoudness (rate, preview->reference) };
        // Finds the lowest measured loudness. With -18, -12 and no reference (-100) the target is
        // -18 and the gains are 1, about 0.501 and 1. The -100 is skipped, as it would otherwise
        // pull the others down by the full 36 dB. If nothing was measured, the target stays 0 and
        // every gain is 1.
        float target = 0.0f;
        for (float l : loudness)
            if (std::isfinite (l) && l > unmeasuredLufs)
                target = std::min (target, l);

        for (size_t i = 0; i < 3; ++i)
            preview->gains[i] = matchGain (target, loudness[i]);

        result.note << " Matching uses the selected regions.";
        result.preview = preview;
    }

    // The clips are in memory by now, so the files can go, whether or not a preview was made.
    deleteFiles();
    return result;
}

} // namespace kalvo::mastering
