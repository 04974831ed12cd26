/*
 * Builds the header, live scope and frame of a source card, and turns clicks, drops and renames
 * into the callbacks its owner sets. A new name or colour is written straight to the source and
 * then reported through onChanged; routes and removal are left to the owner. The constructor ends
 * with refresh(), which reads name, colour and route count again. After retire() both pointers are
 * null, and the methods that use them test for that first.
 */
#include "ui/modulation/SourceCardBase.h"

#include "composition/modulation/ModulationMatrix.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

namespace kalvo
{

namespace
{
constexpr float dimmedAlpha = 0.45f;
const juce::String routeArrow = juce::String::charToString (0x2192);

void setHeaderButtonColours (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, KalvoTheme::modWidgetTrack().withAlpha (0.4f));
    button.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::modWidgetTrack().withAlpha (0.6f));
    button.setColour (juce::TextButton::textColourOffId, KalvoTheme::text());
}

void makeGlyphButton (juce::TextButton& button, juce::juce_wchar glyph)
{
    button.setButtonText (juce::String::charToString (glyph));
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
}
} // namespace

void paintModulationCardFrame (juce::Graphics& g, juce::Component& component, juce::Colour barColour, bool dimmed,
                               bool hovered)
{
    const auto a = dimmed ? dimmedAlpha : 1.0f;
    const auto w = (float) component.getWidth(), h = (float) component.getHeight();

    const auto surface = KalvoTheme::surface();
    // The dimming multiplies the alpha the colour already has, so a surface at 0.8 dims to 0.8 *
    // 0.45 = 0.36 and a translucent theme colour stays translucent.
    g.setColour (surface.withAlpha (surface.getFloatAlpha() * a));
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 4.0f);

    juce::Path bar;
    // The four flags round only the two left corners, so the bar follows the frame on the outside
    // and is straight towards the content.
    bar.addRoundedRectangle (1.0f, 1.0f, juce::jmin (4.0f, w - 2.0f), h - 2.0f, 4.0f, 4.0f, true, false, true, false);
    g.setColour (barColour.withAlpha (barColour.getFloatAlpha() * a));
    g.fillPath (bar);

    g.setColour (KalvoTheme::modWidgetTrack().withAlpha (hovered ? 0.6f : 0.3f));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);

    // Children paint themselves, so the dimming has to be set on them. Doing it here lets
    // setDimmed() manage with a repaint, and an alpha of 1 restores them.
    for (auto* child : component.getChildren())
        child->setAlpha (a);
}

void followCardHover (juce::Component& component, const juce::MouseEvent& e, bool entering, bool& hovered,
                      const std::function<void (bool)>& onHover)
{
    if (entering == hovered)
        return;
    // The mouse also exits the card when it moves onto a child. The position is then still inside
    // the bounds, so the hover is kept.
    if (! entering && (e.eventComponent != &component || component.getLocalBounds().contains (e.getPosition())))
        return;
    hovered = entering;
    if (onHover)
        onHover (entering);
    component.repaint();
}

