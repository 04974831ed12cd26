#pragma once

#include "song/performances/SongMidiEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kalvo::song
{

/** The MIDI state that a run of messages leaves behind on 16 channels
    (controllers, program, pitch wheel, pressures and the notes still held by
    their keys or by the sustain pedal), and the short list of messages that puts
    an instrument into that state, in a fixed order. Song playback sends it when
    it starts, jumps, loops or leaves a live range.

    Threads: none of its own; apply and emit neither allocate nor lock (emit
    allocates only when its sink does), so the audio thread may use a state
    it owns. About 20 kB: keep one as a member rather than on the stack.
*/
class SongMidiChaseState
{
public:
    static constexpr int numChannels = 16;
    static constexpr int numKeys = 128;

    SongMidiChaseState() { reset(); }

    /** Every field back to "never sent". */
    void reset() noexcept;

    /** Takes one message into the state; messages without a channel are ignored. */
    void apply (const juce::MidiMessage& message) noexcept;

    /** Calls sink (const juce::MidiMessage&) with the chase messages: per channel,
        bank select, program, pitch wheel, channel pressure, controllers 1..119
        (the pedal before any note), then each sounding note (and its key
        pressure; a note only the pedal holds is keyed off again at once). */
    template <typename Sink>
    void emit (Sink&& sink) const
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const int channel = ch + 1;

            for (int c : { 0, 32 })
                if (controllers[(size_t) ch][(size_t) c] >= 0)
                    sink (juce::MidiMessage::controllerEvent (channel, c, controllers[(size_t) ch][(size_t) c]));

            if (program[(size_t) ch] >= 0)
                sink (juce::MidiMessage::programChange (channel, program[(size_t) ch]));

            if (pitchWheel[(size_t) ch] >= 0)
                sink (juce::MidiMessage::pitchWheel (channel, pitchWheel[(size_t) ch]));

            if (channelPressure[(size_t) ch] >= 0)
                sink (juce::MidiMessage::channelPressureChange (channel, channelPressure[(size_t) ch]));

            for (int c = 1; c < 120; ++c)
                if (c != 32 && controllers[(size_t) ch][(size_t) c] >= 0)
                    sink (juce::MidiMessage::controllerEvent (channel, c, controllers[(size_t) ch][(size_t) c]));

            for (int note = 0; note < numKeys; ++note)
            {
                const auto held = this->held[(size_t) ch][(size_t) note];
                const auto velocity = held != 0 ? held : sustainedByPedal[(size_t) ch][(size_t) note];

                if (velocity == 0)
                    continue;

                sink (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity));

                if (keyPressure[(size_t) ch][(size_t) note] >= 0)
                    sink (juce::MidiMessage::aftertouchChange (channel, note, keyPressure[(size_t) ch][(size_t) note]));

                if (held == 0)
                    sink (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0));
            }
        }
    }

    /** The chase messages as a list (allocates). */
    std::vector<juce::MidiMessage> emitToList() const;

private:
    template <typename T>
    using PerKey = std::array<std::array<T, numKeys>, numChannels>;

    PerKey<std::uint8_t> held, sustainedByPedal;
    PerKey<int> controllers, keyPressure;
    std::array<int, numChannels> pitchWheel, channelPressure, program;
};

/** The chase messages for a beat of a performance: every event before
    beat - 1e-9, in list order up to the first that is not, applied to a fresh state. */
std::vector<juce::MidiMessage> chaseSongEvents (const std::vector<SongMidiEvent>& events, double beat);

} // namespace kalvo::song
