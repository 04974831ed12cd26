/*
 * Computes zoom and offset pairs for the canvas. zoomAbout changes this view, fit and centredOn
 * build a new one, and offsetShowing only returns an offset for the caller to apply. Zooms are
 * clamped before the offset is derived from them, so the two agree.
 */
#include "ui/canvas/CanvasView.h"

#include <cmath>

namespace kalvo
{

juce::Point<float> CanvasView::viewCentre (float width, float height) const noexcept
{
    return { (width / 2.0f - offset.x) / zoom, (height / 2.0f - offset.y) / zoom };
}

bool CanvasView::zoomAbout (float requested, juce::Point<float> anchor) noexcept
{
    const auto z = clampZoom (requested);

    if (std::abs (z - zoom) < zoomEpsilon)
        return false;

    // This needs the old zoom, so zoom is assigned afterwards. From zoom 1 and offset 0, doubling
    // about pixel 100 gives offset -100, and world 100 stays at pixel 100.
    offset = anchor - (anchor - offset) / zoom * z;
    zoom = z;
    return true;
}

CanvasView CanvasView::fit (std::optional<juce::Rectangle<float>> box, float width, float height) noexcept
{
    if (! box.has_value() || box->getWidth() < 1.0f || box->getHeight() < 1.0f)
        return {};

    // The tighter side decides: a 1000 x 500 box in a 1000 x 800 canvas gives 0.8 x min(1.36,
    // 0.88) = 0.704. A canvas smaller than the margin goes negative and is clamped to minZoom.
    const auto z = juce::jlimit (
        minZoom, maxFitZoom,
        fitFill
            * juce::jmin ((height - fitMarginPixels) / box->getHeight(), (width - fitMarginPixels) / box->getWidth()));
    return { z,
             { (width - z * box->getWidth()) / 2.0f - z * box->getX(),
               (height - z * box->getHeight()) / 2.0f - z * box->getY() } };
}

CanvasView CanvasView::centredOn (juce::Point<float> world, float z, float width, float height) noexcept
{
    const auto clamped = clampZoom (z);
    return { clamped, { width / 2.0f - world.x * clamped, height / 2.0f - world.y * clamped } };
}

namespace
{
float shiftShowing (float start, float length, float areaStart, float areaLength) noexcept
{
    // Oversized boxes are caught here, since aligning their end would push their start out of the
    // area.
    if (length > areaLength || start < areaStart)
        return areaStart - start;
    // A span from 90 to 120 in an area from 0 to 100 moves by -20.
    if (start + length > areaStart + areaLength)
        return areaStart + areaLength - (start + length);
    return 0.0f;
}
} // namespace

juce::Point<float> CanvasView::offsetShowing (juce::Rectangle<float> box, juce::Rectangle<float> area) const noexcept
{
    return offset
           + juce::Point<float> (shiftShowing (box.getX(), box.getWidth(), area.getX(), area.getWidth()),
                                 shiftShowing (box.getY(), box.getHeight(), area.getY(), area.getHeight()));
}

} // namespace kalvo
