#include "engine/Renderer.h"

#include "base/AtomicFileWrite.h"
#include "base/MessageThread.h"
#include "base/Logger.h"
#include "engine/Edit.h"
#include "engine/Engine.h"

namespace kalvo::engine
{

static constexpr int maxRenderChannels = 64;
static constexpr double retireWaitMs = 2000.0;

juce::String Renderer::render (Edit& edit, const Parameters& params,
                               const std::function<bool (const juce::AudioBuffer<float>&, int)>& sink)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (params.sampleRate < 8000.0 || params.sampleRate > 384000.0)
        return "Unsupported sample rate: " + juce::String (params.sampleRate);
    if (params.blockSize < 16 || params.blockSize > 16384)
        return "Unsupported block size: " + juce::String (params.blockSize);
    if (params.numChannels < 1 || params.numChannels > maxRenderChannels)
        return "Unsupported channel count: " + juce::String (params.numChannels);
    if (params.time.getLength() <= 0.0 || params.time.getStart() < 0.0)
        return "Nothing to render: the time range is empty";

    auto& transport = edit.getTransport();
    const bool wasAllocated = transport.isPlayContextActive();
    const auto oldPosition = transport.getPosition();
    transport.freePlaybackContext();

    // Plug-ins are re-initialised for the render: wait until the audio thread has left the live graph.
    auto& dm = edit.engine.getDeviceManager();
    auto start = juce::Time::getMillisecondCounterHiRes();

    while (! dm.releaseRetiredContexts())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start > retireWaitMs)
            return "The audio device did not release the edit in time";

        juce::Thread::sleep (1);
    }

    juce::String error;

    {
        EditPlaybackContext context (transport);
        context.setOfflineRender (params.tracks);
        context.rebuildGraph (params.sampleRate, params.blockSize);
        context.postPosition (params.time.getStart());

        juce::AudioBuffer<float> block (params.numChannels, params.blockSize);
        float* outputs[maxRenderChannels] {};
        const float* noInputs[1] { nullptr };
        auto total = (juce::int64) std::llround (params.time.getLength() * params.sampleRate);

        for (juce::int64 done = 0; done < total;)
        {
            auto n = (int) juce::jmin ((juce::int64) params.blockSize, total - done);
            block.clear();

            for (int c = 0; c < params.numChannels; ++c)
                outputs[c] = block.getWritePointer (c);

            if (params.beforeBlock)
                params.beforeBlock ({ params.time.getStart() + (double) done / params.sampleRate,
                                      params.time.getStart() + (double) (done + n) / params.sampleRate });

            context.renderBlock (outputs, params.numChannels, noInputs, 0, n, -1.0);
            done += n;

            if (! sink (block, n))
            {
                error = "Rendering was stopped";
                break;
            }
        }
    }

    transport.setPosition (oldPosition);

    if (wasAllocated)
        transport.ensureContextAllocated();

    return error;
}

juce::String Renderer::renderToBuffer (Edit& edit, const Parameters& params, juce::AudioBuffer<float>& result)
{
    auto total = (int) std::llround (params.time.getLength() * params.sampleRate);
    result.setSize (juce::jmax (1, params.numChannels), juce::jmax (0, total));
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

    juce::String error;
    juce::String writeFailure;

    const auto written = writeFileAtomically (
        params.destFile,
        [&] (std::unique_ptr<juce::OutputStream>& stream)
        {
            juce::WavAudioFormat wav;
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
