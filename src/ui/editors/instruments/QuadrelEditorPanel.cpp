/*
 * Connects the controls of a four-oscillator synth panel to the plug-in inside the node. An edit
 * of a synth control runs applyControlsToPlugin, which writes the whole set of controls, so the
 * panel must show the synth's state before the user edits it. In the other direction
 * refreshControls loads everything and showContinuousValues just the sliders and knobs, both
 * without notification so that loading does not trigger a write. Presets and randomizing change
 * the synth directly and then call refreshControls. The layout picks one of three arrangements by
 * width, and getPreferredHeight uses the same limits.
 */
#include "ui/editors/instruments/QuadrelEditorPanel.h"

#include "audio/presets/InternalPluginHelpers.h"
#include "composition/plugins/PluginNode.h"
#include "engine/plugins/FourOscPlugin.h"
#include "ui/editors/instruments/PickRandom.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
constexpr int gap = 12, sectionInset = 8, sectionContentTop = 4;
constexpr int topBandHeight = 244, narrowAmpBandHeight = 188, filterRowHeight = 116, masterRowHeight = 102;
constexpr int wideWidth = 900, filterRowWideWidth = 800;
// The two type limits are the last indices of filterTypeNames and voiceModeNames and must grow
// with those tables.
constexpr int maxFilterType = 4, maxVoiceMode = 2, minVoices = 1, maxVoices = 16;

// The position in these tables is the stored setting: wave shape 0 is "Off" and 5 is "Noise".
// Inserting a name in the middle would change what saved settings mean, so new ones belong at the
// end.
const char* const waveNames[] = { "Off", "Sine", "Square", "Saw", "Triangle", "Noise" };
const char* const filterTypeNames[] = { "Off", "Low Pass", "High Pass", "Band Pass", "Notch" };
const char* const voiceModeNames[] = { "Mono", "Legato", "Poly" };
const char* const presetNames[] = { "Pluck", "Velvet", "Blade", "Glass", "Drift",
                                    "Ember", "Frost",  "Volt",  "Haze",  "Spark" };
constexpr int numPresets = (int) std::size (presetNames);

// Item ids start at 1 because a ComboBox uses id 0 for no selection; the stored setting is
// therefore the id minus 1.
template <size_t N>
void addItems (juce::ComboBox& box, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        box.addItem (names[i], (int) i + 1);
}

// A missing parameter is skipped, so callers need no check of their own.
void write (engine::AutomatableParameter::Ptr& parameter, double value)
{
    if (parameter != nullptr)
        parameter->setParameter ((float) value, juce::sendNotification);
}

/** The section's content: 8 px in from the sides, 4 px below its title bar, 8 px above the bottom. */
juce::Rectangle<int> contentOf (const juce::Rectangle<int>& section)
{
    // A section shorter than its title bar yields an empty rectangle, never a negative size.
    const int top = std::min (SectionBlock::headerHeight, section.getHeight()) + sectionContentTop;
    return { section.getX() + sectionInset, section.getY() + top, std::max (0, section.getWidth() - 2 * sectionInset),
             std::max (0, section.getHeight() - top - sectionInset) };
}

// The upper limit of the clamp must not be below 0, which is why resized makes the area's size
// non-negative before the first call.
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (std::clamp (height, 0, area.getHeight()));
}

/** Selects the combo's item for a stored setting; an unknown value leaves it without a selection. */
void selectSetting (juce::ComboBox& box, int value) { box.setSelectedId (value + 1, juce::dontSendNotification); }

/** The setting a combo stands for, or -1 while nothing (or nothing known) is selected. */
int settingOf (const juce::ComboBox& box, int maximum)
{
    // With a maximum of 4, id 5 gives 4, while id 0 (nothing selected) and id 6 both give -1.
    const int value = box.getSelectedId() - 1;
    return value >= 0 && value <= maximum ? value : -1;
}

void setupRotary (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 54, 14);
}
} // namespace

