/*
 * Draws a transformer's card from state polled off its node. refreshFromNode caches the activity
 * count, the enabled flag and the status text, and repaints when one of them differs from its
 * copy. paintBody draws the cached status text but reads the enabled flag live, as getNodeColour
 * does, and hands a strip at the bottom to paintStepDots. A new status therefore reaches the card
 * only through a refresh.
 */
#include "ui/canvas/TransformerNodeComponent.h"
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "composition/transformers/Arpeggiator.h"
#include "composition/transformers/ChordGenerator.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/transformers/GateLength.h"
#include "composition/transformers/Humanize.h"
#include "composition/transformers/Latch.h"
#include "composition/transformers/MidiRoundRobin.h"
#include "composition/nodes/NodeType.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/transformers/NoteFilter.h"
#include "composition/transformers/ProbabilityGate.h"
#include "composition/transformers/RandomTranspose.h"
#include "composition/transformers/ScaleQuantizer.h"
#include "composition/transformers/SetMidiChannel.h"
#include "composition/transformers/Strum.h"
#include "composition/transformers/TransposeTransformer.h"
#include "composition/transformers/VelocityScaler.h"

namespace kalvo
{

namespace
{
template <typename Kind>
bool is (const Transformer* t)
{
    return isKind<Kind> (t);
}
} // namespace

// Tries the kinds in turn and returns at the first match. A new transformer kind needs a branch
// here, or its badge stays blank: paintBody fills the badge before it looks at the label.
juce::String TransformerNodeComponent::transformerBadgeText (const Transformer* t)
{
    if (is<ProbabilityGate> (t))
        return "PROB";
    if (is<TransposeTransformer> (t))
        return "TRANS";
    if (is<VelocityScaler> (t))
        return "VEL";
    if (is<SetMidiChannel> (t))
        return "CHAN";
    if (is<MidiRoundRobin> (t))
        return "RR";
    if (is<NoteDelay> (t))
        return "DLY";
    if (is<GateLength> (t))
        return "GATE";
    if (is<Latch> (t))
        return "LATCH";
    if (is<Strum> (t))
        return "STRUM";
    if (is<NoteFilter> (t))
        return "FILT";
    if (is<ChordGenerator> (t))
        return "CHORD";
    if (is<Arpeggiator> (t))
        return "ARP";
    if (is<EuclideanRhythm> (t))
        return "EUCL";
    if (is<Humanize> (t))
        return "HUM";
    if (is<ScaleQuantizer> (t))
        return "SCALE";
    if (is<RandomTranspose> (t))
        return "RND";
    return {};
}

TransformerNodeComponent::TransformerNodeComponent (CompositionNode* n)
    : NodeComponent (n), transformer (kindCast<Transformer> (n))
{
    setSize (140, 90);
}

int TransformerNodeComponent::getNumInputs() const { return transformer != nullptr ? transformer->numInputs : 1; }

juce::Colour TransformerNodeComponent::getNodeColour() const
{
    const auto colour = KalvoTheme::nodeTypeColour (NodeType::transformer);

    // A bypassed transformer keeps its hue but is set to 15% saturation and darkened.
    if (transformer != nullptr && ! transformer->enabled.load())
        return colour.withSaturation (0.15f).darker (0.4f);

    return colour;
}

void TransformerNodeComponent::refreshFromNode()
{
    if (transformer == nullptr)
        return;

    // Compared by inequality, so a counter that wraps or restarts still raises the pulse.
    if (const auto count = transformer->getActivityCount(); count != activityCount)
    {
        activityCount = count;
        activityPulse = 1.0f;
        repaint();
    }

    if (const auto on = transformer->enabled.load(); on != enabled)
    {
        enabled = on;
        repaint();
    }

    if (auto status = transformer->getStatusText(); status != statusText)
    {
        statusText = std::move (status);
        repaint();
    }

    // The step index is not among the values compared above, so the two kinds with step dots
    // repaint on every refresh while the pulse is above zero.
    if (activityPulse > 0.0f && (is<Arpeggiator> (transformer) || is<EuclideanRhythm> (transformer)))
        repaint();
}

void TransformerNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (transformer == nullptr)
        return;

