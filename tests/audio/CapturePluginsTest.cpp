/*
 * Feeds numbered sample ramps through two capture plugins and a channel duplicator, then checks
 * which samples they kept or changed. In a ramp the left value is the frame's number and the right
 * its negative, so one look at a sample tells where it came from and whether both channels belong
 * together. The spectrum capture is a FIFO that gives up its oldest frames when full, while the
 * recording capture fills a prepared buffer once and then stops. Each test builds its own engine
 * and edit, and one of them reads the FIFO from a second thread.
 */
#include "audio/MonoDuplicatorPlugin.h"
#include "audio/RecordingCapturePlugin.h"
#include "audio/SpectrumCapturePlugin.h"
#include "AudioPluginTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A stereo block whose samples count up from a start value (left) and down (right). */
juce::AudioBuffer<float> rampBlock (int numSamples, float first)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        b.setSample (0, i, first + (float) i);
        b.setSample (1, i, -(first + (float) i));
    }

    return b;
}

struct Fixture
{
    // Declared before the edit, which is created on it: members are destroyed in reverse order, so
    // the edit goes first.
    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine);
};
}

//==============================================================================
TEST (SpectrumCapturePlugin, AFifoNobodyReadsDropsItsOldestFramesAndEndsWithTheNewest)
{
    Fixture f;
    auto capture = makePlugin<SpectrumCapturePlugin> (*f.edit);
    capture->initialise ({ 48000.0, 512, 0.0 });
    // The frame numbers expected below all follow from this capacity.
    ASSERT_EQ (capture->getCapacity(), 4096);
    capture->enabled = true;

    // Ten blocks of 512 into 4096 frames: the first two make room for the last two.
    for (int b = 0; b < 10; ++b)
    {
        auto block = rampBlock (512, (float) (b * 512));
        processBlock (*capture, block);
        EXPECT_EQ (block.getSample (0, 3), (float) (b * 512 + 3)) << "the block plays on unchanged";
    }

    EXPECT_EQ (capture->getNumReady(), 4096);

    juce::AudioBuffer<float> read (2, SpectrumCapturePlugin::displayBlockFrames);
    ASSERT_EQ (capture->read (read, 1024), 1024);
    // 5120 frames were written and 4096 fit, so frames 0 to 1023 are gone and the first one left
    // is 1024.
    EXPECT_EQ (read.getSample (0, 0), 1024.0f);
    EXPECT_EQ (read.getSample (1, 1023), -2047.0f);

    // The last block read is the newest audio.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ (capture->read (read, 1024), 1024);
    // Four reads of 1024 take everything that waited. The last one covers frames 4096 to 5119, and
    // 5119 is the last frame of the tenth block.
    EXPECT_EQ (read.getSample (0, 1023), 5119.0f);
    EXPECT_EQ (capture->getNumReady(), 0);

    // What waited is dropped at once; new blocks go in.
    auto block = rampBlock (512, 10000.0f);
    processBlock (*capture, block);
    EXPECT_EQ (capture->getNumReady(), 512);
    capture->dropReady();
    EXPECT_EQ (capture->getNumReady(), 0);
    // The plugin leaves its input as it was, so the same block can go in again and its first frame
    // is still 10000.
    processBlock (*capture, block);
    ASSERT_EQ (capture->read (read, 512), 512);
    EXPECT_EQ (read.getSample (0, 0), 10000.0f);
}

TEST (SpectrumCapturePlugin, WritesSilenceForAMissingSecondChannelAndNothingWhileDisabled)
{
    Fixture f;
    auto capture = makePlugin<SpectrumCapturePlugin> (*f.edit);
    capture->initialise ({ 48000.0, 256, 0.0 });

    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    mono.setSample (0, 0, 0.5f);
    // The plugin has not been enabled yet, so this block must leave the FIFO empty.
    processBlock (*capture, mono);
    EXPECT_EQ (capture->getNumReady(), 0);

    capture->enabled = true;
    processBlock (*capture, mono);
    juce::AudioBuffer<float> read (2, 256);
    // A leftover value in the right channel: reading 0.0 there afterwards proves that the read
    // wrote silence instead of skipping the channel.
    read.setSample (1, 0, 9.0f);
    ASSERT_EQ (capture->read (read, 256), 256);
    EXPECT_EQ (read.getSample (0, 0), 0.5f);
    EXPECT_EQ (read.getSample (1, 0), 0.0f);
}

