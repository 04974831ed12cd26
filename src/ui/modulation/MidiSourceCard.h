/*
 * Declares a card whose controls act on a borrowed MidiSource that retire() lets go of. The
 * getters expose the live child controls, not copies, so a change made through them runs the same
 * handlers as a click would if it sends notifications.
 */
#pragma once

#include "ui/modulation/CaptionedKnob.h"
#include "ui/modulation/GlyphToggle.h"
#include "ui/modulation/SourceCardBase.h"

#include <array>

namespace kalvo
{

class MidiSource;

/** The card of a MIDI source: controller, velocity, pressure or pitch wheel, the
    channel, smoothing, controller learning and the centred output. Message thread. */
class MidiSourceCard : public SourceCardBase
{
public:
    // Shared out by layoutBody; changing it resizes the last row first, as that takes what is
    // left.
    static constexpr int bodyHeight = 86;

    MidiSourceCard (MidiSource* source, ModulationMatrix* matrix);

    int getBodyHeight() const override { return bodyHeight; }
    void refresh() override;
    void layoutBody (juce::Rectangle<int> body) override;
    void retire() override;

    // mode must be 0 to 3; it is not checked. The constructor fills all four slots.
    GlyphToggle& getModeToggle (int mode) noexcept { return *modeToggles[(size_t) mode]; }
    juce::ComboBox& getChannelChooser() noexcept { return channelChooser; }
    CaptionedKnob& getSmoothingKnob() noexcept { return smoothingKnob; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    GlyphToggle& getCentredToggle() noexcept { return centredToggle; }

private:
    void updateState();
    void updateStatusText();

    // Not owned; null once the card is retired.
    MidiSource* midi = nullptr;
    // The index is the source's mode number.
    std::array<std::unique_ptr<GlyphToggle>, 4> modeToggles;
    juce::ComboBox channelChooser;
    CaptionedKnob smoothingKnob { "Smooth", "Smoothing" };
    juce::TextButton learnButton { "Learn" };
    juce::Label statusLabel;
    GlyphToggle centredToggle { juce::String::charToString (0x00B1) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSourceCard)
};

} // namespace kalvo
