/*
 * Shows a Sequencer node as a row of controls above a clickable grid and writes edits back to it.
 * The control callbacks and mouseDown look the node up, change it and pass the edit on through
 * reportChange, while refreshFromNode goes the other way and fills the controls from the node.
 * resized works out gridArea, which painting, hit testing and the periodic repaint all share, so
 * the grid has no area to draw or click until the panel has been laid out.
 */
#include "ui/editors/sequencer/SequencerEditorPanel.h"

#include "composition/patterns/Sequencer.h"
#include "core/project/KalvoProject.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <optional>

namespace kalvo
{

SequencerEditorPanel::SequencerEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    // The target label starts empty because its text depends on the node; refreshFromNode fills it
    // in.
    for (auto [label, text] : { std::pair { &endModeLabel, "End Mode" }, std::pair { &jumpLabel, "Jump To" },
                                std::pair { &targetLabel, "" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
        label->setColour (juce::Label::textColourId, KalvoTheme::textDim());
        addAndMakeVisible (*label);
    }

    // Item ids are endMode + 1, since a ComboBox keeps id 0 for no selection: Hold Last has id 2
    // and is stored as 1.
    endModeBox.addItem ("Loop", 1);
    endModeBox.addItem ("Hold Last", 2);
    endModeBox.addItem ("Jump To Step", 3);
    endModeBox.setTooltip ("What happens when the sequence reaches its last step");
    endModeBox.setTitle ("End Mode");
    endModeBox.onChange = [this]
    {
        auto* sequencer = getSequencer();
        const auto id = endModeBox.getSelectedId();
        if (sequencer == nullptr || id <= 0)
            return;
        {
            // The inner block ends the lock before reportChange, so the listener is not called
            // with this lock held.
            const CompositionNode::ScopedGraphLock lock (*sequencer);
            sequencer->endMode = id - 1;
        }
        jumpSlider.setVisible (id - 1 == Sequencer::jumpToStep);
        jumpLabel.setVisible (id - 1 == Sequencer::jumpToStep);
        reportChange (true);
    };
    addAndMakeVisible (endModeBox);

    jumpSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    jumpSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 30, 20);
    jumpSlider.setRange (1.0, 32.0, 1.0);
    jumpSlider.setTooltip ("Step the sequence jumps to after the last step");
    jumpSlider.setTitle ("Jump To Step");
    jumpSlider.onValueChange = [this]
    {
        auto* sequencer = getSequencer();
        if (sequencer == nullptr)
            return;
        {
            const CompositionNode::ScopedGraphLock lock (*sequencer);
            // The slider counts steps from 1 and jumpTarget counts from 0: a slider at 5 stores 4.
            // The limit keeps the target on an existing step.
            sequencer->jumpTarget = juce::jlimit (0, Sequencer::numSteps - 1, (int) jumpSlider.getValue() - 1);
        }
        reportChange (false);
    };
    setupSliderReadout (jumpSlider, "Jump Target", {}, 0);
    addChildComponent (jumpSlider);
    addChildComponent (jumpLabel);

    clearButton.setTooltip ("Clear all steps in the grid");
    clearButton.setTitle ("Clear Steps");
    clearButton.onClick = [this]
    {
        auto* sequencer = getSequencer();
        if (sequencer == nullptr)
            return;
        sequencer->clearSteps(); // under the graph lock
        repaint();
        reportChange (true);
    };
    addAndMakeVisible (clearButton);

    // Comes last, as it sets values and visibility on the controls prepared above.
    refreshFromNode();
}

SequencerEditorPanel::~SequencerEditorPanel() = default;

Sequencer* SequencerEditorPanel::getSequencer() const { return kindCast<Sequencer> (getNode()); }

// Does nothing while no listener is set, so an edit still reaches the node without one.
void SequencerEditorPanel::reportChange (bool commit)
{
    if (onNodeChanged)
        onNodeChanged (commit);
}

// The base takes the node first, because refreshFromNode finds it through getNode().
void SequencerEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    refreshFromNode();
}

void SequencerEditorPanel::periodicRefresh()
{
    NodeEditorPanel::periodicRefresh();
    // Repaints the grid alone, not the whole panel. The rectangle is rounded outwards so that
    // cells at fractional edges are covered.
    repaint (gridArea.getSmallestIntegerContainer());
}

