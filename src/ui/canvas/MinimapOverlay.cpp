/*
 * Draws a scaled-down picture of the canvas's visible cards and its view, and turns clicks and
 * drags on it into canvas->centreOn() calls. computeMapping() links map and world for both
 * painting and the mouse. Frame ticks don't draw; they compare a signature of what paint() uses
 * with the last one and ask for a repaint when it differs. The component is buffered, so something
 * drawn but left out of the signature would stay stale on screen.
 */
#include "ui/canvas/MinimapOverlay.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <bit>

namespace kalvo
{

namespace
{
constexpr float innerInset = 6.0f;
constexpr float marginFraction = 0.1f;

struct Hasher
{
    std::uint64_t value = 14695981039346656037ull;

    // The running value is mixed into each step, so the order of the calls matters as well as the
    // values.
    void add (std::uint64_t v) noexcept { value ^= v + 0x9e3779b97f4a7c15ull + (value << 6) + (value >> 2); }
    // Floats are hashed by their bits: 0.0f and -0.0f count as different, which costs at most a
    // needless repaint.
    void add (float f) noexcept { add ((std::uint64_t) std::bit_cast<std::uint32_t> (f)); }
    void add (int i) noexcept { add ((std::uint64_t) (std::uint32_t) i); }
    void add (juce::Colour c) noexcept { add ((std::uint64_t) c.getARGB()); }
};
} // namespace

MinimapOverlay::MinimapOverlay (NodeCanvas* c) : canvas (c)
{
    setSize (defaultWidth, defaultHeight);
    setInterceptsMouseClicks (true, false);
    // Redrawn on its own ticks; the canvas's frames draw the last picture.
    setBufferedToImage (true);
    UiFrameClock::Pump::instance().addListener (this, frameRateHz);
}

// Pairs with addListener() in the constructor, so the pump doesn't go on calling a destroyed
// overlay.
MinimapOverlay::~MinimapOverlay() { UiFrameClock::Pump::instance().removeListener (this); }

// Fits the world into the inner area with one scale for both axes and centres it. At 200 by 140
// the inner area is 188 by 128, so the default world of 1000 by 600 gets a scale of 0.188, fills
// the width, and is 112.8 high with its origin at (6, 13.6). That default world is used when no
// card is visible.
MinimapOverlay::Mapping MinimapOverlay::computeMapping() const
{
    Mapping m;
    const auto inner = getLocalBounds().toFloat().reduced (innerInset);
    std::optional<juce::Rectangle<float>> box;

    for (const auto& c : canvas->getNodeComponents())
    {
        if (! c->isVisible() || c->getNode() == nullptr)
            continue;

        // The position comes from the node and not from the component's bounds; the component
        // gives the size, taken in world units.
        const juce::Rectangle<float> r (c->getNode()->posX, c->getNode()->posY, (float) c->getWidth(),
                                        (float) c->getHeight());
        box = box.has_value() ? box->getUnion (r) : r;
    }

    if (box.has_value())
    {
        const auto zoom = canvas->getZoom();
        const auto offset = canvas->getViewOffset();
        // A canvas point is world * zoom + offset, and this inverts it. With a zoom of 2, an x
        // offset of -200 and a canvas 800 wide, the view runs from 100 to 500.
        const auto visible = juce::Rectangle<float>::leftTopRightBottom (
            -offset.x / zoom, -offset.y / zoom, ((float) canvas->getWidth() - offset.x) / zoom,
            ((float) canvas->getHeight() - offset.y) / zoom);
        // Including the view keeps its rectangle on the map even when the user has scrolled far
        // from the cards.
        auto world = box->getUnion (visible);
        m.world = world.expanded (world.getWidth() * marginFraction, world.getHeight() * marginFraction);
    }

    // The test keeps an empty world from causing a division by zero.
    m.scale = m.world.getWidth() > 0.0f && m.world.getHeight() > 0.0f
                  ? juce::jmin (inner.getWidth() / m.world.getWidth(), inner.getHeight() / m.world.getHeight())
                  : 1.0f;
    m.origin = { inner.getX() + (inner.getWidth() - m.world.getWidth() * m.scale) / 2.0f,
                 inner.getY() + (inner.getHeight() - m.world.getHeight() * m.scale) / 2.0f };
    return m;
}

MinimapOverlay::Palette MinimapOverlay::getPalette() const
{
    Palette p;
    // The text colour is set first, since the fallbacks for the other two are made from it.
    p.text = findColour (juce::Label::textColourId);
    p.panel = findColourOr (*this, KalvoLookAndFeel::panelColourId,
                            findColour (juce::ResizableWindow::backgroundColourId).interpolatedWith (p.text, 0.04f));
    p.bar = findColourOr (*this, KalvoLookAndFeel::dimTextColourId, p.text.withAlpha (0.65f)).withAlpha (0.25f);
    return p;
}

// The cards skipped here are the ones paint() skips, so hidden cards cause no repaints. Whatever
// paint() newly draws from must be added here too.
std::uint64_t MinimapOverlay::computeSignature() const
{
    Hasher h;
    const auto palette = getPalette();

    for (const auto colour : { palette.text, palette.panel, palette.bar, KalvoTheme::textTint12(),
                               KalvoTheme::selectionOutline(), KalvoTheme::outputNode() })
        h.add (colour);

    h.add (getWidth());
    h.add (getHeight());
    h.add (canvas->getWidth());
    h.add (canvas->getHeight());
    h.add (canvas->getZoom());
    h.add (canvas->getViewOffset().x);
    h.add (canvas->getViewOffset().y);

    for (const auto& c : canvas->getNodeComponents())
    {
        auto* node = c->getNode();

        if (! c->isVisible() || node == nullptr)
            continue;

        h.add (node->posX);
        h.add (node->posY);
        h.add (c->getWidth());
        h.add (c->getHeight());
        h.add (c->getNodeColour());
        h.add (c->isSelected() ? 1 : 0);
    }

    return h.value;
}

void MinimapOverlay::frameTick()
{
    // Over a large graph the signature, a walk over every card, is taken a few times a second only.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // With ticks about 100 ms apart and a limit of 250 ms, a large graph is hashed on about every
    // third tick, so its map may lag by that much.
    if (canvas->getNodeComponents().size() > NodeCanvas::idleTicksPerFrame
        && now - signatureTakenMs < largeGraphSignatureMs)
        return;

    signatureTakenMs = now;
    const auto signature = computeSignature();

    // The stored signature is empty at first, so the first comparison always leads to a repaint.
    if (paintedSignature != signature)
    {
        paintedSignature = signature;
        repaint();
    }
}

// The whole rectangle takes the mouse, including the corners outside the rounded panel.
bool MinimapOverlay::hitTest (int x, int y) { return getLocalBounds().contains (x, y); }

// The mapping is fixed for the drag because centreOn() moves the view, and the view is part of the
// mapped world. Recomputing it on each move could place the same pointer position at another world
// point, so the view would chase itself.
void MinimapOverlay::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    dragMapping = computeMapping();
    canvas->centreOn (dragMapping.toWorld (e.position));
}

