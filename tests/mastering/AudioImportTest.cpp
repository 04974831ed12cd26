/*
 * Follows an audio file from import to measurement. Most tests write a generated signal into a
 * scratch folder, let inspectAudioFile fill a MasteringTake, and pass that take to measureTake for
 * a report of loudness, peaks, events and timeline. The signals are chosen so that the expected
 * figures can be worked out by hand. Others cover refused files, failures part-way through,
 * cancelling, and takes that reach measureTake without having been inspected.
 */
#include "MasteringFileHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kalvo::mastering;
using kalvo::mastering::test::ScratchFolder;
using kalvo::mastering::test::sineWave;
using kalvo::mastering::test::writeAudioFile;

namespace
{
/** An MP3 of the WAV made by Debian's lame command; false when it is not installed. */
bool encodeWithLameCommand (const juce::File& wav, const juce::File& mp3)
{
    juce::ChildProcess lame;
    if (! lame.start (
            juce::StringArray { "lame", "--quiet", "-b", "192", wav.getFullPathName(), mp3.getFullPathName() }))
        return false;
    // Waits at most 60 seconds. The exit code and the file are both checked, so a run that ends
    // without an MP3 also counts as a failure.
    lame.waitForProcessToFinish (60000);
    return lame.getExitCode() == 0 && mp3.existsAsFile();
}
} // namespace

TEST (AudioImport, TakesOfEveryImportFormatDecodeAndMeasureTheirLoudness)
{
    ScratchFolder scratch;
    const double rate = 44100.0;
    const juce::int64 frames = 5 * 44100;
    // The amplitude is 10^(-20/20) = 0.1, a peak of -20 dBFS. A sine near 1 kHz in both channels
    // of a stereo file measures about the same figure in LUFS as its peak in dBFS, so loudness and
    // true peak are both expected near -20.
    const auto tone = sineWave (997.0, rate, std::pow (10.0f, -20.0f / 20.0f));

    ASSERT_TRUE (writeAudioFile (scratch / "tone.wav", rate, 2, frames, tone, 16));
    ASSERT_TRUE (writeAudioFile (scratch / "tone.aif", rate, 2, frames, tone, 24));
    ASSERT_TRUE (writeAudioFile (scratch / "tone.flac", rate, 2, frames, tone, 24));
    // The MP3 is encoded from tone.wav, so the WAV has to be written first.
    ASSERT_TRUE (encodeWithLameCommand (scratch / "tone.wav", scratch / "tone.mp3")) << "Debian's lame is needed";

    for (const char* name : { "tone.wav", "tone.aif", "tone.flac", "tone.mp3" })
    {
        SCOPED_TRACE (name);
        MasteringTake take;
        ASSERT_EQ (inspectAudioFile (scratch / name, take), "");
        EXPECT_EQ (take.id.length(), 32);
        EXPECT_TRUE (take.id.containsOnly ("0123456789abcdef"));
        EXPECT_EQ (take.name, "tone");
        EXPECT_EQ (take.file, (scratch / name).getFullPathName());
        EXPECT_EQ (take.sampleRate, rate);
        EXPECT_EQ (take.channels, 2);
        // The MP3 carries the encoder's delay and padding; PCM keeps the length.
        if (juce::String (name).endsWith ("mp3"))
            EXPECT_NEAR ((double) take.frames, (double) frames, 4096.0);
        else
            EXPECT_EQ (take.frames, frames);

        const auto report = measureTake (take, nullptr);
        ASSERT_EQ (report.error, "");
        EXPECT_NEAR (report.loudness.integratedLufs, -20.0f, 0.5f);
        EXPECT_NEAR (report.loudness.truePeakDb, -20.0f, 0.3f);
        // An id given at inspection has to survive the measurement, which would otherwise make the
        // report impossible to match to its take.
        EXPECT_EQ (report.take.id, take.id);
    }
}

