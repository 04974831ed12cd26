/*
 * Holds a fixed table of sounds for the four-oscillator synth and copies one of them into a synth
 * on request. The name and apply calls check their index against the table, so a bad index gives
 * an empty name or leaves the synth alone. Applying a row goes oscillator by oscillator, then
 * through filter, envelopes, level and voices; some values go through PresetWriting::setParameter,
 * the rest are assigned to the synth's own members. The random load uses the same apply path and
 * logs the name.
 */
#include "audio/presets/InternalPluginHelpers.h"

#include "audio/presets/PresetWriting.h"
#include "base/Logger.h"
#include "engine/plugins/FourOscPlugin.h"

namespace kalvo
{

namespace
{
struct Oscillator
{
    int waveShape; // 0 off, 1 sine, 2 square, 3 saw, 4 triangle, 5 noise
    float levelDb, tune, fineTune, pulseWidth;
};

// Fills the slots a preset doesn't use. They are written like the others, so an oscillator left on
// by the previous preset is switched off instead of sounding on.
constexpr Oscillator off { 0, -100, 0, 0, 0.5f };

/** In the four-oscillator synth's own units: the cutoff as a note number, resonance and
    sustain levels in percent, levels in dB. */
struct QuadrelPreset
{
    // Rows are filled by position, so this order must match the table. Swapping two float fields
    // here would still compile and give the presets wrong values.
    const char* name;
    Oscillator oscillators[4];
    int filterType; // 0 off, 1 low, 2 high, 3 band pass, 4 notch
    float filterFreq, filterResonance, filterAmount;
    float ampAttack, ampDecay, ampSustain, ampRelease;
    float filterAttack, filterDecay, filterSustain, filterRelease;
    float masterLevelDb;
    int voiceMode, voices;
};

// In Pluck the second saw sits 3 dB below the first with a fine tune of 8, and an amp sustain of 0
// lets a held note die away after the 0.25 decay.
const QuadrelPreset presets[] = {
    { "Pluck",
      { { 3, -6, 0, 0, 0.5f }, { 3, -9, 0, 8, 0.5f }, off, off },
      1,
      85,
      15,
      0.4f,
      0.001f,
      0.25f,
      0,
      0.15f,
      0.001f,
      0.3f,
      10,
      0.2f,
      -6,
      2,
      8 },
    { "Velvet",
      { { 4, -6, 0, 0, 0.5f }, { 1, -9, 12, 0, 0.5f }, off, off },
      1,
      75,
      10,
      0.2f,
      0.2f,
      0.5f,
      80,
      0.8f,
      0.3f,
      0.6f,
      50,
      0.8f,
      -8,
      2,
      8 },
    { "Blade",
      { { 3, -6, 0, -10, 0.5f }, { 3, -6, 0, 10, 0.5f }, { 2, -12, -12, 0, 0.5f }, off },
      1,
      95,
      30,
      0.3f,
      0.005f,
      0.3f,
      70,
      0.2f,
      0.005f,
      0.4f,
      40,
      0.3f,
      -9,
      2,
      8 },
    { "Glass",
      { { 1, -6, 0, 0, 0.5f }, { 4, -12, 19, 0, 0.5f }, { 1, -18, 24, 5, 0.5f }, off },
      1,
      110,
      5,
      0.1f,
      0.001f,
      1.0f,
      0,
      1.2f,
      0.001f,
      0.8f,
      20,
      1.0f,
      -8,
      2,
      8 },
    { "Drift",
      { { 3, -8, 0, -7, 0.5f }, { 3, -8, 0, 7, 0.5f }, { 4, -12, -12, 0, 0.5f }, off },
      1,
      80,
      20,
      0.25f,
      0.8f,
      0.8f,
      70,
      1.5f,
      1.0f,
      1.0f,
      50,
      1.5f,
      -10,
      2,
      8 },
    { "Ember",
      { { 2, -8, 0, 0, 0.3f }, { 3, -10, -12, 0, 0.5f }, off, off },
      1,
      70,
      35,
      0.4f,
      0.01f,
      0.4f,
      60,
      0.4f,
      0.01f,
      0.5f,
      30,
      0.4f,
      -8,
      2,
      8 },
    { "Frost",
      { { 4, -6, 0, 0, 0.5f }, { 1, -10, 7, 0, 0.5f }, { 5, -30, 0, 0, 0.5f }, off },
      2,
      60,
      10,
      0.2f,
      0.3f,
      0.6f,
      60,
      1.0f,
      0.2f,
      0.5f,
      40,
      1.0f,
      -9,
      2,
      8 },
    { "Volt",
      { { 2, -6, 0, 0, 0.2f }, { 2, -8, 12, 3, 0.8f }, off, off },
      1,
      90,
      40,
      0.5f,
      0.001f,
      0.2f,
      60,
      0.15f,
      0.001f,
      0.25f,
      30,
      0.15f,
      -10,
      0,
      1 },
    { "Haze",
      { { 3, -10, 0, -12, 0.5f }, { 3, -10, 0, 12, 0.5f }, { 4, -12, 12, 0, 0.5f }, { 1, -14, -12, 0, 0.5f } },
      1,
      72,
      15,
      0.2f,
      1.2f,
      1.0f,
      80,
      2.0f,
      1.5f,
      1.5f,
      60,
      2.0f,
      -12,
      2,
      8 },
    { "Spark",
      { { 2, -6, 12, 0, 0.5f }, { 1, -9, 24, 0, 0.5f }, off, off },
      1,
      100,
      25,
      0.5f,
      0.001f,
      0.15f,
      0,
      0.1f,
      0.001f,
      0.1f,
      0,
      0.1f,
      -8,
      2,
      8 },
};

// Counted from the table, so the index checks and the random choice pick up a new row without
// another edit.
constexpr int numPresets = (int) std::size (presets);
constexpr int maxOscillators = 4;
}

int InternalPluginHelpers::getNumQuadrelPresets() { return numPresets; }

juce::String InternalPluginHelpers::getQuadrelPresetName (int index)
{
    // With ten rows, 0 to 9 give a name; -1 and 10 give an empty string.
    return juce::isPositiveAndBelow (index, numPresets) ? juce::String (presets[index].name) : juce::String();
}

void InternalPluginHelpers::applyQuadrelPreset (engine::FourOscPlugin& synth, int index)
{
    if (! juce::isPositiveAndBelow (index, numPresets))
        return;

    using PresetWriting::setParameter;
    const auto& p = presets[index];

    // Bounded by the row's four entries and by the synth's own oscillator list, so neither is read
    // past its end.
    for (int i = 0; i < juce::jmin (maxOscillators, synth.oscParams.size()); ++i)
    {
        const auto& o = p.oscillators[i];
        // Parameter ids count from 1: i = 0 writes level1, tune1, fineTune1 and pulseWidth1. A
        // misspelt id would be skipped without a message.
        const juce::String n (i + 1);
        synth.oscParams[i]->waveShapeValue = o.waveShape;
        setParameter (synth, "level" + n, o.levelDb);
        setParameter (synth, "tune" + n, o.tune);
        setParameter (synth, "fineTune" + n, o.fineTune);
        setParameter (synth, "pulseWidth" + n, o.pulseWidth);
    }

    synth.filterTypeValue = p.filterType;
    setParameter (synth, "filterFreq", p.filterFreq);
    setParameter (synth, "filterResonance", p.filterResonance);
    setParameter (synth, "filterAmount", p.filterAmount);
    setParameter (synth, "ampAttack", p.ampAttack);
    setParameter (synth, "ampDecay", p.ampDecay);
    setParameter (synth, "ampSustain", p.ampSustain);
    setParameter (synth, "ampRelease", p.ampRelease);
    setParameter (synth, "filterAttack", p.filterAttack);
    setParameter (synth, "filterDecay", p.filterDecay);
    setParameter (synth, "filterSustain", p.filterSustain);
    setParameter (synth, "filterRelease", p.filterRelease);
    setParameter (synth, "masterLevel", p.masterLevelDb);
    synth.voiceModeValue = p.voiceMode;
    synth.voicesValue = p.voices;
}

void InternalPluginHelpers::loadRandomQuadrelPreset (engine::FourOscPlugin& synth)
{
    // nextInt gives 0 to numPresets - 1, so the index is valid for the apply call and for the
    // unchecked name lookup in the log line.
    const int index = juce::Random::getSystemRandom().nextInt (numPresets);
    applyQuadrelPreset (synth, index);
    KALVO_LOG_INFO ("Quadrel: Loaded preset '%s'", presets[index].name);
}

} // namespace kalvo
