/*
 * Drives an OfflineRender to its end and passes the audio to a sink. The buffer and file versions
 * both go through render and differ only in their sinks: one copies blocks end to end, the other
 * feeds a WAV writer. Errors travel back as text, with an empty string for success.
 */
#include "engine/Renderer.h"

#include "base/AtomicFileWrite.h"
#include "base/MessageThread.h"
#include "base/Logger.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/OfflineRender.h"

#include <limits>

namespace kalvo::engine
{

// Blocks the caller until renderBlocks returns false; the error is read only then, as the loop
// itself does not tell success from failure.
juce::String Renderer::render (Edit& edit, const Parameters& params,
                               const std::function<bool (const juce::AudioBuffer<float>&, int)>& sink)
{
    OfflineRender render (edit, params);

    while (render.renderBlocks (std::numeric_limits<int>::max(), sink))
    {
    }

    return render.getError();
}

juce::String Renderer::renderToBuffer (Edit& edit, const Parameters& params, juce::AudioBuffer<float>& result)
{
    // For example, 2.5 s at 48000 Hz gives 120000 samples.
    auto total = (int) std::llround (params.time.getLength() * params.sampleRate);
    result.setSize (juce::jmax (1, params.numChannels), juce::jmax (0, total));
    // setSize need not zero the memory, so whatever a stopped render did not reach stays silent.
    result.clear();
    int written = 0;

    return render (edit, params,
                   [&] (const juce::AudioBuffer<float>& block, int n)
                   {
                       for (int c = 0; c < result.getNumChannels(); ++c)
                           result.copyFrom (c, written, block, c, 0, n);

                       written += n;
                       return true;
                   });
}

juce::String Renderer::renderToFile (Edit& edit, const Parameters& params)
{
    if (params.destFile == juce::File())
        return "No file to render to";

    if (params.bitDepth != 16 && params.bitDepth != 24 && params.bitDepth != 32)
        return "Unsupported bit depth: " + juce::String (params.bitDepth);

    // error holds what went wrong inside the callback, writeFailure what the file writing reports;
    // the first takes precedence.
    juce::String error;
    juce::String writeFailure;

    const auto written = writeFileAtomically (
        params.destFile,
        [&] (std::unique_ptr<juce::OutputStream>& stream)
        {
            juce::WavAudioFormat wav;
            // The writer gets a raw pointer. If creation fails, the unique_ptr still owns the
            // stream; on success it must let go, or the stream would be deleted twice.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                stream.get(), params.sampleRate, (unsigned int) params.numChannels, params.bitDepth, {}, 0));

            if (writer == nullptr)
            {
                error = "Cannot create a WAV writer for these settings";
                return false;
            }

            stream.release(); // the writer owns it now

            error = render (edit, params,
                            [&] (const juce::AudioBuffer<float>& block, int n)
                            { return writer->writeFromAudioSampleBuffer (block, 0, n); });

            // A failed flush also fails the write. The writer, and the stream with it, is
            // destroyed as the callback returns.
            return error.isEmpty() && writer->flush();
        },
        &writeFailure);

    if (error.isEmpty() && ! written)
        error = writeFailure;

    if (error.isNotEmpty())
        KALVO_LOG_WARN ("Render failed: %s", error.toRawUTF8());

    return error;
}

} // namespace kalvo::engine
