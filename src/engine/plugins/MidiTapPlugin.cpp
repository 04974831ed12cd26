/*
 * Copies short messages from the block into entries, with the slot chosen by the fifo's write
 * position, for a reader outside the audio thread.
 */
#include "engine/plugins/MidiTapPlugin.h"

namespace kalvo
{

MidiTapPlugin::MidiTapPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info) {}

void MidiTapPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    if (! isActive() || rc.bufferForMidiMessages == nullptr)
        return;

    for (auto& message : *rc.bufferForMidiMessages)
    {
        const auto length = message.getRawDataSize();

        // Skips just this message, and must come before the copy because a slot holds three bytes.
        if (length > maxMessageBytes)
            continue;

        if (length <= 0 || fifo.getFreeSpace() == 0)
            return;

        // One slot at a time: finishing the write publishes it to the reader.
        auto& entry = entries[(size_t) fifo.prepareToWrite (1).first()];
        std::memcpy (entry.bytes, message.getRawData(), (size_t) length);
        entry.length = length;
        fifo.finishedWrite (1);
    }
}

} // namespace kalvo
