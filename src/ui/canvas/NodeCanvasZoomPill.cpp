/*
 * Builds the canvas's strip of nine buttons, lays them out in one or two rows and keeps their
 * labels and states in step with the canvas. The strip keeps no zoom, pan or selection state of
 * its own: clicks act on the canvas, and refresh() reads the current values back from it. The
 * canvas pointer is used unchecked, so the canvas must outlive the strip. Only the zoom menu,
 * which answers later, guards against the canvas being gone.
 */
#include "ui/canvas/NodeCanvasZoomPill.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

NodeCanvas::ZoomPill::ZoomPill (NodeCanvas* c) : canvas (c)
{
    struct Spec
    {
        const char* text;
        const char* tooltip;
    };

    // Entries are matched to buttons by position, so their order must follow ButtonIndex: entry 5,
    // "100%", belongs to percentButton. The array size is fixed by numButtons, so a forgotten
    // entry would still compile and leave a null text.
    static constexpr Spec specs[numButtons] = {
        { "+ Add", "Add a module, instrument or plug-in (Cmd/Ctrl+Shift+A)" },
        { "Find", "Find and frame a node (Cmd/Ctrl+Shift+F)" },
        { "Pan", "Hand tool: drag the canvas background to pan" },
        { "Map", "Show or hide the overview map" },
        { "-", "Zoom out" },
        { "100%", "Zoom presets" },
        { "+", "Zoom in" },
        { "Fit all", "Fit all visible nodes" },
        { "Selection", "Fit selected nodes" },
    };

    for (int i = 0; i < numButtons; ++i)
    {
        auto& b = buttons[(size_t) i];
        b.setButtonText (specs[i].text);
        b.setTooltip (specs[i].tooltip);
        setButtonRole (b, KalvoLookAndFeel::ghost);
        addAndMakeVisible (b);
    }

    // These three roles replace the ghost role given in the loop, so they have to be set after it.
    setButtonRole (buttons[addButton], KalvoLookAndFeel::primary);
    setButtonRole (buttons[panButton], KalvoLookAndFeel::toggle);
    setButtonRole (buttons[mapButton], KalvoLookAndFeel::toggle);

    buttons[addButton].onClick = [this]
    {
        // Add and find share one callback and differ only in its flag: false here, true for
        // findButton.
        if (canvas->onNodePaletteRequested)
            canvas->onNodePaletteRequested (false);
    };
    buttons[findButton].onClick = [this]
    {
        if (canvas->onNodePaletteRequested)
            canvas->onNodePaletteRequested (true);
    };
    buttons[panButton].onClick = [this] { canvas->setPanMode (! canvas->isPanMode()); };
    buttons[mapButton].onClick = [this] { canvas->toggleMinimap(); };
    buttons[zoomOutButton].onClick = [this] { zoomBy (zoomOutFactor); };
    buttons[percentButton].onClick = [this] { showZoomMenu(); };
    buttons[zoomInButton].onClick = [this] { zoomBy (zoomInFactor); };
    buttons[fitAllButton].onClick = [this] { canvas->fitView (false); };
    buttons[fitSelectionButton].onClick = [this] { canvas->fitView (true); };

    // Full canvas frames (panning, zooming) draw the strip's last picture.
    setBufferedToImage (true);
    // Replaces the placeholder percentage and sets the toggles from the canvas before the strip is
    // first drawn.
    refresh();
}

void NodeCanvas::ZoomPill::zoomBy (float factor)
{
    // The two factors are reciprocal (1.25 * 0.8 = 1), so a step in and a step out cancel, apart
    // from any limit setZoom applies.
    canvas->setZoom (factor * canvas->getZoom(),
                     { (float) (canvas->getWidth() / 2), (float) (canvas->getHeight() / 2) });
}

