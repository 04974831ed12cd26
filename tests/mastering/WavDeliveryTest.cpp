/*
 * Renders takes to WAV files in a scratch folder and checks both the report and the bytes on disk.
 * A test usually writes a source with makeTake, calls renderDelivery with a state and settings
 * (file, format, dither, rate, optional progress), then reads the output back. Failed or cancelled
 * renders must leave source and target as they were, and stageFilesLeft shows whether working
 * files remain. Tests about exact samples or levels bypass the mastering chain, so that any change
 * comes from the delivery step itself. Two tests use a second thread, to cancel a render and to
 * watch its progress.
 */
#include "MasteringFileHelpers.h"
#include "mastering/WavDelivery.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
/** A state whose chain passes the take through unchanged. */
MasteringState transparentState()
{
    auto s = initDefaultState();
    s.globalBypassed = true;
    return s;
}

struct DeliveryFixture : ::testing::Test
{
    ScratchFolder scratch;

    MasteringTake makeTake (const juce::String& name, double rate, int channels, juce::int64 frames,
                            const SampleFunction& f)
    {
        // The take is filled by inspecting the written file, so it describes what is really on
        // disk. EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE (writeAudioFile (scratch / name, rate, channels, frames, f));
        MasteringTake take;
        EXPECT_EQ (inspectAudioFile (scratch / name, take), "");
        return take;
    }

    int stageFilesLeft() const
    {
        // A name holding two of these fragments would count twice, which does not matter as the
        // tests only compare the sum with zero.
        return filesContaining (scratch.folder, ".float-stage") + filesContaining (scratch.folder, ".src-stage")
               + filesContaining (scratch.folder, "_temp");
    }
};

/** A value on the grid of the format's integer step, changing every sample, within -7.5 dBFS. */
float onGrid (juce::int64 i, int bits)
{
    // For 16 bits, steps is 32768 and range 13762, so k runs from -13762 to 13762. Sample 0 gives
    // -13762 / 32768, about -0.42, and sample 1 gives (7919 - 13762) / 32768, about -0.18. The
    // index must not be negative, or the remainder would fall below the range.
    const double steps = std::ldexp (1.0, bits - 1);
    const auto range = (juce::int64) (0.42 * steps);
    const auto k = (i * 7919) % (2 * range + 1) - range;
    return (float) ((double) k / steps);
}
} // namespace

TEST_F (DeliveryFixture, RefusesBadTargetsAndRatesWithoutTouchingTheTake)
{
    const auto take = makeTake ("take.wav", 48000.0, 2, 4800, sineWave (440.0, 48000.0, 0.3f));
    const auto before = bytesOf (scratch / "take.wav");
    const auto out = scratch / "out.wav";
    struct Case
    {
        juce::File file;
        double rate;
        const char* expected;
    };
    // A rate of 0 means keeping the take's own rate, so the first two cases fail on the file
    // alone. The last three have a valid file and fail on the rate.
    const Case cases[] = {
        { {}, 0.0, "Choose an output file." },
        { scratch / "take.wav", 0.0, "Choose a different output file to preserve the original take." },
        { out, 4000.0, "Unsupported delivery sample rate." },
        { out, -1.0, "Unsupported delivery sample rate." },
        { out, std::numeric_limits<double>::quiet_NaN(), "Unsupported delivery sample rate." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        const auto report = renderDelivery (take, initDefaultState(), { c.file, pcm24, true, c.rate }, nullptr);
        EXPECT_EQ (report.error, c.expected);
        EXPECT_FALSE (out.exists());
    }
    EXPECT_EQ (bytesOf (scratch / "take.wav"), before);
    EXPECT_EQ (stageFilesLeft(), 0);
}

TEST_F (DeliveryFixture, EveryFormatReadsBackBitExactWithoutDither)
{
    struct Case
    {
        int format, bits;
    };
    for (const auto [format, bits] : { Case { pcm16, 16 }, Case { pcm24, 24 }, Case { float32, 32 } })
    {
        SCOPED_TRACE (bits);
        // A float has 24 significant bits, so a 24-bit grid is the finest one it carries exactly.
        const int gridBits = format == float32 ? 24 : bits;
        // The second channel runs 13 samples ahead of the first, so swapped or duplicated channels
        // would show up as differences.
        const auto take = makeTake ("grid.wav", 44100.0, 2, 20000,
                                    [=] (int c, juce::int64 i) { return onGrid (i + c * 13, gridBits); });
        const auto report =
            renderDelivery (take, transparentState(), { scratch / "out.wav", format, false, 0.0 }, nullptr);
        ASSERT_EQ (report.error, "");
        EXPECT_FALSE (report.dithered);
        // A master above the ceiling would be trimmed, and the scaling would move the samples off
        // the grid.
        EXPECT_TRUE (report.ceilingPassed);

        auto reader = openAudioReader (scratch / "out.wav");
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->bitsPerSample, bits);
        EXPECT_EQ (reader->usesFloatingPointData, format == float32);

        const auto source = readWhole (scratch / "grid.wav");
        const auto delivered = readWhole (scratch / "out.wav");
        // The length is asserted first because the loops below index 20000 frames without further
        // checks.
        ASSERT_EQ (delivered.getNumSamples(), 20000);
        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 20000; ++i)
                differing += delivered.getSample (c, i) != source.getSample (c, i) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
    EXPECT_EQ (stageFilesLeft(), 0);
}