// With no Sequencer to read, the controls keep what they last showed.
void SequencerEditorPanel::refreshFromNode()
{
    auto* sequencer = getSequencer();

    if (sequencer == nullptr)
        return;

    // Without dontSendNotification, onChange would write the value back and report an edit the
    // user never made. An endMode outside 0 to 2 shows as the nearest item, for example 7 as id 3,
    // and the node's own value stays as it is.
    endModeBox.setSelectedId (juce::jlimit (1, 3, sequencer->endMode + 1), juce::dontSendNotification);
    jumpSlider.setValue (sequencer->jumpTarget + 1, juce::dontSendNotification);
    jumpSlider.setVisible (sequencer->endMode == Sequencer::jumpToStep);
    jumpLabel.setVisible (sequencer->endMode == Sequencer::jumpToStep);

    if (sequencer->targetNodeId.isNull())
    {
        targetLabel.setText ("No target (connect to a node)", juce::dontSendNotification);
    }
    else
    {
        // A refresh also writes to the node: it copies the target's number of states into
        // targetStateCount. If there is no project or the target is not found, the previous count
        // stays.
        if (const auto* target = project != nullptr ? project->findNode (sequencer->targetNodeId) : nullptr)
            sequencer->targetStateCount = target->getNumStates();
        targetLabel.setText ("Target: connected", juce::dontSendNotification);
    }

    repaint();
}

// Cuts the content from top to bottom: a control row of at most 26, a gap, the target label, a
// gap, and the rest for the grid. Each piece takes no more than what remains, so a small panel
// shrinks the later ones to zero instead of giving them negative sizes.
void SequencerEditorPanel::resized()
{
    NodeEditorPanel::resized();
    const auto c = getContentBounds();
    const auto innerW = c.getWidth() >= 9 ? c.getWidth() - 8 : 0;
    const auto rowH = std::min (c.getHeight(), 26);
    const auto y = c.getY() + 2, h = std::max (0, rowH - 4);
    const auto right = c.getX() + 4 + innerW;
    auto x = c.getX() + 4;

    // Places a component at x, narrowed to the room left before the right edge, and moves x on. A
    // null component makes a gap.
    auto place = [&] (juce::Component* component, int maximum)
    {
        const auto w = std::clamp (right - x, 0, maximum);
        if (component != nullptr)
            component->setBounds (x, y, w, h);
        x += w;
    };

    place (&endModeLabel, 60);
    place (nullptr, 4);
    place (&endModeBox, 105);
    place (nullptr, 8);
    place (&jumpLabel, 50);
    place (nullptr, 4);
    place (&jumpSlider, 80);
    place (nullptr, 8);
    // Clear sits against the right edge instead of following the slider. With an inner width of
    // 400 the pieces before it use 319, which leaves 81, so it gets its full 50 and starts 350 in.
    const auto clearW = std::clamp (right - x, 0, 50);
    clearButton.setBounds (right - clearW, y, clearW, h);

    auto nextY = c.getY() + rowH;
    auto remaining = c.getBottom() - nextY;
    const auto gap1 = std::min (4, std::max (remaining, 0));
    nextY += gap1;
    remaining -= gap1;
    const auto labelH = std::clamp (remaining, 0, 18);
    targetLabel.setBounds (c.getX() + 4, nextY, innerW, labelH);
    nextY += labelH;
    remaining -= labelH;
    const auto gap2 = std::min (4, std::max (remaining, 0));
    nextY += gap2;
    remaining -= gap2;
    // Leaves 2 above and below the grid. A content height of 200 loses 26, 4, 18 and 4, leaving
    // 148, so the grid is 144 high and a row 36.
    gridArea = { (float) c.getX() + 4.0f, (float) nextY + 2.0f, (float) innerW, (float) std::max (0, remaining - 4) };
}

// Steps run row by row: step 10 is column 2, row 1. Taking 1 off each side leaves a gap of 2
// between neighbouring cells.
juce::Rectangle<float> SequencerEditorPanel::getCellBounds (int step) const
{
    const auto cellW = gridArea.getWidth() / (float) columns, cellH = gridArea.getHeight() / (float) rows;
    return { gridArea.getX() + (float) (step % columns) * cellW + 1.0f,
             gridArea.getY() + (float) (step / columns) * cellH + 1.0f, cellW - 2.0f, cellH - 2.0f };
}

