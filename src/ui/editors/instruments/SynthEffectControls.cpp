/*
 * Configures, places and updates a chorus and a reverb group inside a host panel. One callback
 * serves every control, so the panel does not learn which one was edited and is expected to write
 * its settings as a set. Values coming from the synth go through show, which stays silent so that
 * they do not run that callback.
 */
#include "ui/editors/instruments/SynthEffectControls.h"

#include "ui/editors/NodeEditorPanel.h"
#include "ui/widgets/SectionBlock.h"

namespace kalvo
{

void SynthEffectControls::setup (NodeEditorPanel& panel, std::function<void()> changed)
{
    struct KnobSetup
    {
        ParamKnob& knob;
        double minimum, maximum, interval, value;
        const char *suffix, *title;
    };
    const KnobSetup setups[] = {
        { chorusSpeedKnob, 0.1, 5, 0.01, 1, " Hz", "Chorus Speed" },
        { chorusDepthKnob, 0, 1, 0.01, 0.3, "", "Chorus Depth" },
        { chorusMixKnob, 0, 1, 0.01, 0.3, "", "Chorus Mix" },
        { reverbSizeKnob, 0, 1, 0.01, 0.5, "", "Reverb Size" },
        { reverbDampKnob, 0, 1, 0.01, 0.5, "", "Reverb Damp" },
        { reverbMixKnob, 0, 1, 0.01, 0.3, "", "Reverb Mix" },
    };
    // Each slider and toggle keeps its own copy of the callback, so whatever it captures must
    // outlive these controls.
    for (const auto& s : setups)
    {
        s.knob.setRange (s.minimum, s.maximum, s.interval, s.value);
        auto& slider = s.knob.getSlider();
        slider.setTextValueSuffix (s.suffix);
        slider.setTitle (s.title);
        slider.onValueChange = changed;
        panel.setupSliderReadout (slider, s.title, s.suffix, 2);
    }

    chorusToggle.setTitle ("Chorus Enable");
    reverbToggle.setTitle ("Reverb Enable");
    for (auto* toggle : { &chorusToggle, &reverbToggle })
    {
        toggle->setButtonText ("On");
        toggle->onClick = changed;
    }

    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &chorusToggle, &chorusSpeedKnob, &chorusDepthKnob, &chorusMixKnob,
                                                   &reverbToggle, &reverbSizeKnob, &reverbDampKnob, &reverbMixKnob })
        panel.addAndMakeVisible (c);
}

std::array<ParamKnob*, 6> SynthEffectControls::getKnobs() noexcept
{
    return { &chorusSpeedKnob, &chorusDepthKnob, &chorusMixKnob, &reverbSizeKnob, &reverbDampKnob, &reverbMixKnob };
}

void SynthEffectControls::layout (const SectionBlock& chorusSection, const SectionBlock& reverbSection)
{
    const auto place = [] (const SectionBlock& section, juce::ToggleButton& toggle, std::array<ParamKnob*, 3> knobs)
    {
        const auto b = section.getBounds();
        const int x = b.getX() + 8, w = std::max (0, b.getWidth() - 16);
        toggle.setBounds (x, b.getY() + 26, w, 24);
        auto row = juce::Rectangle<int> (x, b.getY() + 50, w, 70);
        // Three knobs and two 4 px gaps share the width: a section 280 wide gives w = 264 and
        // knobs of (264 - 8) / 3 = 85. The lower limit of 1 keeps a narrow section from producing
        // a negative width.
        const int width = std::clamp ((w - 8) / 3, 1, 88);
        for (auto* knob : knobs)
        {
            knob->setBounds (row.removeFromLeft (std::min (width, row.getWidth())));
            row.removeFromLeft (std::min (4, row.getWidth()));
        }
    };
    place (chorusSection, chorusToggle, { &chorusSpeedKnob, &chorusDepthKnob, &chorusMixKnob });
    place (reverbSection, reverbToggle, { &reverbSizeKnob, &reverbDampKnob, &reverbMixKnob });
}

void SynthEffectControls::show (ParamKnob& knob, double value)
{
    // A notification here would run the edit callback in the middle of a refresh. The readout is
    // updated by hand because the slider reports nothing.
    knob.getSlider().setValue (value, juce::dontSendNotification);
    knob.updateValueReadout();
}

} // namespace kalvo
