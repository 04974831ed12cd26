/*
 * Runs CaptureService through whole takes: start with a file and format, push blocks, request a
 * stop, then wait for the finished or failed state before reading the take or the error. The audio
 * is written by a separate writer thread, so the results are only looked at once waitForEnd has
 * returned true. The cases cover complete takes, rejected blocks, a length limit, a stop without
 * audio, quick restarts and a take longer than the buffer between the two threads.
 */
#include "audio/mastering/CaptureService.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <thread>

using kalvo::mastering::CaptureService;

namespace
{
// Declared before the CaptureService in each test, so it is destroyed after it and the folder goes
// only when the service is gone.
struct TempFolder
{
    // createTempFile only picks an unused name; the constructor makes the directory.
    juce::File folder = juce::File::createTempFile ("kalvo_capture_test");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

/** Returns as soon as the capture has ended (it polls without sleeping, so that a
    restart can follow the writer's last step at once); false after 5 s. */
bool waitForEnd (const CaptureService& c)
{
    const auto until = juce::Time::getMillisecondCounter() + 5000;

    while (juce::Time::getMillisecondCounter() < until)
    {
        if (c.getState() == CaptureService::finished || c.getState() == CaptureService::failed)
            return true;
        std::this_thread::yield();
    }

    return false;
}

// The right channel is the negative of the left. There are two channel pointers, so channels may
// be 1 or 2 but not more.
void pushFrames (CaptureService& c, int frames, double rate = 48000.0, int channels = 2, float value = 0.25f)
{
    std::vector<float> l ((size_t) frames, value), r ((size_t) frames, -value);
    const float* ch[] = { l.data(), r.data() };
    c.pushAudio (ch, channels, frames, rate);
}

// Gives -1 if no reader can be made, which no expected count matches. The released stream belongs
// to the reader format from then on, and true has it deleted if opening fails.
juce::int64 framesInFile (const juce::File& f)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
    return reader != nullptr ? reader->lengthInSamples : -1;
}
} // namespace

TEST (CaptureService, FramesPushedBeforeTheStopAreAllInTheTake)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("take.wav");
    CaptureService capture;
    // start returns an error text, and an empty one means that the capture runs.
    ASSERT_TRUE (capture.start ("id", "Take 1", file, 48000.0, 2).isEmpty());

    for (int i = 0; i < 50; ++i)
        pushFrames (capture, 512);

    // The stop follows the last push at once, so frames may still be waiting in the buffer; the
    // writer has to drain them before it finishes.
    capture.requestStop();
    ASSERT_TRUE (waitForEnd (capture));
    ASSERT_EQ (capture.getState(), CaptureService::finished) << capture.getError();

    const auto take = capture.getCompletedTake();
    EXPECT_EQ (take.frames, 50 * 512);
    EXPECT_EQ (take.name, "Take 1");
    EXPECT_TRUE (take.isUsable());
    EXPECT_EQ (framesInFile (file), 50 * 512);
}

TEST (CaptureService, BadBlocksEndTheTakeWithTheirReason)
{
    struct Case
    {
        const char* what;
        double rate;
        int channels, frames;
        const char* error; // empty: the block is accepted
    };

    // The accepted difference in rate lies between 0.005 and 0.02 Hz, and a rate of 0 is not taken
    // as a change. The last row pushes 528000 frames, 11 s, in one block.
    const Case cases[] = {
        { "another channel count", 48000.0, 1, 512,
          "The audio format changed during capture; the incomplete take was discarded." },
        { "a rate 0.02 Hz off", 48000.02, 2, 512,
          "The audio format changed during capture; the incomplete take was discarded." },
        { "a rate 0.005 Hz off", 48000.005, 2, 512, "" },
        { "an unknown rate", 0.0, 2, 512, "" },
        { "more than the FIFO holds", 48000.0, 2, 48000 * 11,
          "Capture buffer overflowed; the incomplete take was discarded." },
    };

    for (const auto& c : cases)
    {
        TempFolder temp;
        const auto file = temp.folder.getChildFile ("take.wav");
        // A take from before sits at the target path, to show that a capture that fails does not
        // touch it.
        file.replaceWithText ("the previous take");
        CaptureService capture;
        ASSERT_TRUE (capture.start ("id", "Take", file, 48000.0, 2).isEmpty());
        // A good block goes first, so a failure stems from the second block and not from a lack of
        // audio.
        pushFrames (capture, 512);
        pushFrames (capture, c.frames, c.rate, c.channels);
        capture.requestStop();
        ASSERT_TRUE (waitForEnd (capture));

        EXPECT_EQ (capture.getError(), juce::String (c.error)) << c.what;

        if (*c.error != 0)
        {
            EXPECT_EQ (file.loadFileAsString(), "the previous take") << c.what << ": the old file stays";
        }
    }
}

