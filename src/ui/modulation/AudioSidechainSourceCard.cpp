/*
 * Binds the card's controls to an audio sidechain source. Control callbacks write straight into
 * the source's fields, while refresh() carries its colour, input node and mode back to the
 * controls; threshold and envelope are loaded in the constructor. Callbacks and refreshes test the
 * sidechain pointer, which retire() clears, so controls that outlive the source leave it alone.
 */
#include "ui/modulation/AudioSidechainSourceCard.h"

#include "composition/modulation/AudioSidechainSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "ui/modulation/RouteDropTargets.h"

namespace kalvo
{

AudioSidechainSourceCard::AudioSidechainSourceCard (AudioSidechainSource* source, ModulationMatrix* matrix,
                                                    SourceCardContext ctx)
    : SourceCardBase (source, matrix), sidechain (source), context (std::move (ctx))
{
    inputChooser.onChange = [this]
    {
        if (sidechain != nullptr)
            chooseInputNode (*sidechain, inputChooser.getSelectedNodeId(), context);
    };
    addAndMakeVisible (inputChooser);

    envelopeToggle.setTooltip ("Envelope mode");
    gateToggle.setTooltip ("Gate mode");
    // The source is written first and both toggles are then lit from its stored mode, which makes
    // them behave as an exclusive pair.
    const auto setMode = [this] (int mode)
    {
        if (sidechain == nullptr)
            return;
        sidechain->mode = mode;
        updateLitStates();
    };
    envelopeToggle.onClick = [setMode] { setMode (AudioSidechainSource::envelopeMode); };
    gateToggle.onClick = [setMode] { setMode (AudioSidechainSource::gateMode); };
    addAndMakeVisible (envelopeToggle);
    addAndMakeVisible (gateToggle);

    // The source must not be null from here on: the constructor reads its fields directly.
    // configure() sets the value without notification, so loading writes nothing back.
    thresholdKnob.configure ("Threshold (dB)", AudioSidechainSource::minThresholdDb,
                             AudioSidechainSource::maxThresholdDb, 0.1, sidechain->threshold.get(), -20.0);
    thresholdKnob.slider.onValueChange = [this]
    {
        if (sidechain != nullptr)
            sidechain->threshold = (float) thresholdKnob.slider.getValue();
    };
    addAndMakeVisible (thresholdKnob);
    RouteDropTargets::setTargetId (thresholdKnob, makeSourceParamTargetId (source->id, "threshold"));

    shapeEditor.onChange = [this] (const juce::String& stage, float value)
    {
        if (sidechain != nullptr)
            writeAdsrStage (*sidechain, stage, value);
    };
    // Clamping affects just the display: with the editor's default limits, an attack of 8 is shown
    // as 5, and the source is not written until the user drags.
    shapeEditor.setEnvelope (sidechain->attack, sidechain->decay, sidechain->sustain, sidechain->release);
    addAndMakeVisible (shapeEditor);

    getLiveScope().setBipolar (false);
    // Qualified because a virtual call made in a constructor cannot reach a subclass's override.
    AudioSidechainSourceCard::refresh();
}

void AudioSidechainSourceCard::updateLitStates()
{
    if (sidechain == nullptr)
        return;
    envelopeToggle.setOn (sidechain->mode.get() == AudioSidechainSource::envelopeMode);
    gateToggle.setOn (sidechain->mode.get() == AudioSidechainSource::gateMode);
}

void AudioSidechainSourceCard::refresh()
{
    SourceCardBase::refresh();
    if (sidechain == nullptr)
        return;
    const auto colour = getSourceColour();
    envelopeToggle.setAccent (colour);
    gateToggle.setAccent (colour);
    shapeEditor.setColour (colour);
    inputChooser.fill (context.getPluginNodes, sidechain->getInputNodeId());
    updateLitStates();
}

void AudioSidechainSourceCard::retire()
{
    // Cleared before the base call, so whatever that call sets off already finds no source here.
    sidechain = nullptr;
    SourceCardBase::retire();
}

void AudioSidechainSourceCard::layoutBody (juce::Rectangle<int> body)
{
    // A 140-pixel body splits into 22 for the chooser, a gap of 4, a 30-pixel row, another 4 and
    // 80 for the shape. The jmin calls let a shorter body run out from the bottom up without
    // negative sizes.
    inputChooser.setBounds (body.removeFromTop (juce::jmin (body.getHeight(), 22)));
    body.removeFromTop (juce::jmin (4, body.getHeight()));

    const auto x = body.getX(), y2 = body.getY(), w = body.getWidth();
    const auto r2 = juce::jmin (body.getHeight(), 30);
    // The toggles take up to 44 pixels each and the knob gets the rest: a width of 200 leaves it
    // 200 - 88 - 4 = 108, a width of 60 leaves it nothing.
    const auto first = juce::jmin (w, 44), second = juce::jmin (w - first, 44);
    envelopeToggle.setBounds (x + 2, y2 + 2, juce::jmax (0, first - 4), juce::jmax (0, r2 - 4));
    gateToggle.setBounds (x + first + 2, y2 + 2, juce::jmax (0, second - 4), juce::jmax (0, r2 - 4));
    auto widthLeft = w - first - second;
    const auto gap = juce::jmin (4, widthLeft);
    widthLeft -= gap;
    thresholdKnob.setBounds (x + first + second + gap, y2, widthLeft, r2);

    body.removeFromTop (r2);
    body.removeFromTop (juce::jmin (4, body.getHeight()));
    shapeEditor.setBounds (body.withHeight (juce::jmin (body.getHeight(), 80)));
}

} // namespace kalvo
