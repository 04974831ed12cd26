#pragma once

#include "audio/dromko/DromkoPlugin.h"
#include "ui/editors/instruments/InstrumentEditorPanel.h"
#include "ui/widgets/ParamKnob.h"
#include "ui/widgets/SectionBlock.h"

#include <array>
#include <memory>

namespace kalvo
{

/** The editor of a node that hosts the built-in eight-channel drum synth: eight
    channel buttons, and for the selected channel its oscillator and pitch
    sweep, noise, envelope, tone filter, drive, level and pan, with previews of
    its envelope and sweep; the master level and the node's gain and pan.

    The plug-in owns the sound; the panel keeps only the selected channel.
    Every edit writes the whole shown channel; the controls are re-read on
    selection, binding, presets and Randomize; the previews follow the plug-in
    at 15 Hz. The plug-in is looked up through the node (by id) at each use.
    Message thread only. */
class DromkoEditorPanel : public InstrumentEditorPanel
{
public:
    class DrumShape;

    static constexpr int numChannels = 8;

    explicit DromkoEditorPanel (CompositionNode* node);
    ~DromkoEditorPanel() override;

    void resized() override;
    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;
    void showPresetMenu() override;
    void refreshControls() override;
    void registerKnobs() override;
    void randomize() override;
    void syncFromPlugin() override;

    /** The bound node's drum synth; null without one. */
    DromkoPlugin* getDromkoPlugin() const;
    /** Shows channel c (0..7; others ignored), writing the shown values into the channel left first. */
    void selectChannel (int c);
    /** Applies kit index (0-based) and refreshes; one undo step. Out-of-range does nothing. */
    void applyKit (int index);

    int getSelectedChannel() const noexcept { return selectedChannel; }
    juce::TextButton& getChannelButton (int index) noexcept { return channelButtons[(size_t) index]; }
    juce::ComboBox& getWaveBox() noexcept { return waveBox; }
    /** The knob with that accessible title ("Oscillator Tune", "Decay", ...), or null. */
    ParamKnob* findKnob (const juce::String& title);
    DrumShape& getAmpShape() noexcept { return *ampShape; }
    DrumShape& getPitchShape() noexcept { return *pitchShape; }
    SectionBlock& getSection (int index) noexcept { return *sections[(size_t) index]; }

private:
    void setupControls();
    void pushChannelToPlugin();
    void refreshChannelControls();
    void updateShapes();
    void showChannelNames();
    void placeKnobs (juce::Rectangle<int> area, std::initializer_list<ParamKnob*> knobs, int maxWidth);

    /** A channel knob and the channel value it shows; the parameter suffix ("Tune") when the value is also a parameter. */
    struct ChannelKnob
    {
        ParamKnob* knob;
        std::atomic<float> DromkoPlugin::Channel::*field;
        const char* parameterSuffix;
    };

    int selectedChannel = 0;
    std::unique_ptr<DrumShape> ampShape, pitchShape;
    std::array<juce::TextButton, numChannels> channelButtons;
    SectionBlock pitchSection { "Pitch" }, noiseSection { "Noise" }, amplitudeSection { "Amplitude" },
        toneSection { "Tone" }, channelSection { "Channel" }, masterSection { "Master + Output" };
    std::array<SectionBlock*, 6> sections { &pitchSection, &noiseSection,   &amplitudeSection,
                                            &toneSection,  &channelSection, &masterSection };
    juce::ComboBox waveBox;
    ParamKnob tuneKnob { "Tune", "Oscillator tune (semitones)" }, sweepKnob { "Sweep", "Pitch decay (sec)" },
        noiseLevelKnob { "Level", "Noise level" }, noiseColorKnob { "Color", "Noise color (Hz)" },
        attackKnob { "Attack", "Attack (sec)" }, holdKnob { "Hold", "Hold (sec)" },
        decayKnob { "Decay", "Decay (sec)" }, cutoffKnob { "Cutoff", "Filter cutoff (Hz)" },
        resoKnob { "Reso", "Filter resonance" }, driveKnob { "Drive", "Drive amount" },
        channelLevelKnob { "Level", "Channel level" }, channelPanKnob { "Pan", "Channel pan" },
        masterKnob { "Master", "Master level" };
    const std::array<ChannelKnob, 12> channelKnobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DromkoEditorPanel)
};

} // namespace kalvo
