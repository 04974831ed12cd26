#include "MasteringFileHelpers.h"
#include "mastering/EncodedDelivery.h"
#include "mastering/LameMasteringCodec.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
// The codec is made anew for each test, beside a scratch folder of its own that lets the tests
// count every file left behind.
struct EncodedFixture : ::testing::Test
{
    ScratchFolder scratch;
    std::shared_ptr<MasteringCodec> codec = LameMasteringCodec::create();

    MasteringTake makeTake (const juce::String& name, double rate, juce::int64 frames, const SampleFunction& f)
    {
        EXPECT_TRUE (writeAudioFile (scratch / name, rate, 2, frames, f));
        MasteringTake take;
        EXPECT_EQ (inspectAudioFile (scratch / name, take), "");
        return take;
    }

    /** The MP3 decoded by Debian's lame command, measured. */
    MeasurementReport secondDecode (const juce::File& mp3)
    {
        // Decoding with the separate command keeps the delivery's own decoder from vouching for
        // itself. The same WAV name is used at each call, so only one decode exists at a time.
        const auto wav = scratch / "second.wav";
        juce::ChildProcess lame;
        EXPECT_TRUE (lame.start (
            juce::StringArray { "lame", "--quiet", "--decode", mp3.getFullPathName(), wav.getFullPathName() }));
        lame.waitForProcessToFinish (60000);
        MasteringTake take;
        EXPECT_EQ (inspectAudioFile (wav, take), "");
        return measureTake (take, nullptr);
    }
};

/** Full-scale noise: the codec's own error pushes its decoded peaks past any ceiling that the PCM met. */
SampleFunction hotNoise()
{
    // The generator is held by a shared pointer, so copies of the function draw from one sequence.
    // The fixed seed repeats the same noise in each run as long as the samples are asked for in
    // the same order; the channel and frame arguments are ignored.
    return [random = std::make_shared<juce::Random> (7)] (int, juce::int64)
    { return random->nextFloat() * 2.0f - 1.0f; };
}

MasteringState transparentState()
{
    auto s = initDefaultState();
    s.globalBypassed = true;
    return s;
}

/** A codec whose decode is its input raised by a set gain per attempt (the last one
    repeats), that notes the sample peak of each input it is given. */
struct OvershootingCodec : public MasteringCodec
{
    explicit OvershootingCodec (std::vector<float> gainsDb) : overshootsDb (std::move (gainsDb)) {}

    juce::String getName() const override { return "Overshoot"; }

    juce::String encodeAndDecode (const MasteringTake& source, const juce::File& encodedFile,
                                  const juce::File& decodedFile, int, const CancelFlag*) override
    {
        const auto input = readWhole (juce::File (source.file));
        // The peak is taken before the gain, so inputPeaks shows what the delivery sent in. Its
        // size after the push is also the number of the current attempt.
        inputPeaks.push_back (input.getMagnitude (0, input.getNumSamples()));
        // Attempt n uses gain n, and later attempts repeat the last one: with { 8, 10 } the third
        // attempt gets 10 again. The list must therefore hold at least one gain.
        const auto gain =
            juce::Decibels::decibelsToGain (overshootsDb[std::min (inputPeaks.size(), overshootsDb.size()) - 1]);

        // The decode keeps the rate, channels and length of its input, so only its level can make
        // the delivery fail. The encoded file is never read here and just has to exist.
        if (! encodedFile.replaceWithText ("encoded")
            || ! writeAudioFile (decodedFile, source.sampleRate, source.channels, source.frames,
                                 [&] (int c, juce::int64 i) { return gain * input.getSample (c, (int) i); }))
            return "could not write";

        return {};
    }

    std::vector<float> overshootsDb;
    std::vector<float> inputPeaks;
};
} // namespace

TEST_F (EncodedFixture, TheMp3AtEachBitrateDecodesElsewhereToTheSourceLengthUnderTheCeiling)
{
    const auto take = makeTake ("take.wav", 44100.0, 5 * 44100, programMaterial (44100.0, 0.9f));
    auto state = initDefaultState();
    state.maximizerDriveDb = 6.0f;

    for (int bitrate : { 128, 192, 256, 320 })
    {
        SCOPED_TRACE (bitrate);
        CodecDeliverySettings settings;
        settings.file = scratch / "master.mp3";
        settings.bitrateKbps = bitrate;
        const auto report = deliverEncoded (take, state, settings, *codec, nullptr);
        ASSERT_EQ (report.error, "");
        EXPECT_TRUE (report.ceilingPassed);
        EXPECT_EQ (report.file, settings.file.getFullPathName());
        EXPECT_LE (report.measurement.loudness.truePeakDb, state.ceilingDb);
        EXPECT_TRUE (report.note.startsWith ("LAME 3.100 MP3 at " + juce::String (bitrate) + " kbps. Measured after"));

        // The frame count must equal the take's, so the encoder's delay and padding may not show
        // up in another decoder either.
        const auto second = secondDecode (settings.file);
        EXPECT_EQ (second.take.frames, take.frames);
        EXPECT_LE (second.loudness.truePeakDb, state.ceilingDb) << "another decoder finds it under the ceiling too";
    }
    // Four deliveries onto the same target have run by now, and none may leave a working file.
    EXPECT_EQ (filesContaining (scratch.folder, ".codec-"), 0);
    EXPECT_EQ (filesContaining (scratch.folder, "_temp"), 0);
}

