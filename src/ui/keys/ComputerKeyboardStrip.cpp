#include "ui/keys/ComputerKeyboardStrip.h"

#include "core/control/MidiInputManager.h"
#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

namespace
{
// Each octave button in a slot of its own, inset on every side; the label between them is full height.
constexpr int buttonSlotWidth = 28, buttonInset = 2, labelWidth = 24;
constexpr float minKeyWidth = 16.0f; // below it the keyboard scrolls instead

int countWhiteKeys (int first, int last)
{
    int count = 0;
    for (int key = first; key <= last; ++key)
        if (! juce::MidiMessage::isMidiNoteBlack (key))
            ++count;
    return count;
}
} // namespace

ComputerKeyboardStrip::ComputerKeyboardStrip (MidiInputManager& manager)
    : midiInput (manager), keyboard (manager.getKeyboardState(), juce::MidiKeyboardComponent::horizontalKeyboard)
{
    keyboard.setAvailableRange (lowestKey, highestKey);
    keyboard.setWantsKeyboardFocus (false);
    keyboard.setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    for (auto* button : { &octaveDown, &octaveUp })
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    octaveDown.setTooltip ("Octave down");
    octaveUp.setTooltip ("Octave up");
    octaveDown.onClick = [this] { shiftOctave (-1); };
    octaveUp.onClick = [this] { shiftOctave (1); };

    octaveLabel.setJustificationType (juce::Justification::centred);
    octaveLabel.setBorderSize ({}); // "C8" needs the label's whole width
    octaveLabel.setMinimumHorizontalScale (0.8f);
    octaveLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    addAndMakeVisible (octaveLabel);
    addAndMakeVisible (keyboard);
    updateOctaveDisplay();
}

int ComputerKeyboardStrip::lowestVisibleKeyFor (int baseOctave) noexcept
{
    return juce::jlimit (0, highestKey, 12 * baseOctave);
}

void ComputerKeyboardStrip::shiftOctave (int delta)
{
    const auto octave = midiInput.getBaseOctave() + delta;

    if (octave < MidiInputManager::minBaseOctave || octave > MidiInputManager::maxBaseOctave)
        return;

    midiInput.setBaseOctave (octave);
    updateOctaveDisplay();
}

void ComputerKeyboardStrip::updateOctaveDisplay()
{
    octaveLabel.setText ("C" + juce::String (midiInput.getBaseOctave()), juce::dontSendNotification);
    keyboard.setLowestVisibleKey (lowestVisibleKeyFor (midiInput.getBaseOctave()));
}

void ComputerKeyboardStrip::resized()
{
    auto area = getLocalBounds();
    octaveDown.setBounds (area.removeFromLeft (buttonSlotWidth).reduced (buttonInset));
    octaveLabel.setBounds (area.removeFromLeft (labelWidth));
    octaveUp.setBounds (area.removeFromLeft (buttonSlotWidth).reduced (buttonInset));

    // The keys share the whole width, so no blank is left after the top key; a
    // strip too narrow for the whole range scrolls to the base octave instead.
    // (A hair under the exact share, or rounding would make the range scroll.)
    const auto share = (float) area.getWidth() / (float) countWhiteKeys (lowestKey, highestKey) - 0.01f;
    keyboard.setKeyWidth (juce::jmax (minKeyWidth, share));
    keyboard.setBounds (area);
    keyboard.setLowestVisibleKey (lowestVisibleKeyFor (midiInput.getBaseOctave()));
}

} // namespace kalvo
