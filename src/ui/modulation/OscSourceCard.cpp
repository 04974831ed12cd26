/*
 * Edits an OSC source's settings straight from the card's controls. The constructor copies the
 * stored values into the controls without notification and then hooks up callbacks that write each
 * change back to the source. The source pointer is cleared by retire(), so callbacks test it
 * before they write. refresh() brings the address, the bipolar state and the accent colour up to
 * date from the source.
 */
#include "ui/modulation/OscSourceCard.h"

#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/OscSource.h"
#include "ui/look/KalvoTheme.h"
#include "ui/modulation/RouteDropTargets.h"

namespace kalvo
{

OscSourceCard::OscSourceCard (OscSource* source, ModulationMatrix* matrix)
    : SourceCardBase (source, matrix), osc (source)
{
    // The address is text the clock thread compares: it changes only through the locked setter.
    addressEditor.setMultiLine (false, false);
    addressEditor.setReturnKeyStartsNewLine (false);
    addressEditor.setTextToShowWhenEmpty ("/osc/address", KalvoTheme::textDim());
    addressEditor.setText (osc->getAddress(), juce::dontSendNotification);
    // Return and focus loss share one path, so pressing Return and then leaving the editor applies
    // the same text twice.
    addressEditor.onReturnKey = [this] { applyAddress(); };
    addressEditor.onFocusLost = [this] { applyAddress(); };
    addAndMakeVisible (addressEditor);

    learnButton.setClickingTogglesState (true);
    learnButton.onClick = [this]
    {
        if (osc == nullptr)
            return;
        // The button toggles itself before onClick runs, so the state read here is already the new
        // one: on starts learning, off stops it.
        if (learnButton.getToggleState())
            osc->startLearn();
        else
            osc->stopLearn();
    };
    addAndMakeVisible (learnButton);

    // Both sliders are set up alike; each is paired with the source field it edits.
    const std::pair<juce::Slider*, SourceSetting<float>*> ranges[] = { { &rangeMinSlider, &osc->rangeMin },
                                                                       { &rangeMaxSlider, &osc->rangeMax } };
    for (auto [slider, field] : ranges)
    {
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 16);
        slider->setRange (0.0, 1.0, 0.001);
        slider->setValue (field->get(), juce::dontSendNotification);
        // Slider and field are captured as pointer copies, since the array and the loop variables
        // are gone when the callback runs. The field lies inside the source, so the null test on
        // osc also guards the use of field.
        slider->onValueChange = [this, slider, field]
        {
            if (osc != nullptr)
                *field = (float) slider->getValue();
        };
        addAndMakeVisible (*slider);
    }
    rangeMinSlider.setTooltip ("Range minimum");
    rangeMaxSlider.setTooltip ("Range maximum");

    smoothingKnob.configure ("Smoothing", 0.0, 1.0, 0.01, osc->smoothing.get(), 0.0);
    smoothingKnob.slider.onValueChange = [this]
    {
        if (osc != nullptr)
            osc->smoothing = juce::jlimit (0.0f, 1.0f, (float) smoothingKnob.slider.getValue());
    };
    addAndMakeVisible (smoothingKnob);
    RouteDropTargets::setTargetId (smoothingKnob, makeSourceParamTargetId (source->id, "smoothing"));

    bipolarToggle.setTooltip ("Bipolar output");
    bipolarToggle.onClick = [this]
    {
        if (osc == nullptr)
            return;
        // The source's value is flipped, not the toggle's, and updateBipolar() then shows the
        // result on the toggle and the scope alike.
        osc->bipolar = ! osc->bipolar.get();
        updateBipolar();
    };
    addAndMakeVisible (bipolarToggle);

    OscSourceCard::refresh();
}

void OscSourceCard::applyAddress()
{
    if (osc != nullptr)
        osc->setAddress (addressEditor.getText());
}

// Callers must have checked osc first; it is dereferenced here without a test.
void OscSourceCard::updateBipolar()
{
    bipolarToggle.setOn (osc->bipolar.get());
    getLiveScope().setBipolar (osc->bipolar.get());
}

void OscSourceCard::refresh()
{
    SourceCardBase::refresh();
    if (osc == nullptr)
        return;
    bipolarToggle.setAccent (getSourceColour());
    updateBipolar();
    const auto address = osc->getAddress();
    if (addressEditor.getText() != address)
        addressEditor.setText (address, juce::dontSendNotification);
}

void OscSourceCard::retire()
{
    // Cleared before the base class retires, so a callback that still arrives, such as the editor
    // losing focus, finds null and leaves the source alone.
    osc = nullptr;
    SourceCardBase::retire();
}

// The full rows add up to bodyHeight: 22 + 4 + 22 + 22 + 4 + 40 = 114. Each height is capped by
// what is left, so a short body shrinks the lower rows to nothing instead of giving negative
// sizes.
void OscSourceCard::layoutBody (juce::Rectangle<int> body)
{
    const auto x = body.getX(), w = body.getWidth();
    auto row = body.removeFromTop (juce::jmin (body.getHeight(), 22));
    const auto b = juce::jmin (w, 60);
    learnButton.setBounds (row.removeFromRight (b));
    addressEditor.setBounds (row.withTrimmedRight (juce::jmin (row.getWidth(), 4)));

    body.removeFromTop (juce::jmin (4, body.getHeight()));
    rangeMinSlider.setBounds (body.removeFromTop (juce::jmin (body.getHeight(), 22)));
    rangeMaxSlider.setBounds (body.removeFromTop (juce::jmin (body.getHeight(), 22)));

    body.removeFromTop (juce::jmin (4, body.getHeight()));
    const auto y4 = body.getY(), r4 = juce::jmin (body.getHeight(), 40);
    smoothingKnob.setBounds (x, y4, b, r4);
    const auto gap = juce::jmin (w - b, 4);
    // With w = 200 and a full row, b is 60 and gap 4, so the toggle starts at x + 66, is 36 wide
    // and 24 high.
    bipolarToggle.setBounds (x + b + gap + 2, y4 + 8, juce::jmax (0, juce::jmin (w - b - gap, 40) - 4),
                             juce::jmax (0, r4 - 16));
}

} // namespace kalvo