TEST_F (DeliveryFixture, FullScaleQuantisesToTheLargestCodeOfItsSign)
{
    struct Case
    {
        int format, bits;
        std::vector<float> values;
        std::vector<int> codes;
    };
    const std::vector<float> values { 1.0f, -1.0f, 1.5f, -1.5f, 0.5f, -0.5f, 0.0f };
    // At 16 bits 1.0 scales to 32768, one more than the largest code, and is held at 32767, while
    // -1.0 fits exactly as -32768. Values beyond full scale clip to the same two codes, and 0.5
    // becomes 16384.
    const Case cases[] = {
        { pcm16, 16, values, { 32767, -32768, 32767, -32768, 16384, -16384, 0 } },
        { pcm24, 24, values, { 8388607, -8388608, 8388607, -8388608, 4194304, -4194304, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        const auto file = scratch / ("full-" + juce::String (c.bits) + ".wav");
        const int count = (int) c.values.size();
        juce::AudioBuffer<float> block (1, count);

        for (int i = 0; i < count; ++i)
            block.setSample (0, i, c.values[(size_t) i]);

        {
            // The writer lives in its own scope so that it is destroyed, and the file completed,
            // before the reader opens it.
            auto writer = createWavWriter (file, 48000.0, 1, c.format);
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writeQuantised (*writer, block, count, c.format));
        }

        auto reader = openAudioReader (file);
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, count);
        std::vector<int> read ((size_t) count);
        int* channels[] = { read.data() };
        ASSERT_TRUE (reader->read (channels, 1, 0, count, false));

        // The reader puts samples in the top bits of a 32-bit integer: 16-bit code 32767 arrives
        // as 32767 * 65536, and shifting right by 16 restores it. The shift keeps the sign of
        // negative codes.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ (read[(size_t) i] >> (32 - c.bits), c.codes[(size_t) i])
                << c.values[(size_t) i]; // left-justified
    }
}

TEST_F (DeliveryFixture, DitherIsReproducibleAndOnlyForIntegerFormats)
{
    const auto take = makeTake ("take.wav", 48000.0, 2, 30000, sineWave (440.0, 48000.0, 0.25f));
    const auto state = initDefaultState();

    ASSERT_EQ (renderDelivery (take, state, { scratch / "a.wav", pcm16, true, 0.0 }, nullptr).error, "");
    const auto report = renderDelivery (take, state, { scratch / "b.wav", pcm16, true, 0.0 }, nullptr);
    ASSERT_EQ (report.error, "");
    EXPECT_TRUE (report.dithered);
    // Two dithered renders agree to the byte, so the noise must repeat from one render to the
    // next.
    EXPECT_EQ (bytesOf (scratch / "a.wav"), bytesOf (scratch / "b.wav"));

    ASSERT_EQ (renderDelivery (take, state, { scratch / "plain.wav", pcm16, false, 0.0 }, nullptr).error, "");
    // This shows that dither really altered the samples; otherwise the comparison above would
    // prove nothing.
    EXPECT_NE (bytesOf (scratch / "a.wav"), bytesOf (scratch / "plain.wav"));

    // Dither is requested here too, but the float format ignores the request and the report says
    // so.
    const auto floatReport = renderDelivery (take, state, { scratch / "f.wav", float32, true, 0.0 }, nullptr);
    EXPECT_FALSE (floatReport.dithered);
    EXPECT_EQ (ditherSeed(), 0x4B414C564FLL);
}

TEST_F (DeliveryFixture, ConversionKeepsTheDurationAndIsNamedInTheNote)
{
    const auto take = makeTake ("take.wav", 44100.0, 2, 441000, sineWave (1000.0, 44100.0, 0.2f));
    struct Case
    {
        double rate;
        juce::int64 frames;
        bool converted;
    };
    // Ten seconds are 441000 frames at 44100 Hz and 480000 at 48000 Hz. A rate only 0.005 Hz away
    // from the source counts as the same, so nothing is converted.
    for (const auto [rate, frames, converted] :
         { Case { 48000.0, 480000, true }, Case { 0.0, 441000, false }, Case { 44100.005, 441000, false } })
    {
        SCOPED_TRACE (rate);
        const auto report =
            renderDelivery (take, transparentState(), { scratch / "out.wav", pcm24, true, rate }, nullptr);
        ASSERT_EQ (report.error, "");
        EXPECT_EQ (report.take.frames, frames);
        EXPECT_EQ (report.take.file, (scratch / "out.wav").getFullPathName());
        EXPECT_EQ (report.take.name, "out");
        EXPECT_EQ (report.note.contains ("Converted with libsoxr at 48000 Hz"), converted) << report.note;
        // A sine of amplitude 0.2 peaks at about -13.98 dB, with or without conversion.
        EXPECT_NEAR (report.measurement.loudness.truePeakDb, 20.0f * std::log10 (0.2f), 0.2f);
    }
}

