#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** The picture of a node card at the scale it is shown: the canvas draws it
    instead of repainting the card, until the card repaints (or the scale or the
    theme changes). Cards outside the area being drawn are neither painted nor
    kept, so zooming in and panning around never piles up images. Zoomed far
    out (the card's scale below CanvasView::detailZoom) the card draws its plain
    shape instead, and no picture is kept. */
class NodeCardImage : public juce::CachedComponentImage
{
public:
    using PlainPainter = std::function<void (juce::Graphics&)>;

    NodeCardImage (juce::Component& card, PlainPainter paintPlain) noexcept
        : owner (card), plain (std::move (paintPlain))
    {
    }

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override { image = {}; }

    bool holdsImage() const noexcept { return image.isValid(); }

private:
    juce::Component& owner;
    PlainPainter plain;
    juce::Image image;
    float scale = 0.0f;
    bool valid = false;
};

} // namespace kalvo
