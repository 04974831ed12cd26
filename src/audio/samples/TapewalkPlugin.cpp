/*
 * Plays short, faded grains of a source around a pointer position and copies the result into a
 * record buffer. Each block reads the atomic controls once, starts or ends scrubbing by comparing
 * scrubbing with wasScrubbing, then renders frame by frame, going back to the pointer whenever a
 * grain runs out. A take begins with prepareRecordBuffer, grows block by block through
 * recordPosition and is closed by finishRecording, with recordLock keeping the last block and the
 * reader apart.
 */
#include "audio/samples/TapewalkPlugin.h"

#include "base/Logger.h"
#include "engine/AudioFileDecoder.h"

namespace kalvo
{

TapewalkPlugin::TapewalkPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}

TapewalkPlugin::~TapewalkPlugin() = default;

bool TapewalkPlugin::loadFromFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    auto decoded = engine::AudioFileDecoder::decodeFile (file, formats);

    if (! decoded.wasOk())
    {
        KALVO_LOG_WARN ("TapewalkPlugin::loadFromFile  -  failed to read '%s': %s", file.getFullPathName().toRawUTF8(),
                        decoded.error.toRawUTF8());
        return false;
    }

    // A new snapshot is built and published whole, so a block sees either the old source or the
    // new one. No slice markers are set here.
    auto snapshot = std::make_shared<NodeAudioSnapshot>();
    snapshot->buffer = decoded.buffer;
    snapshot->sampleRate = decoded.sampleRate;
    KALVO_LOG_INFO ("TapewalkPlugin::loadFromFile  -  loaded %d samples, %d ch, SR=%.0f",
                    decoded.buffer->getNumSamples(), decoded.buffer->getNumChannels(), decoded.sampleRate);
    snapshots.publish (std::move (snapshot));
    return true;
}

void TapewalkPlugin::setAudioSnapshot (NodeAudioSnapshotPtr snapshot) { snapshots.publish (std::move (snapshot)); }

void TapewalkPlugin::prepareRecordBuffer (double sampleRate)
{
    recordSampleRate = sampleRate;
    // At 48000 Hz this is 2,880,000 frames. The buffer is reallocated only when its size changes.
    const auto frames = juce::jmax (1, (int) (recordSeconds * sampleRate));

    if (recordBuffer.getNumChannels() != 2 || recordBuffer.getNumSamples() != frames)
        recordBuffer.setSize (2, frames);

    if (! recordBuffer.hasBeenCleared())
        recordBuffer.clear();

    // Blocks continue from this position, so scrubbing again without a call to this method appends
    // to the take.
    recordPosition.store (0);
}

int TapewalkPlugin::finishRecording() noexcept
{
    scrubbing.store (false);
    // A block that read scrubbing before the store above may still be writing: it holds the
    // lock until it is done, and every later block sees scrubbing off and records nothing.
    recordLock.lock();
    // Read under the lock, because a recording block stores its count before letting go of it.
    const auto recorded = recordPosition.load();
    recordLock.unlock();
    return recorded;
}

void TapewalkPlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    // A changed device rate discards the take, while an unchanged one keeps it. The second branch
    // covers the first call at the default rate, when the buffer is still empty.
    if (info.sampleRate > 0.0 && std::abs (info.sampleRate - recordSampleRate) > 1.0)
        prepareRecordBuffer (info.sampleRate);
    else if (recordBuffer.getNumSamples() == 0)
        prepareRecordBuffer (recordSampleRate);

    deviceRate = info.sampleRate;
    KALVO_LOG_INFO ("TapewalkPlugin::initialise  -  device SR=%.0f, source=%s", info.sampleRate,
                    snapshots.getLatest()->getNumFrames() > 0 ? "valid" : "empty");
}

int TapewalkPlugin::findSlice (const NodeAudioSnapshot& snapshot, double framePosition) const noexcept
{
    int found = 0;
    const auto frame = (juce::int64) framePosition;

    // The last marker at or before the frame wins, which relies on ascending markers: with 0, 1000
    // and 5000, frame 1200 gives 1. A frame before the first marker gives 0.
    for (size_t i = 0; i < snapshot.sliceMarkers.size(); ++i)
        if (frame >= snapshot.sliceMarkers[i])
            found = (int) i;

    return found;
}

void TapewalkPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr)
        return;

    // Taken before scrubbing is read, so that finishRecording's wait covers every block that saw it on.
    const TryLock::ScopedTry recordAccess (recordLock);
    const auto& source = snapshots.acquire();
    auto& dest = *rc.destBuffer;
    const auto start = rc.bufferStartSample;
    const auto count = rc.bufferNumSamples;

    for (int c = 0; c < dest.getNumChannels(); ++c)
        dest.clear (c, start, count);

    const auto length = source.getNumFrames();
    const auto isScrubbing = scrubbing.load();

    // Interpolation needs two frames. The output is already cleared, so returning here leaves
    // silence and the playhead where it was.
    if (length < 2 || source.buffer->getNumChannels() < 1 || (! isScrubbing && ! wasScrubbing))
        return;

    auto step = rate.load (std::memory_order_relaxed);
    step = std::isfinite (step) ? step : 1.0;

    if (deviceRate > 0.0)
        step *= source.sampleRate / deviceRate;

    const auto grainMs = grainLengthMs.load (std::memory_order_relaxed);
    // 100 ms of a 44100 Hz source gives 4410 frames. The upper limit keeps the conversion to int
    // in range.
    const auto grainFrames =
        juce::jmax (minGrainFrames, (int) juce::jlimit (0.0, 1.0e7, (double) grainMs * 0.001 * source.sampleRate));
    auto pointer = target.load (std::memory_order_relaxed);
    pointer = std::isfinite (pointer) ? juce::jlimit (0.0, 1.0, pointer) : 0.0;
    const auto hasMarkers = ! source.sliceMarkers.empty();

    if (isScrubbing && ! wasScrubbing)
    {
        // The first grain starts exactly at the pointer; recording its slice here means that only
        // a later move into another slice snaps.
        readPosition = (length - 1) * pointer;
        grainFramesLeft = grainFrames;
        fadeInCounter = fadeFrames;

        if (hasMarkers)
            currentSlice = findSlice (source, readPosition);

        wasScrubbing = true;
    }
    else if (! isScrubbing)
    {
        wasScrubbing = false;
        return;
    }

    const auto& buffer = *source.buffer;
    const auto sourceChannels = buffer.getNumChannels();
    // Without the lock (the editor is taking the take) the block plays but records nothing.
    const auto recordLength = recordAccess.ownsLock() ? recordBuffer.getNumSamples() : 0;
    auto recorded = recordPosition.load (std::memory_order_relaxed);

    for (int j = 0; j < count; ++j)
    {
        if (grainFramesLeft < 1)
        {
            readPosition = (length - 1) * pointer;

            if (hasMarkers)
            {
                const auto slice = findSlice (source, readPosition);

                // Only the grain that enters a new slice snaps. With markers at 0 and 22050,
                // moving the pointer from frame 10000 to 30000 starts one grain at 22050 and the
                // following ones at 30000.
                if (slice != currentSlice)
                {
                    currentSlice = slice;
                    readPosition = (double) source.sliceMarkers[(size_t) slice];
                }
            }

            grainFramesLeft = grainFrames;
            fadeInCounter = fadeFrames;
        }

        // Leaves room for the read of k + 1; a grain that runs past the end holds the last but one
        // frame.
        const auto clamped = juce::jlimit (0.0, (double) (length - 2), readPosition);
        const auto k = (int) clamped;
        const auto t = (float) (clamped - k);
        auto a = 1.0f;

        if (fadeInCounter >= 1)
            a = 1.0f - (float) fadeInCounter-- / (float) fadeFrames;

        // The two fades multiply, so a grain of the minimum 64 frames peaks at a quarter of full
        // gain, halfway through.
        if (grainFramesLeft <= fadeFrames)
            a *= (float) grainFramesLeft / (float) fadeFrames;

        for (int ch = 0; ch < dest.getNumChannels(); ++ch)
        {
            const auto* x = buffer.getReadPointer (juce::jmin (ch, sourceChannels - 1));
            const auto s = (x[k] + (x[k + 1] - x[k]) * t) * a;
            dest.getWritePointer (ch)[start + j] += s;

            // Once the buffer is full, playing goes on and recording stops. Output channels above
            // the second share record channel 1.
            if (recorded < recordLength)
                recordBuffer.setSample (juce::jmin (ch, 1), recorded, s);
        }

        if (recorded < recordLength)
            ++recorded;

        --grainFramesLeft;
        readPosition += step;
    }

    if (recordAccess.ownsLock())
        recordPosition.store (recorded);

    playhead.store ((float) (readPosition / (double) length), std::memory_order_relaxed);
}

} // namespace kalvo
