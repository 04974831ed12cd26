#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kalvo::engine
{

/** Pitch bend per MIDI channel, in semitones, with each channel's bend range
    taken from RPN 0 (pitch-bend sensitivity; a default range, 2 semitones unless
    told otherwise, until set).

    With an MPE lower zone configured (RPN 6 on channel 1), the bend of channel 1
    is added to every member channel. Audio thread.
*/
class PitchBendTracker
{
public:
    /** The range every channel has until an RPN 0 sets its own, in semitones. */
    explicit PitchBendTracker (float defaultRange = 2.0f) : defaultRangeSemitones (defaultRange) { reset(); }

    /** Returns true when the message was a pitch wheel or an RPN controller it used. */
    bool processMessage (const juce::MidiMessage&) noexcept;

    /** Every channel back to its default range, no MPE zone, no bend. */
    void reset() noexcept;
    /** No bend on any channel; the ranges and the MPE zone set by RPNs stay (a voice
        reset, such as a jump of the playhead, is no new configuration). */
    void centreBends() noexcept;

    /** 17 entries indexed by channel 1..16 (entry 0 unused). */
    const float* getBendSemitones() const noexcept { return totals.data(); }

private:
    void updateTotals() noexcept;

    float defaultRangeSemitones;

    std::array<float, 17> bend {}; // -1..1
    std::array<float, 17> range {};
    std::array<float, 17> totals {};
    std::array<int, 17> rpnMsb {}, rpnLsb {};
    bool mpeLowerZone = false;
};

} // namespace kalvo::engine
