/*
 * Connects the controls of a two-oscillator wavetable synth to its settings in both directions. An
 * edit of any synth control runs applyControlsToPlugin, which writes the full set, redraws the
 * wavetables and reports the change; presets and randomise write to the synth first and then call
 * refreshControls to bring the controls into line. The synth holds the truth and is fetched anew
 * by each method, which does nothing without one. Settings with a parameter id go through that
 * parameter, the others straight into the synth's atomic fields. Layout has three forms, chosen by
 * panel width.
 */
#include "ui/editors/instruments/TaboraEditorPanel.h"

#include "audio/presets/InternalPluginHelpers.h"
#include "audio/tabora/TaboraPlugin.h"
#include "audio/tabora/WavetableBank.h"
#include "composition/plugins/PluginNode.h"
#include "ui/editors/instruments/PickRandom.h"
#include "ui/editors/instruments/SettingAccess.h"
#include "ui/editors/instruments/WavetableDisplay.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
using FloatField = std::atomic<float> TaboraPlugin::*;
using IntField = std::atomic<int> TaboraPlugin::*;

// The pixel sizes are shared by resized() and the helpers below, while getPreferredHeight() holds
// totals worked out from them; changing a band, gap or pitch here means changing those totals too.
constexpr int gap = 12, inset = 8, portraitSize = 128, topBand = 228, middleBand = 124, gridPitch = 136;
constexpr int gridSectionHeight = 124;
constexpr int wideWidth = 800, widestWidth = 1100;
// Highest stored value of each choice, one less than the length of its name list below. A longer
// list needs a higher limit, or writeChoice ignores the new items.
constexpr int maxWavetable = 7, maxFilterType = 3, maxLfoWave = 4, maxLfoDestination = 3, maxVoiceMode = 2;

const char* const wavetableNames[] = { "Basic", "PWM", "Formant", "Digital", "Metallic", "Warm", "Ethereal", "Vocal" };
const char* const filterTypeNames[] = { "Off", "Low Pass", "High Pass", "Band Pass" };
const char* const lfoWaveNames[] = { "Sine", "Triangle", "Saw", "Square", "S&&H" };
const char* const lfoDestinationNames[] = { "Osc1 Morph", "Osc2 Morph", "Pitch", "Filter" };
const char* const voiceModeNames[] = { "Mono", "Legato", "Poly" };
const char* const presetNames[] = { "Morphscape",   "Digital Pluck", "Warm Bass",        "Crystal Bell",
                                    "Vocal Drift",  "Glitch Lead",   "Ethereal Strings", "PWM Lead",
                                    "Texture Wash", "Formant Stab",  "Metal Pad",        "Sub Wobble" };
constexpr int numPresets = (int) std::size (presetNames);

/** Per oscillator: its settings in the plug-in. */
struct OscillatorFields
{
    // Member pointers let one loop serve both oscillators. Tune, fine, wavetable and unison have
    // no id here and are accessed as plain fields; the four ids name parameters and are used for
    // reading as well as writing.
    IntField wavetable, unison;
    FloatField morph, tune, fine, level, detune, pan;
    const char *morphId, *levelId, *detuneId, *panId;
};

const OscillatorFields oscillatorFields[TaboraEditorPanel::numOscillators] = {
    { &TaboraPlugin::osc1Wavetable, &TaboraPlugin::osc1Unison, &TaboraPlugin::osc1Morph, &TaboraPlugin::osc1Tune,
      &TaboraPlugin::osc1Fine, &TaboraPlugin::osc1Level, &TaboraPlugin::osc1Detune, &TaboraPlugin::osc1Pan, "osc1Morph",
      "osc1Level", "osc1Detune", "osc1Pan" },
    { &TaboraPlugin::osc2Wavetable, &TaboraPlugin::osc2Unison, &TaboraPlugin::osc2Morph, &TaboraPlugin::osc2Tune,
      &TaboraPlugin::osc2Fine, &TaboraPlugin::osc2Level, &TaboraPlugin::osc2Detune, &TaboraPlugin::osc2Pan, "osc2Morph",
      "osc2Level", "osc2Detune", "osc2Pan" },
};

// Item ids start at 1 because a ComboBox uses 0 for "nothing selected". The stored setting is the
// id less 1: "Formant" is entry 2, gets id 3 and is stored as 2. The order of a name list is
// therefore part of the stored value's meaning.
template <size_t N>
void addItems (juce::ComboBox& box, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        box.addItem (names[i], (int) i + 1);
}

// Cuts a strip off the top and shrinks area, so successive calls stack downwards; a call whose
// result is dropped leaves a gap. When space runs out the strip gets what is left: asking for 26
// of 10 px returns 10 and leaves area empty.
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (std::clamp (height, 0, area.getHeight()));
}

