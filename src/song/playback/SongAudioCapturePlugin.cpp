/*
 * Records song playback to a WAV file in stages: the audio thread copies blocks into a FIFO, the
 * writer thread drains it into a ThreadedWriter, and that writes to disk through CheckedWriter.
 * startCapture opens the file and starts the draining, armCapture sets the start time and lets
 * blocks in, and stop drains the rest, closes the file and reads its header back. The threads
 * share one status in which the first failure stays; a take that ends with a status other than 0
 * loses its file in stop.
 */
#include "song/playback/SongAudioCapturePlugin.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace kalvo::song
{

namespace
{
constexpr int streamBufferBytes = 32768;
constexpr int threadedWriterMinimumSamples = 16384;
constexpr int maxFramesPerDrain = 8192;
constexpr double maxStopDrainMs = 10000.0;
constexpr double maxTimeOffsetSeconds = 1.0e8;
// In samples: a 512-sample block whose edit time spans 512.4 samples passes, one spanning 513
// fails.
constexpr double blockLengthTolerance = 0.51;

// 0 is left out because it means no failure, and fail relies on that when it swaps a code in.
enum Status
{
    notPrepared = 1,
    invalidStart = 2,
    rateChanged = 3,
    discontinuous = 4,
    scrubbing = 5,
    offlineRender = 6,
    invalidBuffer = 7,
    nonFinite = 8,
    overflow = 9,
    integrity = 10,
    empty = 11
};

/** The one writer thread every capture shares while any capture needs it. */
struct CaptureWorker
{
    CaptureWorker() { thread.startThread(); }
    // -1 waits as long as the thread needs, so a write in progress is not cut off.
    ~CaptureWorker() { thread.stopThread (-1); }

    // Only a weak pointer is kept here, so the thread ends with the last capture that holds it and
    // a later capture starts a new one. The lock keeps two callers from each making a worker.
    static std::shared_ptr<CaptureWorker> getShared()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<CaptureWorker> shared;

        const juce::SpinLock::ScopedLockType sl (lock);
        auto worker = shared.lock();

        if (worker == nullptr)
        {
            worker = std::make_shared<CaptureWorker>();
            shared = worker;
        }

        return worker;
    }

    juce::TimeSliceThread thread { "Song audio file writer" };
};

/** Forwards to the real WAV writer and records whether every write and flush succeeded. */
class CheckedWriter : public juce::AudioFormatWriter
{
public:
    // The base gets no stream because inner owns it and the base class would delete it as well.
    // Bases are initialised before members, so real is still valid while its format is read.
    CheckedWriter (std::unique_ptr<juce::AudioFormatWriter> real, std::atomic<bool>& failed,
                   std::atomic<juce::int64>& written)
        : juce::AudioFormatWriter (nullptr, real->getFormatName(), real->getSampleRate(),
                                   (unsigned int) real->getNumChannels(), (unsigned int) real->getBitsPerSample()),
          inner (std::move (real)), writeFailed (failed), writtenFrames (written)
    {
        // Without this flag JUCE would convert the samples to integers before calling write, and
        // inner would take those bits for floats.
        usesFloatingPointData = inner->isFloatingPoint();
    }

    // The last flush can still fail, so its result goes into the shared flag, which stop reads
    // after this destructor has run.
    ~CheckedWriter() override
    {
        if (! inner->flush())
            writeFailed.store (true);

        inner.reset();
    }

    bool write (const int** samples, int numSamples) override
    {
        if (writeFailed.load())
            return false;

        if (! inner->write (samples, numSamples))
        {
            writeFailed.store (true);
            return false;
        }

        // Counts accepted frames only; stop compares the total with capturedFrames to find a short
        // file.
        writtenFrames.fetch_add (numSamples);
        return true;
    }

    bool flush() override
    {
        const auto ok = inner->flush();

        if (! ok)
            writeFailed.store (true);

        return ok;
    }

private:
    std::unique_ptr<juce::AudioFormatWriter> inner;
    std::atomic<bool>& writeFailed;
    std::atomic<juce::int64>& writtenFrames;
};
} // namespace

//==============================================================================
struct SongAudioCapturePlugin::Impl : public juce::TimeSliceClient
{
    /** Records the first failure only and ends the take's intake (any thread). */
    void fail (int code) noexcept
    {
        int expected = 0;
        status.compare_exchange_strong (expected, code);
        running.store (false, std::memory_order_release);
    }

    void pushBlock (const engine::PluginRenderContext& rc) noexcept;
    /** Moves up to one drain's worth of frames to the threaded writer; the number moved. */
    int drainOnce() noexcept;

