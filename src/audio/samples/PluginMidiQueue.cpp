/*
 * Copies the raw bytes of short MIDI messages into ring cells and counts the ones it turns away.
 */
#include "audio/samples/PluginMidiQueue.h"

namespace kalvo
{

bool PluginMidiQueue::push (const juce::MidiMessage& message) noexcept
{
    const auto size = message.getRawDataSize();
    // The size is tested first, so an oversized message neither takes a cell nor overruns its
    // three bytes.
    const auto pushed = size >= 1 && size <= 3
                        && cells.push (
                            [&] (Cell& cell)
                            {
                                std::memcpy (cell.bytes, message.getRawData(), (size_t) size);
                                cell.length = (juce::uint8) size;
                            });

    if (! pushed)
        dropped.fetch_add (1, std::memory_order_relaxed);

    return pushed;
}

} // namespace kalvo
