/*
 * Stacks a slider above a caption. The constructor sets up the caption and the tooltip;
 * configure() then makes the slider rotary and gives it its range and value, so it is called
 * before the knob is used.
 */
#include "ui/modulation/CaptionedKnob.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr int captionHeight = 12;
}

CaptionedKnob::CaptionedKnob (const juce::String& captionText, const juce::String& tooltip)
{
    slider.setTooltip (tooltip);
    slider.setViewportIgnoreDragFlag (true);
    addAndMakeVisible (slider);
    addAndMakeVisible (caption);
    caption.setText (captionText, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centredTop);
    // Lets the mouse pass through the caption to the component behind it.
    caption.setInterceptsMouseClicks (false, false);
    caption.setFont (KalvoLookAndFeel::getUiFont (10.0f, 2));
    caption.setColour (juce::Label::textColourId, KalvoTheme::textDim());
}

void CaptionedKnob::configure (const juce::String& tooltip, double minimum, double maximum, double step, double value,
                               double defaultValue)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The range comes before the value because the slider clips to the range it has: -20 set first
    // would be cut to 0 by its default 0 to 10.
    slider.setRange (minimum, maximum, step);
    // A value from a damaged file shows as the default; an out-of-range one at the nearest end.
    slider.setValue (std::isfinite (value) ? value : defaultValue, juce::dontSendNotification);
    slider.setDoubleClickReturnValue (true, defaultValue);
    slider.setTooltip (tooltip);
}

void CaptionedKnob::resized()
{
    auto bounds = getLocalBounds();
    // At 44 by 30 the caption takes the bottom 12 and the slider, inset by 2, gets 40 by 14.
    caption.setBounds (bounds.removeFromBottom (juce::jmin (captionHeight, bounds.getHeight())));
    slider.setBounds (bounds.getX() + 2, bounds.getY() + 2, juce::jmax (0, bounds.getWidth() - 4),
                      juce::jmax (0, bounds.getHeight() - 4));
}

} // namespace kalvo