void NodeCanvas::ZoomPill::refresh()
{
    buttons[percentButton].setButtonText (juce::String (juce::roundToInt (canvas->getZoom() * 100.0f)) + "%");
    // A notifying change would run onClick, which flips the same canvas mode again.
    buttons[panButton].setToggleState (canvas->isPanMode(), juce::dontSendNotification);
    buttons[mapButton].setToggleState (canvas->isMinimapVisible(), juce::dontSendNotification);
    buttons[fitSelectionButton].setEnabled (! canvas->getSelection().empty());
}

void NodeCanvas::ZoomPill::showZoomMenu()
{
    // Rounded as in refresh(), so the ticked preset agrees with the button's label; a zoom of 0.8
    // gives 80 and ticks nothing.
    const auto current = juce::roundToInt (canvas->getZoom() * 100.0f);
    juce::PopupMenu menu;

    // The percentage doubles as the item id, which works because none is 0, the result for a
    // dismissed menu.
    for (const auto percent : { 25, 50, 75, 100, 150, 200 })
        menu.addItem (percent, juce::String (percent) + "%", true, percent == current);

    // The menu answers after this method has returned, so the callback holds only a guarded canvas
    // pointer and does not touch the strip.
    juce::Component::SafePointer<NodeCanvas> safeCanvas (canvas);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&buttons[percentButton]),
                        [safeCanvas] (int result)
                        {
                            if (safeCanvas == nullptr || result == 0)
                                return;

                            safeCanvas->setZoom ((float) result / 100.0f, { (float) (safeCanvas->getWidth() / 2),
                                                                            (float) (safeCanvas->getHeight() / 2) });
                        });
}

void NodeCanvas::ZoomPill::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto text = findColour (juce::Label::textColourId);

    g.setColour (findColourOr (*this, KalvoLookAndFeel::panelColourId,
                               findColour (juce::ResizableWindow::backgroundColourId).interpolatedWith (text, 0.04f)));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (findColourOr (*this, KalvoLookAndFeel::hairlineColourId, text.withAlpha (0.12f)));
    // A one pixel stroke is centred on its path; the half pixel inset keeps it whole and inside
    // the bounds.
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, bounds.getWidth() - 1.0f,
                            bounds.getHeight() - 1.0f, 6.0f, 1.0f);
}

void NodeCanvas::ZoomPill::resized()
{
    const auto w = getWidth(), h = getHeight();
    // A width of 466 itself counts as one row, and fits exactly: the buttons and gaps below add up
    // to 454, plus a margin of 6 on either side.
    const auto oneRow = w > oneRowMinimumWidth - 1;

    struct Row
    {
        int x, y, remaining, height;

        // Hands out width from the left until none remains, so in a narrow strip the last buttons
        // shrink to nothing instead of crossing the right margin.
        void take (juce::Component& c, int width)
        {
            const auto taken = juce::jmin (width, remaining);
            c.setBounds (x, y, taken, height);
            x += taken;
            remaining -= taken;
        }

        void gap (int g)
        {
            const auto taken = juce::jmin (g, remaining);
            x += taken;
            remaining -= taken;
        }
    };

    Row row { 6, 6, juce::jmax (0, w - 12), juce::jmin (juce::jmax (0, h - 12), 28) };
    row.take (buttons[addButton], 54);
    row.gap (3);
    row.take (buttons[findButton], 46);
    row.gap (3);
    row.gap (6);
    row.take (buttons[panButton], 44);
    row.gap (3);
    row.take (buttons[mapButton], 44);
    row.gap (3);
    row.gap (6);

    // The second row restarts at the left margin, 12 pixels below the first (6 + 28 = 34). Both
    // rows have their full height once the strip is 74 high.
    if (! oneRow)
        row = { 6, 46, juce::jmax (0, w - 12), juce::jmin (juce::jmax (0, h - 46), 28) };

    row.take (buttons[zoomOutButton], 26);
    row.gap (3);
    row.take (buttons[percentButton], 48);
    row.gap (3);
    row.take (buttons[zoomInButton], 26);
    row.gap (3);
    row.gap (6);
    row.take (buttons[fitAllButton], 48);
    row.gap (3);
    row.take (buttons[fitSelectionButton], 76);
}

} // namespace kalvo