    // The result is the wait in milliseconds before the next call: 0 while frames are moving, 2
    // when none could be moved, 20 once writing has failed.
    int useTimeSlice() override
    {
        if (writeFailed.load())
        {
            fail (integrity);
            return 20;
        }

        return drainOnce() > 0 ? 0 : 2;
    }

    juce::String stop();

    // Read by the audio thread, so shared flags are atomics.
    std::atomic<bool> running { false };
    std::atomic<int> status { 0 };
    // Also the position, counted from the armed start, at which the next block has to begin.
    std::atomic<juce::int64> capturedFrames { 0 };
    double sampleRate = 48000.0;
    double startTime = 0.0;
    int numChannels = 2;
    // Stays true after a failure, until stop has closed the file.
    bool open = false;
    bool completed = false;
    juce::File file;
    juce::AudioBuffer<float> fifoBuffer;
    std::unique_ptr<juce::AbstractFifo> fifo;
    std::atomic<bool> writeFailed { false };
    std::atomic<juce::int64> writtenFrames { 0 };
    std::shared_ptr<CaptureWorker> worker;
    // Declared after the atomics and the worker it uses, so it is destroyed before them.
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> threadedWriter;
};

// Takes a block only if it continues the take exactly. The checks come before the copy, so a block
// that fails adds no frames to the FIFO.
void SongAudioCapturePlugin::Impl::pushBlock (const engine::PluginRenderContext& rc) noexcept
{
    const auto n = rc.bufferNumSamples;

    if (! running.load (std::memory_order_acquire) || n <= 0 || ! rc.isPlaying)
        return;

    if (rc.isRendering)
        return fail (offlineRender);

    const auto t0 = rc.editTime.getStart(), t1 = rc.editTime.getEnd();

    // Bounding the offset first keeps the sample position within int64: 1e8 seconds at 384000 Hz
    // is 3.84e13.
    if (! std::isfinite (t0) || ! std::isfinite (t1) || std::abs (t0 - startTime) > maxTimeOffsetSeconds
        || std::abs ((t1 - t0) * sampleRate - n) > blockLengthTolerance)
        return fail (discontinuous);

    // Negative while playback is still before the start: at 48000 Hz, a start of 2.0 s and a block
    // at 1.995 s give -240.
    const auto pos = (juce::int64) std::llround (sampleRate * (t0 - startTime));
    const auto captured = capturedFrames.load (std::memory_order_relaxed);

    // A block wholly before the start is pre-roll and ignored; once frames have been captured it
    // means playback jumped back.
    if (pos + n <= 0)
    {
        if (captured != 0)
            fail (discontinuous);

        return;
    }

    // Cuts the pre-roll off the block that crosses the start: pos -240 with n 512 gives skip 240
    // and count 272, and pos + skip is 0, the first frame.
    const auto skip = (int) std::max<juce::int64> (0, -pos);
    const auto count = n - skip;

    // After those 272 frames the next block must land on 272; a loop gives less, a skipped block
    // more.
    if (pos + skip != captured)
        return fail (discontinuous);

    const auto* buffer = rc.destBuffer;

    if (rc.bufferStartSample < 0 || (buffer != nullptr && buffer->getNumSamples() - n < rc.bufferStartSample)
        || (juce::int64) rc.bufferStartSample + skip > std::numeric_limits<int>::max())
        return fail (invalidBuffer);

    if (fifo->getFreeSpace() < count)
        return fail (overflow);

    // A missing buffer or one without channels is recorded as silence, so the take keeps its
    // length.
    const auto sourceChannels = buffer != nullptr ? buffer->getNumChannels() : 0;
    const auto first = rc.bufferStartSample + skip;

    for (int c = 0; c < numChannels && sourceChannels > 0; ++c)
    {
        // A mono source feeds both channels of a stereo take; source channels beyond numChannels
        // are ignored.
        const auto* source = buffer->getReadPointer (std::min (c, sourceChannels - 1), first);

        for (int i = 0; i < count; ++i)
            if (! std::isfinite (source[i]))
                return fail (nonFinite);
    }

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo->prepareToWrite (count, start1, size1, start2, size2);

    if (size1 + size2 != count)
        return fail (overflow);

    for (int c = 0; c < numChannels; ++c)
    {
        if (sourceChannels == 0)
        {
            fifoBuffer.clear (c, start1, size1);

            if (size2 > 0)
                fifoBuffer.clear (c, start2, size2);

            continue;
        }

        const auto* source = buffer->getReadPointer (std::min (c, sourceChannels - 1), first);
        fifoBuffer.copyFrom (c, start1, source, size1);

        if (size2 > 0)
            fifoBuffer.copyFrom (c, start2, source + size1, size2);
    }

    // Makes the frames visible to the drain, so the copy has to be finished by now.
    fifo->finishedWrite (size1 + size2);
    capturedFrames.store (captured + count, std::memory_order_release);
}

