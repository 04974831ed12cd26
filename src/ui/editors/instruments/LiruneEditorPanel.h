#pragma once

#include "ui/editors/instruments/InstrumentEditorPanel.h"
#include "ui/editors/instruments/SynthEffectControls.h"
#include "ui/modulation/AdsrShapeEditor.h"
#include "ui/widgets/ParamKnob.h"
#include "ui/widgets/SectionBlock.h"
#include "ui/widgets/StateSelector.h"

#include <array>
#include <memory>

namespace kalvo
{

class LirunePlugin;
class LiruneBounce;

/** The editor of a node that hosts the built-in formant voice: the voice
    character, the lyric of each lyric state (the node's states) with the
    syllables compiled from it, the articulation, the amplitude envelope,
    chorus, reverb, voice settings and master level, the node's gain and pan,
    and a bounce of the phrase to a WAV file for a sample node.

    The plug-in owns the sound and the lyrics: every sound edit writes the
    whole control set into it; the controls are re-read on binding, a state
    change, presets and Randomize. The bounce renders on a thread of its own
    and hands over a file only once it is complete. The plug-in is looked up
    through the node (by id) at each use. Message thread only. */
class LiruneEditorPanel : public InstrumentEditorPanel
{
public:
    class CompiledSyllables;

    static constexpr int newWaveformItem = -100, newSlicerItem = -101;
    static constexpr int wideWidth = 900;

    explicit LiruneEditorPanel (CompositionNode* node);
    ~LiruneEditorPanel() override;

    /** Set by the host: a new "waveform" or "slicer" node from the bounced file. */
    std::function<void (const juce::File&, const juce::String&)> onBounceToNewNode;
    /** Set by the host: the bounced file into an existing sample node. */
    std::function<void (const juce::File&, const juce::Uuid&)> onBounceToNode;

    void resized() override;
    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;
    void coloursChanged() override;
    void showPresetMenu() override;
    void refreshControls() override;
    void registerKnobs() override;
    void randomize() override;

    /** The bound node's formant voice; null without one. */
    LirunePlugin* getLirunePlugin() const;
    /** Applies factory preset index (0-based) to the active state and refreshes; one undo step. */
    void applyPreset (int index);

    /** The bounce menu at the button; while a bounce runs the button cancels it instead. */
    void showBounceMenu();
    /** The bounce menu's items: new nodes, then the project's sample nodes (ids 1..N, kept in order). */
    juce::PopupMenu makeBounceMenu();
    /** What a bounce menu result asks for: 0 nothing; the new-node items or a listed node start a bounce. */
    void bounceTo (int menuResult);
    void cancelBounce();
    bool isBouncing() const;
    /** Where the running (or last) bounce writes. */
    const juce::File& getBounceFile() const noexcept { return bounceFile; }

    juce::TextEditor& getLyricsEditor() noexcept { return lyricsEditor; }
    CompiledSyllables& getCompiledSyllables() noexcept { return *compiledSyllables; }
    juce::Label& getSyllableCountLabel() noexcept { return syllableCountLabel; }
    juce::TextButton& getBounceButton() noexcept { return bounceButton; }
    StateSelector& getStateSelector() noexcept { return stateSelector; }
    ParamKnob& getLoopKnob() noexcept { return loopKnob; }
    juce::ComboBox& getVoiceTypeBox() noexcept { return voiceTypeBox; }
    juce::ComboBox& getVoiceModeBox() noexcept { return voiceModeBox; }
    juce::ToggleButton& getChorusToggle() noexcept { return effects.chorusToggle; }
    juce::ToggleButton& getReverbToggle() noexcept { return effects.reverbToggle; }
    AdsrShapeEditor& getAmpEnvelope() noexcept { return ampEnvelope; }
    /** The knob whose slider has that title ("Formant Shift", ...), or null. */
    ParamKnob* findKnob (const juce::String& title);
    SectionBlock& getSection (int index) noexcept { return *sections[(size_t) index]; }

private:
    void setupControls();
    void applyControlsToPlugin();
    void updateSyllableDisplay();
    void lyricsChanged();
    void bounceFinished (int menuResult, const juce::Uuid& targetNode, const juce::File& file,
                         const juce::String& error, bool cancelled);
    void showBounceState();
    void say (const juce::String& text);
    void layoutKnobRow (juce::Rectangle<int> row, std::initializer_list<ParamKnob*> knobs, int maxWidth);
    std::vector<ParamKnob*> allKnobs();

    SectionBlock characterSection { "Voice character" }, phraseSection { "Voice phrase" },
        articulationSection { "Articulation" }, ampEnvelopeSection { "Amplitude envelope" }, chorusSection { "Chorus" },
        reverbSection { "Reverb" }, masterSection { "Master" }, outputSection { "Output" };
    std::array<SectionBlock*, 8> sections { &characterSection,   &phraseSection, &articulationSection,
                                            &ampEnvelopeSection, &chorusSection, &reverbSection,
                                            &masterSection,      &outputSection };
    juce::ComboBox voiceTypeBox;
    ParamKnob shiftKnob { "Shift", "Formant shift (-1..1)" }, breathKnob { "Breath", "Breathiness (0..1)" },
        vibratoKnob { "Vibrato", "Vibrato depth (0..1)" }, rateKnob { "Rate", "Vibrato rate (Hz)" };
    StateSelector stateSelector;
    ParamKnob loopKnob { "Loop", "Loop length (beats)" };
    juce::TextEditor lyricsEditor;
    juce::Label syllableCountLabel;
    juce::TextButton bounceButton { "Bounce to..." };
    std::unique_ptr<CompiledSyllables> compiledSyllables;
    ParamKnob speedKnob { "Speed", "Phoneme speed (0.1..4)" }, sharpKnob { "Sharp", "Consonant sharpness (0..1)" },
        blendKnob { "Blend", "Vowel blend (0..1)" };
    AdsrShapeEditor ampEnvelope;
    SynthEffectControls effects;
    juce::ComboBox voiceModeBox;
    ParamKnob voicesKnob { "Voices", "Voice count" }, levelKnob { "Level", "Master level (0..1)" };

    std::vector<juce::Uuid> bounceTargets;
    std::unique_ptr<LiruneBounce> bounce;
    juce::File bounceFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiruneEditorPanel)
};

} // namespace kalvo
