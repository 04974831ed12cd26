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
    shape instead, and no picture is kept.

    A picture drawn again unchanged keeps an opaque copy of its middle, which
    the renderer copies without blending; only the rim around it (rounded
    corners, ports, shadow) is blended. */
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
    void releaseResources() override;

    bool holdsImage() const noexcept { return image.isValid(); }
    /** The part of the picture (in its pixels) drawn without blending; empty until it is drawn again unchanged. */
    juce::Rectangle<int> getOpaqueCore() const noexcept { return core; }

    /** The largest rectangle whose pixels are all fully opaque, in the picture's pixels. */
    static juce::Rectangle<int> findOpaqueCore (const juce::Image& picture);

private:
    void splitOffOpaqueCore();
    void drawPicture (juce::Graphics&) const;

    juce::Component& owner;
    PlainPainter plain;
    juce::Image image;
    juce::Image opaqueCopy; // the picture without alpha: only its core pixels are drawn
    juce::Rectangle<int> core;
    float scale = 0.0f;
    bool valid = false;
    bool drawnSinceChange = false;
};

} // namespace kalvo