/** Knobs in a row from x, each min(width, what is left) wide and 4 px apart. */
void placeRow (juce::Rectangle<int> row, std::initializer_list<ParamKnob*> knobs, int width)
{
    for (auto* knob : knobs)
    {
        knob->setBounds (row.removeFromLeft (std::min (width, row.getWidth())));
        row.removeFromLeft (std::min (4, row.getWidth()));
    }
}
} // namespace

// Constructor and destructor are defined here, where WavetableDisplay is a complete type, as
// creating it and deleting it through the unique_ptr require.
TaboraEditorPanel::OscillatorStrip::OscillatorStrip() : display (std::make_unique<WavetableDisplay>()) {}
TaboraEditorPanel::OscillatorStrip::~OscillatorStrip() = default;

TaboraEditorPanel::TaboraEditorPanel (CompositionNode* node)
    : InstrumentEditorPanel (node, builtInPortrait ("tabora", "Tabora instrument portrait"))
{
    // The controls get their ranges, titles and handlers before finishSetup runs.
    setupControls();
    finishSetup();
}

TaboraEditorPanel::~TaboraEditorPanel() = default;

// Null when there is no plugin node or its plug-in is of another kind. The pointer is not kept
// between calls, so a plug-in exchanged in the node is picked up at the next use.
TaboraPlugin* TaboraEditorPanel::getTaboraPlugin() const
{
    const auto* node = getPluginNode();
    return node != nullptr ? kindCast<TaboraPlugin> (node->getPlugin()) : nullptr;
}

void TaboraEditorPanel::setupStrip (int index)
{
    auto& strip = strips[(size_t) index];
    // The prefix keeps the two strips' titles apart, for example "Osc 1 Wavetable" and "Osc 2
    // Wavetable"; findBox compares these titles exactly.
    const auto prefix = "Osc " + juce::String (index + 1) + " ";

    addAndMakeVisible (*strip.display);
    addItems (strip.wavetableBox, wavetableNames);
    strip.wavetableBox.setTitle (prefix + "Wavetable");
    strip.wavetableBox.onChange = [this] { applyControlsToPlugin(); };
    addAndMakeVisible (strip.wavetableBox);

    struct KnobSetup
    {
        ParamKnob& knob;
        double minimum, maximum, interval, defaultValue;
        const char *caption, *suffix;
        int decimals;
    };
    // Unison is limited to 1 to 4 here and again when it is written, so the two places must change
    // together.
    const KnobSetup setups[] = {
        { strip.morphKnob, 0, 1, 0.01, 0, "Morph", "", 2 },    { strip.tuneKnob, -24, 24, 1, 0, "Tune", " st", 0 },
        { strip.fineKnob, -100, 100, 1, 0, "Fine", " ct", 0 }, { strip.levelKnob, 0, 1, 0.01, 0.7, "Level", "", 2 },
        { strip.unisonKnob, 1, 4, 1, 1, "Unison", "", 0 },     { strip.detuneKnob, 0, 1, 0.01, 0, "Detune", "", 2 },
        { strip.oscPanKnob, -1, 1, 0.01, 0, "Pan", "", 2 },
    };
    for (const auto& s : setups)
    {
        s.knob.setRange (s.minimum, s.maximum, s.interval, s.defaultValue);
        auto& slider = s.knob.getSlider();
        slider.setTextValueSuffix (s.suffix);
        slider.setTitle (prefix + s.caption);
        slider.onValueChange = [this] { applyControlsToPlugin(); };
        setupSliderReadout (slider, prefix + s.caption, s.suffix, s.decimals);
        addAndMakeVisible (s.knob);
    }
}