TEST_F (DeliveryFixture, AMasterAboveTheCeilingIsTrimmedAndAQuietOneIsNot)
{
    struct Case
    {
        float peakDb;
        bool trimmed;
    };
    for (const auto [peakDb, trimmed] : { Case { -0.5f, true }, Case { -3.0f, false } })
    {
        SCOPED_TRACE (peakDb);
        const auto take =
            makeTake ("take.wav", 48000.0, 2, 48000, sineWave (997.0, 48000.0, std::pow (10.0f, peakDb / 20.0f)));
        // With the chain bypassed no limiter can lower the peak, so only the delivery trim can
        // bring -0.5 dB down to the -1 dB ceiling, a change of -0.5 dB.
        auto state = transparentState();
        state.ceilingDb = -1.0f;
        const auto report = renderDelivery (take, state, { scratch / "out.wav", float32, false, 0.0 }, nullptr);
        ASSERT_EQ (report.error, "");
        EXPECT_EQ (report.note.contains (" Delivery trim: -0.5"), trimmed) << report.note;
        EXPECT_LE (report.truePeakDb, -1.0f + 0.1f);
        if (! trimmed)
        {
            // Being under the ceiling is not enough for the quiet take: its level must also be
            // unchanged.
            EXPECT_NEAR (report.truePeakDb, -3.0f, 0.05f);
        }
    }
}

TEST_F (DeliveryFixture, FailuresAndCancelsLeaveTheTargetAsItWas)
{
    // The bad sample sits at frame 7000 of 10000, so a check of the first frames alone would miss
    // it.
    const auto nan =
        makeTake ("nan.wav", 48000.0, 2, 10000,
                  [] (int, juce::int64 i) { return i == 7000 ? std::numeric_limits<float>::quiet_NaN() : 0.1f; });
    // A minute of audio keeps the render busy beyond the 300 ms after which it is cancelled.
    const auto take = makeTake ("long.wav", 48000.0, 2, 48000 * 60, programMaterial (48000.0, 0.5f));
    const auto out = scratch / "out.wav";
    ASSERT_TRUE (out.replaceWithText ("the previous delivery"));

    EXPECT_EQ (renderDelivery (nan, initDefaultState(), { out, pcm24, true, 0.0 }, nullptr).error,
               "The source take contains non-finite audio samples.");

    CancelFlag cancel { false };
    std::thread canceller (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            cancel = true;
        });
    const auto report = renderDelivery (take, initDefaultState(), { out, pcm16, true, 48000.0 }, &cancel);
    canceller.join();
    EXPECT_EQ (report.error, "Cancelled.");
    // The text was written before both renders, so this one check covers the failed and the
    // cancelled one.
    EXPECT_EQ (out.loadFileAsString(), "the previous delivery");
    EXPECT_EQ (stageFilesLeft(), 0);
}

TEST_F (DeliveryFixture, TheProgressRisesWithTheRenderAndEndsComplete)
{
    const auto take = makeTake ("in.wav", 48000.0, 2, 10 * 48000, [] (juce::int64 i, int) { return onGrid (i, 16); });
    std::atomic<float> progress { 0.0f };
    std::vector<float> seen;
    std::atomic<bool> done { false };
    std::thread watcher (
        [&]
        {
            // Polls without sleeping so that brief values are seen, and stores a value only when
            // it differs from the last. Only this thread touches seen until the join, so the
            // vector needs no lock.
            while (! done.load())
                if (const auto v = progress.load(); seen.empty() || v != seen.back())
                    seen.push_back (v);
        });
    DeliverySettings settings { scratch / "out.wav", pcm24, true, 0.0, &progress };
    const auto report = renderDelivery (take, transparentState(), settings, nullptr);
    // The watcher must be stopped and joined before the first ASSERT: an early return would
    // destroy a running std::thread and end the program.
    done = true;
    watcher.join();
    ASSERT_EQ (report.error, "");
    // Read from the atomic itself, since the watcher may stop before it has recorded the last
    // value.
    EXPECT_FLOAT_EQ (progress.load(), 1.0f);
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end())) << "it never goes back";
    EXPECT_TRUE (std::any_of (seen.begin(), seen.end(), [] (float v) { return v > 0.0f && v < 1.0f; }));
}
