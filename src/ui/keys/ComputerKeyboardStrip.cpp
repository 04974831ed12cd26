#include "ui/keys/ComputerKeyboardStrip.h"

#include "core/control/MidiInputManager.h"
#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

namespace
{
constexpr int buttonWidth = 28, labelWidth = 40;
}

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
    auto area = getLocalBounds().reduced (4);
    auto controls = area.removeFromLeft (2 * buttonWidth + labelWidth)
                        .withSizeKeepingCentre (2 * buttonWidth + labelWidth, std::min (area.getHeight(), 28));
    octaveDown.setBounds (controls.removeFromLeft (buttonWidth));
    octaveLabel.setBounds (controls.removeFromLeft (labelWidth));
    octaveUp.setBounds (controls);
    area.removeFromLeft (4);
    keyboard.setBounds (area);
}

} // namespace kalvo