void TaboraEditorPanel::setupControls()
{
    for (auto* section : sections)
        addAndMakeVisible (*section);
    for (int i = 0; i < numOscillators; ++i)
        setupStrip (i);

    const std::pair<juce::ComboBox*, const char*> boxes[] = { { &filterTypeBox, "Filter Type" },
                                                              { &lfoWaveBox, "LFO Waveform" },
                                                              { &lfoDestinationBox, "LFO Destination" },
                                                              { &voiceModeBox, "Voice Mode" } };
    addItems (filterTypeBox, filterTypeNames);
    addItems (lfoWaveBox, lfoWaveNames);
    addItems (lfoDestinationBox, lfoDestinationNames);
    addItems (voiceModeBox, voiceModeNames);
    // The titles double as the keys for findBox, so renaming one changes what a lookup finds.
    for (const auto& [box, title] : boxes)
    {
        box->setTitle (title);
        box->onChange = [this] { applyControlsToPlugin(); };
        addAndMakeVisible (*box);
    }

    const KnobSetup setups[] = {
        { cutoffKnob, 20, 20000, 1, 8000, 1000, " Hz", "Filter Frequency", "Filter Freq", 0 },
        { resonanceKnob, 0, 1, 0.01, 0, 0, "", "Filter Resonance", "Filter Reso", 2 },
        { envAmountKnob, 0, 1, 0.01, 0, 0, "", "Filter Envelope Amount", "Filter Env Amt", 2 },
        { lfoRateKnob, 0.01, 50, 0.01, 1, 3, " Hz", "LFO Rate", "LFO Rate", 2 },
        { lfoDepthKnob, 0, 1, 0.01, 0, 0, "", "LFO Depth", "LFO Depth", 2 },
        { voicesKnob, 1, 16, 1, 4, 0, "", "Voices", "Voices", 0 },
        { masterLevelKnob, 0, 1, 0.01, 0.7, 0, "", "Master Level", "Master Level", 2 },
    };

    for (auto* envelope : { &ampEnvelope, &filterEnvelope })
    {
        // The times start at 0.001 rather than 0. Randomise stays inside these limits: its longest
        // attack is 1.2 + 0.3 = 1.5 against a maximum of 5.
        envelope->attackMinimum = envelope->decayMinimum = envelope->releaseMinimum = 0.001f;
        envelope->attackMaximum = envelope->decayMaximum = 5.0f;
        envelope->releaseMaximum = 10.0f;
        envelope->setColour (KalvoTheme::accent());
        envelope->useFullWidth = true;
        // The name and value of the dragged point are ignored, since the whole control set is
        // written anyway.
        envelope->onChange = [this] (const juce::String&, float) { applyControlsToPlugin(); };
    }
    ampEnvelope.setTooltip ("Amp envelope  -  drag the four points");
    filterEnvelope.setTooltip ("Filter envelope  -  drag the four points");

    setupKnobs (setups, [this] { applyControlsToPlugin(); });
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &cutoffKnob, &resonanceKnob, &envAmountKnob, &ampEnvelope, &filterEnvelope, &lfoRateKnob, &lfoDepthKnob })
        addAndMakeVisible (c);
    effects.setup (*this, [this] { applyControlsToPlugin(); });
    addAndMakeVisible (voicesKnob);
    addAndMakeVisible (masterLevelKnob);

    setupOutputKnobs ({}, {});
    setupHeaderButtons (true);
    coloursChanged();
}

// Collects the strips' knobs, the panel's own and those of the effects, as the search list for
// findKnob. The output gain and pan are not in it.
std::vector<ParamKnob*> TaboraEditorPanel::allKnobs()
{
    std::vector<ParamKnob*> knobs;
    for (auto& s : strips)
        knobs.insert (knobs.end(), { &s.morphKnob, &s.tuneKnob, &s.fineKnob, &s.levelKnob, &s.unisonKnob, &s.detuneKnob,
                                     &s.oscPanKnob });
    knobs.insert (knobs.end(), { &cutoffKnob, &resonanceKnob, &envAmountKnob, &lfoRateKnob, &lfoDepthKnob, &voicesKnob,
                                 &masterLevelKnob });
    for (auto* knob : effects.getKnobs())
        knobs.push_back (knob);
    return knobs;
}

ParamKnob* TaboraEditorPanel::findKnob (const juce::String& title) { return findKnobTitled (allKnobs(), title); }

// Compares the exact title and returns null when no box has it.
juce::ComboBox* TaboraEditorPanel::findBox (const juce::String& title)
{
    for (auto* box : { &strips[0].wavetableBox, &strips[1].wavetableBox, &filterTypeBox, &lfoWaveBox,
                       &lfoDestinationBox, &voiceModeBox })
        if (box->getTitle() == title)
            return box;
    return nullptr;
}

