/*
 * Turns a captured waveform node into one stereo source file that the job's block loop can read
 * back. commitWaveformLanes places each enabled lane as a wave clip on a track of the private edit
 * and prepares an offline render of that edit; this happens while the job is prepared.
 * renderWaveformSource later runs that render in steps into the source file, watching for
 * cancellation. Problems in the first step are left in the job's error, while the second returns
 * its refusal directly.
 */
#include "song/nativejob/SongNativeAudioJobImpl.h"

#include "composition/sampling/Waveform.h"
#include "engine/AudioFileManager.h"
#include "engine/Engine.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
constexpr int soundTouchStretchMode = 4;
constexpr float minLaneGainDb = -100.0f;
constexpr int maxLoops = 1 << 30;
const juce::String laneFailure ("A captured waveform lane has invalid playback settings");

// Zero and negative scales go straight to the floor, since their logarithm is not a finite number.
// A scale of 0.5 gives about -6 dB, and 0.000001 would give -120 dB and is held at -100.
float laneGainDb (float gainScale)
{
    return gainScale > 0.0f ? std::max (minLaneGainDb, 20.0f * std::log10 (gainScale)) : minLaneGainDb;
}
} // namespace

void SongNativeAudioJob::Impl::commitWaveformLanes (Waveform& node)
{
    using Kind = SongCompileResult::Kind;

    // Written as "not greater than zero" so that NaN is refused along with zero and negative
    // lengths.
    if (! node.audioFile.existsAsFile() || ! (node.lengthInSeconds > 0.0) || ! std::isfinite (node.length)
        || ! (node.length > 0.0))
        return setError ("The captured waveform sample is missing or invalid", Kind::failed);

    const auto duration = recipe.lengthBeats * 60.0 / context.tempo;
    // Ratio that fits the sample to its length in beats: a 2 s sample spread over 8 beats at 120
    // bpm must last 4 s, so it plays at 0.5.
    const auto stretch = node.lengthInSeconds / (node.length * 60.0 / context.tempo);
    const auto endOrLength = [&node] (double v) { return v < 0.0 ? node.length : v; };
    // The playable region, in beats, is where the sample range and the loop range overlap. A
    // negative end stands for the node's full length.
    const auto regionStart = std::max (node.loopStart, node.sampleStart);
    const auto regionEnd = std::min (endOrLength (node.sampleEnd), endOrLength (node.loopEnd));

    for (const auto& lane : node.lanes)
    {
        // Comes before the checks, so bad settings in a disabled lane do not refuse the job.
        if (! lane.enabled)
            continue;

        const auto speed = (double) lane.speedRatio * stretch;

        if (! std::isfinite (speed) || ! (speed > 0.0) || ! std::isfinite (lane.gainScale))
            return setError (laneFailure, Kind::failed);

        // Each lane gets its own track because its gain is set on the track's volume plugin.
        edit->ensureNumberOfAudioTracks (edit->getNumAudioTracks() + 1);
        auto* track = edit->getAudioTracks().getLast();
        auto clip = track->insertWaveClip ("Committed waveform", node.audioFile, 0.0, duration, 0.0, false);

        if (clip == nullptr)
            return setError ("Could not create the isolated waveform clip", Kind::failed);

        clip->setSpeedRatio (speed);
        clip->setTimeStretchMode (node.timeStretchMode == 1 ? soundTouchStretchMode : 0);
        clip->setIsReversed (lane.direction == 1);
        engine.getAudioFileManager().checkFileForChanges (node.audioFile);

        if (! std::isfinite (regionStart) || regionStart < 0.0 || ! std::isfinite (regionEnd)
            || ! (regionEnd > regionStart) || regionEnd > node.length)
            return setError ("The captured waveform loop region is invalid", Kind::failed);

        // The stretch cancels out, leaving the beat length divided by the lane's own ratio: 0.5 s
        // at 120 bpm with ratio 1, and 0.25 s with ratio 2.
        const auto secondsPerBeat = node.lengthInSeconds / node.length / speed;

        if (lane.looping)
        {
            // The engine's clips loop a counted number of times: enough to fill the job.
            const auto loopSeconds = (regionEnd - regionStart) * secondsPerBeat;
            clip->setLoopRange ({ regionStart * secondsPerBeat, regionEnd * secondsPerBeat });
            // Rounded up so that the last pass reaches the end: 8 s filled by a 3 s loop needs 3
            // passes. The limit is applied while the value is still a double, since a tiny loop
            // could give a count too large for int.
            clip->setNumberOfLoops ((int) std::min (std::ceil (duration / loopSeconds), (double) maxLoops));
            clip->setPosition (0.0, duration, 0.0);
        }
        else
        {
            clip->setNumberOfLoops (0);
            // Plays the region once from the start of the take, cut at the job's end, with the
            // region's start as the offset into the clip.
            clip->setPosition (0.0, std::min ((regionEnd - regionStart) * secondsPerBeat, duration),
                               std::max (0.0, regionStart * secondsPerBeat));
        }

        if (auto* volume = track->getVolumePlugin())
            volume->setVolumeDb (laneGainDb (lane.gainScale));
    }

    engine::OfflineRender::Parameters params;
    params.destFile = sourceFile;
    params.bitDepth = 32;
    params.blockSize = blockSize;
    params.sampleRate = sampleRate;
    params.time = { 0.0, duration };
    params.numChannels = 2;
    waveformRender = std::make_unique<engine::OfflineRender> (*edit, params);

    if (waveformRender->getError().isNotEmpty())
        setError (waveformRender->getError(), Kind::failed);
}

std::optional<SongCompileResult> SongNativeAudioJob::Impl::renderWaveformSource (const std::atomic<bool>* cancelFlag)
{
    using Kind = SongCompileResult::Kind;
    // An existing file must go first, because a JUCE FileOutputStream appends to it.
    sourceFile.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (sourceFile, 32768);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (stream->openedOk())
        writer.reset (wavFormat.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));

    if (writer == nullptr)
    {
        // The stream is closed before the file is deleted, as an open file cannot be removed on
        // some platforms.
        stream.reset();
        deleteWorkFiles();
        return SongCompileResult::refuse (Kind::failed, "The isolated waveform render produced no readable audio");
    }

    // Released only once a writer exists; until then the unique_ptr still has to free the stream.
    stream.release(); // the writer owns it now
    bool writeFailed = false;
    const auto sink = [&] (const juce::AudioBuffer<float>& block, int n)
    {
        writeFailed = ! writer->writeFromAudioSampleBuffer (block, 0, n);
        return ! writeFailed;
    };

    while (waveformRender->canContinue())
    {
        if (cancelFlag != nullptr && cancelFlag->load())
        {
            waveformRender->stop ("cancelled");
            writer.reset();
            deleteWorkFiles();
            return SongCompileResult::refuse (Kind::cancelled, "Native audio generation cancelled");
        }

        waveformRender->renderBlocks (64, sink);
        progress.store (0.5 * waveformRender->getProgress(), std::memory_order_relaxed); // the blocks are the rest
    }

    // Destroying the writer completes the WAV header and closes the file, which renderTake opens
    // for reading next.
    writer.reset();

    if (writeFailed)
    {
        deleteWorkFiles();
        return SongCompileResult::refuse (Kind::failed, "The isolated waveform render produced no readable audio");
    }

    if (const auto failure = waveformRender->getError(); failure.isNotEmpty())
    {
        deleteWorkFiles();
        return SongCompileResult::refuse (Kind::failed, failure);
    }

    // An empty optional means success; a value is a refusal that the caller passes on, with the
    // work files already deleted.
    return {};
}

} // namespace kalvo::song