QuadrelEditorPanel::QuadrelEditorPanel (CompositionNode* node)
    : InstrumentEditorPanel (node, builtInPortrait ("quadrel", "Quadrel instrument portrait"))
{
    setupControls();
    finishSetup();
    // The cutoff is stored as a note number, so its readout is given a formatter that shows a
    // frequency instead.
    cutoffKnob.setValueReadout (true, [] (double value) { return cutoffText (value); });
}

// Looked up on each use rather than kept, since the node or its plug-in can be replaced while the
// panel is open. Callers must handle null.
engine::FourOscPlugin* QuadrelEditorPanel::getFourOscPlugin() const
{
    const auto* node = getPluginNode();
    return node != nullptr ? kindCast<engine::FourOscPlugin> (node->getPlugin()) : nullptr;
}

// Equal temperament with note 69 at 440 Hz, doubling every 12 notes: note 81 is 880 Hz, and note
// 84 is about 1046.5 Hz and reads "1.05 kHz".
juce::String QuadrelEditorPanel::cutoffText (double noteNumber)
{
    const double hz = 440.0 * std::pow (2.0, (noteNumber - 69.0) / 12.0);
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 2) + " kHz";
    return juce::String (hz) + " Hz";
}

void QuadrelEditorPanel::setupRow (int index)
{
    auto& row = oscRows[(size_t) index];
    const auto prefix = "Osc " + juce::String (index + 1);

    row.label.setText (prefix, juce::dontSendNotification);
    row.label.setFont (KalvoLookAndFeel::getUiFont (11.0f, 2));
    addAndMakeVisible (row.label);

    addItems (row.waveBox, waveNames);
    row.waveBox.setTitle (prefix + " Waveform");
    row.waveBox.onChange = [this] { applyControlsToPlugin(); };
    addAndMakeVisible (row.waveBox);

    // One line of the table describes one slider. The texts begin with a space because they are
    // appended to the prefix, as in "Osc 1" + " Level"; a skewMidPoint of 0 means a linear slider.
    struct SliderSetup
    {
        juce::Slider& slider;
        double minimum, maximum, interval, skewMidPoint;
        const char *suffix, *tooltip, *title, *readout, *readoutSuffix;
        int decimals;
    };

    const SliderSetup setups[] = {
        { row.levelSlider, -100, 0, 0.1, -20, " dB", " level (dB)", " Level", " Level", " dB", 1 },
        { row.tuneSlider, -36, 36, 1, 0, " st", " tune (semitones)", " Tune", " Tune", " st", 0 },
        { row.fineSlider, -100, 100, 1, 0, "", " fine (cents)", " Fine", " Fine", " ct", 0 },
        { row.pulseWidthSlider, 0.01, 0.99, 0.01, 0, "", " pulse width", " Pulse Width", " PW", "", 2 },
    };

    for (const auto& s : setups)
    {
        setupRotary (s.slider);
        s.slider.setRange (s.minimum, s.maximum, s.interval);
        // Puts -20 dB at the middle of the level slider's travel, so the upper 20 dB get as much
        // room as the 80 dB below. The range must be set first, since the skew is worked out from
        // it.
        if (s.skewMidPoint != 0)
            s.slider.setSkewFactorFromMidPoint (s.skewMidPoint);
        s.slider.setTextValueSuffix (s.suffix);
        s.slider.setTooltip (prefix + s.tooltip);
        s.slider.setTitle (prefix + s.title);
        s.slider.onValueChange = [this] { applyControlsToPlugin(); };
        setupSliderReadout (s.slider, prefix + s.readout, s.readoutSuffix, s.decimals);
        addAndMakeVisible (s.slider);
    }
}

