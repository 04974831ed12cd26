/*
 * Paints the canvas's own layer from back to front: background, dot grid, selection marquee, group
 * banner and file-drop overlay. What appears depends on state that the mouse and file-drag
 * handlers set before they call `repaint()`, so painting only reads it, apart from the remembered
 * theme. It also supplies the handler through which screen readers learn the canvas's name and
 * node count.
 */
#include "ui/canvas/NodeCanvas.h"
#include "ui/canvas/DotGrid.h"
#include "ui/canvas/MinimapOverlay.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/widgets/PaintDiagnosticsCollector.h"
#include "core/project/KalvoProject.h"

namespace kalvo
{

namespace
{
/** The canvas as assistive technology sees it: a group titled after it, its card count as description. */
class CanvasAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit CanvasAccessibilityHandler (NodeCanvas& c)
        : juce::AccessibilityHandler (c, juce::AccessibilityRole::group), canvas (c)
    {
    }

    juce::String getTitle() const override { return "Composition Canvas"; }

    juce::String getDescription() const override
    {
        // Counted at each call, so the text follows the canvas: "0 nodes", "1 node", "2 nodes".
        const auto n = (int) canvas.getNodeComponents().size();
        return juce::String (n) + " node" + (n == 1 ? "" : "s");
    }

private:
    // A plain reference: the canvas has to outlive the handler.
    NodeCanvas& canvas;
};
} // namespace

void NodeCanvas::paint (juce::Graphics& g)
{
    const PaintDiagnosticsCollector::ScopedPaintTimer paintTimer (*this);

    // The cards' images hold the colours they were drawn in: a theme switch redraws them.
    if (const auto theme = KalvoTheme::getThemeId(); theme != paintedThemeId)
    {
        // Remembered at once, so the cards' images are thrown away once per theme switch and not
        // at every paint.
        paintedThemeId = theme;

        for (auto& c : nodeComponents)
            if (auto* image = c->getCachedComponentImage())
                image->invalidateAll();
    }

    g.fillAll (KalvoTheme::background());

    const auto grid = DotGrid::compute (view.zoom, view.offset, getWidth(), getHeight());

    if (! grid.minorDots.isEmpty())
    {
        g.setColour (KalvoTheme::text().withAlpha (grid.minorAlpha));
        g.fillRectList (grid.minorDots);
    }

    if (! grid.majorDots.isEmpty())
    {
        g.setColour (KalvoTheme::text().withAlpha (grid.majorAlpha));
        g.fillRectList (grid.majorDots);
    }

    if (marqueeActive)
    {
        // The drag may run in any direction, so the corners are sorted first: a start of (300,
        // 200) and an end of (100, 250) give left 100, top 200, right 300, bottom 250.
        const auto band = juce::Rectangle<float>::leftTopRightBottom (
            juce::jmin (marqueeStart.x, marqueeEnd.x), juce::jmin (marqueeStart.y, marqueeEnd.y),
            juce::jmax (marqueeStart.x, marqueeEnd.x), juce::jmax (marqueeStart.y, marqueeEnd.y));
        g.setColour (KalvoTheme::accent().withAlpha (0.1f));
        g.fillRect (band);
        g.setColour (KalvoTheme::accent().withAlpha (0.5f));
        g.drawRect (band, 1.0f);
    }

    if (currentGroupId.isNotEmpty())
        paintGroupBanner (g);

    // Comes last so that its tint and text lie over the grid, marquee and banner.
    if (fileDragHover)
        paintFileDropOverlay (g);
}

void NodeCanvas::paintGroupBanner (juce::Graphics& g)
{
    g.setColour (KalvoTheme::accent());
    g.drawRect (getLocalBounds(), 1);

    juce::String title ("Group");

    if (project != nullptr)
    {
        for (const auto& n : project->getNodes())
        {
            // The banner shows the display name, or the plain name if that is empty. Without a
            // project or a matching node it keeps "Group".
            if (n->idString == currentGroupId)
            {
                title = n->displayName.isNotEmpty() ? n->displayName : n->name;
                break;
            }
        }
    }

    const auto text = "Inside: " + title + "   (Esc to exit)";
    const auto font = KalvoLookAndFeel::getUiFont (12.0f, 2);
    const auto w = font.getStringWidthFloat (text);
    // Starts 8 px right of a visible minimap. If that ends at 200 and the text is 100 wide, the
    // box runs from 208 to 324 and the text starts at 216.
    const auto x = minimapVisible ? (float) minimap->getRight() + 8.0f : 8.0f;

    g.setColour (KalvoTheme::surface());
    g.fillRoundedRectangle (x, 8.0f, w + 16.0f, 28.0f, 6.0f);
    g.setColour (KalvoTheme::textTint12());
    // Inset by half a pixel on each side, so the 1 px outline lies wholly within the filled box.
    g.drawRoundedRectangle (x + 0.5f, 8.5f, w + 15.0f, 27.0f, 6.0f, 1.0f);
    g.setColour (KalvoTheme::text());
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (x + 8.0f, 8.0f, w, 28.0f), juce::Justification::centredLeft, true);
}

void NodeCanvas::paintFileDropOverlay (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.setColour (KalvoTheme::accent().withAlpha (0.1f));
    g.fillRect (bounds);
    g.setColour (KalvoTheme::accent().withAlpha (0.5f));
    g.drawRect (bounds, 3);
    g.setFont (KalvoLookAndFeel::getUiFont (14.0f, 2));
    g.drawText ("Drop file to create node", bounds, juce::Justification::centred, true);
}

std::unique_ptr<juce::AccessibilityHandler> NodeCanvas::createAccessibilityHandler()
{
    return std::make_unique<CanvasAccessibilityHandler> (*this);
}

} // namespace kalvo
