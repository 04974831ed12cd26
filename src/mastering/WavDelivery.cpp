/*
 * Turns a take into a finished WAV file in stages that pass audio through files on disk, block by
 * block. renderDelivery runs the take through a new engine into a float stage, has
 * convertSampleRate make a second stage if the rates differ, measures the result, then applies
 * trim and dither while writeQuantised fills a temporary file. That file is decoded and measured
 * before it replaces the target, so an earlier failure or cancellation leaves the target as it
 * was. A writer has to be closed before the next step opens its file. Errors travel as texts,
 * empty meaning success.
 */
#include "mastering/WavDelivery.h"

#include "audio/mastering/MasteringEngine.h"
#include "mastering/AudioImport.h"
#include "mastering/SampleRateConverter.h"

#include <cmath>

namespace kalvo::mastering
{

namespace
{
// The render takes most of a delivery's time; writing the file is most of the rest.
constexpr float renderShare = 0.6f, writeShare = 0.3f;

void reportProgress (const DeliverySettings& settings, float share) noexcept
{
    if (settings.progress != nullptr)
        settings.progress->store (juce::jlimit (0.0f, 1.0f, share), std::memory_order_relaxed);
}

// Rates closer than this count as equal, so 48000.005 Hz asked of a 48000 Hz take skips the
// conversion.
constexpr double rateToleranceHz = 0.01;
// Limits the silence fed to the converter after the source ends, in seconds at the source rate.
constexpr double maxFlushSeconds = 10.0;

/** A temporary file beside `target`, named after its full name with the suffix
    appended; deleted with the object unless it replaced its target. */
juce::TemporaryFile stageBeside (const juce::File& target, const juce::String& suffix)
{
    return juce::TemporaryFile (juce::File (target.getFullPathName() + suffix), 0);
}

juce::String rateText (double rate)
{
    // The zeros go first, then the point: 44100 passes through "44100.000000" and "44100." to
    // "44100". Trimming both in one call would eat the zeros of the whole number too.
    auto text = juce::String (rate, 6, false);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}
} // namespace

// Amplitude decibels: -20 dB gives 0.1, -6 dB about 0.501.
float trimGain (float db) noexcept { return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f); }

juce::int64 ditherSeed() noexcept
{
    juce::int64 seed = 0;
    // Five letters fill 40 of the 64 bits, giving 0x4B414C564F, so the sign bit stays clear.
    // Another seed would change the noise in dithered files.
    for (char letter : { 'K', 'A', 'L', 'V', 'O' })
        seed = (seed << 8) | (juce::int64) (unsigned char) letter;
    return seed;
}

std::unique_ptr<juce::AudioFormatWriter> createWavWriter (const juce::File& file, double sampleRate, int channels,
                                                          int format)
{
    constexpr int streamBufferBytes = 32768;
    auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);

    // A FileOutputStream opens an existing file at its end, so the position goes back to 0 first
    // and truncate() cuts the old content from there. In the other order the old bytes would stay.
    if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
        return {};

    const int bits = format == pcm16 ? 16 : format == pcm24 ? 24 : 32;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, 0));

    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
}

bool writeQuantised (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& block, int numFrames, int format)
{
    if (format != pcm16 && format != pcm24)
        return writer.writeFromAudioSampleBuffer (block, 0, numFrames);

    // The writer takes 32-bit integers and keeps their top bits: round here to the
    // format's own step so that a value on the grid reads back exactly.
    const int bits = format == pcm16 ? 16 : 24;
    const double scale = std::ldexp (1.0, bits - 1);
    const int shift = 32 - bits;
    const int channels = block.getNumChannels();
    juce::HeapBlock<int> storage ((size_t) channels * (size_t) numFrames);
    // Two channel slots plus the null pointer that ends the channel list write() reads, so a block
    // may have at most two channels.
    std::array<int*, 3> pointers {};

    for (int c = 0; c < channels; ++c)
    {
        pointers[(size_t) c] = storage.get() + (size_t) c * (size_t) numFrames;
        const auto* src = block.getReadPointer (c);

        for (int i = 0; i < numFrames; ++i)
        {
            // For 16 bits, 0.5 becomes step 16384 and is stored as 16384 x 65536 = 1073741824.
            // Full-scale 1.0 would be step 32768, one past the largest, and is limited to 32767;
            // -1.0 fits as -32768.
            const double step = std::round ((double) src[i] * scale);
            const auto value = (juce::int64) juce::jlimit (-scale, scale - 1.0, step);
            // Multiplying in 64 bits is well defined for negative steps, which shifting them left
            // was not before C++20.
            pointers[(size_t) c][i] = (int) (value * (juce::int64 (1) << shift));
        }
    }

    return writer.write (const_cast<const int**> (pointers.data()), numFrames);
}