void QuadrelEditorPanel::setupControls()
{
    // The sections are added before the controls, and so lie behind them: the controls are
    // children of the panel, not of the sections.
    for (auto* section : sections)
        addAndMakeVisible (*section);

    const char* const columnTexts[] = { "Level", "Tune", "Fine", "PW" };
    for (size_t i = 0; i < columnLabels.size(); ++i)
    {
        columnLabels[i].setText (columnTexts[i], juce::dontSendNotification);
        columnLabels[i].setFont (KalvoLookAndFeel::getUiFont (10.0f, 2));
        columnLabels[i].setJustificationType (juce::Justification::centred);
        addAndMakeVisible (columnLabels[i]);
    }

    for (int i = 0; i < numRows; ++i)
        setupRow (i);

    addItems (filterTypeBox, filterTypeNames);
    filterTypeBox.setTitle ("Filter Type");
    filterTypeBox.onChange = [this] { applyControlsToPlugin(); };
    addAndMakeVisible (filterTypeBox);

    // Same idea as the slider table in setupRow, with a default value added; again a skewMidPoint
    // of 0 leaves the knob linear.
    struct KnobSetup
    {
        ParamKnob& knob;
        double minimum, maximum, interval, defaultValue, skewMidPoint;
        const char *tooltip, *suffix, *title, *readout, *readoutSuffix;
        int decimals;
    };

    const KnobSetup knobs[] = {
        { cutoffKnob, 0, engine::FourOscPlugin::maxFilterNote, 0.1, 69, 60, "Filter cutoff", "", "Filter Frequency",
          "Filter Freq", "", 1 },
        { resonanceKnob, 0, 100, 0.1, 0, 0, "Filter resonance (%)", "%", "Filter Resonance", "Filter Reso", "%", 1 },
        { envAmountKnob, -1, 1, 0.01, 0, 0, "Filter env amount (-1..1)", "", "Filter Envelope Amount", "Filter Amt", "",
          2 },
        { voicesKnob, 1, 16, 1, 4, 0, "Voice count", "", "Voices", "Voices", "", 0 },
        { masterLevelKnob, -100, 0, 0.1, -6, -20, "Master level (dB)", " dB", "Master Level", "Master Level", " dB",
          1 },
    };

    for (const auto& k : knobs)
    {
        k.knob.setRange (k.minimum, k.maximum, k.interval, k.defaultValue, k.tooltip);
        auto& slider = k.knob.getSlider();
        if (k.skewMidPoint != 0)
            slider.setSkewFactorFromMidPoint (k.skewMidPoint);
        slider.setTextValueSuffix (k.suffix);
        slider.setTitle (k.title);
        slider.onValueChange = [this] { applyControlsToPlugin(); };
        setupSliderReadout (slider, k.readout, k.readoutSuffix, k.decimals);
    }

    // Both envelopes share the same time limits, and a drag of any point writes all the controls
    // like any other edit.
    for (auto* envelope : { &ampEnvelope, &filterEnvelope })
    {
        envelope->attackMinimum = envelope->decayMinimum = envelope->releaseMinimum = 0.001f;
        envelope->attackMaximum = envelope->decayMaximum = envelope->releaseMaximum = 5.0f;
        envelope->setColour (KalvoTheme::accent());
        envelope->useFullWidth = true;
        envelope->onChange = [this] (const juce::String&, float) { applyControlsToPlugin(); };
    }
    ampEnvelope.setTooltip ("Amp envelope  -  drag the four points (Attack, Decay, Sustain level, Release)");
    filterEnvelope.setTooltip ("Filter envelope  -  drag the four points (Attack, Decay, Sustain level, Release)");

    addAndMakeVisible (cutoffKnob);
    addAndMakeVisible (resonanceKnob);
    addAndMakeVisible (envAmountKnob);
    addAndMakeVisible (ampEnvelope);
    addAndMakeVisible (filterEnvelope);

    addItems (voiceModeBox, voiceModeNames);
    voiceModeBox.setTitle ("Voice Mode");
    voiceModeBox.onChange = [this] { applyControlsToPlugin(); };
    addAndMakeVisible (voiceModeBox);
    addAndMakeVisible (voicesKnob);
    addAndMakeVisible (masterLevelKnob);

    setupOutputKnobs ("Node gain (dB)", "Node pan");
    setupHeaderButtons (true);
    // The column and row labels get their text colour only there, so it has to run once at setup
    // as well as on a theme change.
    coloursChanged();
}