// Writes every synth control whichever one was edited. The controls must therefore already show
// the synth's state: a stale knob would overwrite its setting at the next edit of any other
// control. That is why presets and randomise end in refreshControls.
void TaboraEditorPanel::applyControlsToPlugin()
{
    auto* synth = getTaboraPlugin();
    if (synth == nullptr)
        return;

    for (int i = 0; i < numOscillators; ++i)
    {
        auto& strip = strips[(size_t) i];
        const auto& f = oscillatorFields[i];
        // A box without a selection leaves the stored table alone, so an unknown value in the
        // synth survives edits of other controls.
        settings::writeChoice (strip.wavetableBox, maxWavetable, synth->*f.wavetable);
        settings::write (*synth, f.morphId, f.morph, strip.morphKnob.getSlider().getValue());
        // The null id sends tune and fine straight into their fields, without a parameter change.
        settings::write (*synth, nullptr, f.tune, strip.tuneKnob.getSlider().getValue());
        settings::write (*synth, nullptr, f.fine, strip.fineKnob.getSlider().getValue());
        settings::write (*synth, f.levelId, f.level, strip.levelKnob.getSlider().getValue());
        (synth->*f.unison).store (std::clamp ((int) strip.unisonKnob.getSlider().getValue(), 1, 4));
        settings::write (*synth, f.detuneId, f.detune, strip.detuneKnob.getSlider().getValue());
        settings::write (*synth, f.panId, f.pan, strip.oscPanKnob.getSlider().getValue());
    }

    settings::writeChoice (filterTypeBox, maxFilterType, synth->filterType);
    settings::write (*synth, "filterFreq", &TaboraPlugin::filterFreq, cutoffKnob.getSlider().getValue());
    settings::write (*synth, "filterReso", &TaboraPlugin::filterReso, resonanceKnob.getSlider().getValue());
    settings::write (*synth, "filterEnvAmount", &TaboraPlugin::filterEnvAmount, envAmountKnob.getSlider().getValue());

    synth->ampAttack = ampEnvelope.getAttack();
    synth->ampDecay = ampEnvelope.getDecay();
    synth->ampSustain = ampEnvelope.getSustain();
    synth->ampRelease = ampEnvelope.getRelease();
    synth->filtAttack = filterEnvelope.getAttack();
    synth->filtDecay = filterEnvelope.getDecay();
    synth->filtSustain = filterEnvelope.getSustain();
    synth->filtRelease = filterEnvelope.getRelease();

    settings::writeChoice (lfoWaveBox, maxLfoWave, synth->lfoWave);
    settings::writeChoice (lfoDestinationBox, maxLfoDestination, synth->lfoDest);
    settings::write (*synth, "lfoRate", &TaboraPlugin::lfoRate, lfoRateKnob.getSlider().getValue());
    settings::write (*synth, "lfoDepth", &TaboraPlugin::lfoDepth, lfoDepthKnob.getSlider().getValue());

    effects.writeTo (*synth);
    settings::write (*synth, "masterLevel", &TaboraPlugin::masterLevel, masterLevelKnob.getSlider().getValue());
    settings::writeChoice (voiceModeBox, maxVoiceMode, synth->voiceMode);
    // The slider's double is cut to an integer and then held within the 1 to 16 voices the knob
    // offers.
    synth->numVoices = std::clamp ((int) voicesKnob.getSlider().getValue(), 1, 16);

    // Must follow the writes, because the displays are drawn from the synth and not from the
    // knobs.
    updateDisplays();
    // Control edits report false here, while presets and randomise report true. The callback may
    // be empty, hence the test.
    if (onNodeChanged)
        onNodeChanged (false);
}

// Draws both wavetables from the synth's table index and morph. The morph is the parameter's
// current value when there is one, so the picture can move while the knob stays where it is.
void TaboraEditorPanel::updateDisplays()
{
    auto* synth = getTaboraPlugin();
    if (synth == nullptr)
        return;

    for (int i = 0; i < numOscillators; ++i)
    {
        const auto& f = oscillatorFields[i];
        strips[(size_t) i].display->show (&WavetableBank::get(), (synth->*f.wavetable).load(),
                                          settings::read (*synth, f.morphId, f.morph));
    }
}

