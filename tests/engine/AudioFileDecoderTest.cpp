/*
 * Encodes small tones in memory, damages some of them byte by byte, and checks that the decoder
 * returns either the whole audio or a refusal that names the file and the reason. The cache tests
 * write real files, because sharing, decoding again after a change and trimming depend on files
 * and on who still holds their audio. The size limits are passed in or set low, so that short
 * tones are enough to reach them.
 */
#include "engine/AudioFileCache.h"
#include "engine/AudioFileDecoder.h"
#include "support/AudioFileTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;

namespace
{
// The channel number shifts the phase, so the channels differ and a swapped or repeated channel
// shows up in a comparison.
juce::AudioBuffer<float> tone (int channels, int frames)
{
    return kalvo::test::makeBuffer (channels, frames,
                                    [] (int c, int i) { return 0.25f * (float) std::sin (0.01 * i + c); });
}

/** The byte offset of a RIFF chunk's size field ("data", "fmt "), or -1. */
int findChunkSize (const juce::MemoryBlock& wav, const char* id)
{
    // The search starts after the 12 bytes of "RIFF", size and "WAVE", and goes byte by byte, so
    // it doesn't depend on the sizes of the chunks before the one wanted. The bound keeps both the
    // id and its 4-byte size field inside the block; a block under 20 bytes gives -1.
    for (size_t i = 12; i + 8 <= wav.getSize(); ++i)
        if (std::memcmp (static_cast<const char*> (wav.getData()) + i, id, 4) == 0)
            return (int) i + 4;

    return -1;
}

void putLittleEndian32 (juce::MemoryBlock& block, int offset, juce::uint32 value)
{
    // Shifting puts the lowest byte first whatever the byte order of the machine: 0x7ffffff0 is
    // stored as f0 ff ff 7f.
    for (int b = 0; b < 4; ++b)
        block[(size_t) offset + (size_t) b] = (char) ((value >> (8 * b)) & 0xff);
}

struct DamagedFile
{
    const char* what;
    // Builds the bytes when the case runs, so the table holds only recipes and not the encoded
    // files.
    std::function<juce::MemoryBlock()> make;
    const char* reason; // a part of the refusal text
};

// Changes the size field and leaves the audio as it was: 1000 stereo frames of 16 bits are 4000
// bytes, while the header can claim nearly 2 GB.
juce::MemoryBlock wavWithDataSize (juce::uint32 claimedBytes, int frames)
{
    auto wav = kalvo::test::encodeAudio (tone (2, frames), 44100.0, 16);
    putLittleEndian32 (wav, findChunkSize (wav, "data"), claimedBytes);
    return wav;
}

// The block is taken by value, so the caller's bytes stay whole. keep must be below the current
// size, since setSize would otherwise lengthen the block.
juce::MemoryBlock truncated (juce::MemoryBlock wav, size_t keep)
{
    wav.setSize (keep);
    return wav;
}

juce::MemoryBlock flacClaimingSamples (juce::uint64 totalSamples)
{
    juce::FlacAudioFormat flac;
    auto bytes = kalvo::test::encodeAudio (tone (1, 4096), 44100.0, 16, &flac);

    // STREAMINFO follows "fLaC" and a 4-byte block header: total samples are the low
    // 36 bits of the 8 bytes at offset 10 of the block (sample rate, channels and bits above).
    auto* info = reinterpret_cast<juce::uint8*> (bytes.getData()) + 8;
    // This byte is shared: its upper four bits belong to the bits per sample and are kept, its
    // lower four take bits 32 to 35 of the count. The four bytes after it take the rest, highest
    // first. A count of 0xfffffffff therefore sets the low half of this byte and all of the next
    // four.
    info[13] = (juce::uint8) ((info[13] & 0xf0) | ((totalSamples >> 32) & 0x0f));
    info[14] = (juce::uint8) (totalSamples >> 24);
    info[15] = (juce::uint8) (totalSamples >> 16);
    info[16] = (juce::uint8) (totalSamples >> 8);
    info[17] = (juce::uint8) totalSamples;
    return bytes;
}
} // namespace

