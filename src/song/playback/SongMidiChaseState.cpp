/*
 * Folds a run of MIDI messages into the state they leave on 16 channels, so that playback can
 * begin in mid-song without replaying everything. reset marks each value as not yet sent, apply
 * takes messages in playing order, and emitToList collects what the header's emit makes of the
 * result. chaseSongEvents runs these steps on a fresh state for the events before a beat.
 */
#include "song/playback/SongMidiChaseState.h"

#include "song/playback/MidiControllerNumbers.h"

#include <memory>

namespace kalvo::song
{

namespace
{
using namespace MidiControllerNumbers;
constexpr int pitchWheelCentre = 8192;
}

void SongMidiChaseState::reset() noexcept
{
    for (auto& channel : held)
        channel.fill (0);

    for (auto& channel : sustainedByPedal)
        channel.fill (0);

    // No MIDI value is -1, so emit can tell a controller that was never sent from one sent as 0.
    for (auto& channel : controllers)
        channel.fill (-1);

    for (auto& channel : keyPressure)
        channel.fill (-1);

    pitchWheel.fill (-1);
    channelPressure.fill (-1);
    program.fill (-1);
}

void SongMidiChaseState::apply (const juce::MidiMessage& m) noexcept
{
    const auto channel = m.getChannel();

    if (channel < 1 || channel > numChannels)
        return;

    const auto ch = (size_t) (channel - 1);
    // Read before the message is stored: whether a released key sounds on depends on the pedal at
    // that moment.
    const bool pedal = controllers[ch][(size_t) sustainPedal] >= pedalDown;

    if (m.isNoteOn (false))
    {
        const auto note = (size_t) m.getNoteNumber();
        held[ch][note] = m.getVelocity();
        sustainedByPedal[ch][note] = 0;
    }
    else if (m.isNoteOff (true))
    {
        const auto note = (size_t) m.getNoteNumber();

        // A key struck at velocity 100 and released with the pedal down moves its 100 to
        // sustainedByPedal; with the pedal up nothing of it remains.
        if (pedal && held[ch][note] != 0)
            sustainedByPedal[ch][note] = held[ch][note];

        held[ch][note] = 0;
    }
    else if (m.isController())
    {
        const auto number = m.getControllerNumber();
        const auto value = m.getControllerValue();
        controllers[ch][(size_t) number] = value;

        if (number == sustainPedal && value < pedalDown)
        {
            sustainedByPedal[ch].fill (0);
        }
        else if (number == allSoundOff)
        {
            sustainedByPedal[ch].fill (0);
            held[ch].fill (0);
        }
        else if (number == allNotesOff)
        {
            for (size_t note = 0; note < (size_t) numKeys; ++note)
            {
                if (! pedal)
                    sustainedByPedal[ch][note] = 0;
                else if (held[ch][note] != 0)
                    sustainedByPedal[ch][note] = held[ch][note];
            }

            held[ch].fill (0);
        }
        else if (number == resetAllControllers)
        {
            // Pedal, wheel and channel pressure get explicit rest values instead of -1, so emit
            // sends them.
            controllers[ch].fill (-1);
            controllers[ch][(size_t) sustainPedal] = 0;
            sustainedByPedal[ch].fill (0);
            pitchWheel[ch] = pitchWheelCentre;
            channelPressure[ch] = 0;
        }
    }
    else if (m.isPitchWheel())
    {
        pitchWheel[ch] = m.getPitchWheelValue();
    }
    else if (m.isChannelPressure())
    {
        channelPressure[ch] = m.getChannelPressureValue();
    }
    else if (m.isProgramChange())
    {
        program[ch] = m.getProgramChangeNumber();
    }
    else if (m.isAftertouch())
    {
        keyPressure[ch][(size_t) m.getNoteNumber()] = m.getAfterTouchValue();
    }
}

std::vector<juce::MidiMessage> SongMidiChaseState::emitToList() const
{
    std::vector<juce::MidiMessage> list;
    emit ([&list] (const juce::MidiMessage& m) { list.push_back (m); });
    return list;
}

std::vector<juce::MidiMessage> chaseSongEvents (const std::vector<SongMidiEvent>& events, double beat)
{
    auto state = std::make_unique<SongMidiChaseState>();

    for (const auto& e : events)
    {
        // The list must be sorted by beat, since the first event not before it ends the loop. For
        // beat 4, an event at 4.0 is left out.
        if (! (e.beat < beat - 1e-9))
            break;

        state->apply (e.message);
    }

    return state->emitToList();
}

} // namespace kalvo::song
