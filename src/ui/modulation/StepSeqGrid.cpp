/*
 * Shows a step sequencer's values as bars around a middle line and lets the mouse draw them. Edits
 * go straight into the source, and a timer follows the playing step to move the highlight. After
 * detach() the grid paints only its background and outline and ignores the mouse.
 */
#include "ui/modulation/StepSeqGrid.h"

#include "composition/modulation/StepSequencerSource.h"
#include "ui/look/KalvoTheme.h"

#include <cmath>

namespace kalvo
{

StepSeqGrid::StepSeqGrid (StepSequencerSource* s) : source (s)
{
    // Without this flag, dragging over the steps would also scroll a viewport around the grid.
    setViewportIgnoreDragFlag (true);
    startTimer (50);
}

StepSeqGrid::~StepSeqGrid() { stopTimer(); }

void StepSeqGrid::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void StepSeqGrid::detach()
{
    stopTimer();
    source = nullptr;
}

void StepSeqGrid::timerCallback()
{
    if (source == nullptr)
        return;
    const auto step = source->getCurrentStep();
    // Polled every 50 ms, but repainted only when the step has moved on.
    if (step == lastStep)
        return;
    lastStep = step;
    repaint();
}

void StepSeqGrid::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    g.setColour (KalvoTheme::modPanelBackground().withAlpha (0.7f));
    g.fillRoundedRectangle (bounds, 4.0f);

    const auto n = source != nullptr ? source->getNumSteps() : 0;
    if (n > 0)
    {
        const auto stepWidth = w / (float) n;
        const auto middle = y + h / 2.0f;
        g.setColour (KalvoTheme::modWidgetTrack().withAlpha (0.5f));
        g.drawHorizontalLine ((int) middle, x, x + w);

        const auto maxBar = h / 2.0f - 4.0f;
        const auto playing = source->getCurrentStep();
        for (int i = 0; i < n; ++i)
        {
            const auto v = juce::jlimit (-1.0f, 1.0f, source->getStep (i));
            const auto bar = std::abs (v) * maxBar;
            // At a height of 80 the middle is 40 and the longest bar 36. A value of 0.5 starts at
            // 22, and -0.5 starts at 40 and runs down. The 2 px added to the height keep a step of
            // 0 visible.
            const auto top = v >= 0.0f ? middle - bar : middle;
            g.setColour (i == playing ? colour : colour.withAlpha (0.6f));
            g.fillRoundedRectangle (x + (float) i * stepWidth + 1.0f, top, juce::jmax (0.0f, stepWidth - 2.0f),
                                    bar + 2.0f, 1.5f);
            if (i > 0)
            {
                g.setColour (KalvoTheme::modWidgetTrack().withAlpha (0.3f));
                g.drawVerticalLine ((int) (x + (float) i * stepWidth), y + 2.0f, y + h - 2.0f);
            }
        }
    }

    g.setColour (KalvoTheme::modWidgetTrack().withAlpha (0.4f));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 4.0f, 1.0f);
}

void StepSeqGrid::mouseDown (const juce::MouseEvent& e) { setStepAt (e.position); }

void StepSeqGrid::mouseDrag (const juce::MouseEvent& e) { setStepAt (e.position); }

void StepSeqGrid::setStepAt (juce::Point<float> position)
{
    const auto n = source != nullptr ? source->getNumSteps() : 0;
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (n <= 0 || w <= 0.0f || h <= 0.0f)
        return;
    // With 16 steps on 160 px, x = 45 gives 4.5 and so step 4. A drag can leave the grid, so x =
    // 160 is held at step 15.
    const auto index = juce::jlimit (0, n - 1, (int) (position.x / w * (float) n));
    // At a height of 80, y = 20 gives (40 - 20) / 40 = 0.5, and y = 100 below the grid is held at
    // -1.
    const auto value = juce::jlimit (-1.0f, 1.0f, ((float) (getHeight() / 2) - position.y) / (h * 0.5f));
    source->setStep (index, value);
    // Needed here because the timer notices a new playing step, not a changed value.
    repaint();
}

} // namespace kalvo