// Loads the controls from the synth, the reverse of applyControlsToPlugin; a setting added to one
// belongs in the other too, with the same id.
void TaboraEditorPanel::refreshControls()
{
    auto* synth = getTaboraPlugin();
    if (synth == nullptr)
        return;

    // Silent on purpose: a notification would run applyControlsToPlugin halfway through, and the
    // controls not yet refreshed would write their old values over the new ones in the synth.
    const auto show = [] (ParamKnob& knob, double value)
    {
        knob.getSlider().setValue (value, juce::dontSendNotification);
        knob.updateValueReadout();
    };

    for (int i = 0; i < numOscillators; ++i)
    {
        auto& strip = strips[(size_t) i];
        const auto& f = oscillatorFields[i];
        settings::showChoice (strip.wavetableBox, (synth->*f.wavetable).load());
        show (strip.morphKnob, settings::read (*synth, f.morphId, f.morph));
        show (strip.tuneKnob, (synth->*f.tune).load());
        show (strip.fineKnob, (synth->*f.fine).load());
        show (strip.levelKnob, settings::read (*synth, f.levelId, f.level));
        show (strip.unisonKnob, (synth->*f.unison).load());
        show (strip.detuneKnob, settings::read (*synth, f.detuneId, f.detune));
        show (strip.oscPanKnob, settings::read (*synth, f.panId, f.pan));
    }

    settings::showChoice (filterTypeBox, synth->filterType.load());
    show (cutoffKnob, settings::read (*synth, "filterFreq", &TaboraPlugin::filterFreq));
    show (resonanceKnob, settings::read (*synth, "filterReso", &TaboraPlugin::filterReso));
    show (envAmountKnob, settings::read (*synth, "filterEnvAmount", &TaboraPlugin::filterEnvAmount));
    ampEnvelope.setEnvelope (synth->ampAttack, synth->ampDecay, synth->ampSustain, synth->ampRelease);
    filterEnvelope.setEnvelope (synth->filtAttack, synth->filtDecay, synth->filtSustain, synth->filtRelease);

    settings::showChoice (lfoWaveBox, synth->lfoWave.load());
    settings::showChoice (lfoDestinationBox, synth->lfoDest.load());
    show (lfoRateKnob, settings::read (*synth, "lfoRate", &TaboraPlugin::lfoRate));
    show (lfoDepthKnob, settings::read (*synth, "lfoDepth", &TaboraPlugin::lfoDepth));

    effects.showFrom (*synth);

    show (masterLevelKnob, settings::read (*synth, "masterLevel", &TaboraPlugin::masterLevel));
    settings::showChoice (voiceModeBox, synth->voiceMode.load());
    show (voicesKnob, synth->numVoices.load());

    // Gain and pan are taken from the node, not from the synth, so they are shown separately.
    if (const auto* node = getPluginNode())
        output.showStoredValues (*node);

    for (int i = 0; i < numOscillators; ++i)
    {
        const auto& f = oscillatorFields[i];
        const int table = (synth->*f.wavetable).load();
        const float morph = settings::read (*synth, f.morphId, f.morph);
        if (table == lastTableIndex[(size_t) i] && juce::approximatelyEqual (morph, lastMorph[(size_t) i]))
            continue;
        lastTableIndex[(size_t) i] = table;
        lastMorph[(size_t) i] = morph;
        strips[(size_t) i].display->show (&WavetableBank::get(), table, morph);
    }
}

// Only the wavetable pictures are brought up to date here; the knobs and boxes are left as they
// are.
void TaboraEditorPanel::syncFromPlugin() { updateDisplays(); }

void TaboraEditorPanel::registerKnobs()
{
    // Cleared before the check, so that no knob stays registered when the node has no such synth.
    clearParameterKnobs();
    if (getTaboraPlugin() == nullptr)
        return;

    // These are the settings that are written with a parameter id, including the two effect mixes.
    // Tune, fine, unison, voices and the envelopes are missing because they are plain fields. An
    // id must match the one used for reading and writing.
    const std::pair<ParamKnob*, const char*> knobs[] = {
        { &strips[0].morphKnob, "osc1Morph" },   { &strips[1].morphKnob, "osc2Morph" },
        { &strips[0].levelKnob, "osc1Level" },   { &strips[1].levelKnob, "osc2Level" },
        { &strips[0].detuneKnob, "osc1Detune" }, { &strips[1].detuneKnob, "osc2Detune" },
        { &strips[0].oscPanKnob, "osc1Pan" },    { &strips[1].oscPanKnob, "osc2Pan" },
        { &cutoffKnob, "filterFreq" },           { &resonanceKnob, "filterReso" },
        { &envAmountKnob, "filterEnvAmount" },   { &lfoRateKnob, "lfoRate" },
        { &lfoDepthKnob, "lfoDepth" },           { &effects.chorusMixKnob, "chorusMix" },
        { &effects.reverbMixKnob, "reverbMix" }, { &masterLevelKnob, "masterLevel" },
    };
    // The prefix marks the id as the plug-in's own, giving for example ":plugin:osc1Morph".
    for (const auto& [knob, id] : knobs)
        registerParameterKnob (*knob, juce::String (":plugin:") + id);
}

// The totals follow the bands in resized() for each width class, plus 56 px. For the widest form:
// 8 + 228 + 12 + 124 + 12 + 124 + 8 = 516, and 516 + 56 = 572. The portrait adds 4 because it
// raises the middle band from 124 to 128. Before the panel has a width, 1200 is assumed, which
// gives the widest form.
int TaboraEditorPanel::getPreferredHeight() const
{
    const int w = getWidth() <= 0 ? 1200 : getWidth();
    const int p = isPortraitShown() ? 4 : 0;
    return (w >= widestWidth ? 572 : (w >= wideWidth ? 844 : 1220)) + p;
}

void TaboraEditorPanel::coloursChanged()
{
    // The envelopes were handed a fixed colour, so they need the new accent set again; for the
    // displays a repaint is enough.
    for (auto* envelope : { &ampEnvelope, &filterEnvelope })
    {
        envelope->setColour (KalvoTheme::accent());
        envelope->repaint();
    }
    for (auto& strip : strips)
        strip.display->repaint();
}

void TaboraEditorPanel::showPresetMenu()
{
    // The menu calls back only while the panel exists.
    InstrumentEditorPanel::showPresetMenu (juce::StringArray (presetNames, numPresets),
                                           [this] (int index) { applyPreset (index); });
}