// Writes all the controls, whichever one changed. Code that loads values into them must therefore
// stay silent, or the first loaded value would write the not yet loaded rest back over the synth.
void QuadrelEditorPanel::applyControlsToPlugin()
{
    auto* synth = getFourOscPlugin();
    if (synth == nullptr)
        return;

    // Limited by both counts, so a synth with fewer oscillators than the panel has rows is never
    // indexed past its end.
    for (int i = 0; i < std::min (numRows, synth->oscParams.size()); ++i)
    {
        auto& row = oscRows[(size_t) i];
        auto& osc = *synth->oscParams[i];
        // An unknown shape shown as an added item is written back unchanged.
        if (row.waveBox.getSelectedId() > 0)
            osc.waveShapeValue = row.waveBox.getSelectedId() - 1;
        write (osc.level, row.levelSlider.getValue());
        write (osc.tune, row.tuneSlider.getValue());
        write (osc.fineTune, row.fineSlider.getValue());
        write (osc.pulseWidth, row.pulseWidthSlider.getValue());
    }

    // An empty or unknown choice keeps the stored setting rather than writing -1.
    if (const int type = settingOf (filterTypeBox, maxFilterType); type >= 0)
        synth->filterTypeValue = type;
    write (synth->filterFreq, cutoffKnob.getSlider().getValue());
    write (synth->filterResonance, resonanceKnob.getSlider().getValue());
    write (synth->filterAmount, envAmountKnob.getSlider().getValue());

    write (synth->ampAttack, ampEnvelope.getAttack());
    write (synth->ampDecay, ampEnvelope.getDecay());
    // The envelope editor works with sustain from 0 to 1 and the synth with percent: 0.75 is
    // written as 75. refreshControls divides by 100 on the way back.
    write (synth->ampSustain, ampEnvelope.getSustain() * 100.0);
    write (synth->ampRelease, ampEnvelope.getRelease());
    write (synth->filterAttack, filterEnvelope.getAttack());
    write (synth->filterDecay, filterEnvelope.getDecay());
    write (synth->filterSustain, filterEnvelope.getSustain() * 100.0);
    write (synth->filterRelease, filterEnvelope.getRelease());

    write (synth->masterLevel, masterLevelKnob.getSlider().getValue());
    // Voice mode follows the same rule as the filter type: no known selection, no write.
    if (const int mode = settingOf (voiceModeBox, maxVoiceMode); mode >= 0)
        synth->voiceModeValue = mode;
    synth->voicesValue = std::clamp ((int) voicesKnob.getSlider().getValue(), minVoices, maxVoices);

    if (onNodeChanged)
        onNodeChanged (false);
}

// Loads the complete state, including the combos, envelopes and voice count that syncFromPlugin
// leaves out. Needed after any change made directly to the synth.
void QuadrelEditorPanel::refreshControls()
{
    auto* synth = getFourOscPlugin();
    if (synth == nullptr)
        return;

    for (int i = 0; i < std::min (numRows, synth->oscParams.size()); ++i)
    {
        auto& row = oscRows[(size_t) i];
        const auto& osc = *synth->oscParams[i];
        const int shape = osc.waveShapeValue.get();

        // A negative shape cannot become an item, as its id would be 0 or less. The box shows it
        // as plain text with nothing selected, and applyControlsToPlugin then leaves the stored
        // shape alone.
        if (shape < 0)
        {
            row.waveBox.setSelectedId (0, juce::dontSendNotification);
            row.waveBox.setText ("Unknown (" + juce::String (shape) + ")", juce::dontSendNotification);
        }
        else
        {
            // A shape beyond the table gets an item of its own, once: shape 7 becomes id 8, which
            // is written back as 7.
            if (row.waveBox.indexOfItemId (shape + 1) < 0)
                row.waveBox.addItem ("Unknown (" + juce::String (shape) + ")", shape + 1);
            row.waveBox.setSelectedId (shape + 1, juce::dontSendNotification);
        }
    }

    showContinuousValues (*synth);
    selectSetting (filterTypeBox, synth->filterTypeValue.get());

    ampEnvelope.setEnvelope (synth->ampAttackValue.get(), synth->ampDecayValue.get(),
                             synth->ampSustainValue.get() / 100.0f, synth->ampReleaseValue.get());
    filterEnvelope.setEnvelope (synth->filterAttackValue.get(), synth->filterDecayValue.get(),
                                synth->filterSustainValue.get() / 100.0f, synth->filterReleaseValue.get());

    selectSetting (voiceModeBox, synth->voiceModeValue.get());
    voicesKnob.getSlider().setValue (synth->voicesValue.get(), juce::dontSendNotification);
    // The values were set without notification, so the readouts are brought up to date explicitly.
    for (auto* knob : { &cutoffKnob, &resonanceKnob, &envAmountKnob, &voicesKnob, &masterLevelKnob })
        knob->updateValueReadout();

    if (const auto* node = getPluginNode())
        output.showStoredValues (*node);
}

