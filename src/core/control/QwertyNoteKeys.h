#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace kalvo
{

class MidiInputManager;

/** The computer keyboard as a two-octave MIDI keyboard: 24 keys ("Z" to "U",
    with the black keys on the row above) play base octave x 12 plus their
    offset on channel 1 at the MIDI input manager's velocity, through its
    keyboard state.

    A key plays only while the input is on and Ctrl is not held, but a key that
    goes up always ends the note it started, with the note it started even when
    the octave changed since; switching the input off ends every held note.
    Message thread only.
*/
class QwertyNoteKeys
{
public:
    /** The 24 keys in order of their semitone offset 0..23. */
    static constexpr const char* keyCharacters = "ZSXDCVGBHNJMQ2W3ER5T6Y7U";
    static constexpr int numKeys = 24;

    /** Whether the key of that (upper-case) character is down now. */
    using KeyQuery = std::function<bool (juce::juce_wchar)>;

    /** Asks the operating system for key states unless given another query. */
    explicit QwertyNoteKeys (MidiInputManager& manager, KeyQuery keyQuery = {});
    ~QwertyNoteKeys();

    void setEnabled (bool shouldPlay);
    bool isEnabled() const noexcept { return enabled; }

    /** Whether a key press belongs to the note keys (so it goes nowhere else). */
    bool consumesKey (int keyCode, bool ctrlDown) const;

    /** After any key went down or up: note-ons for keys that went down, note-offs
        for keys that went up. True when a note was switched. */
    bool keyStateChanged (bool ctrlDown);

    /** The note a key plays now (base octave x 12 + offset), or -1 outside 0..127. */
    int noteForKey (int keyIndex) const;

private:
    void releaseAll();

    MidiInputManager& midiInput;
    KeyQuery isKeyDown;
    bool enabled = false;
    std::array<int, numKeys> soundingNotes; // note the key started, -1 while up

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QwertyNoteKeys)
};

} // namespace kalvo