TEST (AudioImport, EachImportRuleGivesItsText)
{
    ScratchFolder scratch;
    const auto quiet = sineWave (440.0, 48000.0, 0.1f);
    struct Case
    {
        const char* file;
        double rate;
        int channels;
        juce::int64 frames;
        const char* expected;
    };
    // An empty expected text means the file is accepted. The rates 8000 and 384000 are both
    // allowed and 4000 is refused; mono passes while six channels do not.
    const Case cases[] = {
        { "six.wav", 48000.0, 6, 1000, "Mastering currently supports mono and stereo audio." },
        { "low.wav", 4000.0, 2, 1000, "Unsupported sample rate." },
        { "lowest.wav", 8000.0, 1, 1000, "" },
        { "highest.wav", 384000.0, 2, 1000, "" },
        { "empty.wav", 48000.0, 2, 0, "The audio file is empty." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        ASSERT_TRUE (writeAudioFile (scratch / c.file, c.rate, c.channels, c.frames, quiet));
        MasteringTake take;
        EXPECT_EQ (inspectAudioFile (scratch / c.file, take), c.expected);
        // The take must be usable exactly when no text was returned, so a caller may rely on
        // either answer.
        EXPECT_EQ (take.isUsable(), juce::String (c.expected).isEmpty());
    }

    ASSERT_TRUE ((scratch / "notes.wav").replaceWithText ("These are not samples."));
    // Filled with junk beforehand, to show that a failed inspection resets the take to its default
    // instead of leaving old fields in it.
    MasteringTake take { "x", "y", "z", 1.0, 1, 1 };
    EXPECT_EQ (inspectAudioFile (scratch / "notes.wav", take), "The audio file could not be decoded.");
    EXPECT_EQ (take, MasteringTake {});
    EXPECT_EQ (inspectAudioFile (scratch / "missing.wav", take), "The audio file could not be decoded.");
}

TEST (AudioImport, NonFiniteSamplesAreMeasuredThroughAndReported)
{
    ScratchFolder scratch;
    const auto tone = sineWave (1000.0, 48000.0, 0.5f);
    // One NaN at frame 5000 of the second channel makes the expected count exactly 1. The rest of
    // the three seconds stays a plain sine, so the loudness can still be predicted.
    ASSERT_TRUE (writeAudioFile (scratch / "nan.wav", 48000.0, 2, 48000 * 3,
                                 [&] (int c, juce::int64 i) {
                                     return i == 5000 && c == 1 ? std::numeric_limits<float>::quiet_NaN() : tone (c, i);
                                 }));
    MasteringTake take;
    ASSERT_EQ (inspectAudioFile (scratch / "nan.wav", take), "");

    const auto report = measureTake (take, nullptr);
    // The error does not empty the report: the loudness is still that of a 0.5 sine in both
    // channels, 20 * log10(0.5) = -6.02.
    EXPECT_EQ (report.error, "The decoded file contains non-finite audio samples.");
    EXPECT_EQ (report.loudness.nonFiniteSamples, 1u);
    EXPECT_NEAR (report.loudness.integratedLufs, 20.0f * std::log10 (0.5f), 0.5f);
    // The zeroed sample is a step, so the reconstruction rings a little above the sine.
    EXPECT_GT (report.loudness.truePeakDb, -6.1f);
    EXPECT_LT (report.loudness.truePeakDb, -4.0f);
    EXPECT_EQ (report.events.size(), 2u);
}

TEST (AudioImport, TruePeakOfAQuarterRateSineLiesAboutThreeDecibelsAboveItsSamples)
{
    ScratchFolder scratch;
    // Samples of a full-scale sine at fs/4 shifted by 45 degrees fall at +-0.707.
    ASSERT_TRUE (writeAudioFile (scratch / "quarter.wav", 48000.0, 1, 48000,
                                 sineWave (12000.0, 48000.0, 1.0f, std::numbers::pi / 4.0)));
    MasteringTake take;
    ASSERT_EQ (inspectAudioFile (scratch / "quarter.wav", take), "");
    const auto report = measureTake (take, nullptr);
    ASSERT_EQ (report.error, "");
    // The samples reach only sin(45 degrees) = 0.707, which is 20 * log10(0.707) = -3.01 dB. The
    // wave between them reaches 1.0, or 0 dB, and only the oversampled measurement can see that.
    EXPECT_NEAR (report.loudness.samplePeakDb, -3.01f, 0.05f);
    EXPECT_NEAR (report.loudness.truePeakDb, 0.0f, 0.2f);
}

TEST (AudioImport, AReconstructionThatFailsIsReportedNotPassedOffAsTheTruePeak)
{
    /** An estimator whose conversion fails at one block (or at the end), as a converter out of memory would. */
    struct FailingEstimator : public TruePeakEstimator
    {
        FailingEstimator (double rate, int channels, int failingBlock)
            : TruePeakEstimator (rate, channels), failAt (failingBlock)
        {
        }

        juce::String oversample (const float* const* in, int n, juce::AudioBuffer<float>& out, int& produced) override
        {
            // The counter is compared before it is raised: 0 fails the first call and 3 the
            // fourth. With -1 no block matches, since the counter starts at 0.
            return block++ == failAt ? juce::String ("no memory")
                                     : TruePeakEstimator::oversample (in, n, out, produced);
        }
        juce::String oversampleRemainder (juce::AudioBuffer<float>& out, int& produced) override
        {
            // A negative index moves the failure to the final flush, after every block has been
            // converted.
            return failAt < 0 ? juce::String ("no memory") : TruePeakEstimator::oversampleRemainder (out, produced);
        }

        int failAt, block = 0;
    };

    ScratchFolder scratch;
    ASSERT_TRUE (writeAudioFile (scratch / "quarter.wav", 48000.0, 1, 48000,
                                 sineWave (12000.0, 48000.0, 1.0f, std::numbers::pi / 4.0)));
    MasteringTake take;
    ASSERT_EQ (inspectAudioFile (scratch / "quarter.wav", take), "");

    for (const auto failingBlock : { 0, 3, -1 })
    {
        SCOPED_TRACE (failingBlock < 0 ? "at the end" : "at a block");
        // The third argument is a factory that measureTake calls with the rate and channel count,
        // which lets the test put its own estimator in place.
        const auto report = measureTake (take, nullptr,
                                         [failingBlock] (double rate, int channels)
                                         { return std::make_unique<FailingEstimator> (rate, channels, failingBlock); });
        EXPECT_EQ (report.error, "The true peak could not be measured: no memory");
        EXPECT_TRUE (report.note.contains ("failed"));
        // Sample peak and timeline do not depend on the oversampling, so its failure must not cost
        // them.
        EXPECT_NEAR (report.loudness.samplePeakDb, -3.01f, 0.05f) << "the other figures stay";
        EXPECT_FALSE (report.timeline.empty());
    }
}

TEST (AudioImport, SilenceHasNoPeakAndNoEvents)
{
    ScratchFolder scratch;
    ASSERT_TRUE (writeAudioFile (scratch / "silence.wav", 48000.0, 2, 48000, [] (int, juce::int64) { return 0.0f; }));
    MasteringTake take;
    ASSERT_EQ (inspectAudioFile (scratch / "silence.wav", take), "");
    const auto report = measureTake (take, nullptr);
    EXPECT_EQ (report.error, "");
    // Zero has no finite level in decibels, so -100 is the figure reported for silence. The
    // timeline still has entries, beginning at 0 seconds.
    EXPECT_EQ (report.loudness.truePeakDb, -100.0f);
    EXPECT_TRUE (report.events.empty());
    ASSERT_FALSE (report.timeline.empty());
    EXPECT_EQ (report.timeline.front().seconds, 0.0);
}

TEST (AudioImport, TheEarlierOfTwoEqualBlockPeaksIsTheHighestSamplePeak)
{
    ScratchFolder scratch;
    // Equal spikes in the second and the fifth block of 4096 frames.
    ASSERT_TRUE (writeAudioFile (scratch / "spikes.wav", 48000.0, 1, 8 * 4096,
                                 [] (int, juce::int64 i)
                                 { return i == 4096 + 100 || i == 4 * 4096 + 7 ? 0.5f : 0.01f; }));
    MasteringTake take;
    ASSERT_EQ (inspectAudioFile (scratch / "spikes.wav", take), "");
    const auto report = measureTake (take, nullptr);
    ASSERT_FALSE (report.events.empty());
    EXPECT_EQ (report.events[0].label, "Highest sample peak");
    // An event carries the start of its block, not the spike's own time: 4096 / 48000 = 0.0853 s,
    // although the sample is number 4196. The equal spike in the fifth block must not replace it.
    EXPECT_DOUBLE_EQ (report.events[0].seconds, 4096.0 / 48000.0);
    EXPECT_NEAR (report.events[0].value, -6.02f, 0.01f);
}

TEST (AudioImport, TimelineIntervalFollowsTheTakeLength)
{
    // Ninety minutes are 5400 s, so steps of 0.75 s give 7200 of them. Ten minutes stay at 0.5 s,
    // which gives 1200. A rate of zero has no length in seconds and yields 0.5 as well.
    EXPECT_DOUBLE_EQ (timelineIntervalSeconds (90LL * 60 * 48000, 48000.0), 0.75);
    EXPECT_DOUBLE_EQ (timelineIntervalSeconds (10LL * 60 * 48000, 48000.0), 0.5);
    EXPECT_DOUBLE_EQ (timelineIntervalSeconds (1000, 0.0), 0.5);
}

TEST (AudioImport, GivenIdAndNameAreKeptAndMissingOnesAreMade)
{
    ScratchFolder scratch;
    ASSERT_TRUE (writeAudioFile (scratch / "Song.wav", 48000.0, 2, 4800, sineWave (440.0, 48000.0, 0.2f)));
    const auto path = (scratch / "Song.wav").getFullPathName();

    // Only the path is needed: rate, channels and frames are passed as zero, and the report's take
    // holds the 4800 frames read from the file.
    const auto named = measureTake ({ "0123456789abcdef0123456789abcdef", "My take", path, 0.0, 0, 0 }, nullptr);
    EXPECT_EQ (named.take.id, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ (named.take.name, "My take");
    EXPECT_EQ (named.take.frames, 4800);

    // An empty id is replaced by a new one of 32 characters, and an empty name by the file name
    // without its extension.
    const auto unnamed = measureTake ({ "", "", path, 0.0, 0, 0 }, nullptr);
    EXPECT_EQ (unnamed.take.id.length(), 32);
    EXPECT_EQ (unnamed.take.name, "Song");
}

TEST (AudioImport, ACancelledMeasurementEndsWithItsText)
{
    ScratchFolder scratch;
    ASSERT_TRUE (writeAudioFile (scratch / "long.wav", 48000.0, 2, 48000 * 20, sineWave (440.0, 48000.0, 0.2f)));
    MasteringTake take;
    ASSERT_EQ (inspectAudioFile (scratch / "long.wav", take), "");
    // The flag is set before the call, so the outcome does not depend on timing. The report must
    // then hold no partial figures, only the -100 floor and an empty timeline.
    CancelFlag cancel { true };
    const auto report = measureTake (take, &cancel);
    EXPECT_EQ (report.error, "Cancelled.");
    EXPECT_TRUE (report.timeline.empty());
    EXPECT_EQ (report.loudness.integratedLufs, -100.0f);
}
