/*
 * Shows one modulation route as a pill and writes edits of it to the matrix. The pill keeps the
 * route's id, not a pointer, and looks the route up whenever it needs it, so a route removed in
 * the meantime is simply not found. Control edits and menu choices change the matrix first and
 * then report through onChanged; removal is left to whoever set onRemove. Menu and editor
 * callbacks can run long after they were made, so they hold the pill and the tempo target weakly.
 */
#include "ui/modulation/RoutePillCard.h"

#include "composition/modulation/ModulationMatrix.h"
#include "core/project/TempoModTarget.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"
#include "ui/modulation/SourceCardBase.h"
#include "ui/panels/TempoDriftRangeEditor.h"

namespace kalvo
{

namespace
{
constexpr juce::juce_wchar playGlyph = 0xE037, pausedGlyph = 0xE047, closeGlyph = 0xE5CD;
// Indexed together with rates: the names must stay in the same order and be at least as many.
const char* const rateNames[] = { "x 0.25", "x 0.5", "x 1", "x 2", "x 4" };

void setUpNameLabel (juce::Label& label)
{
    label.setFont (KalvoLookAndFeel::getUiFont (12.0f, 2));
    // Clicks and hovering pass through the label to the pill, so a right-click on a name still
    // opens the context menu.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

RoutePillCard::RoutePillCard (juce::Uuid id, ModulationMatrix* m) : routeId (id), matrix (m)
{
    pillColour = KalvoTheme::textDim();
    addAndMakeVisible (typeIcon);
    setUpNameLabel (sourceLabel);
    addAndMakeVisible (sourceLabel);
    arrowLabel.setText (juce::String::charToString (0x2192), juce::dontSendNotification);
    arrowLabel.setJustificationType (juce::Justification::centred);
    arrowLabel.setBorderSize ({});
    arrowLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    arrowLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (arrowLabel);
    setUpNameLabel (targetLabel);
    addAndMakeVisible (targetLabel);
    addAndMakeVisible (depthArc);
    addAndMakeVisible (curveGlyph);

    bypassButton.setClickingTogglesState (true);
    bypassButton.setTooltip ("Bypass  -  click to mute this route");
    bypassButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    bypassButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::modWidgetTrack().withAlpha (0.5f));
    addAndMakeVisible (bypassButton);

    removeButton.setButtonText (juce::String::charToString (closeGlyph));
    removeButton.setTooltip ("Remove this route");
    removeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    removeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (removeButton);

    depthArc.onValueChange = [this] (float v)
    {
        if (matrix != nullptr)
            matrix->setRouteDepth (routeId, v);
        notifyChanged();
    };
    depthArc.onBipolarChange = [this] (bool b)
    {
        if (matrix != nullptr)
            matrix->setRouteBipolar (routeId, b);
        notifyChanged();
    };
    curveGlyph.onCurveChange = [this] (CurveType c)
    {
        if (matrix != nullptr)
            matrix->setRouteCurve (routeId, c);
        notifyChanged();
    };
    bypassButton.onClick = [this]
    {
        // The button has already toggled itself when onClick runs, so its state is the bypass
        // value wanted. The refresh that follows swaps the glyph and the colour of the names.
        if (matrix != nullptr)
            matrix->setRouteBypassed (routeId, bypassButton.getToggleState());
        refresh();
        notifyChanged();
    };
    removeButton.onClick = [this]
    {
        if (onRemove)
            onRemove();
    };

    refresh();
}

void RoutePillCard::notifyChanged()
{
    if (onChanged)
        onChanged();
}

// Copies the route's state from the matrix into the controls. When the route is gone the pill
// keeps its last look.
void RoutePillCard::refresh()
{
    const auto* route = matrix != nullptr ? matrix->findRoute (routeId) : nullptr;
    if (route == nullptr)
        return;

    // The colour chosen here is also used below for the arc and the curve glyph, and by paint()
    // for the frame, so it must be set first. A missing source gives the dim colour and a
    // placeholder name.
    if (auto* source = matrix->findSource (route->sourceId))
    {
        pillColour = sourceColour (source);
        typeIcon.setType (source->getType(), pillColour);
        sourceLabel.setText (source->name, juce::dontSendNotification);
    }
    else
    {
        pillColour = KalvoTheme::textDim();
        sourceLabel.setText ("(missing)", juce::dontSendNotification);
    }

    const auto* target = matrix->getTarget (route->targetId);
    // Three cases: an id the matrix doesn't know is shown as it is, a known target gets the name
    // from the targetName callback when one is set, and otherwise the name it was registered with.
    const auto shownTarget = target == nullptr ? route->targetId
                             : targetName      ? targetName (route->targetId)
                                               : target->displayName;
    targetLabel.setText (shownTarget, juce::dontSendNotification);

    depthArc.setArcColour (pillColour);
    depthArc.setValue (route->depth, false);
    depthArc.setBipolar (route->bipolar);
    curveGlyph.setGlyphColour (pillColour);
    curveGlyph.setCurve (route->curveType, false);

    bypassButton.setToggleState (route->bypassed, juce::dontSendNotification);
    bypassButton.setButtonText (juce::String::charToString (route->bypassed ? pausedGlyph : playGlyph));
    const auto nameColour = route->bypassed ? KalvoTheme::textDim() : KalvoTheme::text();
    sourceLabel.setColour (juce::Label::textColourId, nameColour);
    targetLabel.setColour (juce::Label::textColourId, nameColour);
    repaint();
}

void RoutePillCard::setDimmed (bool shouldBeDimmed)
{
    if (dimmed == shouldBeDimmed)
        return;
    dimmed = shouldBeDimmed;
    repaint();
}

// Static and bound only to a weak pointer, so the setter neither needs the pill nor keeps the
// target alive; once the target is gone it does nothing.
std::function<void (double, double)> RoutePillCard::makeDriftRangeSetter (std::weak_ptr<TempoModTarget> weakTarget)
{
    return [weakTarget] (double low, double high)
    {
        auto target = weakTarget.lock();
        if (target == nullptr)
            return;
        // The range must be finite, inside the target's limits and strictly rising. A low of 120
        // with a high of 90 fails, as does 120 with 120, and a failing pair is not ignored: it
        // replaces the stored range with 0, 0.
        const auto fits = std::isfinite (low) && std::isfinite (high) && low >= TempoModTarget::minRangeBpm
                          && high <= TempoModTarget::maxRangeBpm && high > low;
        if (fits)
            target->setDriftRange ((float) low, (float) high);
        else
            target->setDriftRange (0.0f, 0.0f);
    };
}

// Builds the menu from the route's present state; it is empty when there is no route.
juce::PopupMenu RoutePillCard::buildContextMenu()
{
    juce::PopupMenu menu;
    const auto* route = matrix != nullptr ? matrix->findRoute (routeId) : nullptr;
    if (route == nullptr)
        return menu;

    juce::PopupMenu rateMenu;
    // The item id is firstRateItem plus the index into rates, which handleContextMenuResult()
    // subtracts again. The tick uses a small tolerance because the multipliers are floats.
    for (int i = 0; i < (int) std::size (rates); ++i)
        rateMenu.addItem (firstRateItem + i, rateNames[i], true, std::abs (route->rateMultiplier - rates[i]) < 0.001f);
    menu.addSubMenu ("Rate multiplier", rateMenu);

    // The drift entry appears only when the route's target is a tempo target. A range that is set
    // is shown rounded, so 92.4 to 118.6 reads "92-119 BPM"; the stored values are not touched.
    if (auto tempo = std::dynamic_pointer_cast<TempoModTarget> (matrix->getSharedTarget (route->targetId)))
    {
        const auto range = tempo->getDriftRange();
        menu.addItem (driftRangeItem, range.isSet()
                                          ? "Tempo drift range (" + juce::String (juce::roundToInt (range.low)) + "-"
                                                + juce::String (juce::roundToInt (range.high)) + " BPM)..."
                                          : juce::String ("Tempo drift range..."));
    }

    menu.addSeparator();
    menu.addItem (bypassItem, "Bypass", true, route->bypassed);
    menu.addItem (removeItem, "Remove");
    return menu;
}

// Carries out the chosen item. A menu dismissed without a choice reports 0, which JUCE does not
// allow as an item id, so nothing happens.
void RoutePillCard::handleContextMenuResult (int result)
{
    if (matrix == nullptr)
        return;

    if (result >= firstRateItem && result < firstRateItem + (int) std::size (rates))
    {
        // No refresh() is needed, as the pill doesn't display the rate.
        matrix->setRouteRateMultiplier (routeId, rates[result - firstRateItem]);
        notifyChanged();
    }
    else if (result == driftRangeItem)
        openDriftRangeEditor();
    else if (result == bypassItem)
    {
        // Looked up afresh, because the menu is asynchronous and the route may have changed since
        // the menu was built.
        const auto* route = matrix->findRoute (routeId);
        matrix->setRouteBypassed (routeId, route == nullptr || ! route->bypassed);
        refresh();
        notifyChanged();
    }
    else if (result == removeItem && onRemove)
        onRemove();
}

// The matrix must not be null here; handleContextMenuResult() has checked it. The target is looked
// up and cast again, since it may have changed while the menu was open.
void RoutePillCard::openDriftRangeEditor()
{
    const auto* route = matrix->findRoute (routeId);
    auto tempo = route != nullptr
                     ? std::dynamic_pointer_cast<TempoModTarget> (matrix->getSharedTarget (route->targetId))
                     : nullptr;
    if (tempo == nullptr)
        return;

    // The editor's callbacks share this weak pointer, so an open editor doesn't prolong the
    // target's life. With the target gone they read a default range and a tempo of 120, and
    // setting does nothing.
    std::weak_ptr<TempoModTarget> weakTarget = tempo;
    TempoDriftRangeEditor::Callbacks callbacks;
    callbacks.getRange = [weakTarget]
    {
        auto target = weakTarget.lock();
        const auto range = target != nullptr ? target->getDriftRange() : TempoModTarget::Range {};
        return TempoDriftRange { range.low, range.high };
    };
    callbacks.setRange = makeDriftRangeSetter (weakTarget);
    callbacks.getTempo = [weakTarget]
    {
        auto target = weakTarget.lock();
        return target != nullptr ? (double) target->getBaseValue() : 120.0;
    };
    // The pill can be deleted while the editor is open, for instance when the list is rebuilt; the
    // SafePointer then turns null and the change goes unreported.
    callbacks.onChanged = [safe = juce::Component::SafePointer<RoutePillCard> (this)]
    {
        if (safe != nullptr)
            safe->notifyChanged();
    };
    TempoDriftRangeEditor::launch (std::move (callbacks), *this);
}

void RoutePillCard::showRouteContextMenu()
{
    if (matrix == nullptr || matrix->findRoute (routeId) == nullptr)
        return;
    // Returns at once; the result arrives on a later turn of the message loop, by which time the
    // pill may be gone, hence the SafePointer.
    buildContextMenu().showMenuAsync (popupOptionsFor (this),
                                      [safe = juce::Component::SafePointer<RoutePillCard> (this)] (int result)
                                      {
                                          if (safe != nullptr)
                                              safe->handleContextMenuResult (result);
                                      });
}

void RoutePillCard::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        showRouteContextMenu();
}

void RoutePillCard::mouseEnter (const juce::MouseEvent& e) { followCardHover (*this, e, true, hovered, onHover); }

void RoutePillCard::mouseExit (const juce::MouseEvent& e) { followCardHover (*this, e, false, hovered, onHover); }

void RoutePillCard::paint (juce::Graphics& g) { paintModulationCardFrame (g, *this, pillColour, dimmed, hovered); }

// Places the fixed-width controls from the right edge inwards, then shares what remains between
// icon, names and arrow. At 300 by 40, left is 10 and rest 284; the controls land at x = 272, 246,
// 216 and 180, which leaves 162 pixels up to x = 172 for the other parts.
void RoutePillCard::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto left = juce::jmin (4, w) + 6, top = 6;
    auto rest = juce::jmax (0, w - juce::jmin (4, w) - 12);
    const auto innerHeight = juce::jmax (0, h - 12);
    auto right = left + rest;

