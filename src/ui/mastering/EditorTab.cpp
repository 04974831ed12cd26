/*
 * Paints a text button according to a numeric role. paintButton gets the number from paintedRole,
 * leaves background and text colour to KalvoLookAndFeel, then draws the text in the rectangle that
 * textArea leaves free.
 */
#include "ui/mastering/EditorTab.h"

#include "ui/look/ButtonRole.h"
#include "ui/look/FontCache.h"
#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo::mastering
{

int EditorTab::paintedRole()
{
    // The pointer is null when the property is unset, so a stored 0 still wins over the radio
    // group and the toggle state.
    if (const auto* role = getProperties().getVarPointer (getButtonRoleId()))
        return (int) *role;

    if (getRadioGroupId() != 0)
        return 6;

    return getClickingTogglesState() ? 4 : 0;
}

juce::Rectangle<float> EditorTab::textArea (juce::Rectangle<float> b, bool labelledPill, int role)
{
    const auto pad = b.getWidth() > 36.0f ? 6.0f : 2.0f;
    auto r = juce::Rectangle<float> (b.getX() + pad, b.getY() + 2.0f, juce::jmax (0.0f, b.getWidth() - 2.0f * pad),
                                     juce::jmax (0.0f, b.getHeight() - 4.0f));

    // The cut is capped at the width left: a 30 px button has 26 px after padding, so the pill
    // takes it all and no text room remains.
    if (labelledPill)
        r.removeFromLeft (juce::jmin (28.0f, r.getWidth()));

    if (role == 5)
        r.removeFromLeft (juce::jmin (14.0f, r.getWidth()));

    return r;
}

void EditorTab::paintButton (juce::Graphics& g, bool mouseOver, bool down)
{
    const auto role = paintedRole();
    auto* lf = dynamic_cast<KalvoLookAndFeel*> (&getLookAndFeel());
    auto textColour = findColour (juce::Label::textColourId);
    bool pill = false;

    if (lf != nullptr)
    {
        lf->drawRoleButtonBackground (g, *this, role, mouseOver, down);
        textColour = lf->getRoleTextColour (*this, role);
        pill = KalvoLookAndFeel::isLabelledPillButton (*this, role);
    }
    else
    {
        // With another look and feel the standard background is drawn, and pill stays false.
        getLookAndFeel().drawButtonBackground (g, *this, findColour (buttonColourId), mouseOver, down);
    }

    g.setColour (textColour);
    g.setFont (getCachedFont (13.0f, getToggleState() ? juce::Font::bold : juce::Font::plain));
    g.drawText (getButtonText(), textArea (getLocalBounds().toFloat(), pill, role), juce::Justification::centred, true);
}

} // namespace kalvo::mastering
