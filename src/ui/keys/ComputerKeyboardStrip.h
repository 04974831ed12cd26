#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace kalvo
{

class MidiInputManager;

/** The strip shown while the computer keyboard plays: an on-screen keyboard
    (keys 21 to 108) on the MIDI input manager's keyboard state, scrolled so
    that the C of the base octave is its lowest visible key, with octave "-"
    and "+" buttons and a label ("C3"). It never takes the keyboard focus, so
    typed keys keep reaching the main window. Message thread.
*/
class ComputerKeyboardStrip : public juce::Component
{
public:
    static constexpr int preferredHeight = 48;
    static constexpr int lowestKey = 21, highestKey = 108;

    explicit ComputerKeyboardStrip (MidiInputManager& midiInput);

    /** Label and scroll position after the base octave changed. */
    void updateOctaveDisplay();

    /** The lowest visible key for a base octave: 12 x octave, kept within 0..108. */
    static int lowestVisibleKeyFor (int baseOctave) noexcept;

    juce::MidiKeyboardComponent& getKeyboard() noexcept { return keyboard; }
    juce::TextButton& getOctaveDownButton() noexcept { return octaveDown; }
    juce::TextButton& getOctaveUpButton() noexcept { return octaveUp; }
    juce::Label& getOctaveLabel() noexcept { return octaveLabel; }

    void resized() override;

private:
    void shiftOctave (int delta);

    MidiInputManager& midiInput;
    juce::MidiKeyboardComponent keyboard;
    juce::TextButton octaveDown { "-" }, octaveUp { "+" };
    juce::Label octaveLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComputerKeyboardStrip)
};

} // namespace kalvo