void QuadrelEditorPanel::syncFromPlugin()
{
    if (auto* synth = getFourOscPlugin())
        showContinuousValues (*synth);
}

// Covers just the values a slider or knob shows, from the synth's stored values. It leaves the
// combos alone, so it does not disturb a choice in them.
void QuadrelEditorPanel::showContinuousValues (const engine::FourOscPlugin& synth)
{
    for (int i = 0; i < std::min (numRows, synth.oscParams.size()); ++i)
    {
        auto& row = oscRows[(size_t) i];
        const auto& osc = *synth.oscParams[i];
        row.levelSlider.setValue (osc.levelValue.get(), juce::dontSendNotification);
        row.tuneSlider.setValue (osc.tuneValue.get(), juce::dontSendNotification);
        row.fineSlider.setValue (osc.fineTuneValue.get(), juce::dontSendNotification);
        row.pulseWidthSlider.setValue (osc.pulseWidthValue.get(), juce::dontSendNotification);
    }

    cutoffKnob.getSlider().setValue (synth.filterFreqValue.get(), juce::dontSendNotification);
    resonanceKnob.getSlider().setValue (synth.filterResonanceValue.get(), juce::dontSendNotification);
    envAmountKnob.getSlider().setValue (synth.filterAmountValue.get(), juce::dontSendNotification);
    masterLevelKnob.getSlider().setValue (synth.masterLevelValue.get(), juce::dontSendNotification);
}

void QuadrelEditorPanel::registerKnobs()
{
    // Cleared before the synth is looked up, so that no knob stays registered for a former synth
    // even when there is none now.
    clearParameterKnobs();
    auto* synth = getFourOscPlugin();
    if (synth == nullptr)
        return;

    const std::pair<ParamKnob*, engine::AutomatableParameter*> knobs[] = {
        { &cutoffKnob, synth->filterFreq.get() },
        { &resonanceKnob, synth->filterResonance.get() },
        { &envAmountKnob, synth->filterAmount.get() },
        { &masterLevelKnob, synth->masterLevel.get() },
    };

    // Each knob is tied to its parameter by an id built from ":plugin:" and the parameter's own
    // id. The voice count is not in the list; it is written as a plain setting rather than through
    // a parameter.
    for (const auto& [knob, parameter] : knobs)
        if (parameter != nullptr)
            registerParameterKnob (*knob, ":plugin:" + parameter->paramID);
}

// These heights are the sum of the bands in resized and must change with them. Wide: 244 + 12 +
// 116 + 12 + 102 plus 16 of inset is 502, and 56 more gives 558. Below 900 px the amp envelope
// takes its own band (188 + 12 = 200 more), and below 800 px so does the filter envelope (116 + 12
// = 128 more).
int QuadrelEditorPanel::getPreferredHeight() const
{
    // Before the first layout the width is 0; the wide arrangement is assumed then.
    const int w = getWidth() <= 0 ? 1200 : getWidth();
    return w >= wideWidth ? 558 : (w >= filterRowWideWidth ? 758 : 886);
}

void QuadrelEditorPanel::coloursChanged()
{
    for (auto* envelope : { &ampEnvelope, &filterEnvelope })
    {
        envelope->setColour (KalvoTheme::accent());
        envelope->repaint();
    }

    for (auto& label : columnLabels)
        label.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    for (auto& row : oscRows)
        row.label.setColour (juce::Label::textColourId, KalvoTheme::textDim());
}

