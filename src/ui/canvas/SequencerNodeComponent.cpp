/*
 * Draws a Sequencer's end mode and a grid of its steps. refreshFromNode compares the node's
 * position with currentStep and raises the pulse when it has moved. paintBody reads the step
 * contents live from the node but highlights currentStep, so the highlight moves only after a
 * refresh.
 */
#include "ui/canvas/SequencerNodeComponent.h"
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoTheme.h"
#include "composition/patterns/Sequencer.h"

namespace kalvo
{

SequencerNodeComponent::SequencerNodeComponent (CompositionNode* n)
    : NodeComponent (n), sequencer (kindCast<Sequencer> (n))
{
    setSize (160, 100);
}

juce::Colour SequencerNodeComponent::getNodeColour() const { return KalvoTheme::controlPort(); }

void SequencerNodeComponent::refreshFromNode()
{
    if (sequencer != nullptr && sequencer->position != currentStep)
    {
        currentStep = sequencer->position;
        activityPulse = 1.0f;
    }
}

void SequencerNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (sequencer == nullptr)
        return;

    static const char* const modeNames[] = { "Loop", "Hold", "Jump" };
    const auto row = juce::jmin (body.getHeight(), 12.0f);

    // An endMode outside 0 to 2 would index past modeNames, so it gets no label; the grid stays
    // where it is because row is reserved either way.
    if (sequencer->endMode >= 0 && sequencer->endMode <= 2)
    {
        g.setColour (KalvoTheme::textDim());
        drawBodyText (g, juce::String ("Mode: ") + modeNames[sequencer->endMode], body.withHeight (row), 9.0f,
                      juce::Justification::centredLeft);
    }

    constexpr int columns = 8, rows = 4;
    const auto gridTop = body.getY() + row + 2.0f;
    const auto rowHeight = juce::jmax (body.getHeight() - row - 4.0f, 0.0f) / (float) rows;
    const auto columnWidth = juce::jmax (body.getWidth() - 4.0f, 0.0f) / (float) columns;

    for (int i = 0; i < Sequencer::numSteps; ++i)
    {
        // Steps run left to right, then down: in a body 156 by 70, columns are 19 wide and rows
        // 13.5 high, so step 13 is column 5, row 1 and its cell starts 97.5 across and 28 down.
        const juce::Rectangle<float> cell (body.getX() + 2.0f + (float) (i % columns) * columnWidth + 0.5f,
                                           gridTop + (float) (i / columns) * rowHeight + 0.5f, columnWidth - 1.0f,
                                           rowHeight - 1.0f);
        const auto state = sequencer->getStep (i);
        // A negative state marks an unset step, which never counts as invalid.
        const auto isSet = state >= 0;
        const auto invalid = isSet && ! sequencer->isStepValid (i);
        const auto current = i == currentStep;

        juce::Colour fill, letter;
        auto showLetter = isSet;

        // The combined case must come first, or the plain current colour would hide that the step
        // is invalid. A current step that is unset gets the accent fill but no letter.
        if (current && invalid)
        {
            fill = KalvoTheme::sequencerCurrentStep().withAlpha (0.5f);
            letter = KalvoTheme::sequencerStepMark();
        }
        else if (current)
        {
            fill = KalvoTheme::accent().withAlpha (0.6f);
            letter = KalvoTheme::text();
        }
        else if (invalid)
        {
            fill = KalvoTheme::sequencerSetStep().withAlpha (0.35f);
            letter = KalvoTheme::sequencerStepMark();
        }
        else if (! isSet)
        {
            fill = KalvoTheme::inputBackground();
            showLetter = false;
        }
        else
        {
            fill = KalvoTheme::raisedSurface();
            letter = KalvoTheme::text();
        }

        g.setColour (fill);
        g.fillRoundedRectangle (cell, 2.0f);

        if (showLetter)
        {
            g.setColour (letter.withAlpha (0.8f));
            // State 0 shows as A, state 2 as C.
            drawBodyText (g, juce::String::charToString ((juce::juce_wchar) ('A' + state)), cell, 8.0f,
                          juce::Justification::centred);
        }
    }
}

} // namespace kalvo