juce::String convertSampleRate (const juce::File& source, const juce::File& target, double targetRate,
                                const CancelFlag* cancel)
{
    auto reader = openAudioReader (source);
    if (auto error = checkAudioReader (reader.get()); error.isNotEmpty())
        return error;

    const int channels = (int) reader->numChannels;
    const double sourceRate = reader->sampleRate;
    const juce::int64 frames = reader->lengthInSamples;
    auto writer = createWavWriter (target, targetRate, channels, float32);

    if (writer == nullptr)
        return "Could not create the sample-rate conversion stage.";

    // The length follows from the source, not from what the converter yields: 441000 frames from
    // 44100 to 48000 Hz make 480000. An empty source gives 0 and skips the loop.
    const auto expected = (juce::int64) std::llround ((double) frames * targetRate / sourceRate);
    SampleRateConverter converter (sourceRate, targetRate, channels);

    if (converter.getError().isNotEmpty())
        return converter.getError();

    juce::AudioBuffer<float> input (channels, workflowBlockFrames);
    // Room for one block at the new rate, rounded up, plus 4096 spare frames for a call that
    // yields more than its share.
    juce::AudioBuffer<float> output (channels, (int) std::ceil (workflowBlockFrames * targetRate / sourceRate) + 4096);
    juce::int64 consumed = 0, written = 0;
    const auto flushLimit = frames + (juce::int64) (maxFlushSeconds * sourceRate);

    while (written < expected)
    {
        if (isCancelled (cancel))
            return cancelledText;

        // Nothing overwrites the buffer once the source has ended, so without this old samples
        // would be fed instead of silence.
        input.clear();
        int n = workflowBlockFrames;

        if (consumed < frames)
        {
            n = (int) std::min<juce::int64> (frames - consumed, workflowBlockFrames);
            if (! reader->read (&input, 0, n, consumed, true, true))
                return "Reading audio for sample-rate conversion failed.";
        }

        int produced = 0; // the frames after the end are silence that flushes the converter
        if (auto error = converter.process (input.getArrayOfReadPointers(), n, output, produced); error.isNotEmpty())
            return error;

        // A call may yield nothing yet, or more than is still wanted; the excess is dropped to hit
        // the expected length exactly.
        if (const auto count = std::min<juce::int64> (expected - written, produced); count > 0)
        {
            if (! writer->writeFromAudioSampleBuffer (output, 0, (int) count))
                return "Writing the sample-rate conversion stage failed.";
            written += count;
        }

        // Silence counts as consumed too, which lets the limit below end the loop if the converter
        // stops yielding frames.
        consumed += n;

        if (consumed > flushLimit && written < expected)
            return "The sample-rate converter did not finish.";
    }

    // Destroying the writer completes the WAV header and closes the file, which renderDelivery
    // opens next.
    writer.reset();
    return {};
}

