#pragma once

#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>

namespace kalvo
{

class NodeCanvas;

/** The overview map in the canvas's corner: every visible node as a small bar
    in its type colour and the visible part of the canvas as a rectangle; a click
    or drag moves the view there. It looks 10 times a second while shown and repaints
    when what it shows changed; it recomputes its mapping on every paint; a drag keeps
    the mapping it started with. */
class MinimapOverlay : public juce::Component, public UiFrameClock::Listener
{
public:
    static constexpr int defaultWidth = 200, defaultHeight = 140;
    static constexpr int frameRateHz = 10;

    struct Mapping
    {
        juce::Rectangle<float> world { 0.0f, 0.0f, 1000.0f, 600.0f };
        float scale = 1.0f;
        juce::Point<float> origin;

        juce::Point<float> toMap (juce::Point<float> w) const noexcept
        {
            return (w - world.getPosition()) * scale + origin;
        }
        juce::Point<float> toWorld (juce::Point<float> m) const noexcept
        {
            return (m - origin) / scale + world.getPosition();
        }
    };

    explicit MinimapOverlay (NodeCanvas* canvas);
    ~MinimapOverlay() override;

    /** The world area shown and where it lies in the map, from the canvas as it is now. */
    Mapping computeMapping() const;

    void frameTick() override;
    bool wantsFrameTick() override { return UiFrameClock::isShowing (*this); }

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    struct Palette
    {
        juce::Colour text, panel, bar;
    };

    Palette getPalette() const;
    /** A hash of everything paint() draws from: sizes, view, nodes and colours. */
    std::uint64_t computeSignature() const;

    NodeCanvas* const canvas;
    std::optional<std::uint64_t> paintedSignature;
    double signatureTakenMs = 0.0;
    static constexpr double largeGraphSignatureMs = 250.0;
    Mapping dragMapping;
    bool dragging = false;
};

} // namespace kalvo