// The valid indexes are 0 to 11, the positions in presetNames; -1 or 12 changes nothing. The
// controls are refreshed before the change is reported, so a listener finds them in step with the
// synth.
void TaboraEditorPanel::applyPreset (int index)
{
    auto* synth = getTaboraPlugin();
    if (synth == nullptr || ! juce::isPositiveAndBelow (index, numPresets))
        return;

    InternalPluginHelpers::applyTaboraPreset (*synth, index);
    refreshControls();
    if (onNodeChanged)
        onNodeChanged (true);
}

// Writes random settings within musically narrower ranges than the knobs allow, then refreshes and
// reports once. Repeated entries in a pickRandom list raise that value's chance. Settings with a
// parameter go through set, the rest are assigned directly.
void TaboraEditorPanel::randomize()
{
    auto* synth = getTaboraPlugin();
    if (synth == nullptr)
        return;

    juce::Random random;
    // Gives 0 up to but not including 1, so r() * a + b lies between b and a + b.
    const auto r = [&random] { return (double) random.nextFloat(); };
    const auto set = [synth] (const char* id, FloatField field, double value)
    { settings::write (*synth, id, field, value); };
    const auto& o1 = oscillatorFields[0];
    const auto& o2 = oscillatorFields[1];

    synth->osc1Wavetable = random.nextInt (8);
    set (o1.morphId, o1.morph, r());
    // Three of the seven entries are 0, which favours an untransposed first oscillator; the others
    // are octaves and fifths up or down.
    synth->osc1Tune = (float) pickRandom (random, { 0, 0, 0, -12, 12, 7, -7 });
    synth->osc1Fine = 0.0f;
    // Between 0.5 and 1, so the first oscillator is always audible in the mix, whatever happens to
    // the second.
    set (o1.levelId, o1.level, r() * 0.5 + 0.5);
    synth->osc1Unison = pickRandom (random, { 1, 1, 2, 2, 3 });
    set (o1.detuneId, o1.detune, r() * 0.5);
    set (o1.panId, o1.pan, r() * 0.8 - 0.4);

    // Decides whether the second oscillator sounds: in about 30% of the runs s is 0.3 or less and
    // its level becomes 0, otherwise 0.3 to 0.8. Its other settings are drawn either way.
    const double s = r();
    synth->osc2Wavetable = random.nextInt (8);
    set (o2.morphId, o2.morph, r());
    synth->osc2Tune = (float) pickRandom (random, { 0, 0, 12, -12, 7 });
    synth->osc2Fine = (float) (r() * 20 - 10);
    set (o2.levelId, o2.level, s > 0.3 ? r() * 0.5 + 0.3 : 0.0);
    synth->osc2Unison = pickRandom (random, { 1, 1, 2 });
    set (o2.detuneId, o2.detune, r() * 0.4);
    set (o2.panId, o2.pan, r() * 0.8 - 0.4);

    // Low pass fills three of six entries, and Off, high pass and band pass one each. Type 0 is
    // Off, so the envelope amount below is set to 0 with it.
    const int type = pickRandom (random, { 0, 1, 1, 1, 2, 3 });
    synth->filterType = type;
    set ("filterFreq", &TaboraPlugin::filterFreq, r() * 11500 + 500);
    set ("filterReso", &TaboraPlugin::filterReso, r() * 0.6);
    set ("filterEnvAmount", &TaboraPlugin::filterEnvAmount, type > 0 ? r() * 0.6 : 0.0);

    // The eight numbers are four pairs of span and offset, in the order attack, decay, sustain,
    // release. The pair 1.2, 0.3 gives an attack from 0.3 to 1.5.
    const auto envelope = [&r] (std::atomic<float>& a, std::atomic<float>& d, std::atomic<float>& su,
                                std::atomic<float>& re, std::array<double, 8> k)
    {
        a = (float) (r() * k[0] + k[1]);
        d = (float) (r() * k[2] + k[3]);
        su = (float) (r() * k[4] + k[5]);
        re = (float) (r() * k[6] + k[7]);
    };
    // One draw picks the amplitude shape: about 30% short with a sustain below 0.15, 30% slow with
    // an attack from 0.3 and a sustain from 0.6, and 40% quick with a sustain between 0.5 and 0.9.
    const double c = r();
    envelope (synth->ampAttack, synth->ampDecay, synth->ampSustain, synth->ampRelease,
              c < 0.3   ? std::array<double, 8> { 0.009, 0.001, 0.35, 0.15, 0.15, 0, 0.25, 0.05 }
              : c < 0.6 ? std::array<double, 8> { 1.2, 0.3, 0.5, 0.3, 0.4, 0.6, 1.2, 0.3 }
                        : std::array<double, 8> { 0.049, 0.001, 0.3, 0.1, 0.4, 0.5, 0.4, 0.1 });
    envelope (synth->filtAttack, synth->filtDecay, synth->filtSustain, synth->filtRelease,
              { 0.499, 0.001, 0.75, 0.05, 0.7, 0, 0.75, 0.05 });

    // nextInt excludes its argument, so 5 and 4 yield 0 to 4 and 0 to 3, the full range of the two
    // name lists.
    synth->lfoWave = random.nextInt (5);
    synth->lfoDest = random.nextInt (4);
    set ("lfoRate", &TaboraPlugin::lfoRate, r() * 7.9 + 0.1);
    // The depth is drawn first and then used in about 60% of the runs; in the others it is 0.
    const double depth = r() * 0.5 + 0.1;
    set ("lfoDepth", &TaboraPlugin::lfoDepth, r() > 0.4 ? depth : 0.0);

    synth->chorusEnabled = r() > 0.5;
    synth->chorusSpeed = (float) (r() * 1.8 + 0.2);
    synth->chorusDepth = (float) (r() * 0.4 + 0.1);
    // The mixes are drawn even when the effect is off, so switching it on by hand gives 0.15 to
    // 0.4 for the chorus and 0.1 to 0.4 for the reverb.
    set ("chorusMix", &TaboraPlugin::chorusMix, r() * 0.25 + 0.15);
    synth->reverbEnabled = r() > 0.4;
    synth->reverbSize = (float) (r() * 0.6 + 0.2);
    synth->reverbDamping = (float) (r() * 0.4 + 0.3);
    set ("reverbMix", &TaboraPlugin::reverbMix, r() * 0.3 + 0.1);

    synth->voiceMode = pickRandom (random, { 0, 1, 2, 2, 2 });
    synth->numVoices = pickRandom (random, { 4, 6, 8, 8 });

    refreshControls();
    if (onNodeChanged)
        onNodeChanged (true);
}

