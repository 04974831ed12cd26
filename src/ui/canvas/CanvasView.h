#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace kalvo
{

/** The canvas's view: zoom (pixels per world unit, 0.25 to 4) and offset (the
    canvas pixel of the world origin). A canvas pixel is zoom x world + offset. */
struct CanvasView
{
    static constexpr float minZoom = 0.25f, maxZoom = 4.0f;
    /** Fitting never magnifies beyond this. */
    static constexpr float maxFitZoom = 1.0f;
    /** Changes of zoom below this are ignored. */
    static constexpr float zoomEpsilon = 0.001f;
    /** Room left around fitted nodes, in pixels. */
    static constexpr float fitMarginPixels = 120.0f;
    static constexpr float fitFill = 0.8f;
    /** Below this zoom cards are drawn as plain shapes and cables as thin lines without
        dashes, arrows or flow dots. */
    static constexpr float detailZoom = 0.4f;

    static bool showsDetail (float zoom) noexcept { return zoom >= detailZoom; }

    float zoom = 1.0f;
    juce::Point<float> offset;

    static float clampZoom (float z) noexcept { return juce::jlimit (minZoom, maxZoom, z); }

    juce::Point<float> worldToCanvas (juce::Point<float> world) const noexcept { return world * zoom + offset; }
    juce::Point<float> canvasToWorld (juce::Point<float> pixel) const noexcept { return (pixel - offset) / zoom; }
    /** The world point at the middle of a canvas of that size. */
    juce::Point<float> viewCentre (float width, float height) const noexcept;

    /** Zooms about a canvas pixel, keeping the world point under it in place;
        false (and nothing changed) when the clamped zoom is within 0.001 of the current. */
    bool zoomAbout (float requested, juce::Point<float> anchor) noexcept;

    /** The view that centres the world box in a canvas of that size, zoom 0.25..1;
        zoom 1 at the origin without a box or for a box under 1 world unit. */
    static CanvasView fit (std::optional<juce::Rectangle<float>> worldBox, float width, float height) noexcept;
    /** The view with the world point at the canvas centre. */
    static CanvasView centredOn (juce::Point<float> world, float zoom, float width, float height) noexcept;

    /** The offset that brings the box (canvas pixels at this view) inside the area by the
        least move; a box wider or taller than the area keeps its left or top edge there. */
    juce::Point<float> offsetShowing (juce::Rectangle<float> box, juce::Rectangle<float> area) const noexcept;

    bool operator== (const CanvasView& other) const noexcept { return zoom == other.zoom && offset == other.offset; }
};

} // namespace kalvo
