#pragma once

#include "ui/editors/instruments/SettingAccess.h"
#include "ui/widgets/ParamKnob.h"

#include <array>
#include <functional>

namespace kalvo
{

class NodeEditorPanel;
class SectionBlock;

/** The chorus and reverb controls of the built-in synths' panels (the settings every
    built-in synth has): an "On" toggle and three knobs each. The panel owns them and
    places them in its "Chorus" and "Reverb" sections. Message thread. */
class SynthEffectControls
{
public:
    SynthEffectControls() = default;

    /** Ranges, titles and readouts; adds them to the panel; changed runs after every edit. */
    void setup (NodeEditorPanel& panel, std::function<void()> changed);
    /** Each toggle at the top of its section, its knobs in a row below. */
    void layout (const SectionBlock& chorusSection, const SectionBlock& reverbSection);
    std::array<ParamKnob*, 6> getKnobs() noexcept;

    /** The synth's settings from the controls (the mixes through their parameters). */
    template <typename Synth>
    void writeTo (Synth& synth)
    {
        synth.chorusEnabled = chorusToggle.getToggleState();
        synth.chorusSpeed = (float) chorusSpeedKnob.getSlider().getValue();
        synth.chorusDepth = (float) chorusDepthKnob.getSlider().getValue();
        settings::write (synth, "chorusMix", &Synth::chorusMix, chorusMixKnob.getSlider().getValue());
        synth.reverbEnabled = reverbToggle.getToggleState();
        synth.reverbSize = (float) reverbSizeKnob.getSlider().getValue();
        synth.reverbDamping = (float) reverbDampKnob.getSlider().getValue();
        settings::write (synth, "reverbMix", &Synth::reverbMix, reverbMixKnob.getSlider().getValue());
    }

    /** The controls show the synth's settings, without notification. */
    template <typename Synth>
    void showFrom (Synth& synth)
    {
        chorusToggle.setToggleState (synth.chorusEnabled.load(), juce::dontSendNotification);
        reverbToggle.setToggleState (synth.reverbEnabled.load(), juce::dontSendNotification);
        show (chorusSpeedKnob, synth.chorusSpeed.load());
        show (chorusDepthKnob, synth.chorusDepth.load());
        show (chorusMixKnob, settings::read (synth, "chorusMix", &Synth::chorusMix));
        show (reverbSizeKnob, synth.reverbSize.load());
        show (reverbDampKnob, synth.reverbDamping.load());
        show (reverbMixKnob, settings::read (synth, "reverbMix", &Synth::reverbMix));
    }

    juce::ToggleButton chorusToggle;
    ParamKnob chorusSpeedKnob { "Speed", "Chorus speed (Hz)" }, chorusDepthKnob { "Depth", "Chorus depth" },
        chorusMixKnob { "Mix", "Chorus mix" };
    juce::ToggleButton reverbToggle;
    ParamKnob reverbSizeKnob { "Size", "Reverb size" }, reverbDampKnob { "Damp", "Reverb damping" },
        reverbMixKnob { "Mix", "Reverb mix" };

private:
    static void show (ParamKnob& knob, double value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthEffectControls)
};

} // namespace kalvo