void QuadrelEditorPanel::showPresetMenu()
{
    juce::StringArray names;
    for (const auto* name : presetNames)
        names.add (name);

    // The menu is shown asynchronously, so the panel can be deleted before a choice arrives; the
    // safe pointer is null in that case.
    InstrumentEditorPanel::showPresetMenu (names,
                                           [safe = juce::Component::SafePointer (this)] (int index)
                                           {
                                               if (safe != nullptr)
                                                   safe->applyPreset (index);
                                           });
}

// The index is the position in presetNames, so that table and applyQuadrelPreset must keep the
// same order. With ten names, 0 to 9 are accepted and anything else is ignored.
void QuadrelEditorPanel::applyPreset (int index)
{
    auto* synth = getFourOscPlugin();
    if (synth == nullptr || ! juce::isPositiveAndBelow (index, numPresets))
        return;

    InternalPluginHelpers::applyQuadrelPreset (*synth, index);
    refreshControls();
    if (onNodeChanged)
        onNodeChanged (true);
}

// Draws a new sound within musically limited ranges and writes it directly to the synth.
// Expressions of the form r() * span + from give values from "from" up to, but not including,
// "from" plus "span".
void QuadrelEditorPanel::randomize()
{
    auto* synth = getFourOscPlugin();
    if (synth == nullptr)
        return;

    juce::Random random;
    const auto r = [&random] { return (double) random.nextFloat(); };
    const int numOscillators = std::min (numRows, synth->oscParams.size());
    // Of the seven entries, two give one sounding oscillator, three give two and two give three.
    const int sounding = pickRandom (random, { 1, 1, 2, 2, 2, 3, 3 });

    for (int i = 0; i < numOscillators; ++i)
    {
        auto& osc = *synth->oscParams[i];
        if (i < sounding)
        {
            // Repeats set the odds: saw (3) comes up in three of seven draws, square (2) in two,
            // sine and triangle in one each. Off and noise are not drawn here.
            osc.waveShapeValue = pickRandom (random, { 1, 2, 3, 3, 4, 2, 3 });
            // Between -18 and -3 dB, which leaves headroom when several oscillators sound
            // together.
            write (osc.level, r() * 15 - 18);
            write (osc.tune, pickRandom (random, { 0, 0, 0, 0, 0, -12, 12, -7, 7, -24, 24 }));
            // The first oscillator stays in tune as the reference; the others are detuned by up to
            // 15 cents either way.
            write (osc.fineTune, i == 0 ? 0.0 : r() * 30 - 15);
            write (osc.pulseWidth, r() * 0.6 + 0.2);
        }
        else
        {
            osc.waveShapeValue = 0;
            write (osc.level, engine::FourOscPlugin::silentLevelDb);
        }
    }

    // In about 15 percent of the sounds the first silent oscillator becomes a quiet noise layer,
    // at -30 to -14 dB. The index equals the number of sounding ones, so a free oscillator must
    // exist.
    if (r() < 0.15 && sounding < numOscillators)
    {
        synth->oscParams[sounding]->waveShapeValue = 5;
        write (synth->oscParams[sounding]->level, r() * 16 - 30);
    }

    const int type = pickRandom (random, { 0, 1, 1, 1, 1, 2, 3, 4 });
    synth->filterTypeValue = type;
    // The cutoff range depends on the filter type, in note numbers: low pass gets 55 to 110, about
    // 196 Hz to 4.7 kHz, while high pass stays at 30 to 80 so that it does not remove too much.
    // With the filter off the cutoff is set to 69, the knob's default.
    const double cutoff = type == 1   ? r() * 55 + 55
                          : type == 2 ? r() * 50 + 30
                          : type == 3 ? r() * 60 + 40
                          : type == 4 ? r() * 50 + 50
                                      : 69.0;
    write (synth->filterFreq, cutoff);
    write (synth->filterResonance, r() * 55);
    write (synth->filterAmount, r() * 0.8 - 0.2);

    struct Ranges
    {
        double attackSpan, attackFrom, decaySpan, decayFrom, sustainSpan, sustainFrom, releaseSpan, releaseFrom;
    };
    // One draw picks the amp envelope's shape, with odds of 35, 30, 20 and 15 percent: short with
    // little sustain, fast with a high sustain, slow attack, and one in between. Sustain is in
    // percent here and no range goes beyond 100.
    const double character = r();
    const Ranges amp = character < 0.35   ? Ranges { 0.009, 0.001, 0.45, 0.15, 15, 0, 0.35, 0.05 }
                       : character < 0.65 ? Ranges { 0.029, 0.001, 0.4, 0.1, 50, 50, 0.5, 0.1 }
                       : character < 0.85 ? Ranges { 1.3, 0.2, 0.7, 0.3, 40, 60, 1.2, 0.3 }
                                          : Ranges { 0.35, 0.05, 0.4, 0.1, 50, 30, 0.7, 0.1 };
    write (synth->ampAttack, r() * amp.attackSpan + amp.attackFrom);
    write (synth->ampDecay, r() * amp.decaySpan + amp.decayFrom);
    write (synth->ampSustain, r() * amp.sustainSpan + amp.sustainFrom);
    write (synth->ampRelease, r() * amp.releaseSpan + amp.releaseFrom);

    // With the filter off all spans are 0, so its envelope gets fixed values: attack 0.01, decay
    // 0.3, sustain 50 and release 0.3.
    const Ranges filter =
        type != 0 ? Ranges { 0.399, 0.001, 0.75, 0.05, 70, 0, 0.75, 0.05 } : Ranges { 0, 0.01, 0, 0.3, 0, 50, 0, 0.3 };
    write (synth->filterAttack, r() * filter.attackSpan + filter.attackFrom);
    write (synth->filterDecay, r() * filter.decaySpan + filter.decayFrom);
    write (synth->filterSustain, r() * filter.sustainSpan + filter.sustainFrom);
    write (synth->filterRelease, r() * filter.releaseSpan + filter.releaseFrom);

    // Poly (2) fills four of the six entries, so mono and legato are the exceptions.
    synth->voiceModeValue = pickRandom (random, { 0, 1, 2, 2, 2, 2 });
    synth->voicesValue = pickRandom (random, { 4, 4, 6, 8, 8 });

    // The synth was changed behind the controls; without this the next edit would write the old
    // control values back over the new sound.
    refreshControls();
    if (onNodeChanged)
        onNodeChanged (true);
}

