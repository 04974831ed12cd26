#include "ui/canvas/NodeCardImage.h"
#include "ui/canvas/CanvasView.h"

#include <cmath>
#include <vector>

namespace kalvo
{

namespace
{
// How far inside the core the opaque draw stays, in picture pixels: at a scale other than 1 the
// clip and the image's position round separately, by up to a pixel and a half between them.
constexpr int coreMarginPixels = 2;
} // namespace

void NodeCardImage::paint (juce::Graphics& g)
{
    const auto bounds = owner.getLocalBounds();

    if (! g.getClipBounds().intersects (bounds))
        return;

    if (plain != nullptr && ! CanvasView::showsDetail (std::abs (owner.getTransform().mat00)))
    {
        releaseResources();
        plain (g);
        return;
    }

    const auto physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::jmax (1, (int) std::ceil ((float) bounds.getWidth() * physicalScale));
    const auto height = juce::jmax (1, (int) std::ceil ((float) bounds.getHeight() * physicalScale));

    if (! image.isValid() || image.getWidth() != width || image.getHeight() != height || physicalScale != scale)
    {
        image = juce::Image (juce::Image::ARGB, width, height, true);
        scale = physicalScale;
        valid = false;
    }

    if (! valid)
    {
        image.clear (image.getBounds());
        juce::Graphics imageGraphics (image);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        owner.paintEntireComponent (imageGraphics, true);
        valid = true;
        drawnSinceChange = false;
        opaqueCopy = {};
        core = {};
    }
    else if (! drawnSinceChange)
    {
        // A card that repaints every frame never pays for the split.
        splitOffOpaqueCore();
        drawnSinceChange = true;
    }

    drawPicture (g);
}

void NodeCardImage::drawPicture (juce::Graphics& g) const
{
    // The picture is drawn at the scale it was made for: nearest pixels are exact and cheap.
    const auto toCard = juce::AffineTransform::scale (1.0f / scale);
    g.setColour (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto inner = core.isEmpty() ? juce::Rectangle<int>()
                                      : juce::Rectangle<int>::leftTopRightBottom (
                                          (int) std::ceil ((float) (core.getX() + coreMarginPixels) / scale),
                                          (int) std::ceil ((float) (core.getY() + coreMarginPixels) / scale),
                                          (int) std::floor ((float) (core.getRight() - coreMarginPixels) / scale),
                                          (int) std::floor ((float) (core.getBottom() - coreMarginPixels) / scale));

    if (inner.isEmpty())
    {
        g.drawImageTransformed (image, toCard, false);
        return;
    }

    // Both draws use the same transform, so a pixel drawn by both gets the same opaque value.
    {
        const juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (inner))
            g.drawImageTransformed (opaqueCopy, toCard, false);
    }

    const juce::Graphics::ScopedSaveState state (g);
    g.excludeClipRegion (inner);
    g.drawImageTransformed (image, toCard, false);
}

void NodeCardImage::splitOffOpaqueCore()
{
    core = findOpaqueCore (image);

    if (core.getWidth() <= 2 * coreMarginPixels || core.getHeight() <= 2 * coreMarginPixels)
    {
        core = {};
        return;
    }

    // Only the core is ever drawn from the copy.
    opaqueCopy = juce::Image (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (opaqueCopy, juce::Image::BitmapData::writeOnly);

    for (int y = core.getY(); y < core.getBottom(); ++y)
    {
        const auto* source = reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (core.getX(), y));
        auto* dest = to.getPixelPointer (core.getX(), y);

        for (int x = 0; x < core.getWidth(); ++x, dest += to.pixelStride)
            reinterpret_cast<juce::PixelRGB*> (dest)->set (source[x]);
    }
}

juce::Rectangle<int> NodeCardImage::findOpaqueCore (const juce::Image& picture)
{
    if (! picture.hasAlphaChannel())
        return picture.getBounds();

    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    const auto width = picture.getWidth(), height = picture.getHeight();
    std::vector<int> depth ((size_t) width + 1, 0); // opaque pixels in each column ending at this row
    std::vector<int> columns;
    columns.reserve ((size_t) width + 1);
    juce::Rectangle<int> best;

    for (int y = 0; y < height; ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));

        for (int x = 0; x < width; ++x)
            depth[(size_t) x] = row[x].getAlpha() == 255 ? depth[(size_t) x] + 1 : 0;

        // The largest rectangle under the columns' depths, as a histogram with a stack; the
        // extra column of depth 0 empties the stack at the end of the row.
        columns.clear();

        for (int x = 0; x <= width; ++x)
        {
            const auto d = depth[(size_t) x];

            while (! columns.empty() && depth[(size_t) columns.back()] >= d)
            {
                const auto h = depth[(size_t) columns.back()];
                columns.pop_back();
                const auto left = columns.empty() ? 0 : columns.back() + 1;

                if (h * (x - left) > best.getWidth() * best.getHeight())
                    best = { left, y - h + 1, x - left, h };
            }

            columns.push_back (x);
        }
    }

    return best;
}

bool NodeCardImage::invalidateAll()
{
    valid = false;
    return true;
}

bool NodeCardImage::invalidate (const juce::Rectangle<int>&)
{
    valid = false;
    return true;
}

void NodeCardImage::releaseResources()
{
    image = {};
    opaqueCopy = {};
    core = {};
}

} // namespace kalvo