DeliveryReport renderDelivery (const MasteringTake& take, const MasteringState& state, const DeliverySettings& settings,
                               const CancelFlag* cancel)
{
    DeliveryReport report;
    const juce::File target = settings.file;

    if (target == juce::File())
        return report.error = "Choose an output file.", report;

    if (take.file.isNotEmpty() && juce::File::isAbsolutePath (take.file) && target == juce::File (take.file))
        return report.error = "Choose a different output file to preserve the original take.", report;

    // A relative or empty take path leaves the reader null, and the dereferences below depend on
    // checkAudioReader returning an error for it.
    auto reader = juce::File::isAbsolutePath (take.file) ? openAudioReader (juce::File (take.file)) : nullptr;
    if (report.error = checkAudioReader (reader.get()); report.error.isNotEmpty())
        return report;

    if (! target.getParentDirectory().createDirectory().wasOk())
        return report.error = "Could not create the destination directory.", report;

    const auto sanitised = sanitizeState (state);
    const float ceilingDb = sanitised.ceilingDb;
    const double takeRate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    const juce::int64 frames = reader->lengthInSamples;

    double deliveryRate = settings.sampleRate;
    // NaN needs its own test, since it would slip through the range comparisons. 0 is let through
    // and replaced by the take's rate below.
    if (! std::isfinite (deliveryRate) || deliveryRate < 0.0
        || (deliveryRate != 0.0 && (deliveryRate < minTakeRateHz || deliveryRate > maxTakeRateHz)))
        return report.error = "Unsupported delivery sample rate.", report;
    if (deliveryRate == 0.0)
        deliveryRate = takeRate;

    // Float stage: the take through the engine, aligned sample for sample.
    auto floatStage = stageBeside (target, ".float-stage");
    {
        auto stageWriter = createWavWriter (floatStage.getFile(), takeRate, channels, float32);
        if (stageWriter == nullptr)
            return report.error = "Could not create the floating-point render.", report;

        auto engine = MasteringEngine::create();
        engine->prepare ({ takeRate, workflowBlockFrames, channels, sanitised.quality }, sanitised);
        // The engine's output lags by this many frames, so the loop feeds that much silence after
        // the take and drops as much from the start. With 1000-frame blocks, 2500 frames and a
        // latency of 100, the blocks write 900, 1000 and 600 frames: 2500 again, lined up with the
        // take.
        const juce::int64 latency = engine->getLatencySamples();
        juce::AudioBuffer<float> block (channels, workflowBlockFrames);

        for (juce::int64 p = 0; p < frames + latency;)
        {
            const int n = (int) std::min<juce::int64> (workflowBlockFrames, frames + latency - p);

            if (isCancelled (cancel))
                return report.error = cancelledText, report;

            block.clear();
            // Past the end of the take this is 0 and the cleared block goes in as silence; a block
            // across the end is read in part.
            if (const auto toRead = (int) std::clamp<juce::int64> (frames - p, 0, n); toRead > 0)
            {
                if (! reader->read (&block, 0, toRead, p, true, true))
                    return report.error = "Reading the source take failed.", report;
                // Checked before the engine sees the block, because a NaN could linger in
                // processing state and spoil the audio after it.
                if (containsNonFinite (block, toRead))
                    return report.error = "The source take contains non-finite audio samples.", report;
            }

            engine->process (block.getArrayOfWritePointers(), channels, n);

            // A latency longer than a block makes skip equal n, and nothing is written for that
            // block.
            const int skip = (int) std::min<juce::int64> (std::max<juce::int64> (latency - p, 0), n);
            if (n > skip)
            {
                juce::AudioBuffer<float> rest (block.getArrayOfWritePointers(), channels, skip, n - skip);
                if (! stageWriter->writeFromAudioSampleBuffer (rest, 0, n - skip))
                    return report.error = "Writing the floating-point render failed.", report;
            }

            p += n;
            reportProgress (settings, renderShare * (float) p / (float) (frames + latency));
        }
    }
    reader.reset();

    juce::File stageFile = floatStage.getFile();
    auto rateStage = stageBeside (target, ".src-stage");
    const bool converted = std::abs (deliveryRate - takeRate) > rateToleranceHz;

    if (converted)
    {
        if (report.error = convertSampleRate (stageFile, rateStage.getFile(), deliveryRate, cancel);
            report.error.isNotEmpty())
            return report;
        stageFile = rateStage.getFile();
    }

    MasteringTake stage;
    if (report.error = inspectAudioFile (stageFile, stage); report.error.isNotEmpty())
        return report;

    // Measured after the conversion, since resampling can change the peaks.
    const auto stageMeasurement = measureTake (stage, cancel);
    if (report.error = stageMeasurement.error; report.error.isNotEmpty())
        return report;

    // Lowers the level or leaves it. With a ceiling of -1 dB, a stage at -0.5 dB gets -1 - 0.02 +
    // 0.5 = -0.52 dB, while one at -3 dB gives 1.98, which min() turns into 0. The margin leaves
    // room for dither and rounding to move the peak a little.
    const float trimDb = std::min (ceilingDb - deliveryCeilingMarginDb - stageMeasurement.loudness.truePeakDb, 0.0f);
    const float gain = trimGain (trimDb);

    juce::TemporaryFile delivery (target, 0);
    {
        auto writer = createWavWriter (delivery.getFile(), deliveryRate, stage.channels, settings.format);
        auto stageReader = openAudioReader (stageFile);
        if (writer == nullptr || stageReader == nullptr)
            return report.error = "Could not prepare the delivery file.", report;

        // Float output is not rounded to a step, so the dither setting is ignored for it.
        report.dithered = settings.dither && settings.format != float32;
        const float ditherStep = settings.format == pcm16 ? std::ldexp (1.0f, -15) : std::ldexp (1.0f, -23);
        juce::Random dither (ditherSeed());
        juce::AudioBuffer<float> block (stage.channels, workflowBlockFrames);

        for (juce::int64 p = 0; p < stage.frames; p += workflowBlockFrames)
        {
            if (isCancelled (cancel))
                return report.error = cancelledText, report;

            const int n = (int) std::min<juce::int64> (workflowBlockFrames, stage.frames - p);
            if (! stageReader->read (&block, 0, n, p, true, true))
                return report.error = "Reading the rendered audio failed.", report;

            // Gain comes before dither so that the noise keeps its size relative to the output
            // step.
            block.applyGain (0, n, gain);

            if (report.dithered)
                for (int c = 0; c < stage.channels; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        // The difference of two uniform draws has a triangular distribution within
                        // one step either way. Draws go channel by channel within a block, so
                        // another loop order or block size could change the output for the same
                        // seed.
                        const float r1 = dither.nextFloat();
                        const float r2 = dither.nextFloat();
                        block.addSample (c, i, (r1 - r2) * ditherStep);
                    }

            if (! writeQuantised (*writer, block, n, settings.format))
                return report.error = "Writing the delivery file failed.", report;
            // Runs from 0.6 to 0.9; the last tenth stays open until the file has been checked and
            // moved into place.
            reportProgress (settings, renderShare + writeShare * (float) (p + n) / (float) stage.frames);
        }
    }

    MasteringTake written;
    if (report.error = inspectAudioFile (delivery.getFile(), written); report.error.isNotEmpty())
        return report;

    // Measuring the quantised file brings what dither and rounding did to the peak into the
    // ceiling check.
    report.measurement = measureTake (written, cancel);
    if (report.error = report.measurement.error; report.error.isNotEmpty())
        return report;

    report.truePeakDb = report.measurement.loudness.truePeakDb;
    report.trimDb = trimDb;
    report.ceilingPassed = report.truePeakDb <= ceilingDb; // over is over, by however little

    if (! report.ceilingPassed)
        return report.error = "The delivery failed the estimated true-peak ceiling check.", report;

    // Last point at which cancelling has an effect: after the move the target is already replaced.
    if (isCancelled (cancel))
        return report.error = cancelledText, report;

    if (! delivery.overwriteTargetFileWithTemporary())
        return report.error = "Could not commit the verified delivery file.", report;

    // The inspection saw the temporary file, so path and name are set to the target's in both
    // copies of the take.
    report.take = written;
    report.take.file = target.getFullPathName();
    report.take.name = target.getFileNameWithoutExtension();
    report.measurement.take.file = report.take.file;
    report.measurement.take.name = report.take.name;
    report.note = "Verified by decoding the written file. Take duration preserved to the nearest output sample. "
                  "True-peak estimates require external conformance verification.";

    if (converted)
        report.note << " Converted with " << SampleRateConverter::libraryName << " at " << rateText (deliveryRate)
                    << " Hz before final peak verification and quantization.";

    if (trimDb < 0.0f)
        report.note << " Delivery trim: " << juce::String (trimDb, 2) << " dB.";

    reportProgress (settings, 1.0f);
    return report;
}

} // namespace kalvo::mastering
