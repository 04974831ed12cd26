/*
 * Renders the project offline, block by block, into an audio file while measuring its levels.
 * start() checks the settings, opens the file and puts the transport into offline rendering;
 * renderFor() then works in time slices so that the caller can stay responsive, and run() loops
 * over it until the end. Each rendered block goes through measure() and then to the writer. An
 * export runs once: it ends as finished, failed or cancelled, and each of these paths goes through
 * endRender() to give the transport back.
 */
#include "core/recording/ProjectAudioExport.h"

#include "base/AtomicFileWrite.h"
#include "base/Logger.h"
#include "composition/clock/Transport.h"
#include "composition/nodes/NodeGraph.h"
#include "core/tracks/NodeTracks.h"
#include "engine/Edit.h"
#include "engine/OfflineRender.h"
#include "mastering/TruePeakEstimator.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

namespace
{
constexpr int exportChannels = 2;
}

ProjectAudioExport::ProjectAudioExport (Transport& t, NodeGraph& g, NodeTracks& n, const AudioExportSettings& s)
    : transport (t), graph (g), tracks (n), settings (s)
{
}

ProjectAudioExport::~ProjectAudioExport()
{
    // A finished or failed export has already released its render, writer and file, so only the
    // other states need cancelling.
    if (state == State::rendering || state == State::notStarted)
        cancel();
}

double ProjectAudioExport::findSongLengthBeats (Transport& t)
{
    const auto end = t.findPlaybackEnd();
    // The comparison also turns NaN into 0, so callers get a non-negative length.
    return end > 0.0 ? end : 0.0;
}

juce::Array<const engine::AudioTrack*> ProjectAudioExport::collectNodeTracks (const NodeGraph& graph,
                                                                              const NodeTracks& nodeTracks,
                                                                              const juce::Array<juce::Uuid>& ids)
{
    juce::Array<const engine::AudioTrack*> result;

    for (const auto& id : ids)
        if (auto* node = graph.findNode (id))
            for (auto* track : nodeTracks.findAllTracksForNode (node))
                result.addIfNotAlreadyThere (track);

    return result;
}

bool ProjectAudioExport::start()
{
    // A repeated call does not restart anything: it reports true while rendering and false once
    // the export has ended.
    if (state != State::notStarted)
        return state == State::rendering;

    auto* edit = tracks.getEdit();

    if (edit == nullptr)
    {
        fail ("The project has no edit to render");
        return false;
    }

    // The negated comparison rejects NaN as well as zero and negative lengths; isfinite() rejects
    // infinity.
    if (! (settings.lengthBeats > 0.0) || ! std::isfinite (settings.lengthBeats))
    {
        fail ("Choose a length of at least one beat");
        return false;
    }

    engine::OfflineRender::Parameters params;
    params.sampleRate = settings.sampleRate;
    params.blockSize = settings.blockSize;
    params.numChannels = exportChannels;

    if (! settings.nodeIds.isEmpty())
    {
        params.tracks = collectNodeTracks (graph, tracks, settings.nodeIds);

        // An empty id list also leaves params.tracks empty, so a selection without tracks has to
        // fail here, or the renderer could not tell it from an export without a selection.
        if (params.tracks.isEmpty())
        {
            fail ("The selected nodes make no sound of their own to export");
            return false;
        }
    }

    file = std::make_unique<AtomicFileWriter> (settings.target);
    juce::String reason;

    if (! file->open (&reason))
    {
        fail (reason);
        return false;
    }

    auto stream = file->releaseStream();
    writer = createAudioExportWriter (settings.format, stream, settings.sampleRate, exportChannels);

    if (writer == nullptr)
    {
        fail ("Cannot write " + getAudioExportFormatName (settings.format) + " at "
              + juce::String (settings.sampleRate, 0) + " Hz");
        return false;
    }

    truePeak = std::make_unique<mastering::TruePeakEstimator> (settings.sampleRate, exportChannels);
    // The flag is set right after the transport enters offline rendering, so that fail() undoes it
    // if the renderer cannot be set up below.
    transport.beginOfflineRender();
    projectRendering = true;

    // The tempo map is the one the render plays: bar 1 to the chosen length along it.
    lengthSeconds = edit->tempoSequence.beatsToTime (settings.lengthBeats);
    params.time = { 0.0, lengthSeconds };
    // Moves the transport's clock to the end of each block before that block is rendered. The
    // callback captures this object, which owns the render and destroys it in endRender().
    params.beforeBlock = [this] (juce::Range<double> block) { transport.advanceClockForRender (block.getEnd()); };

    render = std::make_unique<engine::OfflineRender> (*edit, params);

    if (render->getError().isNotEmpty())
    {
        fail (render->getError());
        return false;
    }

    state = State::rendering;
    KALVO_LOG_INFO ("Export: rendering %.3f s to %s", lengthSeconds, settings.target.getFullPathName().toRawUTF8());
    return true;
}