// Stacks the wavetable box, then the display with the morph knob on its right, then a row of six
// knobs that takes all the height left over.
void TaboraEditorPanel::layoutOscillatorStrip (int index, juce::Rectangle<int> section)
{
    auto& strip = strips[(size_t) index];
    (index == 0 ? osc1Section : osc2Section).setBounds (section);
    const int title = std::min (SectionBlock::headerHeight, section.getHeight());
    const int w = std::max (0, section.getWidth() - 2 * inset);
    auto area = juce::Rectangle<int> (section.getX() + inset, section.getY() + title + 4, w,
                                      std::max (0, section.getHeight() - title - inset));

    strip.wavetableBox.setBounds (takeTop (area, 26));
    takeTop (area, inset);
    auto row = takeTop (area, 90);
    // The morph knob takes its 92 px first and the display gets the rest, so a narrow strip
    // shrinks the picture before the knob.
    strip.morphKnob.setBounds (row.removeFromRight (std::min (92, w)));
    row.removeFromRight (std::min (gap, row.getWidth()));
    strip.display->setBounds (row);
    takeTop (area, inset);
    // Six knobs have five gaps of 4 px, hence the 20: with w = 420 each knob is (420 - 20) / 6 =
    // 66 wide, and the row takes 416.
    placeRow (
        area,
        { &strip.levelKnob, &strip.tuneKnob, &strip.fineKnob, &strip.unisonKnob, &strip.detuneKnob, &strip.oscPanKnob },
        std::clamp ((w - 20) / 6, 1, 80));
}

