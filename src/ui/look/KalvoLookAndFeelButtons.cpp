/*
 * Paints buttons according to their role and supplies the related menu fonts, menu sizes and alert
 * windows. JUCE calls the background function first and the text function after it; each works out
 * the role afresh from the button, so nothing is remembered between paints. Both halves use the
 * same helpers for the button's own fill, its switched-on colour and the pill test, which keeps
 * the text colour and text position in step with the shapes drawn underneath. A change to one of
 * these helpers therefore affects both.
 */
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoTheme.h"
#include "ui/dialogs/DialogStacking.h"

namespace kalvo
{

namespace
{
struct ButtonColours
{
    // The order matters: callers unpack this by position as text, background, accent.
    juce::Colour text, background, accent;
};

// Reads the three base colours through stock JUCE ids. findColour looks at the button before the
// look and feel, so a single button can change its accent by setting Slider::thumbColourId on
// itself.
ButtonColours baseColours (const juce::Button& b)
{
    return { b.findColour (juce::Label::textColourId), b.findColour (juce::ResizableWindow::backgroundColourId),
             b.findColour (juce::Slider::thumbColourId) };
}

// The colour that marks a switched-on button. The button's own buttonOnColourId wins only if it is
// not fully transparent and the button sets no accent of its own. It is made opaque, so an on
// colour given at 30% alpha returns at full strength.
juce::Colour onColour (const juce::Button& b, juce::Colour accent)
{
    if (b.isColourSpecified (juce::TextButton::buttonOnColourId)
        && ! b.findColour (juce::TextButton::buttonOnColourId).isTransparent()
        && ! b.isColourSpecified (juce::Slider::thumbColourId))
        return b.findColour (juce::TextButton::buttonOnColourId).withAlpha (1.0f);

    return accent;
}

/** The fill a button sets itself for its state, for roles that honour one. */
std::optional<juce::Colour> explicitFill (const juce::Button& b, int role, bool labelledPill)
{
    // Only colours set on the button itself count below; those in the look and feel's table do not
    // make a fill explicit.
    const auto stateId = b.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;

    if ((role == KalvoLookAndFeel::standard || role == KalvoLookAndFeel::destructive) && b.isColourSpecified (stateId))
        return b.findColour (stateId);

    // A toggle must set its off colour as well, even while it is on. One that sets only
    // buttonOnColourId gets no explicit fill and shows its state by the tint and underline
    // instead. Labelled pills show it by their switch.
    if (role == KalvoLookAndFeel::toggle && ! labelledPill && b.isColourSpecified (juce::TextButton::buttonColourId)
        && b.isColourSpecified (stateId))
        return b.findColour (stateId);

    return std::nullopt;
}

juce::Colour dimText (const juce::Component& c, juce::Colour text)
{
    return findColourOr (c, KalvoLookAndFeel::dimTextColourId, text.withAlpha (0.65f));
}

juce::Colour hairline (const juce::Component& c, juce::Colour text)
{
    return findColourOr (c, KalvoLookAndFeel::hairlineColourId, text.withAlpha (0.12f));
}

// Draws a rounded triangle with a slanted line across it, scaled to the shorter side: a 40 by 30
// button gives size 15.6 and a stroke of about 1.7. The 1.3 minimum keeps the lines visible on
// small buttons.
void drawMetronomeGlyph (juce::Graphics& g, juce::TextButton& button)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const auto size = 0.52f * juce::jmin (bounds.getWidth(), bounds.getHeight());
    const auto square = juce::Rectangle<float> (size, size).withCentre (bounds.getCentre());
    const auto cx = square.getCentreX();

    juce::Path body;
    body.addTriangle (cx, square.getY(), square.getRight(), square.getBottom(), square.getX(), square.getBottom());
    body = body.createPathWithRoundedCorners (0.14f * size);

    juce::Path pendulum;
    pendulum.startNewSubPath (cx + 0.14f * size, square.getBottom() - 0.2f * size);
    pendulum.lineTo (cx - 0.2f * size, square.getY() + 0.34f * size);

    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    const juce::PathStrokeType stroke (juce::jmax (1.3f, 0.11f * size), juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);
    g.strokePath (body, stroke);
    g.strokePath (pendulum, stroke);
}
} // namespace

int KalvoLookAndFeel::getButtonRole (juce::Button& button)
{
    const auto& properties = button.getProperties();

    // An explicit property wins over everything else and is not range-checked. A number outside
    // the enum is painted with the panel fill, no border and the base text colour.
    if (properties.contains (getButtonRoleId()))
        return (int) properties[getButtonRoleId()];

    // Tested before the toggling state, so a radio button that also toggles on click becomes a
    // segment and not a toggle.
    if (button.getRadioGroupId() != 0)
        return segment;

    return button.getClickingTogglesState() ? toggle : standard;
}