TEST (CaptureService, TheLengthLimitCutsTheLastBlockAndEndsTheTake)
{
    TempFolder temp;
    CaptureService capture;
    // The last argument limits the take to 1000 frames: the first block gives 600 and the second
    // only 400 of its 600.
    ASSERT_TRUE (capture.start ("id", "Take", temp.folder.getChildFile ("t.wav"), 48000.0, 2, 1000).isEmpty());
    pushFrames (capture, 600);
    pushFrames (capture, 600);
    ASSERT_TRUE (waitForEnd (capture)); // no stop request: the limit ends it
    EXPECT_EQ (capture.getState(), CaptureService::finished);
    EXPECT_EQ (capture.getCompletedTake().frames, 1000);
}

TEST (CaptureService, StoppingBeforeAnyAudioFailsWithNoAudio)
{
    TempFolder temp;
    CaptureService capture;
    ASSERT_TRUE (capture.start ("id", "Take", temp.folder.getChildFile ("t.wav"), 48000.0, 2).isEmpty());
    capture.requestStop();
    ASSERT_TRUE (waitForEnd (capture));
    EXPECT_EQ (capture.getError(), "No audio was captured.");
    // A failed capture leaves no partial result: the take equals a default-made one.
    EXPECT_EQ (capture.getCompletedTake(), kalvo::mastering::MasteringTake {});
}

TEST (CaptureService, StopRequestsOutsideACaptureChangeNothing)
{
    CaptureService capture;
    capture.requestStop();
    EXPECT_EQ (capture.getState(), CaptureService::idle);
    pushFrames (capture, 512);
    EXPECT_EQ (capture.getState(), CaptureService::idle);
}

TEST (CaptureService, ARestartRightAfterATakeEndsGetsAWriter)
{
    // A take whose writer thread was never started would never leave "stopping".
    TempFolder temp;
    CaptureService capture;

    // One service object is reused, and waitForEnd returns without sleeping, so start may come
    // while the old writer thread is still on its way out. Many rounds make that narrow moment
    // likely to be hit.
    for (int take = 0; take < 100; ++take)
    {
        ASSERT_TRUE (capture.start ("id", "Take", temp.folder.getChildFile ("take.wav"), 48000.0, 2).isEmpty());
        pushFrames (capture, 512);
        capture.requestStop();
        ASSERT_TRUE (waitForEnd (capture)) << "take " << take << " has no writer";
        ASSERT_EQ (capture.getCompletedTake().frames, 512) << take;
    }
}

TEST (CaptureService, LongTakesKeepEveryFrame)
{
    TempFolder temp;
    CaptureService capture;
    ASSERT_TRUE (capture.start ("id", "Take", temp.folder.getChildFile ("take.wav"), 48000.0, 2).isEmpty());

    // Far more than the FIFO holds (16 s of audio), at about ten times real time:
    // the writer drains it while the take runs.
    for (int i = 0; i < 1500; ++i)
    {
        pushFrames (capture, 512);
        // Without the pause the pushes could outrun the writer and overflow the buffer, which
        // would fail the take.
        juce::Thread::sleep (1);
    }

    capture.requestStop();
    ASSERT_TRUE (waitForEnd (capture));
    ASSERT_EQ (capture.getState(), CaptureService::finished) << capture.getError();
    EXPECT_EQ (capture.getCompletedTake().frames, 1500 * 512);
}
