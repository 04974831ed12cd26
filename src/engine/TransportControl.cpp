/*
 * Holds the transport settings of an edit and decides when its playback context is created,
 * rebuilt and released. Settings such as playing, looping and speed are atomics, while the context
 * and the rebuild bookkeeping belong to the message thread. A rebuild request either runs at once,
 * is merged into an asynchronous update, or is remembered in a flag until the last RebuildBatch or
 * ReallocationInhibitor has gone. While a context exists it owns the position; stoppedPosition
 * stands in without one.
 */
#include "engine/TransportControl.h"

#include "base/MessageThread.h"
#include "engine/DeviceManager.h"
#include "engine/Edit.h"
#include "engine/Engine.h"

#include <utility>

namespace kalvo::engine
{

TransportControl::TransportControl (Edit& e) : edit (e) {}

TransportControl::~TransportControl()
{
    // Cancelled first, so that no queued update can call back into an object that is being
    // destroyed.
    cancelPendingUpdate();
    freePlaybackContext();
}

void TransportControl::play (bool)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    // Comes before the flag, so there is a context to play; it also runs a pending rebuild unless
    // a batch or inhibitor holds it back.
    ensureContextAllocated();
    playing.store (true);
}

void TransportControl::stop (bool, bool, bool)
{
    KALVO_ASSERT_MESSAGE_THREAD;
    playing.store (false);
}

void TransportControl::setPosition (double seconds)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (! std::isfinite (seconds))
        return;

    // A position of -3 becomes 0. It is kept in stoppedPosition as well, so it survives when there
    // is no context to post it to.
    seconds = juce::jmax (0.0, seconds);
    stoppedPosition = seconds;

    if (context != nullptr)
        context->postPosition (seconds);
}

double TransportControl::getPosition() const noexcept
{
    return context != nullptr ? context->getPosition() : stoppedPosition;
}

void TransportControl::setLoopRange (juce::Range<double> range)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    loopStart.store (juce::jmax (0.0, range.getStart()));
    loopEnd.store (juce::jmax (0.0, range.getEnd()));
}

void TransportControl::setLooping (bool shouldLoop)
{
    KALVO_ASSERT_MESSAGE_THREAD;
    looping.store (shouldLoop);
}

void TransportControl::setPlaybackSpeedRatio (double ratio) noexcept
{
    speedRatio.store (std::isfinite (ratio) && ratio > 0.0 ? ratio : 1.0);
}

void TransportControl::ensureContextAllocated (bool alwaysReallocate)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (context == nullptr)
    {
        context = std::make_unique<EditPlaybackContext> (*this);

        // The first graph waits for an inhibitor like any other: the edit is still changing.
        if (inhibitors > 0)
            rebuildPending = true;
        else
            rebuild();

        // Rendering edits are not attached to the device manager, so the device does not play
        // them.
        if (! edit.isRendering())
            edit.engine.getDeviceManager().addContext (context.get());

        return;
    }

    if (alwaysReallocate || rebuildPending)
    {
        // Batches are tested before inhibitors: the request is only noted here, and the last batch
        // to end repeats it through this method, where an inhibitor can still delay it.
        if (batches > 0)
            batchedRebuild = true;
        else if (inhibitors > 0)
            rebuildPending = true;
        else
            rebuild();
    }
}

void TransportControl::rebuild()
{
    rebuildPending = false;
    auto& dm = edit.engine.getDeviceManager();
    auto rate = edit.isRendering() ? context->getSampleRate() : dm.getSampleRate();
    auto block = edit.isRendering() ? context->getBlockSize() : dm.getBlockSize();

    // The device manager may report no usable format, for example a rate of 0; the context's own
    // last values are then used for the graph.
    if (rate <= 0.0 || block <= 0)
    {
        rate = context->getSampleRate();
        block = context->getBlockSize();
    }

    context->rebuildGraph (rate, block);
}

void TransportControl::deviceFormatChanged (double sampleRate, int blockSize)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    // Going from 44100 to 48000 Hz rebuilds the graph; a repeat of the current rate and block size
    // does not.
    if (context != nullptr && ! edit.isRendering()
        && (! juce::approximatelyEqual (sampleRate, context->getSampleRate()) || blockSize != context->getBlockSize()))
        context->rebuildGraph (sampleRate, blockSize);
}

void TransportControl::freePlaybackContext()
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (context == nullptr)
        return;

    // Must be read before the context is given away, since getPosition() answers from
    // stoppedPosition afterwards.
    stoppedPosition = context->getPosition();
    rebuildPending = false;
    batchedRebuild = false;

    if (edit.isRendering())
        context.reset();
    else
        edit.engine.getDeviceManager().retireContext (std::move (context));
}

void TransportControl::markGraphDirty()
{
    KALVO_ASSERT_MESSAGE_THREAD;

    // Nothing to mark: creating a context later builds its graph from the edit as it is then.
    if (context == nullptr)
        return;

    rebuildPending = true;

    if (inhibitors == 0)
        triggerAsyncUpdate();
}

void TransportControl::handleAsyncUpdate()
{
    // Everything is checked again because the context may have been freed, an inhibitor created or
    // the rebuild already done since the update was triggered.
    if (context != nullptr && rebuildPending && inhibitors == 0)
        rebuild();
}

TransportControl::RebuildBatch::RebuildBatch (TransportControl& t) : transport (t) { ++transport.batches; }

TransportControl::RebuildBatch::~RebuildBatch()
{
    // The exchange clears the request as it reads it, so several requests within nested batches
    // lead to one call.
    if (--transport.batches == 0 && std::exchange (transport.batchedRebuild, false) && transport.context != nullptr)
        transport.ensureContextAllocated (true);
}

TransportControl::ReallocationInhibitor::ReallocationInhibitor (TransportControl& t) : transport (t)
{
    ++transport.inhibitors;
}

TransportControl::ReallocationInhibitor::~ReallocationInhibitor()
{
    // Triggered rather than rebuilt here, so changes that follow in the same message are covered
    // by the same rebuild.
    if (--transport.inhibitors == 0 && transport.rebuildPending)
        transport.triggerAsyncUpdate();
}

} // namespace kalvo::engine