// Moves only the first contiguous stretch; frames that wrapped to the start of the buffer go with
// the next call. When the threaded writer has no room, finishedRead is not called and the same
// frames are offered again.
int SongAudioCapturePlugin::Impl::drainOnce() noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo->prepareToRead (std::min (fifo->getNumReady(), maxFramesPerDrain), start1, size1, start2, size2);

    if (size1 <= 0)
        return 0;

    // Two entries are enough because startCapture accepts one or two channels only.
    const float* channels[2] {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = fifoBuffer.getReadPointer (c, start1);

    if (! threadedWriter->write (channels, size1))
        return 0;

    fifo->finishedRead (size1);
    return size1;
}

juce::String SongAudioCapturePlugin::Impl::stop()
{
    running.store (false, std::memory_order_release);

    // With nothing open only the message is left to give, such as notPrepared after arming without
    // a start.
    if (! open)
        return messageForStatus (status.load(), false);

    // Waits for a slice in progress, so from here on this thread is the only reader of the FIFO.
    worker->thread.removeTimeSliceClient (this);
    const auto began = juce::Time::getMillisecondCounterHiRes();

    // The sleep lets the worker thread empty the threaded writer's full buffer. The time limit is
    // checked only when no frame could be moved.
    while (fifo->getNumReady() > 0 && ! writeFailed.load())
    {
        if (drainOnce() > 0)
            continue;

        if (juce::Time::getMillisecondCounterHiRes() - began >= maxStopDrainMs)
        {
            fail (integrity);
            break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // Must precede worker.reset, as the threaded writer runs on that thread, and the checks below,
    // as its last writes can change writtenFrames and writeFailed.
    threadedWriter.reset(); // writes what it buffers, then the checked writer flushes and closes the file
    worker.reset();
    open = false;

    const auto captured = capturedFrames.load();

    // fail keeps an earlier code, so a take that broke before its first frame reports that cause
    // instead of empty.
    if (captured == 0)
        fail (empty);
    else if (writeFailed.load() || writtenFrames.load() != captured)
        fail (integrity);

    // Compares the closed file's format, length, channels and rate with the capture; the samples
    // themselves are not compared.
    if (status.load() == 0)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr || ! reader->usesFloatingPointData || reader->lengthInSamples != captured
            || (int) reader->numChannels != numChannels || std::abs (reader->sampleRate - sampleRate) > 0.001)
            fail (integrity);
    }

    completed = status.load() == 0;

    if (completed)
        return {};

    file.deleteFile();
    return messageForStatus (status.load(), writeFailed.load());
}

//==============================================================================
SongAudioCapturePlugin::SongAudioCapturePlugin (const engine::PluginCreationInfo& info)
    : engine::Plugin (info), impl (std::make_unique<Impl>())
{
}

// Takes the client off the shared thread before impl is destroyed; the file of a good take stays
// on disk.
SongAudioCapturePlugin::~SongAudioCapturePlugin()
{
    if (impl->open)
        impl->stop();
}

void SongAudioCapturePlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    lastInitialisedRate = info.sampleRate;

    // Applies to a capture that is open but not yet armed too, since its file already has a fixed
    // rate.
    if (impl->open && std::abs (info.sampleRate - impl->sampleRate) > 0.001)
        impl->fail (rateChanged);
}

void SongAudioCapturePlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept { impl->pushBlock (rc); }