int SequencerEditorPanel::stepAt (juce::Point<float> p) const
{
    // The empty-area test comes first and keeps the divisions below from dividing by zero.
    if (gridArea.getWidth() <= 0.0f || gridArea.getHeight() <= 0.0f || ! gridArea.contains (p))
        return -1;

    const auto column = (int) ((p.x - gridArea.getX()) / (gridArea.getWidth() / (float) columns));
    const auto row = (int) ((p.y - gridArea.getY()) / (gridArea.getHeight() / (float) rows));
    // Rounding close to the right or bottom edge can give a column or row one too many, which
    // would name a wrong step. The gaps between cells count as part of the cells, since their
    // inset is not applied here.
    return column < columns && row < rows ? column + row * columns : -1;
}

// Forward, 15 and anything above it lead to empty. Backward, empty leads to 15, and a state above
// 15 goes down by one, so 20 gives 19.
int SequencerEditorPanel::nextState (int state, bool forward)
{
    if (forward)
        return state < 0 ? 0 : state >= 15 ? Sequencer::emptyStep : state + 1;

    return state < 0 ? 15 : state - 1; // 0 goes back to empty
}

void SequencerEditorPanel::mouseDown (const juce::MouseEvent& e)
{
    auto* sequencer = getSequencer();
    const auto step = sequencer != nullptr ? stepAt (e.position) : -1;

    if (step < 0)
    {
        // Inside the grid but past its last cell: ignored; elsewhere the base's resize handle.
        if (sequencer == nullptr || ! gridArea.contains (e.position))
            NodeEditorPanel::mouseDown (e);
        return;
    }

    // isPopupMenu is also true for a Ctrl-click on macOS, which therefore steps back like a right
    // click.
    sequencer->setStep (step, nextState (sequencer->getStep (step), ! e.mods.isPopupMenu()));
    repaint();
    reportChange (true);
}

void SequencerEditorPanel::paint (juce::Graphics& g)
{
    NodeEditorPanel::paint (g);
    const auto* sequencer = getSequencer();

    if (sequencer == nullptr || gridArea.getWidth() <= 0.0f || gridArea.getHeight() <= 0.0f)
        return;

    g.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    // Read once, so that a single paint marks at most one cell even if playback moves on
    // meanwhile. A position outside the grid marks none.
    const int current = sequencer->position.load();

    for (int i = 0; i < Sequencer::numSteps; ++i)
    {
        const auto cell = getCellBounds (i);
        const auto state = sequencer->getStep (i);
        const auto empty = state < 0;
        // An empty step never counts as invalid, so the branches below need no case for both.
        const auto invalid = ! empty && ! sequencer->isStepValid (i);
        juce::Colour fill, text;
        std::optional<juce::Colour> outline;

        // The current step is tested first, so it keeps its outline when its state is invalid; the
        // other cells have no outline.
        if (i == current)
        {
            fill =
                invalid ? KalvoTheme::sequencerCurrentStep().withAlpha (0.45f) : KalvoTheme::accent().withAlpha (0.4f);
            outline = invalid ? KalvoTheme::sequencerStepMark() : KalvoTheme::accent();
            text = invalid ? KalvoTheme::sequencerStepMark() : KalvoTheme::text().withAlpha (empty ? 0.3f : 1.0f);
        }
        else if (invalid)
        {
            fill = KalvoTheme::sequencerSetStep().withAlpha (0.35f);
            text = KalvoTheme::sequencerStepMark();
        }
        else
        {
            fill = empty ? KalvoTheme::surface().darker (0.1f) : KalvoTheme::surface().brighter (0.15f);
            text = KalvoTheme::text().withAlpha (empty ? 0.3f : 1.0f);
        }

        g.setColour (fill);
        g.fillRoundedRectangle (cell, 3.0f);
        if (outline)
        {
            g.setColour (*outline);
            g.drawRoundedRectangle (cell, 3.0f, 1.5f);
        }
        g.setColour (text);
        // States show as letters counted from A: 0 is A, 2 is C and 15 is P.
        g.drawText (empty ? juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"))
                          : juce::String::charToString ((juce::juce_wchar) (65 + state)),
                    cell, juce::Justification::centred);
    }
}

} // namespace kalvo
