/*
 * Carries messages to the audio thread in two steps: push copies the bytes into the ring, and
 * collect moves them into the held store, where they wait until taken or discarded.
 */
#include "engine/LiveMidiQueue.h"

#include <cstring>

namespace kalvo::engine
{

bool LiveMidiQueue::push (const juce::MidiMessage& message, DueTime due, juce::uint32 sourceID) noexcept
{
    const auto size = message.getRawDataSize();

    if (size <= 0 || size > maxMessageBytes)
        return false;

    const auto queued = ring.push (
        [&] (Entry& entry)
        {
            entry.due = due;
            entry.sourceID = sourceID;
            entry.numBytes = size;
            std::memcpy (entry.data, message.getRawData(), (size_t) size);
        });

    // Raised any earlier, collect could lower it, find the ring still empty and leave the message
    // unnoticed until another push.
    if (queued)
        pushed.store (true, std::memory_order_release);

    return queued;
}

void LiveMidiQueue::collect() noexcept
{
    // Lowered first, so a push during the loop raises it again; the worst case is one needless
    // look.
    pushed.exchange (false, std::memory_order_acquire);

    while (auto* entry = ring.front())
    {
        if (numHeld == maxHeld)
        {
            // No room: what stays in the ring is looked at again next time.
            pushed.store (true, std::memory_order_relaxed);
            return;
        }

        held[(size_t) numHeld++] = *entry;
        ring.pop();
    }
}

void LiveMidiQueue::discardAll() noexcept
{
    pushed.store (false, std::memory_order_relaxed);

    while (ring.front() != nullptr)
        ring.pop();

    numHeld = 0;
}

} // namespace kalvo::engine
