/*
 * Draws a card body of badge, main line and second line, and lights a halo when the node's
 * activity count moves. refreshFromNode turns a changed count into a full activityPulse, and
 * paintBody turns the pulse into the halo's opacity. The colour and the texts come from virtual
 * getters called during the paint.
 */
#include "ui/canvas/BadgeNodeComponent.h"
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

BadgeNodeComponent::BadgeNodeComponent (CompositionNode* n, Style s, int width, int height)
    : NodeComponent (n), style (std::move (s))
{
    setSize (width, height);
}

void BadgeNodeComponent::refreshFromNode()
{
    if (node == nullptr)
        return;

    // The test is for any difference, so several events between two refreshes give one pulse, and
    // a count that falls gives one too.
    if (const auto count = node->getActivityCount(); count != activityCount)
    {
        activityCount = count;
        activityPulse = 1.0f;

        // With repaintOnActivity off the pulse is still set, and shows whenever the card is next
        // painted.
        if (style.repaintOnActivity)
            repaint();
    }
}

void BadgeNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    // Heights are handed out from the top and capped by what is left, so a low body squeezes the
    // lines instead of giving negative sizes. A body 50 high has 42 available: 20 for the badge
    // row, 14 for the main line, 8 for the second.
    const auto avail = juce::jmax (body.getHeight() - 8.0f, 0.0f);
    const auto row = juce::jmin (avail, 20.0f);
    const auto lx = body.getX() + 8.0f;
    const auto lw = juce::jmax (body.getWidth() - 16.0f, 0.0f);
    // Badge and halo are placed from this slot, and share its centre while badgeWidth is slotWidth
    // + 2 x badgeInset and haloWidth is slotWidth + 6. The defaults fit: 16 + 4 = 20 and 16 + 6 =
    // 22.
    const auto slot = (lw - style.slotWidth) / 2.0f + lx;
    const auto badgeTop = body.getY() + 4.0f + (row - 16.0f) / 2.0f;
    const auto textTop = body.getY() + 4.0f + row;
    const auto rest = avail - row;

    if (activityPulse > 0.0f)
    {
        g.setColour ((style.haloInAudioColour ? KalvoTheme::audioPort() : KalvoTheme::accent())
                         .withAlpha (activityPulse * 0.4f));
        g.fillRoundedRectangle (slot - 3.0f, badgeTop - 3.0f, style.haloWidth, 22.0f, 4.0f);
    }

    const auto fill = getBadgeColour().brighter (0.3f);
    const juce::Rectangle<float> badge (slot - style.badgeInset, badgeTop, style.badgeWidth, 16.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (badge, 3.0f);
    g.setColour (KalvoTheme::contrastingText (fill));
    g.setFont (KalvoLookAndFeel::getUiFont (style.oscFonts ? 9.0f : 10.0f, 4));
    g.drawText (style.tag, badge, juce::Justification::centred, false);

    const auto main = getMainLine();
    const auto second = getSecondLine();
    const auto mainTop = textTop + (style.oscFonts ? juce::jmin (rest, 2.0f) : 0.0f);
    const auto h1 = juce::jmin (rest, 14.0f);

    if (main.isNotEmpty())
    {
        g.setColour (KalvoTheme::text().withAlpha (0.8f));
        const juce::Rectangle<float> area (lx, mainTop, lw, h1);

        if (style.oscFonts)
        {
            g.setFont (KalvoLookAndFeel::getUiFont (10.0f, 4));
            g.drawText (main, area, juce::Justification::centred, true);
        }
        else
        {
            drawBodyText (g, main, area, 11.0f, juce::Justification::centred);
        }
    }

    if (second.isNotEmpty())
    {
        g.setColour (KalvoTheme::textDim());
        // The offset h1 counts even when the main line is empty, so this line keeps its place.
        const juce::Rectangle<float> area (lx, mainTop + h1, lw, juce::jmin (rest - h1, style.secondLineMaxHeight));

        if (style.oscFonts)
        {
            g.setFont (KalvoLookAndFeel::getUiFont (9.0f, 1));
            g.drawText (second, area, juce::Justification::centred, true);
        }
        else
        {
            drawBodyText (g, second, area, style.secondLineFontHeight, juce::Justification::centred);
        }
    }
}

} // namespace kalvo