void MinimapOverlay::mouseDrag (const juce::MouseEvent& e) { canvas->centreOn (dragMapping.toWorld (e.position)); }

void MinimapOverlay::mouseUp (const juce::MouseEvent&) { dragging = false; }

void MinimapOverlay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto palette = getPalette();

    g.setColour (palette.panel);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (KalvoTheme::textTint12());
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.0f), 6.0f, 1.0f);

    const auto inner = bounds.reduced (innerInset);
    const auto m = computeMapping();

    for (const auto& c : canvas->getNodeComponents())
    {
        auto* node = c->getNode();

        if (! c->isVisible() || node == nullptr)
            continue;

        const auto at = m.toMap ({ node->posX, node->posY });
        const juce::Rectangle<float> r (at.x, at.y, (float) c->getWidth() * m.scale, (float) c->getHeight() * m.scale);

        g.setColour (palette.bar);
        g.fillRoundedRectangle (r, 1.0f);
        g.setColour (c->getNodeColour().withAlpha (0.85f));
        // The type colour is a stripe 2 pixels wide, or as wide as the bar where that is narrower.
        g.fillRect (r.withWidth (juce::jmax (0.0f, juce::jmin (r.getWidth(), 2.0f))));

        if (c->isSelected())
        {
            g.setColour (KalvoTheme::selectionOutline());
            g.drawRoundedRectangle (r, 1.0f, 1.0f);
        }
    }

    const auto zoom = canvas->getZoom();
    const auto offset = canvas->getViewOffset();
    const auto topLeft = m.toMap ({ -offset.x / zoom, -offset.y / zoom });
    const auto bottomRight =
        m.toMap ({ ((float) canvas->getWidth() - offset.x) / zoom, ((float) canvas->getHeight() - offset.y) / zoom });
    // With no visible cards the world is the default one and may not contain the view, so the
    // rectangle is clipped to the inner area.
    const auto viewRect =
        juce::Rectangle<float>::leftTopRightBottom (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y)
            .getIntersection (inner);

    g.setColour (KalvoTheme::outputNode().withAlpha (0.08f));
    g.fillRect (viewRect);
    g.setColour (KalvoTheme::outputNode().withAlpha (0.6f));
    g.drawRect (viewRect, 1.0f);
}

} // namespace kalvo