bool KalvoLookAndFeel::isIconGlyph (juce::juce_wchar c) noexcept { return c >= 0xE000 && c <= 0xF8FF; }

bool KalvoLookAndFeel::isLabelledPillButton (juce::Button& button, int role)
{
    const auto text = button.getButtonText();
    // The width is part of the test, so resizing can change the look: at 64 pixels a toggle is
    // still a bordered box, at 65 it is a pill. The empty check comes before text[0] is read.
    return role == toggle && button.getWidth() > 64 && text.isNotEmpty() && ! isIconGlyph (text[0]);
}

void KalvoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    drawRoleButtonBackground (g, button, getButtonRole (button), highlighted, down);
}

// Paints in layers, each over the last: fill, border, tab line, pill switch, switched-on tint,
// chevron and finally the focus ring. The order has to stay, since the tint and the lines are
// meant to lie on top of the fill.
void KalvoLookAndFeel::drawRoleButtonBackground (juce::Graphics& g, juce::Button& button, int role, bool highlighted,
                                                 bool down)
{
    const auto [text, background, accent] = baseColours (button);
    const auto alpha = button.isEnabled() ? 1.0f : 0.4f;
    const auto on = button.getToggleState();
    const auto pill = isLabelledPillButton (button, role);
    const auto fillOverride = explicitFill (button, role, pill);
    const auto onFill = onColour (button, accent);
    // Multiplies the alpha and does not replace it, so a translucent colour stays translucent when
    // the button is disabled: 0.5 becomes 0.2.
    const auto faded = [alpha] (juce::Colour c) { return c.withMultipliedAlpha (alpha); };

    // The button's own fill goes first, then the role decides. The test from ghost to disclosure
    // covers roles 2 to 5 and depends on the numeric order of the enum.
    juce::Colour fill;

    if (fillOverride.has_value())
        fill = *fillOverride;
    else if (role == primary)
        fill = accent;
    else if (role >= ghost && role <= disclosure)
        fill = juce::Colours::transparentBlack;
    else if (role == segment)
        fill = on ? onFill : findColourOr (button, inputBackgroundColourId, background);
    else
        fill = findColourOr (button, panelColourId, background.interpolatedWith (text, 0.04f));

    // Pressed wins over hovered. On the transparent roles this overlay is the whole visible fill,
    // a faint wash of the text colour.
    if (down || highlighted)
        fill = fill.overlaidWith (text.withAlpha (down ? 0.12f : 0.06f));

    const auto bounds = button.getLocalBounds().toFloat();
    // The half-pixel inset centres the one-pixel border on whole pixels: a 100 by 24 button gives
    // a 99 by 23 rectangle at 0.5, whose stroke covers exactly the outermost pixels. The clamps
    // keep tiny buttons from giving negative sizes.
    const juce::Rectangle<float> r (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                    juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                    juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    constexpr float corner = 4.0f;

    g.setColour (faded (fill));
    g.fillRoundedRectangle (r, corner);

    if (role == standard || role == destructive || (role == toggle && ! pill))
    {
        g.setColour (faded (highlighted ? dimText (button, text).withAlpha (0.5f) : hairline (button, text)));
        g.drawRoundedRectangle (r, corner, 1.0f);
    }

    // Each tab draws the hairline along its bottom edge; the current one adds a two-pixel accent
    // bar over it, 6 pixels short at both ends.
    if (role == tab)
    {
        g.setColour (faded (hairline (button, text)));
        g.fillRect (r.getX(), r.getBottom() - 1.0f, r.getWidth(), 1.0f);

        if (on)
        {
            g.setColour (faded (accent));
            g.fillRect (r.getX() + 6.0f, r.getBottom() - 2.0f, juce::jmax (0.0f, r.getWidth() - 12.0f), 2.0f);
        }
    }

    if (pill)
    {
        // The switch ends 28.5 pixels from the left edge. drawButtonText keeps 28 pixels free
        // after its margin, so a wider track needs a change there too.
        const juce::Rectangle<float> track (r.getX() + 5.0f, r.getY() + r.getHeight() / 2.0f - 6.0f, 23.0f, 12.0f);
        g.setColour (
            faded (on ? onFill : findColourOr (button, raisedColourId, background.interpolatedWith (text, 0.1f))));
        g.fillRoundedRectangle (track, 6.0f);
        g.setColour (faded (hairline (button, text)));
        g.drawRoundedRectangle (track, 6.0f, 1.0f);
        g.setColour (faded (on ? background : dimText (button, text)));
        // The 8-pixel knob keeps 2 pixels to the track's end in both states: off it starts at 2,
        // on it runs from 13 to 21 of 23.
        g.fillEllipse (track.getX() + (on ? 13.0f : 2.0f), track.getY() + 2.0f, 8.0f, 8.0f);
    }

    // Skipped when the button brings its own fill, as that fill is already chosen by state.
    // Otherwise a 15% tint and an underline mark the button as on.
    if ((role == standard || (role == toggle && ! pill)) && on && ! fillOverride.has_value())
    {
        g.setColour (onFill.withAlpha (0.15f * alpha));
        g.fillRoundedRectangle (r, corner);
        g.setColour (faded (onFill));
        g.fillRect (r.getX() + 5.0f, r.getBottom() - 2.0f, juce::jmax (0.0f, r.getWidth() - 10.0f), 2.0f);
    }

    if (role == disclosure)
    {
        // The chevron points down when open and right when closed. It stays within the first 14
        // pixels, which drawButtonText keeps clear of the label.
        const auto cx = r.getX() + 8.0f, cy = r.getY() + r.getHeight() / 2.0f;
        juce::Path chevron;

        if (on)
        {
            chevron.startNewSubPath (cx - 3.0f, cy - 2.0f);
            chevron.lineTo (cx, cy + 2.0f);
            chevron.lineTo (cx + 3.0f, cy - 2.0f);
        }
        else
        {
            chevron.startNewSubPath (cx - 2.0f, cy - 3.0f);
            chevron.lineTo (cx + 2.0f, cy);
            chevron.lineTo (cx - 2.0f, cy + 3.0f);
        }

        g.setColour (faded (dimText (button, text)));
        g.strokePath (chevron, juce::PathStrokeType (1.5f));
    }

    // Passing true also counts focus held by a child component. The ring comes last so that no
    // other layer covers it.
    if (button.hasKeyboardFocus (true))
    {
        g.setColour (faded (accent));
        g.drawRoundedRectangle (r.getX() + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f),
                                juce::jmax (0.0f, r.getHeight() - 2.0f), corner, 1.5f);
    }
}