TEST_F (EncodedFixture, DecodedOversAreTrimmedAwayOrMarkedWhenTheCeilingIsNotRequired)
{
    const auto take = makeTake ("noise.wav", 48000.0, 3 * 48000, hotNoise());
    CodecDeliverySettings settings;
    settings.file = scratch / "noise.mp3";
    settings.bitrateKbps = 128;
    settings.sampleRate = 0.0;

    // Without the requirement the first encode is delivered as it is: no trim, ceilingPassed
    // false, and a note that says so.
    settings.requireCeiling = false;
    const auto marked = deliverEncoded (take, transparentState(), settings, *codec, nullptr);
    ASSERT_EQ (marked.error, "");
    EXPECT_FALSE (marked.ceilingPassed);
    EXPECT_EQ (marked.preEncodeTrimDb, 0.0f);
    EXPECT_TRUE (marked.note.endsWith (" Codec stress preview exceeds the selected ceiling.")) << marked.note;
    EXPECT_GT (marked.measurement.loudness.truePeakDb, -1.0f + 0.1f);

    // The same noise and target again, now with the ceiling required, so the difference must come
    // from trimming before the encode.
    settings.requireCeiling = true;
    const auto trimmed = deliverEncoded (take, transparentState(), settings, *codec, nullptr);
    ASSERT_EQ (trimmed.error, "");
    EXPECT_TRUE (trimmed.ceilingPassed);
    EXPECT_LT (trimmed.preEncodeTrimDb, 0.0f);
    EXPECT_TRUE (trimmed.note.contains (" Pre-encode trim: -")) << trimmed.note;
    EXPECT_LE (trimmed.measurement.loudness.truePeakDb, -1.0f);
}

TEST_F (EncodedFixture, TheReportedPreEncodeTrimIsTheSumOfEveryTrim)
{
    const auto take = makeTake ("take.wav", 44100.0, 44100, sineWave (1000.0, 44100.0, 0.5f));
    struct Case
    {
        std::vector<float> overshootsDb;
        int trims;
        bool delivered;
    };
    // With the ceiling at -1 dB, the 0.5 tone peaks at -6.02. A gain of 8 decodes to +1.98, so
    // about 2.98 dB come off and the next input peaks near -9. A gain of 10 then gives +1, and
    // about 2 dB more come off. The total is about -4.98 dB, not just the last 2. Each larger gain
    // in the list is there to force another trim.
    const Case cases[] = {
        { { 0.0f }, 0, true },
        { { 8.0f, 0.0f }, 1, true },
        { { 8.0f, 10.0f, 0.0f }, 2, true },
        { { 8.0f, 10.0f, 12.0f, 0.0f }, 3, true },
        { { 8.0f, 10.0f, 12.0f, 14.0f }, 3, false }, // still over after the last trim
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.trims);
        OvershootingCodec overshooting (c.overshootsDb);
        CodecDeliverySettings settings;
        settings.file = scratch / "master.mp3";
        const auto report = deliverEncoded (take, transparentState(), settings, overshooting, nullptr);

        // Every trim is followed by a new encode, so there is one more input than there are trims.
        // The last case shows that three trims are the limit.
        ASSERT_EQ (overshooting.inputPeaks.size(), (size_t) c.trims + 1);
        // The sum is measured from outside, as the last input's peak less the first one's, so
        // reporting only the final trim would fail here.
        const auto appliedDb = juce::Decibels::gainToDecibels (overshooting.inputPeaks.back())
                               - juce::Decibels::gainToDecibels (overshooting.inputPeaks.front());
        EXPECT_NEAR (report.preEncodeTrimDb, appliedDb, 0.01f);

        if (c.delivered)
        {
            ASSERT_EQ (report.error, "");
            EXPECT_TRUE (report.ceilingPassed);

            if (c.trims > 0)
            {
                EXPECT_TRUE (report.note.endsWith (" Pre-encode trim: " + juce::String (appliedDb, 2) + " dB."))
                    << report.note;
            }
        }
        else
        {
            EXPECT_EQ (report.error, "The encoded delivery could not meet the decoded true-peak ceiling.");
        }
    }
}

