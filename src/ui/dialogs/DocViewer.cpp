/*
 * Draws one manual section as a column of text and images. setContent turns the body into blocks,
 * layoutBlocks gives each its top and height and sets the component's own height, and paint draws
 * from those stored values. A change of width therefore needs layoutBlocks again before painting.
 */
#include "ui/dialogs/DocViewer.h"

#include "base/FactoryResources.h"
#include "ui/dialogs/DocManual.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
constexpr float marginPx = 16.0f, imageGapPx = 16.0f, textGapPx = 12.0f;
}

void DocViewer::setContent (const juce::String& body)
{
    blocks.clear();

    for (const auto& piece : DocManual::splitBody (body))
    {
        Block block;
        block.isImage = piece.isImage;

        if (piece.isImage)
        {
            block.image = resources::loadImage (resources::Kind::docImages, piece.text);
            // An image that cannot be loaded is left out, which also keeps layoutBlocks from
            // dividing by a zero height.
            if (! block.image.isValid())
                continue;
        }
        else
        {
            block.text = piece.text;
        }

        blocks.push_back (std::move (block));
    }

    layoutBlocks();
    repaint();
}

float DocViewer::getImageWidth (const Block& block) const
{
    const auto width = getWidth() > 0 ? getWidth() : fallbackWidth;
    // A small image keeps its own width; a wide one shrinks to fit between the margins.
    return std::min ((float) block.image.getWidth(), (float) width - 2.0f * marginPx);
}

void DocViewer::layoutBlocks()
{
    // Before the component has a width the fallback is used, and setSize below then makes it the
    // real one.
    const auto width = (float) (getWidth() > 0 ? getWidth() : fallbackWidth);
    auto y = marginPx;

    for (auto& block : blocks)
    {
        block.top = y;

        if (block.isImage)
        {
            // At width 700 a first image of 1000 x 500 becomes 668 x 334, so y moves from 16 to
            // 366.
            const auto aspect = (float) block.image.getWidth() / (float) block.image.getHeight();
            block.height = getImageWidth (block) / aspect;
            y += block.height + imageGapPx;
        }
        else
        {
            juce::AttributedString text;
            text.setWordWrap (juce::AttributedString::byWord);
            text.append (block.text, KalvoLookAndFeel::getUiFont (13.0f, 1), KalvoTheme::text());
            block.layout = std::make_unique<juce::TextLayout>();
            block.layout->createLayout (text, width - 2.0f * marginPx);
            block.height = block.layout->getHeight();
            y += block.height + textGapPx;
        }
    }

    setSize ((int) width, juce::roundToInt (y + marginPx));
}

void DocViewer::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::background());
    const auto width = (float) getWidth();

    for (const auto& block : blocks)
    {
        if (block.isImage)
            g.drawImage (block.image, { marginPx, block.top, getImageWidth (block), block.height },
                         juce::RectanglePlacement::stretchToFit);
        else if (block.layout != nullptr)
            block.layout->draw (g, { marginPx, block.top, width - 2.0f * marginPx, block.height });
    }
}

} // namespace kalvo