// Chooses the text colour to suit what drawRoleButtonBackground painted for the same role and
// state. Cases not named below, such as the current tab, a segment that is off or a disclosure,
// keep the base text colour.
juce::Colour KalvoLookAndFeel::getRoleTextColour (juce::Button& button, int role)
{
    const auto [text, background, accent] = baseColours (button);
    const auto on = button.getToggleState();
    const auto darkOrWhiteOn = [] (juce::Colour fill)
    { return fill.getPerceivedBrightness() > 0.58f ? juce::Colour (0xFF10191Cu) : juce::Colours::white; };

    auto colour = text;

    if (role == standard || role == toggle)
    {
        const auto fill = explicitFill (button, role, isLabelledPillButton (button, role));
        const auto ownId = on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;

        // The button's own off colour always applies, but its own on colour only together with an
        // explicit fill: without one, the switched-on look is just a light tint, on which the base
        // text is kept.
        if (button.isColourSpecified (ownId) && (! on || fill.has_value()))
            colour = button.findColour (ownId);
        else if (fill.has_value() && fill->getFloatAlpha() >= 0.6f)
            colour = darkOrWhiteOn (*fill);
    }
    else if (role == primary)
    {
        colour = darkOrWhiteOn (accent);
    }
    else if (role == segment && on)
    {
        // Must use the same onColour as the segment's fill, or the text would contrast with a
        // colour that is not there.
        colour = KalvoTheme::contrastingText (onColour (button, accent));
    }
    else if (role == destructive)
    {
        colour = findColourOr (button, errorTextColourId,
                               juce::Colour (background.getPerceivedBrightness() > 0.5f ? 0xFFB3261Eu : 0xFFDF7878u));
    }
    else if (role == ghost || (role == tab && ! on))
    {
        colour = dimText (button, text);
    }

    return colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.42f);
}

// The same font that drawButtonText uses for labels. JUCE measures with this one when it fits a
// button's width to its text, so the two must change together.
juce::Font KalvoLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return getUiFont (12.0f, 2); }

void KalvoLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // An absent property reads as false. The drawn glyph replaces the button's text completely.
    if ((bool) button.getProperties()["metroIcon"])
    {
        drawMetronomeGlyph (g, button);
        return;
    }

    const auto text = button.getButtonText();

    if (text.isEmpty())
        return;

    const auto role = getButtonRole (button);
    const auto w = button.getWidth(), h = button.getHeight();
    const auto margin = w > 36 ? 6 : 2;
    auto area = juce::Rectangle<int> (margin, 2, juce::jmax (0, w - 2 * margin), juce::jmax (0, h - 4));

    // Leaves room for the pill switch or the chevron. The clamp to the area's width covers buttons
    // narrower than that.
    if (isLabelledPillButton (button, role))
        area.removeFromLeft (juce::jmin (area.getWidth(), 28));
    else if (role == disclosure)
        area.removeFromLeft (juce::jmin (area.getWidth(), 14));

    if (area.getHeight() < 1)
        return;

    g.setColour (getRoleTextColour (button, role));

    // Only the first character decides: an icon glyph further along the text is drawn with the
    // label font like any other character.
    if (! isIconGlyph (text[0]))
    {
        g.setFont (getUiFont (12.0f, 2));
        g.drawText (text, area, juce::Justification::centred, true);
        return;
    }

    const auto glyph = text.substring (0, 1);
    const auto label = text.substring (1).trimStart();

    if (label.isEmpty())
    {
        // Sized and centred on the whole button less 2 pixels a side, not on the reduced area. A
        // 30 by 30 button gives the smallest of 22, 20.8 and 18.2, so 18.2.
        const auto size =
            juce::jmin (22.0f, 0.8f * (float) juce::jmax (0, w - 4), 0.7f * (float) juce::jmax (0, h - 4));
        g.setFont (getIconFont (size));
        g.drawText (glyph, juce::Rectangle<int> (2, 2, juce::jmax (0, w - 4), juce::jmax (0, h - 4)),
                    juce::Justification::centred, false);
        return;
    }

    constexpr int gap = 4;
    const auto iconFont = getIconFont (juce::jmin (18.0f, 0.65f * (float) area.getHeight()));
    const auto labelFont = getUiFont (12.0f, 2);
    const auto iconWidth = (int) std::ceil (iconFont.getStringWidthFloat (glyph));
    // Rounded up so that a fraction of a pixel does not cut the label short, then limited to what
    // the icon and gap leave over.
    const auto labelWidth = juce::jmin ((int) std::ceil (labelFont.getStringWidthFloat (label)),
                                        juce::jmax (0, area.getWidth() - iconWidth - gap));
    // Icon and label are centred as one block. On a plain 100 by 24 button the area is 88 wide; an
    // icon of 13 and a label of 40 make a block of 57, starting at x = 21. A label that was
    // limited ends in an ellipsis.
    auto block =
        area.withSizeKeepingCentre (juce::jmin (area.getWidth(), iconWidth + gap + labelWidth), area.getHeight());

    g.setFont (iconFont);
    g.drawText (glyph, block.removeFromLeft (iconWidth), juce::Justification::centred, false);
    block.removeFromLeft (gap);
    g.setFont (labelFont);
    g.drawText (label, block, juce::Justification::centredLeft, true);
}

juce::AlertWindow* KalvoLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                        const juce::String& button1, const juce::String& button2,
                                                        const juce::String& button3, juce::MessageBoxIconType,
                                                        int numButtons, juce::Component* associatedComponent)
{
    // Every question and message comes here: each stays in front of the window it is about.
    auto* window = juce::LookAndFeel_V4::createAlertWindow (
        title, message, button1, button2, button3, juce::MessageBoxIconType::NoIcon, numButtons, associatedComponent);
    keepInFrontOfOwner (*window, associatedComponent);
    return window;
}

juce::Font KalvoLookAndFeel::getPopupMenuFont() { return getUiFont (14.0f, 1); }

void KalvoLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                  int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // Raises ordinary items to at least 22 pixels, so a requested 18 becomes 22 and 30 stays 30.
    // Separators pass their height through unchanged and stay thin.
    constexpr int minimumItemHeight = 22;
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (
        text, isSeparator,
        isSeparator ? standardMenuItemHeight : juce::jmax (standardMenuItemHeight, minimumItemHeight), idealWidth,
        idealHeight);
}

void KalvoLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent& bar)
{
    g.fillAll (findColourOr (bar, panelColourId,
                             bar.findColour (juce::ResizableWindow::backgroundColourId)
                                 .interpolatedWith (bar.findColour (juce::Label::textColourId), 0.04f)));
}

juce::Font KalvoLookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    // Shares the popup menu's font, so the bar and the menus it opens keep matching when that font
    // changes.
    return getPopupMenuFont();
}

} // namespace kalvo
