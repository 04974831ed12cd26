/*
 * Draws the notes' values as stems and turns mouse gestures into writes to the data source. Items
 * are fetched anew for each paint and each edit, and beatToX serves both drawing and picking, so a
 * stem is grabbed where it is seen. mouseDown and mouseDrag go through edit, which picks an item,
 * writes the value for the current mode and reports it; mouseUp then clears the status and signals
 * the end. The mode selects setter, getter, range, guides and colour, so these switches have to
 * stay in step.
 */
#include "ui/editors/notes/VelocityLaneComponent.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <cmath>

namespace kalvo
{

namespace
{
// The level is in the mode's own range, 0..1 for unitGuides and -1..1 for bendGuides; the label is
// fixed text, not computed from it.
struct Guide
{
    float level;
    const char* label;
};

constexpr Guide unitGuides[] = { { 1.0f, "127" }, { 0.75f, "96" }, { 0.5f, "64" }, { 0.25f, "32" } };
constexpr Guide bendGuides[] = { { 1.0f, "+1" }, { 0.5f, "+.5" }, { 0.0f, "0" }, { -0.5f, "-.5" }, { -1.0f, "-1" } };

/** The nearest item within the pick distance; among items within half a pixel of each
    other a selected one wins. Null when nothing is near, or the nearest is not editable. */
const VelocityLaneDataSource::Item* pickItem (const std::vector<VelocityLaneDataSource::Item>& items, float mouseX,
                                              const VelocityLaneComponent& lane)
{
    const auto anySelected = std::any_of (items.begin(), items.end(), [] (const auto& i) { return i.selected; });
    const VelocityLaneDataSource::Item* best = nullptr;
    // Starting at the limit makes it exclusive: the first item taken must be nearer than 8 px.
    auto bestDistance = VelocityLaneComponent::pickDistance;

    for (const auto& item : items)
    {
        const auto d = std::abs (mouseX - lane.beatToX (item.beat));

        if (d < bestDistance)
        {
            // A selected best at 3.0 px holds against an unselected item at 2.8 px, but loses to
            // one at 2.4 px, which is more than half a pixel nearer.
            const auto keepSelectedBest = anySelected && best != nullptr && best->selected && ! item.selected
                                          && d >= std::abs (mouseX - lane.beatToX (best->beat)) - 0.5f;
            if (! keepSelectedBest)
            {
                best = &item;
                bestDistance = d;
            }
        }
        else if (d <= bestDistance + 0.5f && anySelected && item.selected && best != nullptr && ! best->selected)
        {
            // The same preference for the other order: a selected item at 3.4 px replaces an
            // unselected best at 3.0 px. Notes of a chord share a beat and so a stem position;
            // without this the source's order would decide which of them is edited.
            best = &item;
            bestDistance = d;
        }
    }

    // An unselected nearest item blocks the edit; the search does not fall back to a selected one
    // farther off.
    if (best == nullptr || (anySelected && ! best->selected))
        return nullptr;
    return best;
}
} // namespace

VelocityLaneComponent::VelocityLaneComponent()
{
    setTitle ("Velocity Editor");
    setDescription ("Note velocity editor");
    modeButton.onClick = [this] { cycleMode(); };
    // Added hidden; setDataSource decides whether it shows.
    addChildComponent (modeButton);
}

VelocityLaneComponent::~VelocityLaneComponent() = default;

void VelocityLaneComponent::setDataSource (VelocityLaneDataSource* newSource)
{
    source = newSource;
    // Read once per source: if its abilities change, it has to be set again for the button to
    // follow.
    showModeButton = source != nullptr && (source->supportsAftertouch() || source->supportsMpe());
    modeButton.setVisible (showModeButton);
    repaint();
}

void VelocityLaneComponent::setBarColour (juce::Colour colour)
{
    barColour = colour;
    repaint();
}

juce::Rectangle<float> VelocityLaneComponent::getPlotArea() const
{
    auto area = getLocalBounds().toFloat();
    // The larger of the two insets applies, not their sum, so the time axis still meets the grid's
    // when the source's inset already leaves room for the button.
    auto inset = showModeButton ? modeButtonInset : 0.0f;

    if (source != nullptr)
        inset = std::max (inset, source->getLeftInset());

    area.removeFromLeft (std::min (area.getWidth(), inset));
    area.removeFromTop (std::min (area.getHeight(), 2.0f));
    area.removeFromBottom (std::min (area.getHeight(), 2.0f));
    return area;
}

float VelocityLaneComponent::beatToX (double beat) const
{
    if (source == nullptr)
        return 0.0f;

    const auto plot = getPlotArea();
    const auto length = (float) source->getLengthBeats();
    const auto zoom = source->getZoom();
    // At length 16 and zoom 2, 8 beats are visible; a 400 px plot starting at x 32 then has 50 px
    // per beat, and with scroll 4 beat 6 lands at 2 * 50 + 32 = 132. A zoom or length of zero
    // gives the plot's left edge instead of a division by zero.
    const auto visible = zoom != 0.0f ? length / zoom : 0.0f;

    if (length <= 0.0f || visible <= 0.0f)
        return plot.getX();

    return ((float) beat - source->getScrollBeats()) * (plot.getWidth() / visible) + plot.getX();
}

float VelocityLaneComponent::valueAtY (float y) const
{
    const auto plot = getPlotArea();

    if (plot.getHeight() <= 0.0f)
        return 0.0f;

    // In a plot from y 2 to 102, y 27 gives 0.5 here and 0.75 in the other modes. The clamp lets a
    // drag beyond the lane hold the extreme value.
    if (mode == pitchBend)
        return juce::jlimit (-1.0f, 1.0f, 1.0f - 2.0f * (y - plot.getY()) / plot.getHeight());

    return juce::jlimit (0.0f, 1.0f, (plot.getBottom() - y) / plot.getHeight());
}

juce::String VelocityLaneComponent::modeText (Mode m)
{
    switch (m)
    {
        case aftertouch: return "AT";
        case pressure: return "Prs";
        case slide: return "Sld";
        case pitchBend: return "PB";
        case velocity:
        default: return "Vel";
    }
}

juce::String VelocityLaneComponent::statusText (Mode m, float value)
{
    // The cast cuts toward zero: 0.5 gives 63.
    const auto midi = juce::String ((int) (value * 127.0f));

    switch (m)
    {
        case aftertouch: return "Aftertouch: " + midi;
        case pressure: return "Pressure: " + midi;
        case slide: return "Slide: " + midi;
        case pitchBend: return "Pitch Bend: " + juce::String ((int) (value * 100.0f)) + "%";
        case velocity:
        default: return "Velocity: " + midi;
    }
}

float VelocityLaneComponent::penPressureOf (const juce::MouseEvent& e)
{
    if (e.source.getType() == juce::MouseInputSource::InputSourceType::pen && e.isPressureValid())
        return e.pressure;
    // Negative means no pen, since 0 is a valid pressure.
    return -1.0f;
}

void VelocityLaneComponent::edit (float x, float y, float penPressure)
{
    // The picked item points into this copy, which must outlive its use below. The callers have
    // already checked that source is set.
    const auto items = source->getItems();
    const auto* item = pickItem (items, x, *this);

    if (item == nullptr)
        return;

    // For velocity a pen's pressure replaces the height; the other modes take the height even from
    // a pen.
    const auto value = mode == velocity && penPressure >= 0.0f ? std::min (1.0f, penPressure) : valueAtY (y);

    switch (mode)
    {
        case velocity: source->setVelocity (item->id, value); break;
        case aftertouch: source->setAftertouch (item->id, value); break;
        case pressure: source->setPressure (item->id, value); break;
        case slide: source->setSlide (item->id, value); break;
        case pitchBend: source->setPitchBend (item->id, value); break;
    }

    if (onStatus)
        onStatus (statusText (mode, value));

    repaint();
}

void VelocityLaneComponent::mouseDown (const juce::MouseEvent& e)
{
    if (source == nullptr)
        return;

    // Set even when the press hits no stem, so a drag begun in empty space edits the stems it
    // reaches, and mouseUp reports an end even if nothing was written.
    dragging = true;
    edit (e.position.x, e.position.y, penPressureOf (e));
}

void VelocityLaneComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The source is checked again because it can be set to null during a gesture.
    if (dragging && source != nullptr)
        edit (e.position.x, e.position.y, penPressureOf (e));
}

