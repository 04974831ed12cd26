#include "engine/LiveMidiQueue.h"

#include <cstring>

namespace kalvo::engine
{

bool LiveMidiQueue::push (const juce::MidiMessage& message, double sentTimeMs, juce::uint32 sourceID) noexcept
{
    const auto size = message.getRawDataSize();

    if (size <= 0 || size > maxMessageBytes)
        return false;

    return ring.push (
        [&] (Entry& entry)
        {
            entry.sentTimeMs = sentTimeMs;
            entry.sourceID = sourceID;
            entry.numBytes = size;
            std::memcpy (entry.data, message.getRawData(), (size_t) size);
        });
}

bool LiveMidiQueue::pop (Entry& out) noexcept
{
    auto* entry = ring.front();

    if (entry == nullptr)
        return false;

    out = *entry;
    ring.pop();
    return true;
}

void LiveMidiQueue::discardAll() noexcept
{
    while (ring.front() != nullptr)
        ring.pop();
}

} // namespace kalvo::engine