TEST (SpectrumCapturePlugin, AReaderOnAnotherThreadSeesWholeFramesInTheOrderTheyWereWritten)
{
    Fixture f;
    auto capture = makePlugin<SpectrumCapturePlugin> (*f.edit);
    capture->initialise ({ 48000.0, 128, 0.0 });
    capture->enabled = true;

    std::atomic<bool> done { false };
    std::atomic<int> badFrames { 0 }, reads { 0 };

    // Frames count up without a gap in what is written; the writer drops the oldest
    // runs when the FIFO is full, but a read never goes back or tears a frame.
    std::thread reader (
        [&]
        {
            juce::AudioBuffer<float> read (2, SpectrumCapturePlugin::displayBlockFrames);
            // One below the first frame, which is 0, because a frame must be strictly greater than
            // the one before it.
            float last = -1.0f;

            while (! done.load())
            {
                // Lets the reader's own drop compete with the writer's. As reads only grows when
                // frames arrive, the drop is repeated on every pass until a read returns
                // something.
                if (reads.load() % 3 == 2)
                    capture->dropReady();

                const auto n = capture->read (read, 1024);

                for (int i = 0; i < n; ++i)
                {
                    // A jump forward is allowed, since dropped frames leave gaps. A value that
                    // repeats or goes back means stale data, and a right sample that is not the
                    // negative of the left means the two halves come from different frames.
                    if (read.getSample (0, i) <= last || read.getSample (1, i) != -read.getSample (0, i))
                        ++badFrames;

                    last = read.getSample (0, i);
                }

                if (n > 0)
                    ++reads;
            }
        });

    for (int b = 0; b < 20000; ++b)
    {
        // The highest value is 20000 x 128 - 1 = 2559999, below 2^24, so a float still holds each
        // frame number exactly.
        auto block = rampBlock (128, (float) (b * 128));
        processBlock (*capture, block);

        if (b % 64 == 0)
            std::this_thread::yield();
    }

    done = true;
    reader.join();

    // Without this the test would also pass if the reader had not received a single frame.
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (badFrames.load(), 0);
}

//==============================================================================
TEST (RecordingCapturePlugin, CapturesUntilItsBufferIsFullThenStopsByItself)
{
    Fixture f;
    auto capture = makePlugin<RecordingCapturePlugin> (*f.edit);
    capture->prepareCapture (44100.0, 100, 2);
    capture->startCapture();

    for (int b = 0; b < 2; ++b)
    {
        auto block = rampBlock (64, (float) (b * 64));
        processBlock (*capture, block);
        // The second block has room for only 36 of its 64 frames and fills the buffer, yet
        // capturing still reads as on. It is the next block, finding no room at all, that switches
        // it off.
        EXPECT_TRUE (capture->isCapturing());
    }

    EXPECT_EQ (capture->getNumCaptured(), 100);
    EXPECT_EQ (capture->getCaptureBuffer().getSample (0, 99), 99.0f);
    EXPECT_EQ (capture->getCaptureBuffer().getSample (1, 64), -64.0f);

    // Starts at 500, so a write that wrapped round to the beginning would show up in sample 0.
    auto third = rampBlock (64, 500.0f);
    processBlock (*capture, third);
    EXPECT_FALSE (capture->isCapturing());
    EXPECT_EQ (capture->getNumCaptured(), 100);
    EXPECT_EQ (capture->getCaptureBuffer().getSample (0, 0), 0.0f);
    EXPECT_EQ (capture->getCaptureSampleRate(), 44100.0);
}

