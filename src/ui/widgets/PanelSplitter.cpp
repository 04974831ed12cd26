/*
 * Turns a horizontal drag into a clamped panel width and hands it to onResize, leaving the stored
 * value for the owner to update.
 */
#include "ui/widgets/PanelSplitter.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

PanelSplitter::PanelSplitter() { setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); }

void PanelSplitter::mouseDown (const juce::MouseEvent&) { valueAtMouseDown = value; }

void PanelSplitter::mouseDrag (const juce::MouseEvent& e)
{
    // Counts from the width at the press, so setValue calls during the drag don't add up: from
    // 300, dragging 50 left gives 300 - (-50) = 350.
    const auto newValue =
        juce::jlimit (minimumWidth, maximumWidth, valueAtMouseDown - juce::roundToInt (e.getDistanceFromDragStartX()));

    if (onResize)
        onResize (newValue);
}

void PanelSplitter::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PanelSplitter::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PanelSplitter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto barWidth = juce::jmin (2.0f, w);
    g.setColour (KalvoTheme::modWidgetTrack().withAlpha (hovered ? 0.7f : 0.3f));
    g.fillRect ((w - barWidth) / 2.0f, 6.0f, barWidth, juce::jmax (0.0f, h - 12.0f));
}

} // namespace kalvo
