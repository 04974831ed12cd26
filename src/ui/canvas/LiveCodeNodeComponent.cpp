/*
 * Draws a node's code in a panel from a cached copy of its text and validity. refreshFromNode()
 * compares the node with that copy and asks for a repaint when something visible changed, and
 * paintBody() draws the copy, reading just the cycle position afresh.
 */
#include "ui/canvas/LiveCodeNodeComponent.h"
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoTheme.h"
#include "composition/generators/LiveCode.h"

namespace kalvo
{

namespace
{
constexpr float codeFontHeight = 10.0f, lineSpacing = 1.2f, progressBarHeight = 2.0f, inset = 4.0f;
}

LiveCodeNodeComponent::LiveCodeNodeComponent (CompositionNode* n) : NodeComponent (n), liveCode (kindCast<LiveCode> (n))
{
    // The size has to be set before the refresh, which scales the progress by the card's width.
    setSize (cardWidth, cardHeight);
    refreshFromNode();
}

void LiveCodeNodeComponent::refreshFromNode()
{
    if (liveCode == nullptr)
        return;

    const auto code = liveCode->getStateText();
    const auto valid = liveCode->getActiveStateInfo().valid;
    const auto progress = liveCode->getPlayheadInfo().progress;
    // Progress is compared in whole pixels to save repaints: at a width of 160, 0.500 and 0.503
    // both give pixel 80.
    const auto progressPixel = (int) (progress * (double) getWidth());

    if (code != shownCode || valid != shownValid || progressPixel != shownProgressPixel)
    {
        shownCode = code;
        shownValid = valid;
        shownProgressPixel = progressPixel;
        repaint();
    }
}

void LiveCodeNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (liveCode == nullptr)
        return;

    // On whole pixels, so the one-pixel outline stays sharp.
    auto panel = body.reduced (2.0f).toNearestInt().toFloat();
    g.setColour (KalvoTheme::codeBackground());
    g.fillRoundedRectangle (panel, 3.0f);
    g.setColour (shownValid ? KalvoTheme::codeOutline() : KalvoTheme::error());
    g.drawRoundedRectangle (panel.reduced (0.5f), 3.0f, 1.0f);

    // Where the cycle is, along the panel's bottom edge.
    const auto bar = panel.removeFromBottom (progressBarHeight + 1.0f).withTrimmedBottom (1.0f).reduced (inset, 0.0f);
    g.setColour (KalvoTheme::playhead().withAlpha (0.8f));
    g.fillRect (bar.withWidth (bar.getWidth() * (float) juce::jlimit (0.0, 1.0, liveCode->getPlayheadInfo().progress)));

    // The bar's strip was already cut from the panel, so the text can't run over it.
    auto text = panel.reduced (inset, 2.0f);
    if (shownCode.trim().isEmpty())
    {
        drawPlaceholder (g, text, "No code");
        return;
    }

    g.setColour (KalvoTheme::codeText());
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), codeFontHeight, juce::Font::plain));

    const auto lineHeight = codeFontHeight * lineSpacing;
    // Trailing blank lines are trimmed first, so they don't count as further lines and bring up
    // the dots.
    const auto lines = juce::StringArray::fromLines (shownCode.trimEnd());
    // A row is 12 pixels high, so 50 pixels of text area hold 4 rows; a panel too low for one row
    // still tries to draw one.
    const auto maxLines = juce::jmax (1, (int) (text.getHeight() / lineHeight));

    for (int i = 0; i < juce::jmin (lines.size(), maxLines); ++i)
    {
        // The last row that fits says when more follows.
        const auto more = i == maxLines - 1 && lines.size() > maxLines;
        g.drawText (more ? lines[i] + " ..." : lines[i], text.removeFromTop (lineHeight),
                    juce::Justification::centredLeft, true);
    }
}

} // namespace kalvo