void VelocityLaneComponent::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    // Cleared before the callbacks run, so they find the gesture already over.
    dragging = false;

    if (onStatus)
        onStatus ({});
    if (onEditFinished)
        onEditFinished();
}

void VelocityLaneComponent::cycleMode()
{
    // Without MPE the button alternates between velocity and aftertouch; with it the cycle runs
    // through all five modes.
    const auto mpe = source != nullptr && source->supportsMpe();

    switch (mode)
    {
        case velocity: mode = aftertouch; break;
        case aftertouch: mode = mpe ? pressure : velocity; break;
        case pressure: mode = slide; break;
        case slide: mode = pitchBend; break;
        case pitchBend:
        default: mode = velocity; break;
    }

    modeButton.setButtonText (modeText (mode));
    repaint();
}

// Velocity comes with the item, while the other values are asked from the source by id; source
// must not be null.
float VelocityLaneComponent::readValue (const VelocityLaneDataSource::Item& item) const
{
    switch (mode)
    {
        case aftertouch: return source->getAftertouch (item.id);
        case pressure: return source->getPressure (item.id);
        case slide: return source->getSlide (item.id);
        case pitchBend: return source->getPitchBend (item.id);
        case velocity:
        default: return item.velocity;
    }
}

juce::Colour VelocityLaneComponent::stemColour() const
{
    switch (mode)
    {
        case aftertouch: return KalvoTheme::velocityLaneMode1();
        case pressure: return KalvoTheme::cycleColour (1);
        case slide: return KalvoTheme::cycleColour (3);
        case pitchBend: return KalvoTheme::cycleColour (4);
        case velocity:
        // Only velocity follows setBarColour; the other modes take theme colours.
        default: return barColour;
    }
}

