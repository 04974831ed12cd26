/*
 * Feeds a capture plug-in blocks by hand and checks the WAV file that comes out, or the message
 * saying why there is none. A take runs through startCapture, armCapture, blocks given to
 * applyToBuffer, and stopCapture, which reports the outcome. Blocks must follow one another in
 * edit time without a gap. A take that breaks this rule, or meets another failure on the way, is
 * reported as failed and its file is removed.
 */
#include "support/AllocationCounter.h"
#include "support/EngineTestHelpers.h"

#include "song/playback/SongAudioCapturePlugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalvo::song
{
namespace
{

constexpr double sampleRate = 48000.0;

/** A capture plug-in fed blocks by the test as a track would; each sample of
    the source is its own position (so gaps and repeats show). */
struct CaptureFixture : public ::testing::Test
{
    // The plug-in type must be registered before the cache can create it by name. The raw capture
    // pointer owns nothing and is valid while plugin keeps its reference. The buffer holds 1024
    // samples, so push must not be given more.
    CaptureFixture()
    {
        folder.createDirectory();
        engine->getPluginManager().createBuiltInType<SongAudioCapturePlugin>();
        plugin = edit->getPluginCache().createNewPlugin (SongAudioCapturePlugin::xmlTypeName, {});
        capture = dynamic_cast<SongAudioCapturePlugin*> (plugin.get());
        capture->initialise ({ sampleRate, 1024, 0.0 });
        audio.setSize (2, 1024);
    }

    ~CaptureFixture() override
    {
        // Lets go of the plug-in before its folder is deleted, while edit and engine still exist.
        plugin = nullptr;
        folder.deleteRecursively();
    }

    juce::File newFile() const { return folder.getNonexistentChildFile ("take", ".wav"); }

    /** One block of n samples whose edit time starts at a frame of the source. */
    void push (juce::int64 frame, int n, bool rendering = false, double spanSamples = -1.0)
    {
        // The second channel is the first one negated, so swapped or doubled channels show too.
        for (int i = 0; i < n; ++i)
        {
            audio.setSample (0, i, value (frame + i));
            audio.setSample (1, i, -value (frame + i));
        }

        engine::PluginRenderContext rc;
        rc.destBuffer = &audio;
        rc.bufferNumSamples = n;
        rc.isPlaying = true;
        rc.isRendering = rendering;
        // Frame 48000 starts at 1.0 s. A spanSamples of zero or more replaces n in the length of
        // the edit time, so a case can claim 64.6 samples of time for 64 samples of audio.
        const auto t0 = (double) frame / sampleRate;
        rc.editTime = { t0, t0 + (spanSamples < 0.0 ? n : spanSamples) / sampleRate };
        capture->applyToBuffer (rc);
    }

    static float value (juce::int64 frame) { return (float) (frame % 100000) / 100000.0f; }

    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine);
    juce::File folder = juce::File::createTempFile ("kalvo_capture_test");
    engine::Plugin::Ptr plugin;
    SongAudioCapturePlugin* capture = nullptr;
    juce::AudioBuffer<float> audio;
};

TEST_F (CaptureFixture, ATakeIsWrittenWithoutGapsFromTheArmedStartAndAllocatesNothing)
{
    const auto file = newFile();
    ASSERT_EQ (capture->startCapture (file, sampleRate, 2, 0), "");
    // One second is frame 48000. The first block starts at 47900, so 100 of its 480 samples are
    // dropped and 380 kept.
    capture->armCapture (1.0);

    // Playback starts 100 samples before the armed start, in uneven blocks.
    const int sizes[] = { 480, 64, 1024, 1, 333, 512, 1000, 999 };
    juce::int64 frame = 48000 - 100;
    // The sizes add up to 4413, and 20 passes make 88260 samples, below the default FIFO of 96000.
    juce::int64 total = 0;

    test::AllocationCounter::reset();
    // Counting starts after startCapture, whose setup may allocate. The loop itself must not
    // allocate either, or the plug-in would get the blame.
    test::AllocationCounter::setCountingOnThisThread (true);
    test::AllocationCounter::arm (true);

    // Less than the FIFO holds, so the take never depends on the writer's pace.
    for (int pass = 0; pass < 20; ++pass)
        for (auto n : sizes)
        {
            push (frame, n);
            frame += n;
            total += n;
        }

    // Counting ends before the checks, which may allocate themselves.
    test::AllocationCounter::arm (false);
    test::AllocationCounter::setCountingOnThisThread (false);
    EXPECT_EQ (test::AllocationCounter::getAllocations(), 0);

    EXPECT_EQ (capture->stopCapture(), "");
    ASSERT_EQ (capture->getCapturedFile(), file);
    EXPECT_EQ (capture->getCapturedSampleCount(), total - 100);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // Floating-point storage is what permits the exact comparison below, as integer samples would
    // round.
    EXPECT_TRUE (reader->usesFloatingPointData);
    ASSERT_EQ (reader->lengthInSamples, total - 100);
    juce::AudioBuffer<float> back (2, (int) reader->lengthInSamples);
    reader->read (&back, 0, back.getNumSamples(), 0, true, true);

    // The first captured sample is the one at the armed start; none lost or repeated.
    int mismatches = 0;

    for (int i = 0; i < back.getNumSamples(); ++i)
        if (back.getSample (0, i) != value (48000 + i) || back.getSample (1, i) != -value (48000 + i))
            ++mismatches;

    EXPECT_EQ (mismatches, 0);
}

TEST_F (CaptureFixture, FifoSizes)
{
    // Zero asks for the default, 3 rises to the minimum of 8, ten million falls to the maximum,
    // and 5000 is kept.
    const std::pair<int, int> cases[] = { { 0, 96000 }, { 3, 8 }, { 10000000, 4194304 }, { 5000, 5000 } };

    for (auto [asked, expected] : cases)
    {
        ASSERT_EQ (capture->startCapture (newFile(), sampleRate, 2, asked), "");
        EXPECT_EQ (capture->getFifoCapacity(), expected) << asked;
        EXPECT_EQ (capture->stopCapture(), "The take contains no captured audio samples.");
    }
}

TEST_F (CaptureFixture, ABrokenTakeFailsWithItsMessageAndLeavesNoFile)
{
    struct Case
    {
        const char* name;
        int fifoFrames;
        std::function<void (CaptureFixture&)> play;
        const char* message;
    };

    const char* moved =
        "Playback moved or skipped samples during capture. Start a new take without seeking or looping.";
    // The jump skips frames 480 to 959, the repeat plays 0 to 479 twice, and the long span is off
    // by 0.6 samples. The overflow case puts 64 frames into a FIFO of 8 in one block.
    const Case cases[] = {
        { "jump", 0, [] (CaptureFixture& f) { f.push (0, 480), f.push (960, 480); }, moved },
        { "repeat", 0, [] (CaptureFixture& f) { f.push (0, 480), f.push (0, 480); }, moved },
        { "span too long", 0, [] (CaptureFixture& f) { f.push (0, 64, false, 64.6); }, moved },
        { "NaN", 0,
          [] (CaptureFixture& f)
          {
              // The second block is built by hand, because push would refill the buffer and
              // overwrite the NaN. Its time follows on correctly, so the NaN is its one defect.
              f.push (0, 480);
              f.audio.setSample (1, 7, std::nanf (""));
              engine::PluginRenderContext rc;
              rc.destBuffer = &f.audio;
              rc.bufferNumSamples = 480;
              rc.isPlaying = true;
              rc.editTime = { 480.0 / sampleRate, 960.0 / sampleRate };
              f.capture->applyToBuffer (rc);
          },
          "The audio source produced a non-finite sample; the take was not committed." },
        { "offline", 0, [] (CaptureFixture& f) { f.push (0, 480, true); },
          "A live song take cannot continue during offline rendering." },
        { "overflow", 8, [] (CaptureFixture& f) { f.push (0, 64); },
          "The audio capture buffer filled before disk writing caught up. The take was not committed." },
        { "rate change", 0,
          [] (CaptureFixture& f)
          {
              // The rate is back at 48000 when the second block arrives at the right frame, so the
              // change must be remembered, not just compared at the next block.
              f.push (0, 480);
              f.capture->initialise ({ 44100.0, 512, 0.0 });
              f.capture->initialise ({ sampleRate, 512, 0.0 });
              f.push (480, 480);
          },
          "The audio device sample rate changed during capture." },
        { "nothing", 0, [] (CaptureFixture&) {}, "The take contains no captured audio samples." },
    };

    for (const auto& c : cases)
    {
        const auto file = newFile();
        // One plug-in runs the cases in turn, so a failure must not carry over into the next take.
        ASSERT_EQ (capture->startCapture (file, sampleRate, 2, c.fifoFrames), "") << c.name;
        capture->armCapture (0.0);
        c.play (*this);
        EXPECT_EQ (capture->stopCapture(), c.message) << c.name;
        EXPECT_FALSE (file.exists()) << c.name;
        EXPECT_EQ (capture->getCapturedFile(), juce::File()) << c.name;
    }
}

TEST_F (CaptureFixture, StartRefusals)
{
    const auto existing = folder.getChildFile ("existing.wav");
    existing.replaceWithText ("x");

    const struct
    {
        juce::File file;
        double rate;
        int channels;
        const char* message;
    } cases[] = {
        { existing, sampleRate, 2, "Audio capture needs a new output file." },
        { {}, sampleRate, 2, "Audio capture needs a new output file." },
        { newFile(), 7999.0, 2, "Audio capture requires a supported sample rate and one or two channels." },
        { newFile(), std::nan (""), 2, "Audio capture requires a supported sample rate and one or two channels." },
        { newFile(), sampleRate, 3, "Audio capture requires a supported sample rate and one or two channels." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (capture->startCapture (c.file, c.rate, c.channels, 0), c.message) << c.message;

    EXPECT_EQ (existing.loadFileAsString(), "x");

    // Armed: a second start is refused and the running take goes on.
    const auto file = newFile();
    ASSERT_EQ (capture->startCapture (file, sampleRate, 1, 0), "");
    capture->armCapture (0.0);
    push (0, 480);
    EXPECT_EQ (capture->startCapture (newFile(), sampleRate, 2, 0),
               "Stop playback and finish the current capture first.");
    // Continues at frame 480, where the first block ended. The 960 samples show that the refused
    // start neither reset nor interrupted the take.
    push (480, 480);
    EXPECT_EQ (capture->stopCapture(), "");
    EXPECT_EQ (capture->getCapturedSampleCount(), 960);

    // Arming a capture that was never started fails it.
    auto fresh = edit->getPluginCache().createNewPlugin (SongAudioCapturePlugin::xmlTypeName, {});
    auto* unprepared = dynamic_cast<SongAudioCapturePlugin*> (fresh.get());
    ASSERT_NE (unprepared, nullptr);
    // As with failures during play, the mistake is reported when the capture is stopped.
    unprepared->armCapture (0.0);
    EXPECT_EQ (unprepared->stopCapture(), "Prepare an audio capture before starting playback.");
}

} // namespace
} // namespace kalvo::song