ProjectAudioExport::State ProjectAudioExport::renderFor (double maxMilliseconds)
{
    if (state == State::notStarted && ! start())
        return state;

    if (state != State::rendering)
        return state;

    const auto sink = [this] (const juce::AudioBuffer<float>& block, int numSamples)
    {
        // Measured before writing, so the levels describe the float render and not the samples as
        // converted to the file's bit depth.
        measure (block, numSamples);

        if (writer->writeFromAudioSampleBuffer (block, 0, numSamples))
            return true;

        // Records that the stop came from the file, so that the failure below reports a write
        // error instead of the renderer's own.
        writeFailed = true;
        return false;
    };

    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    // At least one block is rendered per call, even with a limit of 0, so repeated calls always
    // advance. The time is checked between blocks, so a call can overrun by the length of one
    // block.
    do
    {
        if (! render->renderBlocks (1, sink))
            break;
    } while (juce::Time::getMillisecondCounterHiRes() - startMs < maxMilliseconds);

    if (render->isFinished())
        finishFile();
    else if (! render->canContinue())
        fail (writeFailed ? "Could not write " + settings.target.getFullPathName() : render->getError());

    return state;
}

bool ProjectAudioExport::run()
{
    while (renderFor (1000.0) == State::rendering)
    {
    }

    return state == State::finished;
}

void ProjectAudioExport::measure (const juce::AudioBuffer<float>& block, int numSamples)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* samples = block.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto magnitude = std::abs (samples[i]);
            peak = std::max (peak, magnitude);

            // Exactly 1.0 is still full scale and not counted. Channels count separately: 1.2 on
            // the left and -1.1 on the right at the same instant add two.
            if (magnitude > 1.0f)
                ++levels.samplesOverFullScale;
        }
    }

    truePeak->process (block, numSamples);
}

void ProjectAudioExport::finishFile()
{
    endRender();
    // The estimator is flushed before its peak is read, so the end of the audio is included.
    truePeak->flush();
    // The linear peak becomes decibels with a floor of -100: 0.5 gives about -6.02 dB, and silence
    // gives -100.
    levels.peakDb = juce::Decibels::gainToDecibels (peak, -100.0f);
    levels.truePeakDb = juce::Decibels::gainToDecibels ((float) truePeak->getPeak(), -100.0f);

    // The writer completes the file's header when it goes.
    writer.reset();
    juce::String reason;

    if (! file->commit (! writeFailed, &reason))
    {
        // fail() calls endRender() a second time, which does nothing now that the render is gone
        // and the flag is cleared.
        fail (reason);
        return;
    }

    file.reset();
    state = State::finished;
    KALVO_LOG_INFO ("Export: wrote %s (%s)", settings.target.getFullPathName().toRawUTF8(),
                    levels.describe (settings.format).toRawUTF8());
}

void ProjectAudioExport::cancel()
{
    // Also accepted before start(), which then refuses to run because the state is no longer
    // notStarted.
    if (state != State::rendering && state != State::notStarted)
        return;

    endRender();
    // The writer goes before the file object, as it still holds the stream taken from it. The file
    // object then goes without the commit() that finishFile() makes.
    writer.reset();
    file.reset();
    state = State::cancelled;
    KALVO_LOG_INFO ("Export cancelled: %s", settings.target.getFullPathName().toRawUTF8());
}

void ProjectAudioExport::fail (const juce::String& reason)
{
    endRender();
    writer.reset();
    file.reset();
    state = State::failed;
    error = reason;
    KALVO_LOG_WARN ("Export failed: %s", reason.toRawUTF8());
}

void ProjectAudioExport::endRender()
{
    // The render is destroyed while the transport is still in offline mode, since its block
    // callback drives that transport. The flag then pairs each beginOfflineRender() with exactly
    // one endOfflineRender(), however often this runs.
    render.reset();

    if (projectRendering)
    {
        projectRendering = false;
        transport.endOfflineRender();
    }
}

double ProjectAudioExport::getProgress() const noexcept
{
    if (state == State::finished)
        return 1.0;

    // The render no longer exists after a failure or cancellation, so progress drops back to 0
    // there; the finished state is handled above for the same reason.
    return render != nullptr ? render->getProgress() : 0.0;
}

} // namespace kalvo