// Places the sections from top to bottom first, then the controls inside the bounds the sections
// were given. takeTop uses up the area as it goes, so the order of the calls is the order on
// screen.
void QuadrelEditorPanel::resized()
{
    InstrumentEditorPanel::resized();

    auto area = getContentBounds().reduced (sectionInset);
    // Reducing a very small panel can leave a negative size, which takeTop must not receive.
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    const int width = getWidth();

    auto band = takeTop (area, topBandHeight);
    if (width >= wideWidth)
    {
        placePortrait (band);
        // The oscillators get three fifths of what the band still holds: 800 px split into 480, a
        // 12 px gap and 308 for the amp envelope.
        oscillatorsSection.setBounds (band.removeFromLeft (band.getWidth() * 3 / 5));
        band.removeFromLeft (std::min (gap, band.getWidth()));
        ampEnvelopeSection.setBounds (band);
    }
    else
    {
        oscillatorsSection.setBounds (band);
        takeTop (area, gap);
        auto ampBand = takeTop (area, narrowAmpBandHeight);
        placePortrait (ampBand);
        ampEnvelopeSection.setBounds (ampBand);
    }

    // An 884 px row gives two halves of 436 px with the 12 px gap between them.
    const int halfWidth = (area.getWidth() - gap) / 2;
    const auto halves = [halfWidth] (juce::Rectangle<int> row) {
        return std::pair { row.withWidth (halfWidth), row.withTrimmedLeft (halfWidth + gap) };
    };

    takeTop (area, gap);
    auto filterRow = takeTop (area, filterRowHeight);
    if (width >= filterRowWideWidth)
    {
        const auto [left, right] = halves (filterRow);
        filterSection.setBounds (left);
        filterEnvelopeSection.setBounds (right);
    }
    else
    {
        filterSection.setBounds (filterRow);
        takeTop (area, gap);
        filterEnvelopeSection.setBounds (takeTop (area, filterRowHeight));
    }

    takeTop (area, gap);
    const auto [masterArea, outputArea] = halves (takeTop (area, masterRowHeight));
    masterSection.setBounds (masterArea);
    outputSection.setBounds (outputArea);

    layoutOscillators (contentOf (oscillatorsSection.getBounds()));
    ampEnvelope.setBounds (contentOf (ampEnvelopeSection.getBounds()));
    filterEnvelope.setBounds (contentOf (filterEnvelopeSection.getBounds()));

    // A box at the top left and the knobs side by side to its right: below it they would
    // keep no height for their dials.
    const auto boxAndKnobs = [] (juce::Rectangle<int> content, juce::ComboBox& box, int boxWidth,
                                 std::initializer_list<ParamKnob*> knobs, int maxKnobWidth)
    {
        box.setBounds (content.getX(), content.getY(), boxWidth, std::min (26, content.getHeight()));
        content.removeFromLeft (std::min (content.getWidth(), boxWidth + 8));
        const int count = (int) knobs.size();
        // The knobs share what the box leaves, with 4 px between them. Content of 300 px with a 75
        // px box and its 8 px gap leaves 217, so three knobs get (217 - 8) / 3 = 69 px each. The
        // limits keep them at 1 px or more and at no more than their maximum.
        const int knobWidth = std::clamp ((content.getWidth() - 4 * (count - 1)) / count, 1, maxKnobWidth);
        int x = content.getX();
        for (auto* knob : knobs)
        {
            knob->setBounds (x, content.getY(), knobWidth, content.getHeight());
            x += knobWidth + 4;
        }
    };

    const auto filterContent = contentOf (filterSection.getBounds());
    boxAndKnobs (filterContent, filterTypeBox, std::min (filterContent.getWidth() / 4, 100),
                 { &cutoffKnob, &resonanceKnob, &envAmountKnob }, 94);
    const auto masterContent = contentOf (masterSection.getBounds());
    boxAndKnobs (masterContent, voiceModeBox, std::min (masterContent.getWidth() / 3, 120),
                 { &voicesKnob, &masterLevelKnob }, 88);

    const auto outputContent = contentOf (outputSection.getBounds());
    const int outputKnobWidth = std::clamp ((outputContent.getWidth() - 4) / 2, 1, 88);
    output.gainKnob.setBounds (outputContent.withWidth (outputKnobWidth));
    output.panKnob.setBounds (
        outputContent.withX (outputContent.getX() + outputKnobWidth + 4).withWidth (outputKnobWidth));
}

