#pragma once

#include "ui/editors/instruments/MarzelEditorPanel.h"

namespace kalvo
{

/** One drum sampler slot as a pad: its number, key note and sound name; lit when selected. */
class MarzelEditorPanel::SoundRow::Pad : public juce::Button
{
public:
    Pad() : juce::Button ("Sound") { setButtonText ("Sound"); }

    juce::String soundName, noteText;
    int slotIndex = 0;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pad)
};

} // namespace kalvo
