/*
 * Compares each of the 24 keys with the note remembered for it in soundingNotes whenever a key
 * changes, so one press gives one note-on and one release gives the matching note-off. Key states
 * come through the injected query and notes go out through the manager's keyboard state. The same
 * array lets disabling and destruction end whatever still sounds.
 */
#include "core/control/QwertyNoteKeys.h"

#include "core/control/MidiInputManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

namespace
{
constexpr int keyboardChannel = 1;

bool isSystemKeyDown (juce::juce_wchar character)
{
    return juce::KeyPress::isKeyCurrentlyDown ((int) juce::CharacterFunctions::toLowerCase (character));
}
}

QwertyNoteKeys::QwertyNoteKeys (MidiInputManager& manager, KeyQuery keyQuery)
    : midiInput (manager), isKeyDown (keyQuery != nullptr ? std::move (keyQuery) : KeyQuery (isSystemKeyDown))
{
    // -1 marks a silent key; 0 would not do, as it is a valid MIDI note that releaseAll() would
    // end.
    soundingNotes.fill (-1);
}

QwertyNoteKeys::~QwertyNoteKeys() { releaseAll(); }

int QwertyNoteKeys::noteForKey (int keyIndex) const
{
    // With base octave 4, key 12 (Q) gives 4 * 12 + 12 = 60; with base octave 10, key 8 (H) gives
    // 128 and so -1.
    const auto note = midiInput.getBaseOctave() * 12 + keyIndex;
    return juce::isPositiveAndBelow (note, 128) ? note : -1;
}

void QwertyNoteKeys::setEnabled (bool shouldPlay)
{
    if (! shouldPlay)
        releaseAll();

    enabled = shouldPlay;
}

bool QwertyNoteKeys::consumesKey (int keyCode, bool ctrlDown) const
{
    if (! enabled || ctrlDown || keyCode <= 0)
        return false;

    const auto upper = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) keyCode);
    return juce::CharPointer_ASCII (keyCharacters).indexOf (upper) >= 0;
}

bool QwertyNoteKeys::keyStateChanged (bool ctrlDown)
{
    auto& keyboard = midiInput.getKeyboardState();
    const auto mayPlay = enabled && ! ctrlDown;
    auto switched = false;

    for (int i = 0; i < numKeys; ++i)
    {
        const auto down = isKeyDown ((juce::juce_wchar) keyCharacters[i]);
        auto& sounding = soundingNotes[(size_t) i];

        if (! down && sounding >= 0)
        {
            keyboard.noteOff (keyboardChannel, sounding, 0.0f);
            sounding = -1;
            switched = true;
        }
        else if (down && sounding < 0 && mayPlay)
        {
            // An out-of-range key stays at -1 and is tried again on the next call while it is
            // held.
            if (const auto note = noteForKey (i); note >= 0)
            {
                keyboard.noteOn (keyboardChannel, note, midiInput.getQwertyVelocity());
                sounding = note;
                switched = true;
            }
        }
    }

    return switched;
}

void QwertyNoteKeys::releaseAll()
{
    for (auto& sounding : soundingNotes)
    {
        if (sounding >= 0)
            midiInput.getKeyboardState().noteOff (keyboardChannel, sounding, 0.0f);

        sounding = -1;
    }
}

} // namespace kalvo
