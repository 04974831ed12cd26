/*
 * Keeps a fixed table of sounds for TaboraPlugin and writes a chosen row into a live synth. A row
 * takes two routes: values with a parameter id go through setParameter, the others are stored in
 * the synth's atomics with setField. The routes alternate within a section, so a new field needs a
 * place in the struct, a value in each row and a write in applyTaboraPreset. Lookups by index turn
 * away anything outside the table, and the random load goes through the same apply call.
 */
#include "audio/presets/InternalPluginHelpers.h"

#include "audio/presets/PresetWriting.h"
#include "audio/tabora/TaboraPlugin.h"
#include "base/Logger.h"

namespace kalvo
{

namespace
{
// Used for both oscillators of a row. Tune and fine are separate offsets: the second Morphscape
// oscillator has tune 12 and fine 5. The unnamed namespace keeps this type apart from the
// differently laid out Oscillator of the Quadrel presets.
struct Oscillator
{
    int wavetable;
    float morph, tune, fine, level;
    int unison;
    float detune, pan;
};

struct TaboraPreset
{
    // The table fills these by position, and neighbours of the same type can be swapped without a
    // compile error, so change the order here and in all rows together.
    const char* name;
    Oscillator osc1, osc2;
    int filterType;
    // The scales differ from the four-oscillator synth's: cutoffs in this table run from 300 to
    // 9000, where that synth takes note numbers, and sustain is a fraction up to 0.9, not a
    // percentage. A row can't be carried over unconverted.
    float filterFreq, filterReso, filterEnvAmount;
    float ampAttack, ampDecay, ampSustain, ampRelease;
    float filtAttack, filtDecay, filtSustain, filtRelease;
    // Sub Wobble has destination 3, rate 3 and depth 0.4, so its LFO moves the cutoff. Rows with a
    // depth of 0, such as Digital Pluck, still carry a destination and a rate, and these are
    // written as well.
    int lfoWave, lfoDest;
    float lfoRate, lfoDepth;
    // Effect values are written even when the switch is false. Digital Pluck has its chorus off
    // but still sets speed 0.5, depth 0.3 and mix 0.3, so none of the earlier preset's chorus
    // values stay behind.
    bool chorusEnabled;
    float chorusSpeed, chorusDepth, chorusMix;
    bool reverbEnabled;
    float reverbSize, reverbDamping, reverbMix;
    float masterLevel;
    int voiceMode, numVoices;
};

// Wavetables: 0 Basic, 1 PWM, 2 Formant, 3 Digital, 4 Metallic, 5 Warm, 6 Ethereal, 7 Vocal.
// Filter types: 1 low, 2 high, 3 band pass. LFO destinations: 0 osc 1 morph, 1 osc 2 morph, 2 pitch, 3 cutoff.
const TaboraPreset presets[] = {
    { "Morphscape",
      { 0, 0.3f, 0, 0, 0.8f, 2, 0.3f, -0.2f },
      { 6, 0.6f, 12, 5, 0.5f, 2, 0.4f, 0.2f },
      1,
      4000,
      0.2f,
      0.4f,
      0.8f,
      0.5f,
      0.7f,
      1.2f,
      0.3f,
      0.8f,
      0.4f,
      0.6f,
      0,
      0,
      1.5f,
      0.3f,
      true,
      0.4f,
      0.3f,
      0.25f,
      true,
      0.6f,
      0.5f,
      0.25f,
      0.75f,
      2,
      8 },
    { "Digital Pluck",
      { 3, 0.5f, 0, 0, 0.9f, 1, 0, 0 },
      { 0, 0.5f, 12, 0, 0.3f, 1, 0, 0 },
      1,
      2500,
      0.35f,
      0.6f,
      0.001f,
      0.35f,
      0,
      0.25f,
      0.001f,
      0.25f,
      0,
      0.2f,
      0,
      0,
      2,
      0,
      false,
      0.5f,
      0.3f,
      0.3f,
      true,
      0.4f,
      0.5f,
      0.2f,
      0.7f,
      2,
      8 },
    { "Warm Bass",
      { 5, 0.3f, 0, 0, 1, 2, 0.2f, 0 },
      { 0, 0.5f, -12, 0, 0.6f, 1, 0, 0 },
      1,
      800,
      0.3f,
      0.3f,
      0.001f,
      0.15f,
      0.7f,
      0.1f,
      0.001f,
      0.2f,
      0.2f,
      0.1f,
      0,
      0,
      1,
      0,
      false,
      0.5f,
      0.3f,
      0.3f,
      false,
      0.3f,
      0.5f,
      0.2f,
      0.7f,
      0,
      1 },
    { "Crystal Bell",
      { 4, 0, 0, 0, 0.9f, 1, 0, 0 },
      { 4, 0.25f, 12, 3, 0.4f, 1, 0, 0 },
      1,
      9000,
      0.1f,
      0.2f,
      0.001f,
      1.2f,
      0,
      1.5f,
      0.001f,
      0.8f,
      0.2f,
      1.0f,
      0,
      0,
      4,
      0,
      true,
      0.3f,
      0.2f,
      0.2f,
      true,
      0.7f,
      0.3f,
      0.3f,
      0.7f,
      2,
      8 },
    { "Vocal Drift",
      { 7, 0.2f, 0, 0, 0.9f, 2, 0.15f, 0 },
      { 7, 0.7f, 0, 7, 0.5f, 2, 0.15f, 0 },
      1,
      5000,
      0.15f,
      0.2f,
      0.2f,
      0.4f,
      0.8f,
      0.8f,
      0.2f,
      0.5f,
      0.6f,
      0.8f,
      1,
      0,
      0.3f,
      0.4f,
      true,
      0.35f,
      0.4f,
      0.3f,
      true,
      0.6f,
      0.4f,
      0.25f,
      0.7f,
      2,
      8 },
    { "Glitch Lead",
      { 3, 0.8f, 0, 0, 0.9f, 1, 0, 0 },
      { 0, 0.75f, 7, 0, 0.4f, 1, 0, 0 },
      2,
      300,
      0.3f,
      0.3f,
      0.001f,
      0.2f,
      0.6f,
      0.15f,
      0.001f,
      0.15f,
      0.3f,
      0.1f,
      4,
      0,
      8,
      0.5f,
      false,
      0.5f,
      0.3f,
      0.3f,
      false,
      0.3f,
      0.5f,
      0.2f,
      0.65f,
      2,
      4 },
    { "Ethereal Strings",
      { 6, 0.6f, 0, 0, 0.8f, 4, 0.3f, -0.3f },
      { 6, 0.4f, 12, 0, 0.4f, 4, 0.3f, 0.3f },
      1,
      6000,
      0.1f,
      0.2f,
      0.6f,
      0.8f,
      0.8f,
      1.5f,
      0.8f,
      1.0f,
      0.6f,
      1.5f,
      0,
      0,
      0.4f,
      0.2f,
      true,
      0.3f,
      0.5f,
      0.35f,
      true,
      0.8f,
      0.4f,
      0.35f,
      0.65f,
      2,
      8 },
    { "PWM Lead",
      { 1, 0.5f, 0, 0, 0.9f, 2, 0.1f, 0 },
      { 1, 0.3f, 0, -7, 0.5f, 1, 0, 0 },
      1,
      3500,
      0.4f,
      0.35f,
      0.005f,
      0.2f,
      0.8f,
      0.25f,
      0.005f,
      0.3f,
      0.4f,
      0.3f,
      1,
      0,
      0.5f,
      0.35f,
      false,
      0.5f,
      0.3f,
      0.3f,
      true,
      0.4f,
      0.5f,
      0.15f,
      0.65f,
      1,
      1 },
    { "Texture Wash",
      { 6, 0.9f, 0, 0, 0.7f, 4, 0.6f, -0.5f },
      { 4, 0.9f, -12, 0, 0.4f, 3, 0.5f, 0.5f },
      1,
      3000,
      0.2f,
      0.3f,
      1.5f,
      1.0f,
      0.8f,
      2.5f,
      1.2f,
      1.5f,
      0.5f,
      2.0f,
      1,
      1,
      0.15f,
      0.4f,
      true,
      0.2f,
      0.6f,
      0.4f,
      true,
      0.9f,
      0.3f,
      0.4f,
      0.6f,
      2,
      8 },
    { "Formant Stab",
      { 2, 0.4f, 0, 0, 1, 2, 0.1f, 0 },
      { 2, 0.8f, 12, 0, 0.3f, 1, 0, 0 },
      3,
      1500,
      0.3f,
      0.5f,
      0.001f,
      0.25f,
      0,
      0.2f,
      0.001f,
      0.2f,
      0,
      0.15f,
      0,
      0,
      2,
      0,
      false,
      0.5f,
      0.3f,
      0.3f,
      true,
      0.5f,
      0.5f,
      0.2f,
      0.7f,
      2,
      8 },
    { "Metal Pad",
      { 4, 0.5f, 0, 0, 0.8f, 3, 0.2f, -0.2f },
      { 4, 0.75f, 7, 0, 0.5f, 3, 0.2f, 0.2f },
      1,
      5000,
      0.2f,
      0.2f,
      0.9f,
      0.8f,
      0.75f,
      1.8f,
      0.9f,
      1.0f,
      0.5f,
      1.5f,
      0,
      1,
      0.2f,
      0.3f,
      true,
      0.25f,
      0.4f,
      0.3f,
      true,
      0.75f,
      0.4f,
      0.3f,
      0.6f,
      2,
      8 },
    { "Sub Wobble",
      { 0, 0, -12, 0, 1, 1, 0, 0 },
      { 0, 0.5f, 0, 0, 0.5f, 2, 0.1f, 0 },
      1,
      600,
      0.5f,
      0.2f,
      0.005f,
      0.2f,
      0.9f,
      0.2f,
      0.005f,
      0.2f,
      0.5f,
      0.2f,
      0,
      3,
      3,
      0.4f,
      false,
      0.5f,
      0.3f,
      0.3f,
      false,
      0.3f,
      0.5f,
      0.2f,
      0.75f,
      0,
      1 },
};

// Follows the table's length, twelve rows here, and so has to be declared after it.
constexpr int numPresets = (int) std::size (presets);
}

int InternalPluginHelpers::getNumTaboraPresets() { return numPresets; }

juce::String InternalPluginHelpers::getTaboraPresetName (int index)
{
    // Any index outside 0 to 11 gives an empty string, so a caller can't tell a bad index by an
    // error.
    return juce::isPositiveAndBelow (index, numPresets) ? juce::String (presets[index].name) : juce::String();
}

void InternalPluginHelpers::applyTaboraPreset (TaboraPlugin& synth, int index)
{
    // Checked before the first write, so a bad index leaves the synth wholly unchanged.
    if (! juce::isPositiveAndBelow (index, numPresets))
        return;

    using PresetWriting::setField;
    using PresetWriting::setParameter;
    const auto& p = presets[index];

    // setField deduces its type from both arguments, so the row's field and the synth's atomic
    // must match exactly; an int for an atomic float doesn't compile. setParameter gives no such
    // help: a wrong id simply does nothing at run time.
    setField (synth.osc1Wavetable, p.osc1.wavetable);
    setParameter (synth, "osc1Morph", p.osc1.morph);
    setField (synth.osc1Tune, p.osc1.tune);
    setField (synth.osc1Fine, p.osc1.fine);
    setParameter (synth, "osc1Level", p.osc1.level);
    setField (synth.osc1Unison, p.osc1.unison);
    setParameter (synth, "osc1Detune", p.osc1.detune);
    setParameter (synth, "osc1Pan", p.osc1.pan);

    // The split is the same as for the first oscillator: morph, level, detune and pan are
    // parameters, while wavetable, tune, fine and unison are settings.
    setField (synth.osc2Wavetable, p.osc2.wavetable);
    setParameter (synth, "osc2Morph", p.osc2.morph);
    setField (synth.osc2Tune, p.osc2.tune);
    setField (synth.osc2Fine, p.osc2.fine);
    setParameter (synth, "osc2Level", p.osc2.level);
    setField (synth.osc2Unison, p.osc2.unison);
    setParameter (synth, "osc2Detune", p.osc2.detune);
    setParameter (synth, "osc2Pan", p.osc2.pan);

    // Only the cutoff, resonance and envelope amount are parameters in this section. Both
    // envelopes are plain settings, so writing them sends no parameter notification.
    setField (synth.filterType, p.filterType);
    setParameter (synth, "filterFreq", p.filterFreq);
    setParameter (synth, "filterReso", p.filterReso);
    setParameter (synth, "filterEnvAmount", p.filterEnvAmount);
    setField (synth.ampAttack, p.ampAttack);
    setField (synth.ampDecay, p.ampDecay);
    setField (synth.ampSustain, p.ampSustain);
    setField (synth.ampRelease, p.ampRelease);
    setField (synth.filtAttack, p.filtAttack);
    setField (synth.filtDecay, p.filtDecay);
    setField (synth.filtSustain, p.filtSustain);
    setField (synth.filtRelease, p.filtRelease);

    // The stores are relaxed and independent, so a reader must not take a new lfoDest as a sign
    // that the new rate or depth has arrived too.
    setField (synth.lfoWave, p.lfoWave);
    setField (synth.lfoDest, p.lfoDest);
    setParameter (synth, "lfoRate", p.lfoRate);
    setParameter (synth, "lfoDepth", p.lfoDepth);

    setField (synth.chorusEnabled, p.chorusEnabled);
    setField (synth.chorusSpeed, p.chorusSpeed);
    setField (synth.chorusDepth, p.chorusDepth);
    setParameter (synth, "chorusMix", p.chorusMix);
    setField (synth.reverbEnabled, p.reverbEnabled);
    setField (synth.reverbSize, p.reverbSize);
    setField (synth.reverbDamping, p.reverbDamping);
    setParameter (synth, "reverbMix", p.reverbMix);
    setParameter (synth, "masterLevel", p.masterLevel);
    // These two go together in a row: the rows with mode 0 or 1 have one voice, those with mode 2
    // have four or eight.
    setField (synth.voiceMode, p.voiceMode);
    setField (synth.numVoices, p.numVoices);
}

void InternalPluginHelpers::loadRandomTaboraPreset (TaboraPlugin& synth)
{
    // Drawn from 0 to 11, so the name lookup below needs no check of its own. The last choice
    // isn't remembered, so the same sound can come up twice running.
    const int index = juce::Random::getSystemRandom().nextInt (numPresets);
    applyTaboraPreset (synth, index);
    KALVO_LOG_INFO ("Tabora: Loaded preset '%s'", presets[index].name);
}

} // namespace kalvo
