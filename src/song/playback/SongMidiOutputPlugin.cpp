/*
 * Moves a track's MIDI, block by block, into a MIDI output node, with a sample position and a beat
 * for each message. The audio thread finds the node through currentHandle and counts itself in
 * busy while it works. setOutputNode first takes the handle away, then waits for busy to reach
 * zero, silences the old node and only then publishes the new handle. lastBeat carries the beat of
 * the last message sent over to that silencing.
 */
#include "song/playback/SongMidiOutputPlugin.h"

#include "base/MessageThread.h"

#include <cmath>
#include <thread>

namespace kalvo::song
{

namespace
{
constexpr int numChannels = 16;
}

SongMidiOutputPlugin::SongMidiOutputPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info)
{
    state.setProperty (midiOutputCapacityProperty, maxBlockMessages, nullptr);
    outBuffer.ensureSize ((size_t) reservedBufferBytes);
}

SongMidiOutputPlugin::~SongMidiOutputPlugin() { setOutputNode (nullptr); }

void SongMidiOutputPlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    sampleRate = info.sampleRate > 0.0 ? info.sampleRate : 48000.0;
    outBuffer.clear();
    overflowed.store (false, std::memory_order_release);
}

void SongMidiOutputPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    auto* midi = rc.bufferForMidiMessages;

    if (midi == nullptr || rc.isRendering)
        return;

    busy.fetch_add (1, std::memory_order_acq_rel);

    if (auto* handle = currentHandle.load (std::memory_order_acquire))
    {
        handle->users.fetch_add (1, std::memory_order_acq_rel);

        if (auto* node = handle->node.load (std::memory_order_acquire))
        {
            outBuffer.clear();
            const auto n = rc.bufferNumSamples;
            int count = 0, bytes = 0;

            for (const auto& m : *midi)
            {
                const auto size = m.getRawDataSize();

                // The message count keeps beatStamps in range, the byte count keeps to the
                // reserved storage. A three-byte note costs 3 + 6 = 9 bytes, so notes meet the
                // count first and long messages the bytes. The rest of the block is dropped.
                if (count >= maxBlockMessages || bytes + size + bufferHeaderBytes > reservedBufferBytes)
                {
                    overflowed.store (true, std::memory_order_release);
                    break;
                }

                const auto seconds = m.getTimeStamp() - rc.midiBufferOffset;

                if (! std::isfinite (seconds))
                    continue;

                // At 48000 Hz a stamp of 0.001 s gives sample 48; one of 0.01 s gives 480, which a
                // 256-sample block limits to 255.
                const auto position =
                    n < 2 ? 0 : juce::jlimit (0, n - 1, (int) std::nearbyint (seconds * sampleRate)); // ties to even
                outBuffer.addEvent (m, position);
                ++count;
                bytes += size + bufferHeaderBytes;
            }

            if (midi->isAllNotesOff)
                for (int channel = 1; channel <= numChannels && count < maxBlockMessages; ++channel, ++count)
                    outBuffer.addEvent (juce::MidiMessage::allNotesOff (channel), 0);

            // Stamps are made in a second pass because the buffer orders messages by sample
            // position, and stamp i must belong to its message i. With no tempo map, 2.5 s at 120
            // bpm is beat 5.
            int stamped = 0;

            for (const auto metadata : outBuffer)
            {
                const auto seconds = metadata.samplePosition / sampleRate + rc.editTime.getStart();
                beatStamps[(size_t) stamped++] =
                    rc.tempoMap != nullptr ? rc.tempoMap->timeToBeats (seconds) : seconds * rc.bpm / 60.0;
            }

            node->sendMidiBuffer (outBuffer, beatStamps.data(), stamped, juce::Time::getMillisecondCounterHiRes(),
                                  sampleRate, false);

            if (stamped > 0)
                lastBeat.store (beatStamps[(size_t) stamped - 1], std::memory_order_release);

            // Reached only with a node attached; without one the MIDI stays on the track.
            midi->clear();
        }

        handle->users.fetch_sub (1, std::memory_order_acq_rel);
    }

    busy.fetch_sub (1, std::memory_order_acq_rel);
}

void SongMidiOutputPlugin::setOutputNode (MidiOutputNode* node)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    auto next = node != nullptr ? node->getSongOutputHandle() : nullptr;

    if (next.get() == currentHandle.load (std::memory_order_acquire))
        return;

    // The handle goes before the wait: the other way round, a block could start in between, pick
    // up the old node and send notes after the silence.
    auto* old = currentHandle.exchange (nullptr, std::memory_order_acq_rel);

    while (busy.load (std::memory_order_acquire) != 0)
        std::this_thread::yield();

    if (old != nullptr)
    {
        old->users.fetch_add (1, std::memory_order_acq_rel);

        if (auto* oldNode = old->node.load (std::memory_order_acquire))
        {
            juce::MidiBuffer silence;
            // One stamp for each of the 3 x 16 = 48 messages added below.
            std::array<double, 3 * numChannels> stamps {};
            stamps.fill (lastBeat.load (std::memory_order_acquire));

            for (int channel = 1; channel <= numChannels; ++channel)
            {
                silence.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), 0);
                silence.addEvent (juce::MidiMessage::controllerEvent (channel, 120, 0), 0);
                silence.addEvent (juce::MidiMessage::controllerEvent (channel, 123, 0), 0);
            }

            oldNode->sendMidiBuffer (silence, stamps.data(), (int) stamps.size(),
                                     juce::Time::getMillisecondCounterHiRes(), sampleRate, true);
        }

        old->users.fetch_sub (1, std::memory_order_acq_rel);
    }

    if (next != nullptr)
    {
        currentHandle.store (next.get(), std::memory_order_release);
        retainedHandles.push_back (std::move (next));
    }
}

} // namespace kalvo::song