// Lays out a table: a left part with label and wave box, then four equal slider columns under
// their captions. For 600 px the left part takes 36 percent, 216 px, and each column 96 px.
void QuadrelEditorPanel::layoutOscillators (juce::Rectangle<int> content)
{
    const int v = content.getWidth();
    // At least 130 px keeps room for the label and box, but never more than the content holds; the
    // columns then shrink to 0.
    const int left = std::min (v, std::max (130, v * 36 / 100));
    const int column = (v - left) / 4;

    auto header = takeTop (content, 18);
    for (int i = 0; i < (int) columnLabels.size(); ++i)
        columnLabels[(size_t) i].setBounds (header.getX() + left + i * column, header.getY(), column,
                                            header.getHeight());

    for (auto& row : oscRows)
    {
        const auto r = takeTop (content, 48);
        row.label.setBounds (r.getX(), r.getY() + 5, 48, std::max (0, r.getHeight() - 10));
        // The box starts after the 48 px label and a 4 px gap and ends 4 px before the first
        // column. When the left part is too narrow it gets no width rather than a negative one.
        row.waveBox.setBounds (r.getX() + 52, r.getY() + 10, left < 57 ? 0 : left - 56,
                               std::max (0, r.getHeight() - 20));

        juce::Slider* sliders[] = { &row.levelSlider, &row.tuneSlider, &row.fineSlider, &row.pulseWidthSlider };
        // Uses the same left and column values as the captions, so both stay aligned; 3 px on each
        // side separate neighbouring sliders.
        for (int i = 0; i < 4; ++i)
            sliders[i]->setBounds (r.getX() + left + i * column + 3, r.getY(), std::max (0, column - 6), r.getHeight());
    }
}

} // namespace kalvo
