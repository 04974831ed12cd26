/*
 * Delivers a mastered take as a compressed file whose level is judged after a real decode. The
 * master is rendered once to a float WAV; a loop then encodes, decodes and measures it, lowering
 * that WAV in place while the decoded true peak is over the ceiling. The work happens in temporary
 * files that JUCE deletes with their owners, so a failed or cancelled attempt leaves the targets
 * alone. Once an attempt is accepted, the optional auditions move into place first and the encoded
 * file last.
 */
#include "mastering/EncodedDelivery.h"

#include "mastering/AudioImport.h"

#include <cmath>

namespace kalvo::mastering
{

namespace
{
// Extra distance below the ceiling that a trim aims for, because the next encode of the lowered
// audio need not peak at exactly the predicted level.
constexpr float trimMarginDb = 0.05f;
constexpr int maxTrims = 3;
constexpr double rateToleranceHz = 0.01;

juce::File besideWithSuffix (const juce::File& file, const char* suffix)
{
    return juce::File (file.getFullPathName() + suffix);
}
} // namespace

// Rewrites the take's own file through a temporary one beside it, so a cancel or a failed read or
// write leaves the previous audio in place. The output is 32-bit float, so repeated trims are not
// rounded to integer steps.
juce::String applyCodecHeadroom (const MasteringTake& take, float gainDb, const CancelFlag* cancel)
{
    const juce::File file (take.file);
    auto reader = openAudioReader (file);
    if (auto error = checkAudioReader (reader.get()); error.isNotEmpty())
        return error;

    juce::TemporaryFile adjusted (file, 0);
    const int channels = (int) reader->numChannels;
    const float gain = trimGain (gainDb);
    {
        // The inner scope destroys the writer before the replacement below, which finishes the WAV
        // header and closes the file.
        auto writer = createWavWriter (adjusted.getFile(), reader->sampleRate, channels, float32);
        if (writer == nullptr)
            return "Could not create the codec headroom adjustment.";

        juce::AudioBuffer<float> block (channels, workflowBlockFrames);
        for (juce::int64 p = 0; p < reader->lengthInSamples; p += workflowBlockFrames)
        {
            if (isCancelled (cancel))
                return cancelledText;

            const int n = (int) std::min<juce::int64> (workflowBlockFrames, reader->lengthInSamples - p);
            if (! reader->read (&block, 0, n, p, true, true))
                return "Reading codec headroom audio failed.";

            block.applyGain (0, n, gain);
            if (! writer->writeFromAudioSampleBuffer (block, 0, n))
                return "Writing codec headroom audio failed.";
        }
    }
    // Closes the source before it is overwritten; Windows refuses to replace a file that is still
    // open this way.
    reader.reset();

    if (! adjusted.overwriteTargetFileWithTemporary())
        return "Could not commit the codec headroom adjustment.";

    return {};
}

CodecDeliveryReport deliverEncoded (const MasteringTake& take, const MasteringState& state,
                                    const CodecDeliverySettings& settings, MasteringCodec& codec,
                                    const CancelFlag* cancel)
{
    CodecDeliveryReport report;
    report.codecName = codec.getName();
    // JUCE expects an absolute path here, so other text becomes an empty File. The optional
    // outputs below are compared only when they are set, because two empty files would count as
    // equal.
    const juce::File takeFile = juce::File::isAbsolutePath (take.file) ? juce::File (take.file) : juce::File();
    const juce::File target = settings.file;
    const bool keepDecoded = settings.decodedFile != juce::File();
    const bool keepInput = settings.encoderInputFile != juce::File();

    if (target == juce::File() || target == takeFile || (keepDecoded && settings.decodedFile == takeFile)
        || (keepDecoded && settings.decodedFile == target))
        return report.error = "Choose separate codec output files that preserve the source take.", report;

    if (keepInput
        && (settings.encoderInputFile == takeFile || settings.encoderInputFile == target
            || (keepDecoded && settings.encoderInputFile == settings.decodedFile)))
        return report.error = "The retained encoder input must use a separate file.", report;

    if (! target.getParentDirectory().createDirectory().wasOk())
        return report.error = "Could not create the codec delivery directory.", report;

    const auto sanitised = sanitizeState (state);
    const float ceilingDb = sanitised.ceilingDb;

    // Without a retained input this target name is just a base for the temporary name: the file is
    // deleted at return and nothing appears under the suffix.
    juce::TemporaryFile encoderInput (
        keepInput ? settings.encoderInputFile : besideWithSuffix (target, ".codec-pcm.wav"), 0);
    const auto render =
        renderDelivery (take, sanitised, { encoderInput.getFile(), float32, false, settings.sampleRate }, cancel);
    if (report.error = render.error; report.error.isNotEmpty())
        return report;

    const MasteringTake input = render.take;
    report.renderTrimDb = render.trimDb;
    juce::TemporaryFile encoded (target, 0);
    juce::TemporaryFile decoded (keepDecoded ? settings.decodedFile : besideWithSuffix (target, ".codec-decoded.wav"),
                                 0);
    MasteringTake decodedTake;
    bool passed = false;

    for (int attempt = 0;; ++attempt)
    {
        if (isCancelled (cancel))
            return report.error = cancelledText, report;

        if (report.error =
                codec.encodeAndDecode (input, encoded.getFile(), decoded.getFile(), settings.bitrateKbps, cancel);
            report.error.isNotEmpty())
            return report;

        if (report.error = inspectAudioFile (decoded.getFile(), decodedTake); report.error.isNotEmpty())
            return report;

        // The decode must match the input frame for frame; a shifted or shorter one would make the
        // measurement describe different audio.
        if (decodedTake.frames != input.frames || decodedTake.channels != input.channels
            || std::abs (decodedTake.sampleRate - input.sampleRate) > rateToleranceHz)
            return report.error = "The codec did not provide an aligned, complete decoded take.", report;

        report.measurement = measureTake (decodedTake, cancel);
        if (report.error = report.measurement.error; report.error.isNotEmpty())
            return report;

        const float truePeakDb = report.measurement.loudness.truePeakDb;
        passed = truePeakDb <= ceilingDb; // over is over: trimmed again, or said so
        report.ceilingPassed = passed;

        // Without requireCeiling the first attempt is accepted even when it is over, and the note
        // says so.
        if (passed || ! settings.requireCeiling)
            break;

        // Attempts count from 0, so three trims and four encodes are possible before the refusal.
        if (attempt == maxTrims)
            return report.error = "The encoded delivery could not meet the decoded true-peak ceiling.", report;

        // With a ceiling of -1.0 dB and a decoded peak of -0.4 dB this gives -1.0 - 0.05 + 0.4 =
        // -0.65 dB. The input file is changed in place, so the next attempt starts from the
        // lowered audio and the trims add up in the report.
        const float trimDb = std::min (ceilingDb - trimMarginDb - truePeakDb, 0.0f);
        if (report.error = applyCodecHeadroom (input, trimDb, cancel); report.error.isNotEmpty())
            return report;
        report.preEncodeTrimDb += trimDb;
    }

    if (isCancelled (cancel))
        return report.error = cancelledText, report;

    if (keepInput)
    {
        if (! encoderInput.overwriteTargetFileWithTemporary())
            return report.error = "Could not retain the encoder input audition.", report;
        report.encoderInputTake = input;
        report.encoderInputTake.file = settings.encoderInputFile.getFullPathName();
        report.encoderInputTake.name = settings.encoderInputFile.getFileNameWithoutExtension();
    }

    if (keepDecoded)
    {
        if (! decoded.overwriteTargetFileWithTemporary())
            return report.error = "Could not retain the decoded codec audition.", report;
        report.decodedTake = report.measurement.take;
        report.decodedTake.file = settings.decodedFile.getFullPathName();
        report.decodedTake.name = settings.decodedFile.getFileNameWithoutExtension();
        report.measurement.take = report.decodedTake;
    }
    else
    {
        // The decoded file is deleted with its owner at return, so the report must not keep a path
        // to it.
        report.measurement.take.file = {};
        report.measurement.take.name = target.getFileNameWithoutExtension() + " (decoded)";
    }

    // Coming last, this step leaves the delivery target untouched when an audition could not be
    // put in place.
    if (! encoded.overwriteTargetFileWithTemporary())
        return report.error = "Could not commit the verified encoded delivery.", report;

    report.file = target.getFullPathName();
    report.note << report.codecName << " at " << settings.bitrateKbps
                << " kbps. Measured after actual floating-point decode; encoder delay and padding removed. This "
                   "estimates this encoder/decoder pair, not every streaming platform.";
    if (! passed)
        report.note << " Codec stress preview exceeds the selected ceiling.";
    if (report.preEncodeTrimDb < 0.0f)
        report.note << " Pre-encode trim: " << juce::String (report.preEncodeTrimDb, 2) << " dB.";

    return report;
}

} // namespace kalvo::mastering