juce::String SongAudioCapturePlugin::startCapture (const juce::File& file, double sampleRate, int numChannels,
                                                   int fifoFrames)
{
    auto& d = *impl;

    if (d.running.load())
        return "Stop playback and finish the current capture first.";

    // Reached when a capture was never armed or has failed; its message is not passed on.
    if (d.open)
        d.stop();

    if (! std::isfinite (sampleRate) || sampleRate < 8000.0 || sampleRate > 384000.0
        || (numChannels != 1 && numChannels != 2))
        return "Audio capture requires a supported sample rate and one or two channels.";

    // Refusing existing files means the deletions here and in stop only remove a file this capture
    // created.
    if (file == juce::File() || file.getFullPathName().isEmpty() || file.exists())
        return "Audio capture needs a new output file.";

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return made.getErrorMessage();

    auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);

    if (! stream->openedOk())
    {
        file.deleteFile();
        return "The audio capture file could not be created.";
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));

    // On failure the stream still belongs to this method, and it is closed before the file is
    // deleted.
    if (writer == nullptr)
    {
        stream.reset();
        file.deleteFile();
        return "The floating-point audio writer could not be created.";
    }

    stream.release(); // the writer owns it now

    d.file = file;
    d.sampleRate = sampleRate;
    d.numChannels = numChannels;
    d.status.store (0);
    d.writeFailed.store (false);
    d.writtenFrames.store (0);
    d.capturedFrames.store (0);
    d.completed = false;
    d.startTime = 0.0;

    // The default at 44100 Hz is 88200 frames; only a requested size is limited.
    const auto frames =
        fifoFrames <= 0 ? (int) std::ceil (2.0 * sampleRate) : juce::jlimit (minFifoFrames, maxFifoFrames, fifoFrames);

    // AbstractFifo keeps one slot empty to tell full from empty, so frames + 1 slots hold frames.
    if (d.fifoBuffer.getNumChannels() != numChannels || d.fifoBuffer.getNumSamples() != frames + 1)
        d.fifoBuffer.setSize (numChannels, frames + 1);

    d.fifoBuffer.clear();
    d.fifo = std::make_unique<juce::AbstractFifo> (frames + 1);
    d.worker = CaptureWorker::getShared();

    auto checked = std::make_unique<CheckedWriter> (std::move (writer), d.writeFailed, d.writtenFrames);
    d.threadedWriter = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (
        checked.release(), d.worker->thread, std::max (frames, threadedWriterMinimumSamples));
    // Counted in samples, so the file is flushed about once per second of audio.
    d.threadedWriter->setFlushInterval ((int) sampleRate);

    d.open = true;
    // Comes last because the writer thread may call useTimeSlice at once, which needs the FIFO and
    // the threaded writer.
    d.worker->thread.addTimeSliceClient (&d, 0);
    return {};
}

void SongAudioCapturePlugin::armCapture (double startSeconds)
{
    auto& d = *impl;

    if (! d.open)
        return d.fail (notPrepared);

    if (! std::isfinite (startSeconds) || startSeconds < 0.0 || startSeconds > maxTimeOffsetSeconds)
        return d.fail (invalidStart);

    // A failed capture cannot be armed again; it takes a new startCapture to clear the status.
    if (d.status.load() != 0)
        return;

    if (d.capturedFrames.load() != 0)
        return d.fail (discontinuous);

    // startTime is a plain double, so it is set before the release store that pushBlock reads with
    // acquire.
    d.startTime = startSeconds;
    d.running.store (true, std::memory_order_release);
}

juce::String SongAudioCapturePlugin::stopCapture() { return impl->stop(); }

juce::File SongAudioCapturePlugin::getCapturedFile() const { return impl->completed ? impl->file : juce::File(); }
double SongAudioCapturePlugin::getCaptureSampleRate() const noexcept { return impl->sampleRate; }
juce::int64 SongAudioCapturePlugin::getCapturedSampleCount() const noexcept { return impl->capturedFrames.load(); }
int SongAudioCapturePlugin::getStatus() const noexcept { return impl->status.load(); }

int SongAudioCapturePlugin::getFifoCapacity() const noexcept
{
    return impl->fifo != nullptr ? impl->fifo->getTotalSize() - 1 : 0;
}

juce::String SongAudioCapturePlugin::messageForStatus (int status, bool writeFailed)
{
    // A disk failure outranks the code: an overflow followed by a failed write is reported as a
    // disk problem.
    if (writeFailed)
        return "The audio capture could not be written completely to disk.";

    switch (status)
    {
        case 0: return {};
        case notPrepared: return "Prepare an audio capture before starting playback.";
        case invalidStart: return "The audio capture start time is invalid.";
        case rateChanged: return "The audio device sample rate changed during capture.";
        case discontinuous:
            return "Playback moved or skipped samples during capture. Start a new take without seeking or looping.";
        case scrubbing: return "Scrubbing cannot be captured as a continuous song take.";
        case offlineRender: return "A live song take cannot continue during offline rendering.";
        case invalidBuffer: return "The audio source supplied an invalid capture buffer.";
        case nonFinite: return "The audio source produced a non-finite sample; the take was not committed.";
        case overflow:
            return "The audio capture buffer filled before disk writing caught up. The take was not committed.";
        case integrity: return "The completed audio capture failed its file integrity check.";
        case empty: return "The take contains no captured audio samples.";
        default: return "The audio capture failed.";
    }
}

} // namespace kalvo::song
