/*
 * Holds the factory sounds for LirunePlugin as one constant table and writes a chosen row into the
 * plug-in. A row mixes automatable values, plain settings and a lyric, and applyLirunePreset sends
 * each to its own destination. The random loader picks an index and uses the same path, so both
 * give identical results for a row. Public functions check the index they are given, and an index
 * outside the table yields an empty name or no change.
 */
#include "audio/presets/InternalPluginHelpers.h"

#include "audio/lirune/LirunePlugin.h"
#include "audio/presets/PresetWriting.h"
#include "base/Logger.h"

namespace kalvo
{

namespace
{
// The field order is the column order of the table, and most neighbours are floats. Moving or
// inserting a field without changing the rows would therefore usually compile and shift the values
// silently.
struct LirunePreset
{
    const char* name;
    int voiceType; // 0 Soprano, 1 Alto, 2 Tenor, 3 Bass, 4 Whisper, 5 Robot
    float breathiness, vibrato, vibratoRate, formantShift;
    float ampAttack, ampDecay, ampSustain, ampRelease;
    float phonemeSpeed, consonantSharpness, vowelBlend;
    bool chorusEnabled;
    float chorusSpeed, chorusDepth, chorusMix;
    bool reverbEnabled;
    float reverbSize, reverbDamping, reverbMix;
    float masterLevel;
    int voiceMode, numVoices;
    const char* lyric;
};

// Line breaks inside the rows do not follow the field groups, so count by position. "Bass" reads:
// voice type 3, breathiness 0.05, vibrato 0.25 at rate 4.5, formant shift -0.2, then attack 0.03,
// decay 0.15, sustain 0.8 and release 0.4.
const LirunePreset presets[] = {
    { "Soprano", 0,     0.05f, 0.4f,  5.5f,
      0.3f,      0.01f, 0.1f,  0.85f, 0.4f,
      1,         0.5f,  0.5f,  true,  0.4f,
      0.3f,      0.25f, true,  0.5f,  0.4f,
      0.25f,     0.95f, 2,     6,     "la la la do re mi" },
    { "Alto", 1,    0.08f, 0.35f, 5.0f, 0.1f, 0.02f, 0.1f,  0.85f, 0.4f, 1, 0.5f,         0.5f,
      true,   0.4f, 0.3f,  0.2f,  true, 0.5f, 0.4f,  0.25f, 0.9f,  2,    6, "ah oh ah oh" },
    { "Tenor", 2,     0.06f, 0.3f,  5.2f,
      0,       0.02f, 0.1f,  0.85f, 0.35f,
      1,       0.5f,  0.5f,  false, 0.5f,
      0.3f,    0.3f,  true,  0.5f,  0.5f,
      0.2f,    0.8f,  2,     6,     "do re mi fa sol la" },
    { "Bass", 3,    0.05f, 0.25f, 4.5f, -0.2f, 0.03f, 0.15f, 0.8f,  0.4f, 0.9f, 0.5f,      0.5f,
      false,  0.5f, 0.3f,  0.3f,  true, 0.6f,  0.5f,  0.2f,  0.75f, 2,    4,    "da da da" },
    { "Whisper", 4,     0.9f, 0,     5.0f,
      0,         0.05f, 0.2f, 0.7f,  0.5f,
      0.8f,      0.4f,  0.5f, false, 0.5f,
      0.3f,      0.3f,  true, 0.5f,  0.5f,
      0.3f,      0.9f,  2,    6,     "[sh] [s] [h aa] [sh]" },
    { "Robot", 5,      0,     0,     0,
      0,       0.001f, 0.05f, 0.9f,  0.05f,
      2,       0.8f,   0.1f,  false, 0.5f,
      0.3f,    0.3f,   false, 0.3f,  0.5f,
      0.2f,    0.8f,   2,     8,     "[aa] [iy] [uw] [eh] [ao]" },
    { "Choir Pad", 0,    0.15f, 0.25f, 4.8f,
      0.1f,        0.6f, 0.5f,  0.8f,  1.2f,
      0.6f,        0.3f, 0.7f,  true,  0.3f,
      0.5f,        0.4f, true,  0.8f,  0.4f,
      0.35f,       0.8f, 2,     8,     "[aa>ow] [ow>iy] [iy>aa]" },
    { "Gregorian", 3,    0.08f, 0.1f, 4.0f, -0.1f, 0.15f, 0.3f, 0.85f, 0.8f, 0.7f, 0.4f,          0.6f,
      false,       0.5f, 0.3f,  0.3f, true, 0.9f,  0.3f,  0.4f, 0.7f,  2,    4,    "do mi sol do" },
    { "Ethereal", 0,    0.3f, 0.4f, 5.5f,
      0.4f,       0.8f, 0.6f, 0.7f, 2.0f,
      0.5f,       0.3f, 0.8f, true, 0.25f,
      0.6f,       0.4f, true, 0.9f, 0.3f,
      0.45f,      0.8f, 2,    8,    "[iy>aa] [aa>uw] [uw>iy]" },
    { "Beatbox", 2,      0.2f,  0,     5.0f,
      0,         0.001f, 0.08f, 0,     0.05f,
      2.5f,      0.9f,   0.2f,  false, 0.5f,
      0.3f,      0.3f,   false, 0.3f,  0.5f,
      0.2f,      0.9f,   2,     8,     "[b ah] [t s] [k ah] [t s]" },
    { "Vowel Drone", 1,    0.1f, 0.2f, 4.0f, 0,    0.5f, 0.3f, 0.9f,  1.5f, 0.5f, 0.5f, 0.5f,
      true,          0.2f, 0.4f, 0.3f, true, 0.7f, 0.4f, 0.3f, 0.85f, 2,    4,    "ah_" },
    { "Chant", 2,    0.07f,           0.15f, 4.5f, -0.05f, 0.05f, 0.2f, 0.85f, 0.4f, 1.2f,
      0.6f,    0.5f, false,           0.5f,  0.3f, 0.3f,   true,  0.7f, 0.5f,  0.3f, 0.75f,
      2,       6,    "na ma na ma na" },
};

// Follows the table, now 12 rows. getFactoryPresetCount states 12 for "lirune" separately: if a
// row is added only here, the random loader can pick it but applyFactoryPreset refuses it.
constexpr int numPresets = (int) std::size (presets);
}

int InternalPluginHelpers::getNumLirunePresets() { return numPresets; }

// The range test accepts 0 as well, so valid indices run from 0 to 11.
juce::String InternalPluginHelpers::getLirunePresetName (int index)
{
    return juce::isPositiveAndBelow (index, numPresets) ? juce::String (presets[index].name) : juce::String();
}

// Overwrites the whole sound and not just differences from the current one. The check comes before
// the first write, so a bad index cannot leave a half-applied preset.
void InternalPluginHelpers::applyLirunePreset (LirunePlugin& voice, int index, int lyricStateIndex)
{
    if (! juce::isPositiveAndBelow (index, numPresets))
        return;

    using PresetWriting::setField;
    using PresetWriting::setParameter;
    const auto& p = presets[index];

    setField (voice.voiceType, p.voiceType);
    // Parameters are addressed by their id text. The compiler cannot check these strings, so
    // renaming a parameter in the plug-in means changing it here too.
    setParameter (voice, "breathiness", p.breathiness);
    setParameter (voice, "vibrato", p.vibrato);
    setParameter (voice, "vibratoRate", p.vibratoRate);
    setParameter (voice, "formantShift", p.formantShift);
    setParameter (voice, "ampAttack", p.ampAttack);
    setParameter (voice, "ampDecay", p.ampDecay);
    setParameter (voice, "ampSustain", p.ampSustain);
    setParameter (voice, "ampRelease", p.ampRelease);
    setParameter (voice, "phonemeSpeed", p.phonemeSpeed);
    setParameter (voice, "consonantSharpness", p.consonantSharpness);
    setParameter (voice, "vowelBlend", p.vowelBlend);
    // Chorus and reverb values are written even when the effect is off. "Tenor" has its chorus
    // disabled but still stores speed 0.5, depth 0.3 and mix 0.3, which are in place if the user
    // switches it on.
    setField (voice.chorusEnabled, p.chorusEnabled);
    setField (voice.chorusSpeed, p.chorusSpeed);
    setField (voice.chorusDepth, p.chorusDepth);
    setParameter (voice, "chorusMix", p.chorusMix);
    setField (voice.reverbEnabled, p.reverbEnabled);
    setField (voice.reverbSize, p.reverbSize);
    setField (voice.reverbDamping, p.reverbDamping);
    setParameter (voice, "reverbMix", p.reverbMix);
    setParameter (voice, "masterLevel", p.masterLevel);
    setField (voice.voiceMode, p.voiceMode);
    setField (voice.numVoices, p.numVoices);

    // A row with an empty lyric would leave the state's current text alone. At present each row
    // has one, so applying a preset replaces the text of the given state.
    if (juce::String (p.lyric).isNotEmpty())
        voice.setLyricStateText (lyricStateIndex, p.lyric);
}

void InternalPluginHelpers::loadRandomLirunePreset (LirunePlugin& voice)
{
    // nextInt excludes its argument, so the result is 0 to 11. That is why the log line below may
    // index the table without a check.
    const int index = juce::Random::getSystemRandom().nextInt (numPresets);
    applyLirunePreset (voice, index, 0);
    KALVO_LOG_INFO ("Lirune: Loaded preset '%s'", presets[index].name);
}

} // namespace kalvo
