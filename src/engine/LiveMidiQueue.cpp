#include "engine/LiveMidiQueue.h"

namespace kalvo::engine
{

LiveMidiQueue::LiveMidiQueue()
{
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

bool LiveMidiQueue::push (const juce::MidiMessage& message, double sentTimeMs, juce::uint32 sourceID) noexcept
{
    auto size = message.getRawDataSize();

    if (size <= 0 || size > maxMessageBytes)
        return false;

    auto position = writePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& cell = cells[position % capacity];
        auto sequence = cell.sequence.load (std::memory_order_acquire);
        auto difference = (juce::int64) sequence - (juce::int64) position;

        if (difference == 0)
        {
            if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.entry.sentTimeMs = sentTimeMs;
                cell.entry.sourceID = sourceID;
                cell.entry.numBytes = size;
                std::memcpy (cell.entry.data, message.getRawData(), (size_t) size);
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false; // full
        }
        else
        {
            position = writePosition.load (std::memory_order_relaxed);
        }
    }
}

bool LiveMidiQueue::pop (Entry& out) noexcept
{
    auto& cell = cells[readPosition % capacity];
    auto sequence = cell.sequence.load (std::memory_order_acquire);

    if (sequence != readPosition + 1)
        return false;

    out = cell.entry;
    cell.sequence.store (readPosition + capacity, std::memory_order_release);
    ++readPosition;
    return true;
}

void LiveMidiQueue::discardAll() noexcept
{
    Entry ignored;
    while (pop (ignored))
    {
    }
}

} // namespace kalvo::engine
