/*
 * Turns a WAV take into an MP3 with LAME and back into a float WAV with libmpg123, so that the
 * result can be measured against its source sample for sample. The encode runs first and reports
 * its delay; the decode drops that delay plus its own and stops at the source's frame count. Both
 * steps write to temporary files beside their targets, which are replaced after the second step
 * has succeeded. Encodes use a LAME handle of their own, while decodes take turns behind one
 * mutex.
 */
#include "mastering/LameMasteringCodec.h"

#include "mastering/AudioImport.h"
#include "mastering/WavDelivery.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <lame/lame.h>
#include <mpg123.h>

#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace kalvo::mastering
{

namespace
{
constexpr int mp3BufferBytes = 12320; // 1.25 x 4096 + 7200, LAME's worst case for a block
constexpr int readBytes = 4096;
// Delay that the MP3 decoder itself adds; together with the encoder's delay it gives the position
// of the first real sample.
constexpr int decoderDelaySamples = 529;
constexpr int streamBufferBytes = 32768;

std::mutex& decoderLock()
{
    static std::mutex lock;
    return lock;
}

// Owns the LAME handle, so the early returns in encode also close it. The handle is null when
// lame_init fails, and encode tests for that.
struct LameEncoder
{
    lame_global_flags* flags = lame_init();
    ~LameEncoder()
    {
        if (flags != nullptr)
            lame_close (flags);
    }
};

struct Mpg123Decoder
{
    mpg123_handle* handle = nullptr;
    Mpg123Decoder()
    {
        // The static runs mpg123_init once per process, however many decoders are built.
        // mpg123_new returns null on failure, which decode tests before use.
        static const int initialised = mpg123_init();
        juce::ignoreUnused (initialised);
        handle = mpg123_new (nullptr, nullptr);
    }
    ~Mpg123Decoder()
    {
        if (handle != nullptr)
            mpg123_delete (handle);
    }
};

/** Encodes the reader into the stream. Returns the encoder delay through `delay`. */
juce::String encode (juce::AudioFormatReader& reader, int rate, int bitrateKbps, juce::FileOutputStream& out,
                     const CancelFlag* cancel, int& delay)
{
    LameEncoder encoder;
    if (encoder.flags == nullptr)
        return "Could not initialize LAME.";

    const int channels = (int) reader.numChannels;
    lame_set_num_channels (encoder.flags, channels);
    lame_set_in_samplerate (encoder.flags, rate);
    lame_set_out_samplerate (encoder.flags, rate);
    lame_set_num_samples (encoder.flags, (unsigned long) reader.lengthInSamples);
    lame_set_VBR (encoder.flags, vbr_off);
    lame_set_brate (encoder.flags, bitrateKbps);
    lame_set_quality (encoder.flags, 2);
    // Reserves a first frame for the tag that holds delay and padding; it is filled in after the
    // flush, when those values are known.
    lame_set_bWriteVbrTag (encoder.flags, 1);
    // Keeps LAME from writing ID3 data by itself, so the reserved frame stays at the start of the
    // file, where the rewrite below expects it.
    lame_set_write_id3tag_automatic (encoder.flags, 0);

    if (lame_init_params (encoder.flags) < 0)
        return "LAME rejected the codec settings.";

    std::array<unsigned char, mp3BufferBytes> mp3 {};
    juce::AudioBuffer<float> block (channels, workflowBlockFrames);

    for (juce::int64 p = 0; p < reader.lengthInSamples; p += workflowBlockFrames)
    {
        if (isCancelled (cancel))
            return cancelledText;

        const int n = (int) std::min<juce::int64> (workflowBlockFrames, reader.lengthInSamples - p);
        if (! reader.read (&block, 0, n, p, true, true))
            return "Reading codec PCM failed.";
        if (containsNonFinite (block, n))
            return "The codec source contains non-finite samples.";

        // For mono, channels - 1 is 0, so both arguments point at the one channel. LAME may hold
        // input back and return 0 bytes, which is not an error; negative values are.
        const int bytes =
            lame_encode_buffer_ieee_float (encoder.flags, block.getReadPointer (0), block.getReadPointer (channels - 1),
                                           n, mp3.data(), (int) mp3.size());
        if (bytes < 0 || ! out.write (mp3.data(), (size_t) bytes))
            return "Encoding or writing MP3 audio failed.";
    }

    const int flushed = lame_encode_flush (encoder.flags, mp3.data(), (int) mp3.size());
    if (flushed < 0 || ! out.write (mp3.data(), (size_t) flushed))
        return "Finishing the MP3 stream failed.";

    // The returned size is what the tag needs: a value above the buffer size means that nothing
    // was copied. The position moves back to 0 to overwrite the reserved frame.
    const auto tagBytes = lame_get_lametag_frame (encoder.flags, mp3.data(), mp3.size());
    if (tagBytes < 1 || tagBytes > mp3.size() || ! out.setPosition (0) || ! out.write (mp3.data(), tagBytes))
        return "Writing the MP3 delay/padding tag failed.";

    out.flush();
    if (out.getStatus().failed())
        return "Flushing the MP3 file failed.";

    delay = lame_get_encoder_delay (encoder.flags);
    return {};
}

/** Decodes the MP3 file to floats, dropping `skip` leading samples, into the writer
    until `targetFrames` are written. The caller holds the decoder lock. */
juce::String decode (const juce::File& mp3File, int rate, int channels, juce::int64 skip, juce::int64 targetFrames,
                     juce::AudioFormatWriter& writer, const CancelFlag* cancel)
{
    Mpg123Decoder decoder;
    auto* mh = decoder.handle;

    // Gapless handling is switched off because the caller counts out the delay itself; left on, it
    // could drop those samples a second time. Clearing the formats and then allowing one fixes the
    // output to float at the source's rate and channel count.
    if (mh == nullptr || mpg123_param (mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0) != MPG123_OK
        || mpg123_param (mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK || mpg123_format_none (mh) != MPG123_OK
        || mpg123_format (mh, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK
        || mpg123_open_feed (mh) != MPG123_OK)
        return "Could not initialize the MP3 decoder.";

    juce::FileInputStream in (mp3File);
    if (! in.openedOk())
        return "Could not prepare the decoded codec preview.";

    std::array<unsigned char, readBytes> input {};
    constexpr int maxFramesOut = 1152 * 4;
    std::vector<float> interleaved ((size_t) maxFramesOut * (size_t) channels);
    juce::AudioBuffer<float> block (channels, maxFramesOut);
    juce::int64 written = 0;
    bool needInput = true;

    while (written < targetFrames)
    {
        if (isCancelled (cancel))
            return cancelledText;

        int bytesIn = 0;
        if (needInput)
            bytesIn = in.read (input.data(), (int) input.size());

        size_t bytesOut = 0;
        const int result = mpg123_decode (mh, bytesIn > 0 ? input.data() : nullptr, (size_t) std::max (bytesIn, 0),
                                          reinterpret_cast<unsigned char*> (interleaved.data()),
                                          interleaved.size() * sizeof (float), &bytesOut);

        // NEED_MORE, NEW_FORMAT and DONE are ordinary states of a feed, and a call may return
        // samples along with them.
        if (result != MPG123_OK && result != MPG123_NEED_MORE && result != MPG123_NEW_FORMAT && result != MPG123_DONE)
            return "Decoding the MP3 file failed.";

        int frames = (int) (bytesOut / (sizeof (float) * (size_t) channels));
        int first = 0;

        if (frames > 0)
        {
            // A call that returns 1152 frames with 1105 left to skip drops 1105, leaves skip at 0
            // and keeps 47. A skip longer than the output consumes the whole call and carries the
            // rest on.
            const auto dropped = (int) std::min<juce::int64> (skip, frames);
            skip -= dropped;
            first = dropped;
            // Cuts the padding at the end: samples beyond the source's length are not written.
            frames = (int) std::min<juce::int64> (frames - first, targetFrames - written);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    block.setSample (c, i, interleaved[(size_t) (first + i) * (size_t) channels + (size_t) c]);

            if (frames > 0 && ! writer.writeFromAudioSampleBuffer (block, 0, frames))
                return "Writing the decoded codec audio failed.";

            written += std::max (frames, 0);
        }

        // Frames the decoder still holds come out before more input goes in.
        needInput = result == MPG123_NEED_MORE;

        // The input is used up and the decoder wants more, so nothing further will come; the
        // length check after the loop turns a short decode into an error.
        if (needInput && bytesIn <= 0 && in.isExhausted())
            break;
    }

    return written < targetFrames ? "The MP3 decode did not reproduce the complete take duration." : "";
}
} // namespace

std::shared_ptr<MasteringCodec> LameMasteringCodec::create() { return std::make_shared<LameMasteringCodec>(); }

juce::String LameMasteringCodec::getName() const { return juce::String ("LAME ") + get_lame_version() + " MP3"; }

juce::String LameMasteringCodec::encodeAndDecode (const MasteringTake& source, const juce::File& encodedFile,
                                                  const juce::File& decodedFile, int bitrateKbps,
                                                  const CancelFlag* cancel)
{
    const juce::File sourceFile = juce::File::isAbsolutePath (source.file) ? juce::File (source.file) : juce::File();

    if (encodedFile == sourceFile || decodedFile == sourceFile || decodedFile == encodedFile)
        return "Codec outputs must use separate files.";

    if (bitrateKbps != 128 && bitrateKbps != 192 && bitrateKbps != 256 && bitrateKbps != 320)
        return "Choose an MP3 bitrate of 128, 192, 256, or 320 kbps.";

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader;
    // The reader takes over the stream; the true flag deletes the stream when no reader can be
    // made from it.
    if (sourceFile.existsAsFile())
        reader.reset (wav.createReaderFor (new juce::FileInputStream (sourceFile), true));

    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2 || reader->lengthInSamples < 1)
        return "Could not read the PCM codec source.";

    const auto rate = (int) reader->sampleRate;
    if (rate != 32000 && rate != 44100 && rate != 48000)
        return "MP3 delivery requires 32, 44.1, or 48 kHz.";

    // 4294967295 is the largest unsigned 32-bit count; LAME takes the sample count as unsigned
    // long, which has 32 bits on Windows.
    if (reader->lengthInSamples > (juce::int64) 4294967295LL)
        return "The take exceeds this encoder's duration limit.";

    if (! encodedFile.getParentDirectory().createDirectory().wasOk()
        || ! decodedFile.getParentDirectory().createDirectory().wasOk())
        return "Could not create the codec output directory.";

    const int channels = (int) reader->numChannels;
    const juce::int64 targetFrames = reader->lengthInSamples;
    juce::TemporaryFile encodedTemp (encodedFile, 0), decodedTemp (decodedFile, 0);
    int encoderDelay = 0;
    {
        juce::FileOutputStream out (encodedTemp.getFile(), streamBufferBytes);
        if (! out.openedOk())
            return "Could not open the MP3 output.";

        if (auto error = encode (*reader, rate, bitrateKbps, out, cancel, encoderDelay); error.isNotEmpty())
            return error;
    }
    reader.reset();

    // Polls with try_lock instead of waiting on the mutex, so that a cancel is noticed within
    // milliseconds while another take decodes. A blocking lock would hold the job until that
    // decode ended.
    std::unique_lock<std::mutex> lock (decoderLock(), std::try_to_lock);
    while (! lock.owns_lock())
    {
        if (isCancelled (cancel))
            return cancelledText;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        lock.try_lock();
    }

    if (isCancelled (cancel))
        return cancelledText;

    {
        auto writer = createWavWriter (decodedTemp.getFile(), rate, channels, float32);
        if (writer == nullptr)
            return "Could not create the decoded floating-point file.";

        // With an encoder delay of 576 samples the skip is 576 + 529 = 1105.
        const juce::int64 skip = encoderDelay + decoderDelaySamples;
        if (auto error = decode (encodedTemp.getFile(), rate, channels, skip, targetFrames, *writer, cancel);
            error.isNotEmpty())
            return error;
    }

    if (isCancelled (cancel))
        return cancelledText;

    if (! encodedTemp.overwriteTargetFileWithTemporary() || ! decodedTemp.overwriteTargetFileWithTemporary())
        return "Could not commit the encoded/decoded codec files.";

    return {};
}

} // namespace kalvo::mastering
