/*
 * Draws an envelope as a five-point line and turns drags on its four corner handles into stage
 * values. computeHandlePoints() derives the positions from the current values and size; painting,
 * dragging and hit testing call it afresh, so no geometry is stored and none can go stale. A press
 * picks draggedHandle, each drag rewrites that stage's field, reports it through onChange and
 * repaints, and the release clears the handle. setEnvelope() writes the same fields without a
 * report, so an owner can load values without an echo.
 */
#include "ui/modulation/AdsrShapeEditor.h"

#include "ui/look/KalvoTheme.h"

namespace kalvo
{

juce::Point<float> AdsrShapeEditor::Geometry::handle (int index) const noexcept
{
    // An index outside 1..4 gives the origin, which is itself a point in the component, so the
    // loops here run from attackHandle to releaseHandle and leave out none.
    switch (index)
    {
        case attackHandle: return { attackX, top };
        case decayHandle: return { decayX, sustainY };
        case sustainHandle: return { sustainEndX, sustainY };
        case releaseHandle: return { releaseX, bottom };
        default: break;
    }
    return {};
}

AdsrShapeEditor::AdsrShapeEditor() : colour (KalvoTheme::cycleColour (0))
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    // Without it, a viewport that scrolls by dragging would take over a drag meant for a handle.
    setViewportIgnoreDragFlag (true);
}

void AdsrShapeEditor::setEnvelope (float a, float d, float s, float r)
{
    // The limits in force at the time of the call apply, so owners that change them do so first.
    attack = juce::jlimit (attackMinimum, attackMaximum, a);
    decay = juce::jlimit (decayMinimum, decayMaximum, d);
    sustain = juce::jlimit (0.0f, 1.0f, s);
    release = juce::jlimit (releaseMinimum, releaseMaximum, r);
    repaint();
}

void AdsrShapeEditor::setColour (juce::Colour newColour)
{
    if (newColour == colour)
        return;
    colour = newColour;
    repaint();
}

juce::Rectangle<float> AdsrShapeEditor::workingArea() const noexcept
{
    const auto w = useFullWidth ? getWidth() : juce::jmax (0, juce::jmin (maxShapeWidth, getWidth()));
    return { 0.0f, 0.0f, (float) w, (float) getHeight() };
}

AdsrShapeEditor::Geometry AdsrShapeEditor::computeHandlePoints() const noexcept
{
    const auto area = workingArea();
    const auto inner = area.getWidth() - 12.0f;
    Geometry p;
    // The three timed stages share 78% of the inner width and the sustain plateau gets the other
    // 22%. At 280 wide, inner is 268, a segment 69.68 and the plateau 58.96; with all times at
    // their maximum the release ends at x = 274, 6 pixels inside the right edge.
    p.segment = inner * 0.78f / 3.0f;
    p.x0 = area.getX() + 6.0f;
    p.top = area.getY() + 6.0f;
    p.bottom = area.getBottom() - 6.0f;
    // Sustain runs upwards while y runs downwards: at 80 high, top is 6 and bottom 74, so 0.7
    // lands at 74 - 68 * 0.7 = 26.4.
    p.sustainY = p.bottom + (p.top - p.bottom) * sustain;
    p.attackX = p.x0 + juce::jlimit (0.0f, 1.0f, attack / attackMaximum) * p.segment;
    // Each stage starts where the one before ends, so a longer attack shifts all the later handles
    // to the right.
    p.decayX = p.attackX + juce::jlimit (0.0f, 1.0f, decay / decayMaximum) * p.segment;
    p.sustainEndX = p.decayX + 0.22f * inner;
    p.releaseX = p.sustainEndX + juce::jlimit (0.0f, 1.0f, release / releaseMaximum) * p.segment;
    p.right = area.getRight();
    return p;
}

int AdsrShapeEditor::hitTestHandle (juce::Point<float> point) const noexcept
{
    const auto p = computeHandlePoints();
    // Compares squared distances, 81 being 9 * 9. Where handles overlap, as attack and decay do
    // with full sustain and a tiny decay, the lower index wins.
    for (int h = attackHandle; h <= releaseHandle; ++h)
        if (p.handle (h).getDistanceSquaredFrom (point) < 81.0f)
            return h;
    return none;
}

void AdsrShapeEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = hitTestHandle (e.position);
    if (hit == hoveredHandle)
        return;
    hoveredHandle = hit;
    setMouseCursor (hit != none ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void AdsrShapeEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = computeHandlePoints();
    // The shape can be narrower than the component; a press to the right of it selects nothing,
    // and mouseDrag() then returns at once.
    if (e.position.x > p.right)
        draggedHandle = none;
    else if (const auto hit = hitTestHandle (e.position); hit != none)
        draggedHandle = hit;
    else
        draggedHandle = e.position.x < p.attackX       ? attackHandle
                        : e.position.x < p.decayX      ? decayHandle
                        : e.position.x < p.sustainEndX ? sustainHandle
                                                       : releaseHandle;
    repaint();
}

void AdsrShapeEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedHandle == none)
        return;

    const auto p = computeHandlePoints();
    const auto px = e.position.x, py = e.position.y;
    // A component 12 pixels wide or less has a segment of zero or below; the floor of 1 keeps the
    // divisions valid.
    const auto seg = juce::jmax (p.segment, 1.0f);
    const auto report = [this] (const char* name, float v)
    {
        if (onChange)
            onChange (name, v);
    };

    switch (draggedHandle)
    {
        case attackHandle:
            // The inner clamp holds the fraction to 0..1, the outer one then lifts a result of 0
            // to the minimum. With the default limits, half a segment right of x0 gives 0.5 * 5 =
            // 2.5.
            attack = juce::jlimit (attackMinimum, attackMaximum,
                                   juce::jlimit (0.0f, 1.0f, (px - p.x0) / seg) * attackMaximum);
            report ("attack", attack);
            break;
        // The decay handle moves both ways: x sets the decay, then the fall-through lets y set the
        // sustain. One drag event therefore reports twice, decay first.
        case decayHandle:
            decay = juce::jlimit (decayMinimum, decayMaximum,
                                  juce::jlimit (0.0f, 1.0f, (px - p.attackX) / seg) * decayMaximum);
            report ("decay", decay);
            [[fallthrough]];
        case sustainHandle:
            // Numerator and divisor are both zero or negative, so the top gives 1 and the bottom
            // 0.
            sustain = juce::jlimit (0.0f, 1.0f, (juce::jlimit (p.top, p.bottom, py) - p.bottom) / (p.top - p.bottom));
            report ("sustain", sustain);
            break;
        case releaseHandle:
            release = juce::jlimit (releaseMinimum, releaseMaximum,
                                    juce::jlimit (0.0f, 1.0f, (px - p.sustainEndX) / seg) * releaseMaximum);
            report ("release", release);
            break;
        default: break;
    }
    repaint();
}

void AdsrShapeEditor::mouseUp (const juce::MouseEvent&)
{
    draggedHandle = none;
    repaint();
}

void AdsrShapeEditor::paint (juce::Graphics& g)
{
    const auto area = workingArea();
    g.setColour (KalvoTheme::modPanelBackground().withAlpha (0.7f));
    g.fillRoundedRectangle (area, 4.0f);

    const auto p = computeHandlePoints();
    juce::Path line;
    line.startNewSubPath (p.x0, p.bottom);
    line.lineTo (p.attackX, p.top);
    line.lineTo (p.decayX, p.sustainY);
    line.lineTo (p.sustainEndX, p.sustainY);
    line.lineTo (p.releaseX, p.bottom);
    // The fill uses a closed copy; the line itself stays open so that no stroke is drawn along the
    // baseline.
    auto shape = line;
    shape.closeSubPath();

    g.setColour (colour.withAlpha (0.25f));
    g.fillPath (shape);
    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (KalvoTheme::modWidgetTrack().withAlpha (0.4f));
    const float dashes[] = { 2.0f, 3.0f };
    for (auto x : { p.attackX, p.decayX, p.sustainEndX })
        g.drawDashedLine ({ x, p.top, x, p.bottom }, dashes, 2, 1.0f);

    for (int h = attackHandle; h <= releaseHandle; ++h)
    {
        const auto radius = (h == hoveredHandle || h == draggedHandle) ? 6.0f : 4.5f;
        const auto centre = p.handle (h);
        g.setColour (KalvoTheme::background());
        g.fillEllipse (juce::Rectangle<float> (2.0f * (radius + 1.0f), 2.0f * (radius + 1.0f)).withCentre (centre));
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    }
}

} // namespace kalvo
