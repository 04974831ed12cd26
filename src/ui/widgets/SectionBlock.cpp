/*
 * Paints the header (fold triangle, title and a line beneath), places the owned content below it,
 * and folds on a header click. The block never changes its own height: a click flips the state,
 * then has the parent lay out again.
 */
#include "ui/widgets/SectionBlock.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
constexpr int textInset = 8, triangleSpace = 14, lineInset = 6, contentInset = 6, contentGap = 4;
}

SectionBlock::SectionBlock (const juce::String& t) : title (t) {}

void SectionBlock::setTitle (const juce::String& text)
{
    title = text;
    repaint();
}

void SectionBlock::paint (juce::Graphics& g)
{
    const auto frame = getLocalBounds().toFloat().withTrimmedLeft (0.5f).withTrimmedTop (0.5f);
    const auto frameWidth = std::max (0.0f, (float) getWidth() - 1.0f);
    const auto frameHeight = std::max (0.0f, (float) getHeight() - 1.0f);
    const auto header = std::min (frameHeight, (float) headerHeight);

    auto text = juce::Rectangle<float> (frame.getX() + (float) textInset, frame.getY(),
                                        std::max (0.0f, frameWidth - 2.0f * (float) textInset), header);

    if (collapsible)
    {
        const auto x = text.getX(), cy = text.getCentreY();
        juce::Path triangle;

        // Points right when folded and down when open.
        if (collapsed)
            triangle.addTriangle (x, cy - 4.0f, x + 8.0f, cy, x, cy + 4.0f);
        else
            triangle.addTriangle (x, cy - 3.2f, x + 8.0f, cy - 3.2f, x + 4.0f, cy + 4.0f);

        g.setColour (KalvoTheme::textDim());
        g.fillPath (triangle);
        text.removeFromLeft (std::min ((float) triangleSpace, text.getWidth()));
    }

    g.setColour (KalvoTheme::text().withAlpha (0.85f));
    g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 3));
    g.drawText (title, text, juce::Justification::centredLeft, true);

    // The cast drops the half pixel of the frame: 0.5 + 22 becomes 22, less 1 is row 21, the last
    // row of the header.
    const auto lineY = (int) (frame.getY() + header) - 1;
    const auto left = frame.getX() + (float) lineInset, right = frame.getX() + frameWidth - (float) lineInset;

    if (right > left)
    {
        g.setColour (KalvoTheme::textTint12());
        g.fillRect (juce::Rectangle<float> (left, (float) lineY, right - left, 1.0f));
    }
}

void SectionBlock::resized()
{
    // Folded content keeps its old bounds; mouseDown calls this again on unfolding, which catches
    // up with any size change in between.
    if (content == nullptr || collapsed)
        return;

    const auto header = std::min (headerHeight, getHeight());
    // A 200 x 100 block gives the content x 6, y 26, width 188 and height 70, which leaves 4
    // pixels free at the bottom.
    content->setBounds (contentInset, header + contentGap, std::max (0, getWidth() - 2 * contentInset),
                        std::max (0, getHeight() - header - 2 * contentGap));
}

void SectionBlock::mouseDown (const juce::MouseEvent& e)
{
    if (! collapsible || ! (e.position.y < (float) headerHeight + 1.0f))
        return;

    collapsed = ! collapsed;

    if (content != nullptr)
        content->setVisible (! collapsed);

    resized();

    if (onCollapsedChanged)
        onCollapsedChanged (collapsed);

    // Comes after the callback, so the parent's layout already sees the new state and whatever the
    // callback changed. Its resized is called directly because its own size hasn't changed.
    if (auto* parent = getParentComponent())
        parent->resized();
}

} // namespace kalvo
