/*
 * Runs the LAME codec on real files. After a check of the codec's name, the tests write a source
 * into a scratch folder, turn it into a MasteringTake, pass it to encodeAndDecode and read the
 * results back from disk. That call returns an empty string on success and a message otherwise, so
 * its result is compared as text. Length, alignment and level are judged on the decoded WAV, and
 * one test has the lame command decode the MP3 as well. The last two tests cover refused or
 * cancelled requests and two threads sharing one codec object.
 */
#include "MasteringFileHelpers.h"
#include "mastering/LameMasteringCodec.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace kalvo::mastering;
using kalvo::mastering::test::readWhole;
using kalvo::mastering::test::ScratchFolder;
using kalvo::mastering::test::sineWave;
using kalvo::mastering::test::writeAudioFile;

namespace
{
// WAV sources are written with 32 bits and other extensions with 24. Failures are recorded with
// EXPECT, so the caller still receives a take and carries on; a source that failed here brings
// further failures in the calling test.
MasteringTake makeSource (const juce::File& file, double rate, int channels, juce::int64 frames,
                          const kalvo::mastering::test::SampleFunction& f)
{
    EXPECT_TRUE (writeAudioFile (file, rate, channels, frames, f, file.hasFileExtension ("wav") ? 32 : 24));
    MasteringTake take;
    EXPECT_EQ (inspectAudioFile (file, take), "");
    return take;
}
} // namespace

TEST (LameMasteringCodec, NamesTheLibraryVersion)
{
    EXPECT_EQ (LameMasteringCodec::create()->getName(), "LAME 3.100 MP3");
}

TEST (LameMasteringCodec, DecodesToTheSourceLengthAlignedSampleForSampleAtEveryBitrate)
{
    ScratchFolder scratch;
    auto codec = LameMasteringCodec::create();
    struct Case
    {
        double rate;
        int channels;
    };

    for (const auto [rate, channels] : { Case { 44100.0, 1 }, Case { 48000.0, 2 }, Case { 32000.0, 2 } })
        for (int bitrate : { 128, 192, 256, 320 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " ch, " + juce::String (bitrate));
            const auto source =
                makeSource (scratch / "source.wav", rate, channels, 100000, sineWave (1000.0, rate, 0.5f));
            ASSERT_EQ (codec->encodeAndDecode (source, scratch / "out.mp3", scratch / "out.wav", bitrate, nullptr), "");

            double decodedRate = 0.0;
            const auto decoded = readWhole (scratch / "out.wav", &decodedRate);
            // An MP3 frame at these rates holds 1152 samples. 100000 is 86 whole frames and 928
            // samples, so an exact match needs the encoder delay and the padding trimmed.
            ASSERT_EQ (decoded.getNumSamples(), 100000);
            EXPECT_EQ (decoded.getNumChannels(), channels);
            EXPECT_EQ (decodedRate, rate);

            // Aligned: away from the edges the decode follows the source closely.
            const auto original = readWhole (scratch / "source.wav");
            double error = 0.0, energy = 0.0;
            for (int i = 5000; i < 95000; ++i)
            {
                const double d = decoded.getSample (0, i) - original.getSample (0, i);
                error += d * d;
                energy += (double) original.getSample (0, i) * original.getSample (0, i);
            }
            // This is the error energy relative to the signal energy; -25 dB is a ratio of about
            // 0.003. A shift of a single sample already fails: for 1 kHz at 48 kHz it gives about
            // -18 dB.
            EXPECT_LT (10.0 * std::log10 (error / energy), -25.0);
        }
}

TEST (LameMasteringCodec, ASecondDecoderReadsTheFileToTheSourceLength)
{
    ScratchFolder scratch;
    const auto source = makeSource (scratch / "source.wav", 44100.0, 2, 123456, sineWave (440.0, 44100.0, 0.5f));
    ASSERT_EQ (
        LameMasteringCodec::create()->encodeAndDecode (source, scratch / "out.mp3", scratch / "out.wav", 192, nullptr),
        "");

    // lame --decode honours the delay and padding of the tag frame written over the reserved first frame.
    juce::ChildProcess lame;
    // The test needs a lame program that can be started by name; without one it fails here rather
    // than being skipped.
    ASSERT_TRUE (lame.start (juce::StringArray { "lame", "--quiet", "--decode", (scratch / "out.mp3").getFullPathName(),
                                                 (scratch / "second.wav").getFullPathName() }));
    lame.waitForProcessToFinish (60000);
    ASSERT_EQ (lame.getExitCode(), 0u);
    EXPECT_EQ (readWhole (scratch / "second.wav").getNumSamples(), 123456);
}

