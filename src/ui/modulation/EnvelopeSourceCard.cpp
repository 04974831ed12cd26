#include "ui/modulation/EnvelopeSourceCard.h"

#include "composition/modulation/EnvelopeSource.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

EnvelopeSourceCard::EnvelopeSourceCard (EnvelopeSource* source, ModulationMatrix* matrix, SourceCardContext ctx)
    : SourceCardBase (source, matrix), envelope (source), context (std::move (ctx))
{
    shapeEditor.setTooltip ("Drag the four points to set Attack, Decay, Sustain, Release");
    shapeEditor.attackMinimum = shapeEditor.decayMinimum = shapeEditor.releaseMinimum = EnvelopeSource::minTimeSeconds;
    shapeEditor.attackMaximum = shapeEditor.decayMaximum = shapeEditor.releaseMaximum = EnvelopeSource::maxTimeSeconds;
    shapeEditor.onChange = [this] (const juce::String& stage, float value)
    {
        if (envelope == nullptr)
            return;
        if (stage == "attack")
            envelope->attack = value;
        else if (stage == "decay")
            envelope->decay = value;
        else if (stage == "sustain")
            envelope->sustain = value;
        else if (stage == "release")
            envelope->release = value;
    };
    addAndMakeVisible (shapeEditor);

    triggerLabel.setText ("Trigger:", juce::dontSendNotification);
    triggerLabel.setFont (KalvoLookAndFeel::getUiFont (11.0f, 2));
    triggerLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    addAndMakeVisible (triggerLabel);

    // The trigger id is text the clock thread compares: it changes only through the locked setter.
    triggerChooser.onChange = [this]
    {
        if (envelope == nullptr)
            return;
        const auto index = triggerChooser.getSelectedItemIndex();
        envelope->setTriggerNodeId (index >= 1 && index - 1 < (int) nodes.size() ? nodes[(size_t) index - 1].first
                                                                                 : juce::String());
    };
    addAndMakeVisible (triggerChooser);

    EnvelopeSourceCard::refresh();
}

void EnvelopeSourceCard::fillTriggerChooser()
{
    triggerChooser.clear (juce::dontSendNotification);
    nodes.clear();
    triggerChooser.addItem ("(none)", 1);
    if (context.getNoteNodes)
        nodes = context.getNoteNodes();

    const auto stored = envelope->getTriggerNodeId();
    int selectedId = 1;
    for (size_t k = 0; k < nodes.size(); ++k)
    {
        triggerChooser.addItem (nodes[k].second, (int) k + 2);
        if (stored.isNotEmpty() && nodes[k].first == stored)
            selectedId = (int) k + 2;
    }
    triggerChooser.setSelectedId (selectedId, juce::dontSendNotification);
}

void EnvelopeSourceCard::refresh()
{
    SourceCardBase::refresh();
    if (envelope == nullptr)
        return;
    shapeEditor.setColour (getSourceColour());
    shapeEditor.setEnvelope (envelope->attack, envelope->decay, envelope->sustain, envelope->release);
    getLiveScope().setBipolar (false);
    fillTriggerChooser();
}

void EnvelopeSourceCard::retire()
{
    envelope = nullptr;
    SourceCardBase::retire();
}

void EnvelopeSourceCard::layoutBody (juce::Rectangle<int> body)
{
    shapeEditor.setBounds (body.removeFromTop (juce::jmin (body.getHeight(), 110)));
    body.removeFromTop (juce::jmin (4, body.getHeight()));
    auto row = body.removeFromTop (juce::jmin (body.getHeight(), 22));
    triggerLabel.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 54)));
    triggerChooser.setBounds (row);
}

} // namespace kalvo