    auto area = body;
    const auto badgeHeight = juce::jmin (area.getHeight(), 14.0f);
    const juce::Rectangle<float> badge (body.getX() + 2.0f, body.getY(),
                                        juce::jmin (juce::jmax (body.getWidth() - 4.0f, 0.0f), 40.0f), badgeHeight);
    area.removeFromTop (badgeHeight);

    g.setColour (KalvoTheme::accent().withAlpha (0.3f));
    g.fillRoundedRectangle (badge, 3.0f);

    if (const auto label = transformerBadgeText (transformer); label.isNotEmpty())
    {
        g.setColour (KalvoTheme::text());
        drawBodyText (g, label, badge.withWidth (40.0f), 8.0f, juce::Justification::centred);
    }

    // A bypassed card ends here, with no status line, activity bar or step dots.
    if (! transformer->enabled.load())
    {
        g.setColour (KalvoTheme::textDim());
        drawBodyText (g, "(Bypassed)", area, 8.0f, juce::Justification::centred);
        return;
    }

    if (statusText.isNotEmpty())
    {
        g.setColour (KalvoTheme::text().withAlpha (0.85f));
        g.setFont (KalvoLookAndFeel::getUiFont (11.0f, 4));
        g.drawText (statusText, area.removeFromTop (juce::jmin (area.getHeight(), 14.0f)), juce::Justification::centred,
                    true);
    }

    if (activityPulse > 0.0f)
    {
        g.setColour (KalvoTheme::accent().withAlpha (activityPulse));
        g.fillRoundedRectangle (area.removeFromTop (juce::jmin (area.getHeight(), 3.0f)), 1.5f);
    }

    paintStepDots (g, area.removeFromBottom (juce::jmin (area.getHeight(), 8.0f)));
}

// Shares the row evenly between the dots shown and centres each in its slot: 8 dots in a row 136
// wide get 17 each, so dot 0 is centred 8.5 from the left. Other kinds draw nothing.
void TransformerNodeComponent::paintStepDots (juce::Graphics& g, juce::Rectangle<float> row)
{
    constexpr float dot = 5.0f;
    const auto cy = row.getCentreY();

    if (auto* arp = kindCast<Arpeggiator> (transformer))
    {
        const auto n = (int) arp->copySequence().size();

        // An empty sequence has no dots to draw and would make the modulo below divide by zero.
        if (n <= 0)
            return;

        const auto shown = juce::jmin (n, 16);
        const auto slot = row.getWidth() / (float) shown;
        // The index may run past the sequence, so it is wrapped: index 10 with 8 steps is step 2.
        const auto step = (int) (arp->getStepIndex() % n);

        for (int i = 0; i < shown; ++i)
        {
            g.setColour (i == step ? KalvoTheme::accent() : KalvoTheme::textDim());
            g.fillEllipse (row.getX() + ((float) i + 0.5f) * slot - dot / 2.0f, cy - dot / 2.0f, dot, dot);
        }
    }
    else if (auto* euclid = kindCast<EuclideanRhythm> (transformer))
    {
        const auto n = euclid->getSteps();

        if (n <= 0)
            return;

        const auto pattern = euclid->copyPattern();
        const auto shown = juce::jmin (n, 32);
        const auto slot = row.getWidth() / (float) shown;
        const auto step = (int) (euclid->getStepIndex() % n);

        for (int i = 0; i < shown; ++i)
        {
            const juce::Rectangle<float> r (row.getX() + ((float) i + 0.5f) * slot - dot / 2.0f, cy - dot / 2.0f, dot,
                                            dot);
            // The step count and the pattern come from separate calls and may differ in length, so
            // a step past the pattern's end is drawn as a rest.
            const auto hit = i < (int) pattern.size() && pattern[(size_t) i];

            // Tested before hit, so the current step is filled even when it is a rest.
            if (i == step)
            {
                g.setColour (KalvoTheme::accent());
                g.fillEllipse (r);
            }
            else if (hit)
            {
                g.setColour (KalvoTheme::textDim().brighter (0.2f));
                g.fillEllipse (r);
            }
            else
            {
                g.setColour (KalvoTheme::textDim());
                // Inset by half the stroke width, so the ring stays within the 5-pixel dot.
                g.drawEllipse (r.reduced (0.5f), 1.0f);
            }
        }
    }
}

} // namespace kalvo