// Works from top to bottom through one shrinking area, so the order of the takeTop calls is the
// order on screen. The form depends on the panel's full width, as in getPreferredHeight(), and not
// on the narrower content area; the two must use the same limits for the height to fit.
void TaboraEditorPanel::resized()
{
    InstrumentEditorPanel::resized();

    auto area = getContentBounds().reduced (inset);
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    const int width = getWidth(), half = std::max (0, (area.getWidth() - gap) / 2);

    auto band = takeTop (area, topBand);
    // From 800 on the oscillators stand side by side; below that the second one takes another 228
    // px band under a gap.
    if (width >= wideWidth)
    {
        layoutOscillatorStrip (0, band.withWidth (half));
        layoutOscillatorStrip (1, band.withTrimmedLeft (std::min (band.getWidth(), half + gap)));
    }
    else
    {
        layoutOscillatorStrip (0, band);
        takeTop (area, gap);
        layoutOscillatorStrip (1, takeTop (area, topBand));
    }

    takeTop (area, gap);
    auto middle = takeTop (area, isPortraitShown() ? portraitSize : middleBand);
    // Called before the middle band is divided, so the sections are measured from what it leaves
    // in middle.
    placePortrait (middle);

    if (width >= widestWidth)
    {
        // Three sections and two gaps: a band 1084 wide gives (1084 - 24) / 3 = 353, with the
        // sections starting at 0, 365 and 730.
        const int third = std::max (0, (middle.getWidth() - 2 * gap) / 3);
        filterSection.setBounds (middle.withWidth (third));
        ampEnvelopeSection.setBounds (middle.withTrimmedLeft (third + gap).withWidth (third));
        filterEnvelopeSection.setBounds (middle.withTrimmedLeft (2 * (third + gap)).withWidth (third));
    }
    else
    {
        filterSection.setBounds (middle);
        takeTop (area, gap);
        auto envelopes = takeTop (area, middleBand);
        ampEnvelopeSection.setBounds (envelopes.withWidth (half));
        filterEnvelopeSection.setBounds (envelopes.withTrimmedLeft (std::min (envelopes.getWidth(), half + gap)));
    }

    // The area inside a section below its header, with 4 px under the header and 8 px at the other
    // sides; sizes stop at 0 when the section is too small.
    const auto content = [] (const SectionBlock& section)
    {
        const auto b = section.getBounds();
        const int top = std::min (SectionBlock::headerHeight, b.getHeight()) + 4;
        return juce::Rectangle<int> (b.getX() + inset, b.getY() + top, std::max (0, b.getWidth() - 2 * inset),
                                     std::max (0, b.getHeight() - top - inset));
    };

    auto filter = content (filterSection);
    // The type box gets a quarter of the width, at most 100 px; the three knobs share what remains
    // after it and an 8 px gap.
    filterTypeBox.setBounds (filter.getX(), filter.getY(), std::min (filter.getWidth() / 4, 100),
                             std::min (26, filter.getHeight()));
    filter.removeFromLeft (std::min (filter.getWidth(), filterTypeBox.getWidth() + inset));
    placeRow (filter, { &cutoffKnob, &resonanceKnob, &envAmountKnob },
              std::clamp ((filter.getWidth() - 8) / 3, 1, 100));
    ampEnvelope.setBounds (content (ampEnvelopeSection));
    filterEnvelope.setBounds (content (filterEnvelopeSection));

    takeTop (area, gap);
    // Five sections fill one row, rows of three and two, or rows of two, two and one. With k = 3
    // and an area 884 wide, cw is (884 - 36 + 12) / 3 = 286; the fifth section, j = 4, then falls
    // in column 1 of row 1, at 298 px across and 136 down.
    const int k = width >= widestWidth ? 5 : (width >= wideWidth ? 3 : 2);
    const int cw = std::max (0, (area.getWidth() - gap * k + gap) / k);
    SectionBlock* grid[] = { &lfoSection, &chorusSection, &reverbSection, &masterSection, &outputSection };
    for (int j = 0; j < 5; ++j)
        grid[j]->setBounds (area.getX() + (j % k) * (cw + gap), area.getY() + (j / k) * gridPitch, cw,
                            gridSectionHeight);

    // Unlike content, this takes a fixed offset from the section's top. The rows below end at 120
    // (54 + 66, 50 + 70, 26 + 94), 4 px above the bottom of a 124 px section.
    const auto at = [] (const SectionBlock& section, int offset, int height)
    {
        const auto b = section.getBounds();
        return juce::Rectangle<int> (b.getX() + inset, b.getY() + offset, std::max (0, b.getWidth() - 2 * inset),
                                     height);
    };
    // Width of two knobs with 4 px between them: 120 gives 58 each, and from 180 on the limit of
    // 88 applies.
    const auto pair = [] (int w, int maximum) { return std::clamp ((w - 4) / 2, 1, maximum); };

    auto lfoBoxes = at (lfoSection, 26, 24);
    const int lw = lfoBoxes.getWidth();
    lfoWaveBox.setBounds (lfoBoxes.removeFromLeft (std::min ((lw - 4) / 2, lw)));
    lfoBoxes.removeFromLeft (std::min (4, lfoBoxes.getWidth()));
    lfoDestinationBox.setBounds (lfoBoxes);
    placeRow (at (lfoSection, 54, 66), { &lfoRateKnob, &lfoDepthKnob }, pair (lw, 88));

    // Has to come after the grid loop, because the effect controls are placed from the bounds of
    // their two sections.
    effects.layout (chorusSection, reverbSection);

    voiceModeBox.setBounds (at (masterSection, 26, 24));
    const auto masterRow = at (masterSection, 50, 70);
    placeRow (masterRow, { &voicesKnob, &masterLevelKnob }, pair (masterRow.getWidth(), 88));
    const auto outputRow = at (outputSection, 26, 94);
    placeRow (outputRow, { &output.gainKnob, &output.panKnob }, pair (outputRow.getWidth(), 88));
}

} // namespace kalvo
