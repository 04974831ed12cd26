/*
 * Streams pushed audio through a FIFO to a writer thread and commits the file when the take ends
 * well. An atomic state steers both sides: start sets it to running last, pushes are accepted only
 * while it is running, and anything that ends a take moves it to stopping. The writer then drains
 * what was accepted, decides the result and publishes finished or failed. Plain fields pass
 * between threads under the order of these atomic operations.
 */
#include "audio/mastering/CaptureService.h"

#include "base/SingleProducerFifo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

namespace kalvo::mastering
{

namespace
{
constexpr int writerChunkFrames = 4096;
constexpr int idleWaitMs = 5;
constexpr int takeBitsPerSample = 32; // float: holds the pushed samples without loss
} // namespace

class CaptureService::Impl : public juce::Thread
{
public:
    Impl() : juce::Thread ("Mastering capture writer") {}

    ~Impl() override
    {
        // The thread must end here, while the members run uses still exist. A take that is running
        // is drained and, if nothing failed, still committed.
        stopRunning();
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

    bool stopRunning() noexcept
    {
        // The exchange succeeds only from running, so a late stop cannot overwrite a finished or
        // failed result.
        auto expected = (int) running;
        return state.compare_exchange_strong (expected, (int) stopping);
    }

    juce::String start (const juce::String& id, const juce::String& name, const juce::File& file, double rate,
                        int numChannels, juce::int64 limit)
    {
        const auto s = state.load();

        if (s == running || s == stopping)
            return "A capture is already running.";

        // The negated comparison also rejects NaN, which compares false with everything.
        if (! (rate > 0.0) || ! std::isfinite (rate) || numChannels < 1 || numChannels > 2)
            return "The capture format is not supported.";

        // The writer of the last take may still be on its way out: a thread that
        // has not returned cannot be started again.
        waitForThreadToExit (-1);

        overflowed = formatChanged = false;
        framesPushed = framesWritten = frames = 0;
        error = {};
        takeId = id;
        takeName = name;
        takeFile = file.getFullPathName();
        sampleRate = rate;
        channels = expectedChannels = numChannels;
        // At 48 kHz the default limit is 14400 s x 48000 = 691200000 frames.
        maxFrames = limit > 0 ? limit : (juce::int64) (maxTakeSeconds * rate);

        const auto capacity = (int) std::ceil (fifoSeconds * rate);
        fifo.setCapacity (capacity - 1);
        fifo.reset();
        fifoBuffer.setSize (channels, fifo.getStorageSize());
        fifoBuffer.clear();

        // The pointers are taken after setSize, which may move the storage; push writes through
        // them without touching the buffer object.
        for (int c = 0; c < channels; ++c)
            fifoChannels[(size_t) c] = fifoBuffer.getWritePointer (c);

        pendingFile = std::make_unique<juce::TemporaryFile> (file);
        writer.reset();

        if (! file.getParentDirectory().createDirectory())
        {
            pendingFile.reset();
            return "Could not create the folder for the take.";
        }

        if (auto stream = pendingFile->getFile().createOutputStream())
        {
            juce::WavAudioFormat wav;

            // The writer takes over the stream only on success. On failure the stream still
            // belongs to the unique_ptr, and the null writer leads to the error below.
            if (auto* w = wav.createWriterFor (stream.get(), rate, (unsigned int) channels, takeBitsPerSample, {}, 0))
            {
                stream.release(); // the writer owns it now
                writer.reset (w);
            }
        }

        if (writer == nullptr)
        {
            pendingFile.reset();
            return "Could not create the take file.";
        }

        // The state must change before the thread starts: run would otherwise see a state other
        // than running with an empty FIFO and end at once.
        state.store (running);
        startThread();
        return {};
    }

    void push (const float* const* data, int numChannels, int numFrames, double rate) noexcept
    {
        activePushes.fetch_add (1);

        if (state.load() == running && data != nullptr && numFrames > 0)
        {
            // The last block is cut to the frames left: with 100 to go, a block of 512 stores 100,
            // and the take then stops as complete, not as failed.
            numFrames = (int) std::min ((juce::int64) numFrames, maxFrames - framesPushed);
            const auto [start1, size1, start2, size2] = fifo.prepareToWrite (numFrames);

            if (numChannels != expectedChannels || ! std::isfinite (rate)
                || (rate > 0.0 && std::abs (rate - sampleRate) > 0.01))
            {
                // The reason is set before the state changes. The writer reads it only after it
                // has seen the stop and no push in progress.
                formatChanged = true;
                stopRunning();
            }
            else if (size1 + size2 < numFrames)
            {
                overflowed = true;
                stopRunning();
            }
            else
            {
                for (int c = 0; c < expectedChannels; ++c)
                {
                    // The free space may wrap at the end of the ring, so the block is split: the
                    // second part continues in the source where the first ended.
                    juce::FloatVectorOperations::copy (fifoChannels[(size_t) c] + start1, data[c], size1);
                    juce::FloatVectorOperations::copy (fifoChannels[(size_t) c] + start2, data[c] + size1, size2);
                }

                fifo.finishedWrite (numFrames);
                framesPushed += numFrames;

                if (framesPushed >= maxFrames)
                    stopRunning();
            }
        }

        // This comes last on every path, as the writer may finish the take once the count is 0.
        activePushes.fetch_sub (1);
    }

    void run() override
    {
        bool writeFailed = false;

        for (;;)
        {
            // A request to exit only stops the intake; the loop still runs until the FIFO is
            // empty.
            if (threadShouldExit())
                stopRunning();

            const auto [start1, size1, start2, size2] =
                fifo.prepareToRead (std::min (writerChunkFrames, fifo.getNumReady()));

            if (size1 > 0 && ! writer->writeFromAudioSampleBuffer (fifoBuffer, start1, size1))
                writeFailed = true;

            if (size2 > 0 && ! writer->writeFromAudioSampleBuffer (fifoBuffer, start2, size2))
                writeFailed = true;

            // Frames are released even after a failed write. Otherwise the FIFO would never empty
            // and the loop would not end.
            fifo.finishedRead (size1 + size2);
            framesWritten += size1 + size2;

            if (writeFailed)
                stopRunning();

            // State first, then pushes in progress, then the FIFO: a push counts
            // itself before it looks at the state, so no accepted block is missed.
            if (state.load() != running && activePushes.load() == 0 && fifo.getNumReady() == 0)
                break;

            if (size1 + size2 == 0)
                wait (idleWaitMs);
        }

        // Deleting the writer finalises the WAV header and closes the file, which must happen
        // before the temporary file replaces the target.
        writer.reset(); // completes the file

        juce::String text;

        // The first matching reason wins. The replacement is itself the last condition, so it is
        // tried only when no failure was found and there are frames.
        if (formatChanged)
            text = "The audio format changed during capture; the incomplete take was discarded.";
        else if (overflowed)
            text = "Capture buffer overflowed; the incomplete take was discarded.";
        else if (writeFailed)
            text = "Writing the capture failed; the incomplete take was discarded.";
        else if (framesWritten == 0)
            text = "No audio was captured.";
        else if (! pendingFile->overwriteTargetFileWithTemporary())
            text = "Could not commit the captured audio file.";

        error = text;
        frames = framesWritten;
        pendingFile.reset();
        // Published last: whoever reads finished or failed then also sees the error and the frame
        // count set above.
        state.exchange (text.isEmpty() ? (int) finished : (int) failed);
    }

    std::atomic<int> state { idle };
    std::atomic<int> activePushes { 0 };
    // Written by the audio thread during a take and by start between takes, so they need no
    // atomics of their own.
    bool overflowed = false, formatChanged = false;
    SingleProducerFifo fifo { 1 };
    juce::AudioBuffer<float> fifoBuffer;
    std::array<float*, 2> fifoChannels {};
    std::unique_ptr<juce::TemporaryFile> pendingFile;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::String takeId, takeName, takeFile;
    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 frames = 0;
    juce::String error;
    // During a take framesPushed belongs to the audio thread and framesWritten to the writer
    // thread.
    juce::int64 framesPushed = 0, framesWritten = 0, maxFrames = 0;
    int expectedChannels = 2;
};

CaptureService::CaptureService() : impl (std::make_unique<Impl>()) {}

// Defined here because the unique_ptr needs the complete Impl to delete it.
CaptureService::~CaptureService() = default;

juce::String CaptureService::start (const juce::String& takeId, const juce::String& takeName,
                                    const juce::File& takeFile, double sampleRate, int channels, juce::int64 maxFrames)
{
    return impl->start (takeId, takeName, takeFile, sampleRate, channels, maxFrames);
}

void CaptureService::pushAudio (const float* const* channelData, int numChannels, int numFrames,
                                double sampleRate) noexcept
{
    impl->push (channelData, numChannels, numFrames, sampleRate);
}

void CaptureService::requestStop() noexcept { impl->stopRunning(); }

int CaptureService::getState() const noexcept { return impl->state.load(); }

MasteringTake CaptureService::getCompletedTake() const
{
    if (impl->state.load() != finished)
        return {};

    return { impl->takeId, impl->takeName, impl->takeFile, impl->sampleRate, impl->channels, impl->frames };
}

juce::String CaptureService::getError() const { return impl->state.load() == failed ? impl->error : juce::String(); }

} // namespace kalvo::mastering