TEST (AudioFileDecoder, DecodesAWholeFileWithItsChannelsAndRate)
{
    const auto source = tone (2, 3000);
    const auto bytes = kalvo::test::encodeAudio (source, 32000.0, 24);
    juce::AudioFormatManager formats;

    auto result = AudioFileDecoder::decodeData (bytes.getData(), bytes.getSize(), "tone.wav", formats);
    ASSERT_TRUE (result.wasOk()) << result.error;
    EXPECT_EQ (result.buffer->getNumChannels(), 2);
    EXPECT_EQ (result.buffer->getNumSamples(), 3000);
    EXPECT_DOUBLE_EQ (result.sampleRate, 32000.0);
    // At this frame channel 0 is near -0.06 and channel 1 near 0.17, so swapped channels would
    // fail. The tolerance is far wider than a 24-bit rounding step.
    EXPECT_NEAR (result.buffer->getSample (1, 1234), source.getSample (1, 1234), 1.0e-5f);
}

TEST (AudioFileDecoder, RefusesDamagedAndOversizedFilesWithAReason)
{
    const std::vector<DamagedFile> cases {
        { "zero-length", [] { return juce::MemoryBlock(); }, "is empty" },
        { "not audio", [] { return juce::MemoryBlock ("just some text, not a sound file", 32); }, "not an audio file" },
        { "a header that lies about its data", [] { return wavWithDataSize (0x7ffffff0u, 1000); },
          "damaged or cut short" },
        { "cut short in its data",
          [] { return truncated (kalvo::test::encodeAudio (tone (2, 44100), 44100.0), 30000); },
          "damaged or cut short" },
        { "cut inside its header", [] { return truncated (kalvo::test::encodeAudio (tone (2, 100), 44100.0), 20); },
          "not an audio file" },
        { "more channels than supported", [] { return kalvo::test::encodeAudio (tone (12, 500), 44100.0); },
          "has 12 channels" },
        { "no audio at all", [] { return kalvo::test::encodeAudio (tone (2, 0), 44100.0); }, "holds no audio" },
        { "a FLAC stream that claims years of audio", [] { return flacClaimingSamples (0xfffffffffull); },
          "too large to load" },
    };

    juce::AudioFormatManager formats;

    for (const auto& c : cases)
    {
        const auto bytes = c.make();
        auto result = AudioFileDecoder::decodeData (bytes.getData(), bytes.getSize(), "sample.wav", formats);
        EXPECT_FALSE (result.wasOk()) << c.what;
        // A refusal must not leave a partly filled buffer that a caller could take for the audio.
        EXPECT_EQ (result.buffer, nullptr) << c.what;
        EXPECT_TRUE (result.error.contains (c.reason)) << c.what << ": " << result.error;
        EXPECT_TRUE (result.error.contains ("'sample.wav'")) << c.what << ": " << result.error;
    }
}

TEST (AudioFileDecoder, RefusesAudioBeyondTheDecodedSizeLimit)
{
    const auto bytes = kalvo::test::encodeAudio (tone (2, 200000), 44100.0);
    AudioFileLimits limits;
    limits.maxDecodedBytes = 1024 * 1024; // 1.6 MB of floats would be needed
    juce::AudioFormatManager formats;

    auto refused = AudioFileDecoder::decodeData (bytes.getData(), bytes.getSize(), "long.wav", formats, limits);
    EXPECT_TRUE (refused.error.contains ("too large to load")) << refused.error;
    EXPECT_TRUE (refused.error.contains ("the limit is 1 MB")) << refused.error;

    // The same file needs 200000 * 2 * 4 = 1,600,000 bytes. That is above 1,048,576 and below
    // 2,097,152, so the limit alone decides between refusal and success.
    limits.maxDecodedBytes = 2 * 1024 * 1024;
    EXPECT_TRUE (AudioFileDecoder::decodeData (bytes.getData(), bytes.getSize(), "long.wav", formats, limits).wasOk());
}

