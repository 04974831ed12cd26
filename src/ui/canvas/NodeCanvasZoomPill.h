#pragma once

#include "ui/canvas/NodeCanvas.h"

#include <array>

namespace kalvo
{

/** The rounded strip of buttons in the canvas's bottom-right corner: add, find,
    the hand tool, the overview map, zoom out, the zoom percentage with its
    presets, zoom in, fit all and fit the selection. It mirrors the canvas state
    and is refreshed by every canvas operation that changes it. */
class NodeCanvas::ZoomPill : public juce::Component
{
public:
    enum ButtonIndex
    {
        addButton,
        findButton,
        panButton,
        mapButton,
        zoomOutButton,
        percentButton,
        zoomInButton,
        fitAllButton,
        fitSelectionButton,
        numButtons
    };

    static constexpr float zoomInFactor = 1.25f, zoomOutFactor = 0.8f;
    /** Wider than this, one row of buttons; otherwise two. */
    static constexpr int oneRowMinimumWidth = 466;

    explicit ZoomPill (NodeCanvas* canvas);

    void refresh();
    void showZoomMenu();
    juce::TextButton& getButton (ButtonIndex i) noexcept { return buttons[(size_t) i]; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void zoomBy (float factor);

    NodeCanvas* const canvas;
    std::array<juce::TextButton, numButtons> buttons;
};

} // namespace kalvo