SourceCardBase::SourceCardBase (ModSource* s, ModulationMatrix* m) : source (s), matrix (m)
{
    typeIcon.setType (source != nullptr ? source->getType() : -1, getSourceColour());
    addAndMakeVisible (typeIcon);

    nameLabel.setText (source != nullptr ? source->name : juce::String(), juce::dontSendNotification);
    // A double-click starts editing, a single click does not; losing the focus commits the text
    // instead of discarding it.
    nameLabel.setEditable (false, true, false);
    nameLabel.setInterceptsMouseClicks (true, true);
    nameLabel.addListener (this);
    addAndMakeVisible (nameLabel);

    setHeaderButtonColours (addRouteButton);
    addRouteButton.onClick = [this]
    {
        if (onAddRoute)
            onAddRoute();
    };
    addRouteButton.onDroppedOnTarget = [this] (const juce::String& targetId)
    {
        if (onRouteDropped)
            onRouteDropped (targetId);
    };
    addAndMakeVisible (addRouteButton);

    setHeaderButtonColours (routesButton);
    routesButton.onClick = [this]
    {
        if (onShowRoutes)
            onShowRoutes();
    };
    // Added hidden; refresh() shows it once the source has a route.
    addChildComponent (routesButton);

    makeGlyphButton (overflowButton, 0xE5D4);
    overflowButton.onClick = [this] { showOverflowMenu(); };
    addAndMakeVisible (overflowButton);

    makeGlyphButton (removeButton, 0xE5CD);
    removeButton.onClick = [this]
    {
        if (onRemove)
            onRemove();
    };
    addAndMakeVisible (removeButton);

    // The scope's reader captures the id by value and asks the matrix, so it never touches the
    // source pointer. It does keep the matrix pointer, which is why retire() has to detach it.
    const auto sourceId = source != nullptr ? source->id : juce::Uuid::null();
    liveScope = std::make_unique<LiveScopeStrip> (
        [m, sourceId] { return m != nullptr ? m->readSourceValue (sourceId) : 0.0f; }, getSourceColour());
    addAndMakeVisible (*liveScope);

    // Must come last, because refresh() uses liveScope. The qualified call runs this class's
    // version; the derived part does not exist yet.
    SourceCardBase::refresh();
}

SourceCardBase::~SourceCardBase() { nameLabel.removeListener (this); }

juce::Colour SourceCardBase::getSourceColour() const { return sourceColour (source); }

void SourceCardBase::refresh()
{
    if (source == nullptr)
        return;

    typeIcon.setType (source->getType(), getSourceColour());
    // Set without notification, otherwise labelTextChanged() would take the refresh for a rename
    // and report a change.
    if (nameLabel.getText() != source->name)
        nameLabel.setText (source->name, juce::dontSendNotification);

    const auto count = countRoutes();
    routesButton.setButtonText (routeArrow + " " + juce::String (count));
    routesButton.setVisible (count >= 1);
    liveScope->setTraceColour (getSourceColour());
    repaint();
}

void SourceCardBase::retire()
{
    // Detached first, so the scope has stopped reading through the matrix by the time the pointers
    // are cleared.
    liveScope->detachValueSource();
    source = nullptr;
    matrix = nullptr;
}

int SourceCardBase::getPreferredHeight() const
{
    // A body of 60 asks for 60 + 70 = 130, or 102 when the card shows no scope.
    return getBodyHeight() + 70 - (showsLiveScope() ? 0 : scopeRowHeight);
}

int SourceCardBase::countRoutes() const
{
    if (matrix == nullptr || source == nullptr)
        return 0;
    const auto routes = matrix->getRoutes();
    return (int) std::count_if (routes.begin(), routes.end(),
                                [this] (const auto& route) { return route.sourceId == source->id; });
}

void SourceCardBase::setDimmed (bool shouldBeDimmed)
{
    if (dimmed == shouldBeDimmed)
        return;
    dimmed = shouldBeDimmed;
    repaint();
}

juce::PopupMenu SourceCardBase::buildOverflowMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Show routes", countRoutes() >= 1);
    menu.addSeparator();
    menu.addItem (2, "Cycle color");
    menu.addSeparator();
    menu.addItem (3, "Remove");
    return menu;
}

void SourceCardBase::handleOverflowResult (int result)
{
    switch (result)
    {
        case 1:
            if (onShowRoutes)
                onShowRoutes();
            break;
        case 2:
            if (source == nullptr)
                break;
            // Steps on from the index the card's colour is drawn with; the modulo wraps the last
            // palette colour to the first.
            source->colourPaletteIndex = (source->getCycleColourIndex() + 1) % ModSource::numColours;
            refresh();
            if (onChanged)
                onChanged();
            break;
        case 3:
            if (onRemove)
                onRemove();
            break;
        default: break;
    }
}

