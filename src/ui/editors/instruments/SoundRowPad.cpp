/*
 * Paints one pad from its toggle state, the hover and press flags and the public fields. The
 * layers go from back to front: fill, hover or press tint, outline, small top line, sound name.
 * Painting changes nothing in the pad.
 */
#include "ui/editors/instruments/SoundRowPad.h"

#include "ui/editors/instruments/LookColour.h"
#include "ui/look/FontCache.h"
#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

void MarzelEditorPanel::SoundRow::Pad::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto text = findColour (juce::Label::textColourId);
    const bool on = getToggleState();

    juce::Colour background;
    // The raised colour is looked for on the button and then on its look and feel before
    // findColour is asked for it; where neither specifies it, the window background is mixed with
    // 10% of the text colour.
    if (on)
        background = isColourSpecified (KalvoLookAndFeel::raisedColourId)
                             || getLookAndFeel().isColourSpecified (KalvoLookAndFeel::raisedColourId)
                         ? findColour (KalvoLookAndFeel::raisedColourId)
                         : findColour (juce::ResizableWindow::backgroundColourId).interpolatedWith (text, 0.1f);
    else
        background =
            lookColour (*this, KalvoLookAndFeel::inputBackgroundColourId, juce::ResizableWindow::backgroundColourId);

    const juce::Rectangle<float> shape (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    g.setColour (background);
    g.fillRoundedRectangle (shape, 5.0f);

    if (highlighted || down)
    {
        g.setColour (text.withAlpha (down ? 0.1f : 0.04f));
        g.fillRoundedRectangle (shape, 5.0f);
    }

    if (on || hasKeyboardFocus (true))
    {
        // The 1.5 px stroke is centred on this rectangle's edge, so it covers 0.25 to 1.75 px from
        // the pad's border and is not clipped.
        g.setColour (findColour (juce::Slider::thumbColourId));
        g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 5.0f, 1.5f);
    }

    const auto area = getLocalBounds().reduced (12, 8);
    const auto topLine = area.withHeight (std::min (16, area.getHeight()));
    g.setFont (getCachedFont (11.0f, juce::Font::plain));
    g.setColour (lookColour (*this, KalvoLookAndFeel::dimTextColourId, juce::Label::textColourId, 0.65f));
    // Slots count from 0 but read from 1: slot 0 shows "01".
    g.drawText (juce::String (slotIndex + 1).paddedLeft ('0', 2), topLine, juce::Justification::centredLeft, false);
    g.drawText (noteText, topLine, juce::Justification::centredRight, false);

    g.setFont (getCachedFont (14.0f, juce::Font::bold));
    g.setColour (text);
    // Starts at y 24, where the 8 px margin and the 16 px top line end.
    g.drawFittedText (soundName, juce::Rectangle<int> (12, 24, getWidth() - 24, getHeight() - 32),
                      juce::Justification::centredLeft, 1);
}

} // namespace kalvo