TEST (LameMasteringCodec, DecodedOversAboveFullScaleAreKept)
{
    ScratchFolder scratch;
    // A full-scale square wave rings past full scale once band-limited by the codec.
    const auto source = makeSource (scratch / "square.wav", 48000.0, 2, 48000,
                                    [] (int, juce::int64 i) { return (i / 40) % 2 == 0 ? 1.0f : -1.0f; });
    ASSERT_EQ (
        LameMasteringCodec::create()->encodeAndDecode (source, scratch / "out.mp3", scratch / "out.wav", 320, nullptr),
        "");
    // The margin above 1.0 shows that the decoded file holds values an integer format would have
    // clipped.
    EXPECT_GT (readWhole (scratch / "out.wav").getMagnitude (0, 48000), 1.05f);
}

TEST (LameMasteringCodec, RefusesWhatItCannotEncodeWithoutWritingOutputs)
{
    ScratchFolder scratch;
    auto codec = LameMasteringCodec::create();
    const auto good = makeSource (scratch / "good.wav", 44100.0, 2, 10000, sineWave (440.0, 44100.0, 0.3f));
    const auto fast = makeSource (scratch / "fast.wav", 96000.0, 2, 10000, sineWave (440.0, 96000.0, 0.3f));
    const auto aiff = makeSource (scratch / "good.aif", 44100.0, 2, 10000, sineWave (440.0, 44100.0, 0.3f));
    // The one infinite sample sits at frame 9000 of 10000, so a check of just the start of the
    // source would miss it.
    const auto infinite =
        makeSource (scratch / "inf.wav", 44100.0, 2, 10000,
                    [] (int, juce::int64 i) { return i == 9000 ? std::numeric_limits<float>::infinity() : 0.1f; });
    const auto mp3 = scratch / "out.mp3", wav = scratch / "out.wav";

    struct Case
    {
        MasteringTake source;
        juce::File encoded, decoded;
        int bitrate;
        const char* expected;
    };
    // Each row breaks one rule and is otherwise a request the codec could accept, so the expected
    // message belongs to that rule. The AIFF row shows that a take can pass inspectAudioFile and
    // still be refused as a codec source.
    const Case cases[] = {
        { good, mp3, mp3, 320, "Codec outputs must use separate files." },
        { good, juce::File (good.file), wav, 320, "Codec outputs must use separate files." },
        { good, mp3, wav, 160, "Choose an MP3 bitrate of 128, 192, 256, or 320 kbps." },
        { fast, mp3, wav, 320, "MP3 delivery requires 32, 44.1, or 48 kHz." },
        { aiff, mp3, wav, 320, "Could not read the PCM codec source." },
        { infinite, mp3, wav, 320, "The codec source contains non-finite samples." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (codec->encodeAndDecode (c.source, c.encoded, c.decoded, c.bitrate, nullptr), c.expected);
        EXPECT_FALSE (mp3.exists());
        EXPECT_FALSE (wav.exists());
        // The four files are the sources written above. Counting them also catches a temporary
        // file left under another name.
        EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 4);
    }

    // The flag is set before the call, and the request itself is valid, so cancelling is the sole
    // reason for the refusal.
    CancelFlag cancel { true };
    EXPECT_EQ (codec->encodeAndDecode (good, mp3, wav, 128, &cancel), "Cancelled.");
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 4);
}

TEST (LameMasteringCodec, TwoEncodesAtOnceBothSucceed)
{
    ScratchFolder scratch;
    auto codec = LameMasteringCodec::create();
    const auto source = makeSource (scratch / "source.wav", 48000.0, 2, 48000 * 4, sineWave (440.0, 48000.0, 0.3f));
    juce::String first, second;
    // Both threads use the same codec and source but separate outputs. The thread writes to first,
    // so it must be joined before first is read.
    std::thread other (
        [&] { first = codec->encodeAndDecode (source, scratch / "a.mp3", scratch / "a.wav", 256, nullptr); });
    second = codec->encodeAndDecode (source, scratch / "b.mp3", scratch / "b.wav", 256, nullptr);
    other.join();
    EXPECT_EQ (first, "");
    EXPECT_EQ (second, "");
    EXPECT_EQ (readWhole (scratch / "a.wav").getNumSamples(), 48000 * 4);
    EXPECT_EQ (readWhole (scratch / "b.wav").getNumSamples(), 48000 * 4);
}
