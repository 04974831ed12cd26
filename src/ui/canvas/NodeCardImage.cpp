#include "ui/canvas/NodeCardImage.h"
#include "ui/canvas/CanvasView.h"

#include <cmath>

namespace kalvo
{

void NodeCardImage::paint (juce::Graphics& g)
{
    const auto bounds = owner.getLocalBounds();

    if (! g.getClipBounds().intersects (bounds))
        return;

    if (plain != nullptr && ! CanvasView::showsDetail (std::abs (owner.getTransform().mat00)))
    {
        image = {};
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
    }

    // The picture is drawn at the scale it was made for: nearest pixels are exact and cheap.
    g.setColour (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale), false);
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

} // namespace kalvo