void SourceCardBase::showOverflowMenu()
{
    // The menu answers on a later turn, when the card may already be deleted; the safe pointer is
    // null then and the result is dropped. Dismissing the menu gives 0, which no case handles.
    buildOverflowMenu().showMenuAsync (popupOptionsFor (&overflowButton),
                                       [safe = juce::Component::SafePointer<SourceCardBase> (this)] (int result)
                                       {
                                           if (safe != nullptr)
                                               safe->handleOverflowResult (result);
                                       });
}

void SourceCardBase::labelTextChanged (juce::Label* label)
{
    if (label != &nameLabel || source == nullptr)
        return;

    // A name of only spaces counts as empty and brings the old name back without reporting a
    // change; " Bass " is stored and shown as "Bass".
    const auto trimmed = nameLabel.getText().trim();
    if (trimmed.isEmpty())
    {
        nameLabel.setText (source->name, juce::dontSendNotification);
        return;
    }
    source->name = trimmed;
    nameLabel.setText (trimmed, juce::dontSendNotification);
    if (onChanged)
        onChanged();
}

void SourceCardBase::mouseEnter (const juce::MouseEvent& e) { followCardHover (*this, e, true, hovered, onHover); }

void SourceCardBase::mouseExit (const juce::MouseEvent& e) { followCardHover (*this, e, false, hovered, onHover); }

void SourceCardBase::paint (juce::Graphics& g)
{
    paintModulationCardFrame (g, *this, getSourceColour(), dimmed, hovered);
}

void SourceCardBase::resized()
{
    // At a width of 300 the content starts at 10 and is 284 wide. The icon and its gap take 28,
    // which leaves 256 from 38 to 294 for the buttons and the name.
    const auto w = getWidth(), h = getHeight();
    const auto bar = juce::jmin (4, w);
    const auto left = bar + 6, top = 6;
    const auto innerWidth = juce::jmax (0, w - bar - 12), innerHeight = juce::jmax (0, h - 12);
    const auto headerHeight = juce::jmin (24, innerHeight);

    const auto iconWidth = juce::jmin (24, innerWidth);
    typeIcon.setBounds (left, top, iconWidth, headerHeight);

    auto rest = innerWidth - iconWidth;
    rest -= juce::jmin (4, rest);
    const auto restLeft = left + innerWidth - rest;
    auto right = left + innerWidth;

    // Places a component at the right end of the free space, then takes its width and the gap off.
    // Both are limited to what is left, so a narrow card gives zero widths, not negative ones, and
    // components placed later shrink first.
    const auto takeRight = [&] (juce::Component& c, int width, int y, int height, int gap)
    {
        width = juce::jmin (width, rest);
        right -= width;
        c.setBounds (right, y, width, height);
        rest -= width;
        const auto g = juce::jmin (gap, rest);
        right -= g;
        rest -= g;
    };

    takeRight (removeButton, 22, top, headerHeight, 2);
    takeRight (overflowButton, 22, top, headerHeight, 2);
    // A hidden count button takes no room. At a width of 300 the name gets 78 px with the button
    // and 126 without it.
    if (routesButton.isVisible())
        takeRight (routesButton, 44, top + 3, juce::jmax (0, headerHeight - 6), 4);
    takeRight (addRouteButton, 76, top, headerHeight, 0);

    nameLabel.setBounds (restLeft, top, juce::jmax (0, rest - juce::jmin (6, rest)), headerHeight);

    auto body = juce::Rectangle<int> (left, top + headerHeight, innerWidth, innerHeight - headerHeight);
    // The scope takes its row from the bottom before the body is laid out: a height of 130 leaves
    // 94 under the header, then 66, and 63 after the gap.
    const auto scopeHeight = juce::jmin (scopeRowHeight, body.getHeight());
    liveScope->setBounds (body.removeFromBottom (scopeHeight));
    body.removeFromBottom (juce::jmin (3, body.getHeight()));
    layoutBody (body);
}

} // namespace kalvo