TEST (AudioFileDecoder, ReportsAMissingFileByItsPath)
{
    juce::AudioFormatManager formats;
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvo_no_such.wav");
    auto result = AudioFileDecoder::decodeFile (missing, formats);
    EXPECT_TRUE (result.error.contains (missing.getFullPathName())) << result.error;
    EXPECT_TRUE (result.error.contains ("does not exist"));
}

TEST (AudioFileCache, SharesDecodedAudioAndDecodesAgainWhenTheFileChanges)
{
    const auto file = juce::File::createTempFile (".wav");
    ASSERT_TRUE (kalvo::test::writeWavFile (file, tone (1, 1000), 44100.0));
    juce::AudioFormatManager formats;
    AudioFileCache cache (formats);
    juce::String error;

    auto first = cache.getAudio (file, error);
    auto second = cache.getAudio (file, error);
    ASSERT_TRUE (first.isValid()) << error;
    EXPECT_EQ (first.buffer, second.buffer) << "one decode serves every user";

    ASSERT_TRUE (kalvo::test::writeWavFile (file, tone (1, 2000), 44100.0));
    // Two quick writes can get the same timestamp where the file system's clock is coarse; five
    // seconds ahead makes the second one clearly newer.
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    auto changed = cache.getAudio (file, error);
    ASSERT_TRUE (changed.isValid());
    EXPECT_EQ (changed.buffer->getNumSamples(), 2000);
    EXPECT_EQ (first.buffer->getNumSamples(), 1000) << "a holder keeps the audio it had";

    auto reader = cache.createReader (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getLengthInSamples(), 2000);
    // Left uninitialised, so the silence checked below has to be written by the reader.
    float left[8], right[8];
    float* channels[] = { left, right };
    // Only frames 1996 to 1999 exist, so indices 0 to 3 hold audio and 4 to 7 lie beyond the end.
    // The position still moves on by all 8 frames, to 2004.
    reader->setReadPosition (1996);
    EXPECT_TRUE (reader->readSamples (channels, 2, 0, 8, 100));
    EXPECT_FLOAT_EQ (right[0], left[0]) << "a mono file feeds both channels";
    EXPECT_EQ (left[5], 0.0f) << "beyond the end reads silence";
    EXPECT_EQ (reader->getReadPosition(), 2004);

    file.deleteFile();
}

TEST (AudioFileCache, KeepsUnusedAudioOnlyWithinItsBudget)
{
    const auto folder = juce::File::createTempFile ("kalvo_cache");
    folder.createDirectory();
    juce::AudioFormatManager formats;
    AudioFileCache cache (formats);
    // A budget of 40,000 bytes has room for two of the 16,000-byte files below, but not for three.
    cache.setMaxUnusedBytes (10000 * sizeof (float));
    juce::String error;

    for (int i = 0; i < 5; ++i)
    {
        auto f = folder.getChildFile ("f" + juce::String (i) + ".wav");
        ASSERT_TRUE (kalvo::test::writeWavFile (f, tone (1, 4000), 44100.0));
        // The returned audio is dropped at once, so each file is unused by the time the next one
        // is loaded.
        cache.getAudio (f, error);
    }

    // The newest file was held by its caller while the older ones were trimmed to the budget.
    const auto fileBytes = (juce::int64) (4000 * sizeof (float));
    // The bound is 40,000 + 16,000 = 56,000 bytes, against 80,000 if all five files had stayed.
    EXPECT_LE (cache.getCachedBytes(), (juce::int64) (10000 * sizeof (float)) + fileBytes);
    EXPECT_LT (cache.getCachedBytes(), 5 * fileBytes);
    folder.deleteRecursively();
}