void VelocityLaneComponent::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::background().darker (0.15f));
    g.setColour (KalvoTheme::surface().brighter (0.1f));
    g.drawHorizontalLine (0, 0.0f, (float) getWidth());

    if (source == nullptr)
        return;

    if (showModeButton)
    {
        // The button is laid out here because the class does not override resized. Its 30 px
        // column stays inside modeButtonInset, clear of the plot.
        const auto column = getLocalBounds().removeFromLeft (std::min (getWidth(), 30));
        modeButton.setBounds (column.getX() + 2, column.getY() + 8, std::max (0, column.getWidth() - 4),
                              std::max (0, column.getHeight() - 16));
    }

    const auto plot = getPlotArea();
    g.setFont (KalvoLookAndFeel::getUiFont (8.0f, 1));
    const auto guideColour = KalvoTheme::textDim().withAlpha (0.2f);
    const auto labelColour = KalvoTheme::textDim().withAlpha (0.35f);
    const auto bend = mode == pitchBend;

    const auto drawGuide = [&] (const Guide& guide)
    {
        // The inverse of valueAtY, so a guide lies where drawing yields its level: in a plot from
        // y 2 to 102, bend level 0.5 is at y 27.
        const auto y = bend ? plot.getY() + (1.0f - guide.level) * 0.5f * plot.getHeight()
                            : plot.getY() + plot.getHeight() - plot.getHeight() * guide.level;
        // The zero line is stronger because bend stems start from it.
        g.setColour (bend && guide.level == 0.0f ? KalvoTheme::textDim().withAlpha (0.5f) : guideColour);
        g.drawHorizontalLine ((int) y, plot.getX(), plot.getRight());
        g.setColour (labelColour);
        g.drawText (guide.label, juce::Rectangle<float> (plot.getX() + 2.0f, y - 6.0f, 24.0f, 12.0f),
                    juce::Justification::centredLeft, true);
    };

    if (bend)
        for (const auto& guide : bendGuides)
            drawGuide (guide);
    else
        for (const auto& guide : unitGuides)
            drawGuide (guide);

    const auto items = source->getItems();
    const auto anySelected = std::any_of (items.begin(), items.end(), [] (const auto& i) { return i.selected; });
    const auto colour = stemColour();
    const auto middle = plot.getY() + 0.5f * plot.getHeight();

    for (const auto& item : items)
    {
        const auto x = beatToX (item.beat);

        // The 4 px margin keeps a dot of radius 3.5 drawn while its centre is just past the edge.
        if (x < plot.getX() - 4.0f || x > plot.getRight() + 4.0f)
            continue;

        float valueY, top, bottom;

        if (bend)
        {
            // The source's getters may return values out of range; the clamp keeps the dot's
            // centre inside the plot.
            const auto value = juce::jlimit (-1.0f, 1.0f, readValue (item));
            valueY = plot.getY() + (1.0f - value) * 0.5f * plot.getHeight();
            // A bend stem runs up or down from the middle, so its ends are sorted; at value 0 it
            // has no length and only the dot shows.
            top = std::min (valueY, middle);
            bottom = std::max (valueY, middle);
        }
        else
        {
            const auto value = juce::jlimit (0.0f, 1.0f, readValue (item));
            valueY = plot.getBottom() - plot.getHeight() * value;
            top = valueY;
            bottom = plot.getBottom();
        }

        // Dimmed stems are the ones pickItem refuses to edit while a selection exists.
        const auto strength = anySelected && ! item.selected ? 0.3f : 1.0f;
        g.setColour (colour.withAlpha (0.7f * strength));
        g.drawLine (x, top, x, bottom, 2.0f);
        g.setColour (colour.withAlpha (strength));
        g.fillEllipse (x - 3.5f, valueY - 3.5f, 7.0f, 7.0f);
    }
}

} // namespace kalvo
