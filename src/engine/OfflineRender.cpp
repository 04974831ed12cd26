/*
 * Swaps the edit's live playback for a playback context of its own and pulls blocks from it into a
 * sink. The error string steers the whole run: failed checks, a timeout, stop and a refusing sink
 * all fill it, and rendering goes on while it is empty and samples remain.
 */
#include "engine/OfflineRender.h"

#include "base/MessageThread.h"

#include "engine/Edit.h"
#include "engine/EditPlaybackContext.h"
#include "engine/Engine.h"

namespace kalvo::engine
{

namespace
{
constexpr int maxRenderChannels = 64;
constexpr double retireWaitMs = 2000.0;
}

juce::String OfflineRender::checkParameters (const Parameters& p)
{
    if (p.sampleRate < 8000.0 || p.sampleRate > 384000.0)
        return "Unsupported sample rate: " + juce::String (p.sampleRate);
    if (p.blockSize < 16 || p.blockSize > 16384)
        return "Unsupported block size: " + juce::String (p.blockSize);
    // The upper limit is the size of the fixed pointer array in renderBlocks, which more channels
    // would overrun.
    if (p.numChannels < 1 || p.numChannels > maxRenderChannels)
        return "Unsupported channel count: " + juce::String (p.numChannels);
    if (p.time.getLength() <= 0.0 || p.time.getStart() < 0.0)
        return "Nothing to render: the time range is empty";
    return {};
}

OfflineRender::OfflineRender (Edit& e, const Parameters& p) : edit (e), params (p)
{
    KALVO_ASSERT_MESSAGE_THREAD;
    error = checkParameters (params);

    if (error.isNotEmpty())
        return;

    auto& transport = edit.getTransport();
    wasAllocated = transport.isPlayContextActive();
    oldPosition = transport.getPosition();
    transport.freePlaybackContext();
    // Set before the wait below, so that the destructor restores the transport even after a
    // timeout. Rejected parameters return earlier and leave the transport untouched.
    pausedLivePlayback = true;

    // Plug-ins are re-initialised for the render: wait until the audio thread has left the live graph.
    auto& dm = edit.engine.getDeviceManager();
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (! dm.releaseRetiredContexts())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start > retireWaitMs)
        {
            error = "The audio device did not release the edit in time";
            return;
        }

        juce::Thread::sleep (1);
    }

    context = std::make_unique<EditPlaybackContext> (transport);
    context->setOfflineRender (params.tracks);
    context->rebuildGraph (params.sampleRate, params.blockSize);
    context->postPosition (params.time.getStart());

    block.setSize (params.numChannels, params.blockSize);
    // Rounded to whole samples: 1.5 s at 44100 Hz gives 66150, which in blocks of 512 makes 129
    // full blocks and a last one of 102.
    total = (juce::int64) std::llround (params.time.getLength() * params.sampleRate);
}

OfflineRender::~OfflineRender()
{
    context.reset();

    if (! pausedLivePlayback)
        return;

    auto& transport = edit.getTransport();
    transport.setPosition (oldPosition);

    if (wasAllocated)
        transport.ensureContextAllocated();
}

void OfflineRender::stop (const juce::String& reason)
{
    // The first reason is kept; later ones are ignored.
    if (error.isEmpty())
        error = reason.isNotEmpty() ? reason : juce::String ("Rendering was stopped");
}

bool OfflineRender::renderBlocks (int maxBlocks, const BlockSink& sink)
{
    float* outputs[maxRenderChannels] {};
    const float* noInputs[1] { nullptr };

    for (int i = 0; i < maxBlocks && canContinue(); ++i)
    {
        const auto n = (int) juce::jmin ((juce::int64) params.blockSize, total - done);
        block.clear();

        // Fetched again after each clear: getWritePointer marks the buffer as no longer clear, and
        // without that mark the next clear() would skip the zeroing.
        for (int c = 0; c < params.numChannels; ++c)
            outputs[c] = block.getWritePointer (c);

        if (params.beforeBlock)
            params.beforeBlock ({ params.time.getStart() + (double) done / params.sampleRate,
                                  params.time.getStart() + (double) (done + n) / params.sampleRate });

        context->renderBlock (outputs, params.numChannels, noInputs, 0, n, -1.0);
        // Counted before the sink is asked, so a sink that refuses the last block still sets the
        // error and isFinished() stays false.
        done += n;

        if (sink != nullptr && ! sink (block, n))
            stop ("Rendering was stopped");
    }

    return canContinue();
}

} // namespace kalvo::engine
