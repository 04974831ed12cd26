#include "engine/LiveMidiQueue.h"

#include <cstring>

namespace kalvo::engine
{

bool LiveMidiQueue::push (const juce::MidiMessage& message, DueTime due, juce::uint32 sourceID) noexcept
{
    const auto size = message.getRawDataSize();

    if (size <= 0 || size > maxMessageBytes)
        return false;

    return ring.push (
        [&] (Entry& entry)
        {
            entry.due = due;
            entry.sourceID = sourceID;
            entry.numBytes = size;
            std::memcpy (entry.data, message.getRawData(), (size_t) size);
        });
}

void LiveMidiQueue::collect() noexcept
{
    while (numHeld < maxHeld)
    {
        auto* entry = ring.front();

        if (entry == nullptr)
            return;

        held[(size_t) numHeld++] = *entry;
        ring.pop();
    }
}

void LiveMidiQueue::discardAll() noexcept
{
    while (ring.front() != nullptr)
        ring.pop();

    numHeld = 0;
}

} // namespace kalvo::engine
