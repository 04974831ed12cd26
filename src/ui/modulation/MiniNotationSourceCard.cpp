/*
 * Edits a MiniNotationSource through a one-line pattern editor and two knobs. The knobs write as
 * they move, whereas typed text stays in the editor until applyPatternText() hands it over.
 * refresh() goes the other way and brings the stored pattern back into the editor.
 */
#include "ui/modulation/MiniNotationSourceCard.h"

#include "composition/mininotation/MiniNotationSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "ui/modulation/RouteDropTargets.h"
#include "ui/modulation/SourceCardLayout.h"

namespace kalvo
{

MiniNotationSourceCard::MiniNotationSourceCard (MiniNotationSource* source, ModulationMatrix* matrix)
    : SourceCardBase (source, matrix), notation (source)
{
    patternEditor.setMultiLine (false, false);
    patternEditor.setReturnKeyStartsNewLine (false);
    patternEditor.setText (notation->getPatternText(), juce::dontSendNotification);
    // Return and loss of focus share one path, so the same text may be applied twice in a row.
    patternEditor.onReturnKey = [this] { applyPatternText(); };
    patternEditor.onFocusLost = [this] { applyPatternText(); };
    addAndMakeVisible (patternEditor);

    rateKnob.configure ("Cycles per beat", MiniNotationSource::minRate, MiniNotationSource::maxRate, 0.01,
                        notation->rate.load(), 1.0);
    smoothingKnob.configure ("Smoothing", 0.0, 1.0, 0.01, notation->smoothing.load(), 0.0);
    rateKnob.slider.onValueChange = [this]
    {
        // Not clamped here because the slider's own range already runs from minRate to maxRate.
        if (notation != nullptr)
            notation->rate = (float) rateKnob.slider.getValue();
    };
    smoothingKnob.slider.onValueChange = [this]
    {
        if (notation != nullptr)
            notation->smoothing = juce::jlimit (0.0f, 1.0f, (float) smoothingKnob.slider.getValue());
    };
    addAndMakeVisible (rateKnob);
    addAndMakeVisible (smoothingKnob);
    RouteDropTargets::setTargetId (rateKnob, makeSourceParamTargetId (source->id, "rate"));

    getLiveScope().setBipolar (false);
    MiniNotationSourceCard::refresh();
}

// Focus can also be lost while a retired card is being taken down; notation is null by then and
// the text is dropped.
void MiniNotationSourceCard::applyPatternText()
{
    if (notation != nullptr)
        notation->setPatternText (patternEditor.getText());
}

void MiniNotationSourceCard::refresh()
{
    SourceCardBase::refresh();
    // Replaces the text just when it differs, so a refresh with an unchanged pattern leaves caret
    // and selection alone.
    if (notation != nullptr && patternEditor.getText() != notation->getPatternText())
        patternEditor.setText (notation->getPatternText(), juce::dontSendNotification);
}

void MiniNotationSourceCard::retire()
{
    notation = nullptr;
    SourceCardBase::retire();
}

void MiniNotationSourceCard::layoutBody (juce::Rectangle<int> body)
{
    const auto x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    const auto editorHeight = juce::jmin (h, 28);
    patternEditor.setBounds (x, y, w, editorHeight);
    // With the full body height of 76 the knobs share the 48 px below the editor.
    layoutKnobPair (rateKnob, smoothingKnob, body.withTrimmedTop (editorHeight), 40);
}

} // namespace kalvo
