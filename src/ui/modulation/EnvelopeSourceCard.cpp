/*
 * Edits one envelope with a draggable ADSR shape above a chooser for the trigger node. Drags and
 * choices are written to the source by callbacks, and refresh() reads the stage values, the
 * trigger and the colour back into the controls. The constructor ends with a refresh, so both
 * directions use the same source from the start until retire() clears the pointer.
 */
#include "ui/modulation/EnvelopeSourceCard.h"

#include "composition/modulation/EnvelopeSource.h"
#include "ui/modulation/SourceCardLayout.h"

namespace kalvo
{

EnvelopeSourceCard::EnvelopeSourceCard (EnvelopeSource* source, ModulationMatrix* matrix, SourceCardContext ctx)
    : SourceCardBase (source, matrix), envelope (source), context (std::move (ctx))
{
    shapeEditor.setTooltip ("Drag the four points to set Attack, Decay, Sustain, Release");
    // The three timed stages share one range, set before the refresh below hands over their
    // values; sustain gets no limits here.
    shapeEditor.attackMinimum = shapeEditor.decayMinimum = shapeEditor.releaseMinimum = EnvelopeSource::minTimeSeconds;
    shapeEditor.attackMaximum = shapeEditor.decayMaximum = shapeEditor.releaseMaximum = EnvelopeSource::maxTimeSeconds;
    shapeEditor.onChange = [this] (const juce::String& stage, float value)
    {
        if (envelope != nullptr)
            writeAdsrStage (*envelope, stage, value);
    };
    addAndMakeVisible (shapeEditor);

    setUpCardLabel (triggerLabel, "Trigger:");
    addAndMakeVisible (triggerLabel);

    // The trigger id is text the clock thread compares: it changes only through the locked setter.
    triggerChooser.onChange = [this]
    {
        if (envelope == nullptr)
            return;
        envelope->setTriggerNodeId (triggerChooser.getSelectedNodeId());
    };
    addAndMakeVisible (triggerChooser);

    EnvelopeSourceCard::refresh();
}

void EnvelopeSourceCard::refresh()
{
    SourceCardBase::refresh();
    // Once the card is retired only the base class part of a refresh runs.
    if (envelope == nullptr)
        return;
    shapeEditor.setColour (getSourceColour());
    shapeEditor.setEnvelope (envelope->attack, envelope->decay, envelope->sustain, envelope->release);
    getLiveScope().setBipolar (false);
    triggerChooser.fill (context.getNoteNodes, envelope->getTriggerNodeId());
}

void EnvelopeSourceCard::retire()
{
    // Null first, so callbacks stop writing before the base class retires.
    envelope = nullptr;
    SourceCardBase::retire();
}

void EnvelopeSourceCard::layoutBody (juce::Rectangle<int> body)
{
    // At the card's height of 134 the shape takes 110, the gap 4 and the trigger row the remaining
    // 20, its cap being 22.
    shapeEditor.setBounds (body.removeFromTop (juce::jmin (body.getHeight(), 110)));
    body.removeFromTop (juce::jmin (4, body.getHeight()));
    auto row = body.removeFromTop (juce::jmin (body.getHeight(), 22));
    triggerLabel.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 54)));
    triggerChooser.setBounds (row);
}

} // namespace kalvo