TEST_F (EncodedFixture, RetainedAuditionsAreKeptOnlyWhenAsked)
{
    const auto take = makeTake ("take.wav", 44100.0, 2 * 44100, sineWave (440.0, 44100.0, 0.3f));
    CodecDeliverySettings settings;
    settings.file = scratch / "master.mp3";

    auto report = deliverEncoded (take, initDefaultState(), settings, *codec, nullptr);
    ASSERT_EQ (report.error, "");
    EXPECT_EQ (report.measurement.take.name, "master (decoded)");
    // No decoded file was asked for, so the report keeps its figures but names no path: the
    // working decode is gone by the time the call returns.
    EXPECT_EQ (report.measurement.take.file, "");
    EXPECT_EQ (report.decodedTake, MasteringTake {});
    EXPECT_EQ (filesContaining (scratch.folder, ".codec-"), 0);

    settings.decodedFile = scratch / "decoded.wav";
    settings.encoderInputFile = scratch / "input.wav";
    report = deliverEncoded (take, initDefaultState(), settings, *codec, nullptr);
    ASSERT_EQ (report.error, "");
    EXPECT_EQ (report.decodedTake.file, settings.decodedFile.getFullPathName());
    EXPECT_EQ (report.decodedTake.name, "decoded");
    // Once the decode is retained, the measured take and the decoded take have to be the same one,
    // including its id.
    EXPECT_EQ (report.measurement.take, report.decodedTake);
    EXPECT_EQ (report.encoderInputTake.name, "input");
    EXPECT_EQ (readWhole (settings.decodedFile).getNumSamples(), 2 * 44100);
    EXPECT_EQ (readWhole (settings.encoderInputFile).getNumSamples(), 2 * 44100);
}

TEST_F (EncodedFixture, SharedOutputsAndCancelsLeaveEveryTargetAsItWas)
{
    const auto take = makeTake ("take.wav", 44100.0, 44100 * 20, programMaterial (44100.0, 0.5f));
    const auto mp3 = scratch / "master.mp3", decoded = scratch / "decoded.wav", input = scratch / "input.wav";
    struct Case
    {
        juce::File file, decoded, input;
        const char* expected;
    };
    // The source take counts as an occupied file like the outputs do, and the encoder input may
    // coincide with neither the decode nor the MP3. An empty file means that output is not wanted
    // and clashes with nothing.
    const Case cases[] = {
        { mp3, mp3, {}, "Choose separate codec output files that preserve the source take." },
        { juce::File (take.file), decoded, {}, "Choose separate codec output files that preserve the source take." },
        { mp3, decoded, decoded, "The retained encoder input must use a separate file." },
        { mp3, {}, mp3, "The retained encoder input must use a separate file." },
    };
    for (const auto& c : cases)
    {
        CodecDeliverySettings settings;
        settings.file = c.file;
        settings.decodedFile = c.decoded;
        settings.encoderInputFile = c.input;
        EXPECT_EQ (deliverEncoded (take, initDefaultState(), settings, *codec, nullptr).error, c.expected);
    }

    // Earlier content in the target makes it visible if a cancelled delivery touches it.
    ASSERT_TRUE (mp3.replaceWithText ("previous"));
    CodecDeliverySettings settings { mp3, 320, 44100.0, true, decoded, input };
    CancelFlag cancel { false };
    std::thread canceller (
        [&]
        {
            // The cancel has to arrive while the delivery is still running, which is why the take
            // is 20 seconds long.
            std::this_thread::sleep_for (std::chrono::milliseconds (500));
            cancel = true;
        });
    const auto report = deliverEncoded (take, initDefaultState(), settings, *codec, &cancel);
    canceller.join();
    EXPECT_EQ (report.error, "Cancelled.");
    EXPECT_EQ (mp3.loadFileAsString(), "previous");
    EXPECT_FALSE (decoded.exists());
    EXPECT_FALSE (input.exists());
    // The two files are the source take and the earlier MP3, so neither working files nor retained
    // outputs remain.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (EncodedFixture, ADecodeJustOverTheCeilingIsTrimmedAgainNeverPassed)
{
    // A full-scale tone: the encoder input is trimmed to just under the -1 dBTP ceiling,
    // and the decode comes back a few hundredths of a dB over it.
    const auto take = makeTake ("tone.wav", 44100.0, 44100, sineWave (1000.0, 44100.0, 1.0f));
    // The single gain repeats at every attempt. An input at -1.05 dB, for instance, would decode
    // to -0.97, just over the ceiling; only a further trim can bring it under.
    OvershootingCodec overshooting ({ 0.08f });
    CodecDeliverySettings settings;
    settings.file = scratch / "master.mp3";
    const auto state = transparentState();

    const auto report = deliverEncoded (take, state, settings, overshooting, nullptr);
    ASSERT_EQ (report.error, "");
    EXPECT_EQ (overshooting.inputPeaks.size(), 2u) << "the first decode was over: one more trim";
    EXPECT_TRUE (report.ceilingPassed);
    // The comparison allows no tolerance, so a decode even slightly over the ceiling may not be
    // reported as passed.
    EXPECT_LE (report.measurement.loudness.truePeakDb, sanitizeState (state).ceilingDb);
    EXPECT_LT (report.preEncodeTrimDb, 0.0f);
}