TEST (RecordingCapturePlugin, KeepsEverySampleOfBlocksOfAnyLengthAtAnyOffset)
{
    // Lengths that put each block's start at every offset within a vector of four.
    constexpr int lengths[] = { 1, 3, 64, 5, 17, 128, 2, 31, 4 };
    // The sum is 255, so the buffer fits exactly. The blocks start at 0, 1, 4, 68, 73, 90, 218,
    // 220 and 251, which covers the remainders 0 to 3 of a division by four.
    int total = 0;

    for (auto length : lengths)
        total += length;

    Fixture f;
    auto capture = makePlugin<RecordingCapturePlugin> (*f.edit);
    capture->prepareCapture (48000.0, total, 2);
    capture->startCapture();
    int at = 0;

    for (auto length : lengths)
    {
        // Each ramp carries on where the last block ended, so captured frame i must hold i
        // whatever the block lengths were.
        auto block = rampBlock (length, (float) at);
        processBlock (*capture, block);
        at += length;
    }

    ASSERT_EQ (capture->getNumCaptured(), total);
    const auto& captured = capture->getCaptureBuffer();

    for (int i = 0; i < total; ++i)
    {
        ASSERT_EQ (captured.getSample (0, i), (float) i) << "frame " << i;
        ASSERT_EQ (captured.getSample (1, i), -(float) i) << "frame " << i;
    }
}

TEST (RecordingCapturePlugin, StartingUnpreparedCapturesNothingAndAClearBlockRecordsSilence)
{
    Fixture f;
    auto unprepared = makePlugin<RecordingCapturePlugin> (*f.edit);
    unprepared->startCapture();
    auto block = rampBlock (64, 1.0f);
    processBlock (*unprepared, block);
    EXPECT_FALSE (unprepared->isCapturing());
    EXPECT_EQ (unprepared->getNumCaptured(), 0);

    auto capture = makePlugin<RecordingCapturePlugin> (*f.edit);
    capture->prepareCapture (48000.0, 128, 2);
    capture->startCapture();
    auto loud = rampBlock (64, 1.0f);
    processBlock (*capture, loud);
    juce::AudioBuffer<float> silent (2, 64);
    // A cleared block still has to advance the capture by 64 frames and put zeros there, or the
    // recording would come out shorter than the time that passed.
    silent.clear();
    processBlock (*capture, silent);

    EXPECT_EQ (capture->getNumCaptured(), 128);
    EXPECT_EQ (capture->getCaptureBuffer().getSample (0, 63), 64.0f);
    EXPECT_EQ (capture->getCaptureBuffer().getMagnitude (64, 64), 0.0f);

    capture->stopCapture();
    EXPECT_FALSE (capture->isCapturing());
}

//==============================================================================
TEST (MonoDuplicatorPlugin, CopiesLeftOverRightOnlyWhenOnAndStereo)
{
    Fixture f;
    auto duplicator = makePlugin<MonoDuplicatorPlugin> (*f.edit);

    // No setting is touched first, so this also shows that copying is on by default. Sample 5 of
    // the ramp is 6 on the left and -6 on the right; reading 6 on the right means it was
    // overwritten.
    auto stereo = rampBlock (16, 1.0f);
    processBlock (*duplicator, stereo);
    EXPECT_EQ (stereo.getSample (1, 5), 6.0f);

    duplicator->copyEnabled = false;
    auto untouched = rampBlock (16, 1.0f);
    processBlock (*duplicator, untouched);
    EXPECT_EQ (untouched.getSample (1, 5), -6.0f);

    duplicator->copyEnabled = true;
    // With one channel there is no right side to copy to, and the samples must come through
    // unchanged.
    juce::AudioBuffer<float> mono (1, 16);
    mono.clear();
    mono.setSample (0, 2, 0.5f);
    processBlock (*duplicator, mono);
    EXPECT_EQ (mono.getSample (0, 2), 0.5f);
}