    // Width and gap are both capped by rest, which therefore never goes below zero. The order of
    // the calls is the order of priority: in a narrow pill the remove button keeps its width
    // longest and the depth arc loses its own before the other three.
    const auto takeRight = [&] (juce::Component& c, int width, int y, int height, int gap)
    {
        width = juce::jmin (width, rest);
        right -= width;
        rest -= width;
        c.setBounds (right, y, width, height);
        const auto g = juce::jmin (gap, rest);
        right -= g;
        rest -= g;
    };
    takeRight (removeButton, 22, top, innerHeight, 4);
    takeRight (bypassButton, 22, top, innerHeight, 4);
    takeRight (curveGlyph, 26, top + 2, juce::jmax (0, innerHeight - 4), 4);
    takeRight (depthArc, 32, top, innerHeight, 8);

    auto x = left;
    const auto iconWidth = juce::jmin (18, rest);
    // Adding the odd pixel to the height keeps the icon centred: an inner height of 29 gives 5
    // pixels above, a height of 19 and 5 below.
    typeIcon.setBounds (x, top + (innerHeight - 18) / 2, iconWidth, 18 + (innerHeight - 18) % 2);
    x += iconWidth;
    rest -= iconWidth;
    const auto gap = juce::jmin (4, rest);
    x += gap;
    rest -= gap;

    // Half of the rest less the arrow's 12 pixels. Continuing the example, 140 pixels are left at
    // x = 32: the source name gets 58, the arrow 12 and the target name the last 70, ending at
    // 172.
    const auto sourceWidth = juce::jmax (0, rest / 2 - 12);
    sourceLabel.setBounds (x, top, sourceWidth, innerHeight);
    x += sourceWidth;
    rest -= sourceWidth;
    const auto arrowWidth = juce::jmin (12, rest);
    arrowLabel.setBounds (x, top, arrowWidth, innerHeight);
    x += arrowWidth;
    rest -= arrowWidth;
    targetLabel.setBounds (x, top, rest, innerHeight);
}

} // namespace kalvo
