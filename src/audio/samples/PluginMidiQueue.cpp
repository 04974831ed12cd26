#include "audio/samples/PluginMidiQueue.h"

namespace kalvo
{

bool PluginMidiQueue::push (const juce::MidiMessage& message) noexcept
{
    const auto size = message.getRawDataSize();
    const juce::SpinLock::ScopedLockType sl (writeLock);

    if (size < 1 || size > 3 || fifo.getFreeSpace() < 1)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);
    auto& cell = cells[(size_t) (size1 > 0 ? start1 : start2)];
    std::memcpy (cell.bytes, message.getRawData(), (size_t) size);
    cell.length = (juce::uint8) size;
    fifo.finishedWrite (1);
    return true;
}

} // namespace kalvo
