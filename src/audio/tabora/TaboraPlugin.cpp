/*
 * Holds a synth's settings as atomics and connects them to the places that use them. The patchKeys
 * table drives saving, restoring and lookup by name; the constructor exposes sixteen of the
 * settings as plug-in parameters; copySettingsForBlock gathers the values the voices need into
 * blockSettings, whose address each voice receives at construction. A restored patch goes through
 * the table first and then through the parameters, in parameterOrder.
 */
#include "audio/tabora/TaboraPlugin.h"

#include "audio/PatchSettingKey.h"
#include "base/Logger.h"

#include <cmath>

namespace kalvo
{

namespace
{
using Key = PatchSettingKey<TaboraPlugin>;
using P = TaboraPlugin;

// Upper limit for the attack, decay and release times of both envelopes in patchKeys; the sustain
// entries are levels and end at 1.
constexpr double maxEnvelopeSeconds = 60.0;

// In saved order. Ranges keep a damaged patch playable; every value an editor or preset sets lies inside them.
const Key patchKeys[] = {
    { "osc1Wavetable", &P::osc1Wavetable, nullptr, nullptr, 0, 0, 7 },
    { "osc1Morph", nullptr, &P::osc1Morph, nullptr, 0, 0, 1 },
    { "osc1Tune", nullptr, &P::osc1Tune, nullptr, 0, -48, 48 },
    { "osc1Fine", nullptr, &P::osc1Fine, nullptr, 0, -100, 100 },
    { "osc1Level", nullptr, &P::osc1Level, nullptr, 1, 0, 1 },
    { "osc1Unison", &P::osc1Unison, nullptr, nullptr, 1, 1, 4 },
    { "osc1Detune", nullptr, &P::osc1Detune, nullptr, 0, 0, 1 },
    { "osc1Pan", nullptr, &P::osc1Pan, nullptr, 0, -1, 1 },
    { "osc2Wavetable", &P::osc2Wavetable, nullptr, nullptr, 0, 0, 7 },
    { "osc2Morph", nullptr, &P::osc2Morph, nullptr, 0.5, 0, 1 },
    { "osc2Tune", nullptr, &P::osc2Tune, nullptr, 0, -48, 48 },
    { "osc2Fine", nullptr, &P::osc2Fine, nullptr, 0, -100, 100 },
    { "osc2Level", nullptr, &P::osc2Level, nullptr, 0, 0, 1 },
    { "osc2Unison", &P::osc2Unison, nullptr, nullptr, 1, 1, 4 },
    { "osc2Detune", nullptr, &P::osc2Detune, nullptr, 0, 0, 1 },
    { "osc2Pan", nullptr, &P::osc2Pan, nullptr, 0, -1, 1 },
    { "filterType", &P::filterType, nullptr, nullptr, 1, -1000, 1000 },
    { "filterFreq", nullptr, &P::filterFreq, nullptr, 8000, 20, 20000 },
    { "filterReso", nullptr, &P::filterReso, nullptr, 0, 0, 1 },
    { "filterEnvAmount", nullptr, &P::filterEnvAmount, nullptr, 0.3, 0, 1 },
    { "ampAttack", nullptr, &P::ampAttack, nullptr, 0.01, 0, maxEnvelopeSeconds },
    { "ampDecay", nullptr, &P::ampDecay, nullptr, 0.1, 0, maxEnvelopeSeconds },
    { "ampSustain", nullptr, &P::ampSustain, nullptr, 0.8, 0, 1 },
    { "ampRelease", nullptr, &P::ampRelease, nullptr, 0.3, 0, maxEnvelopeSeconds },
    { "filtAttack", nullptr, &P::filtAttack, nullptr, 0.01, 0, maxEnvelopeSeconds },
    { "filtDecay", nullptr, &P::filtDecay, nullptr, 0.3, 0, maxEnvelopeSeconds },
    { "filtSustain", nullptr, &P::filtSustain, nullptr, 0.5, 0, 1 },
    { "filtRelease", nullptr, &P::filtRelease, nullptr, 0.3, 0, maxEnvelopeSeconds },
    { "lfoWave", &P::lfoWave, nullptr, nullptr, 0, -1000, 1000 },
    { "lfoDest", &P::lfoDest, nullptr, nullptr, 0, -1000, 1000 },
    { "lfoRate", nullptr, &P::lfoRate, nullptr, 2, 0.01, 50 },
    { "lfoDepth", nullptr, &P::lfoDepth, nullptr, 0, 0, 1 },
    { "chorusEnabled", nullptr, nullptr, &P::chorusEnabled, 0 },
    { "chorusSpeed", nullptr, &P::chorusSpeed, nullptr, 0.5, 0, 20 },
    { "chorusDepth", nullptr, &P::chorusDepth, nullptr, 0.3, 0, 1 },
    { "chorusMix", nullptr, &P::chorusMix, nullptr, 0.3, 0, 1 },
    { "reverbEnabled", nullptr, nullptr, &P::reverbEnabled, 0 },
    { "reverbSize", nullptr, &P::reverbSize, nullptr, 0.5, 0, 1 },
    { "reverbDamping", nullptr, &P::reverbDamping, nullptr, 0.5, 0, 1 },
    { "reverbMix", nullptr, &P::reverbMix, nullptr, 0.3, 0, 1 },
    { "masterLevel", nullptr, &P::masterLevel, nullptr, 0.7, 0, 1 },
    // A patch without a trim keeps the synth's own gain; 1.0 would play it 10 dB too loud.
    { "outputTrim", nullptr, &P::outputTrim, nullptr, TaboraPlugin::defaultOutputTrim, 0, 1 },
    { "voiceMode", &P::voiceMode, nullptr, nullptr, 2, 0, 2 },
    { "numVoices", &P::numVoices, nullptr, nullptr, 8, 1, 16 },
};

// The order in which a restored patch sets the parameters.
const char* const parameterOrder[] = { "osc1Morph",  "osc1Level",  "osc1Detune",      "osc1Pan",
                                       "osc2Morph",  "osc2Level",  "osc2Detune",      "osc2Pan",
                                       "filterFreq", "filterReso", "filterEnvAmount", "lfoRate",
                                       "lfoDepth",   "chorusMix",  "reverbMix",       "masterLevel" };

juce::NormalisableRange<float> cutoffRange()
{
    // 1000 Hz in the middle of the control.
    juce::NormalisableRange<float> r (20.0f, 20000.0f);
    // JUCE raises the proportion of the range to the power of the skew, so solving (980 / 19980) ^
    // skew = 0.5 puts 1000 Hz at the centre. The skew comes to about 0.23, and a quarter of the
    // control's travel gives about 68 Hz.
    r.skew = (float) (std::log (0.5) / std::log (980.0 / 19980.0));
    return r;
}
}

TaboraPlugin::TaboraPlugin (const engine::PluginCreationInfo& info)
    : BuiltInSynth (info, "TaboraPlugin", defaultOutputTrim), bank (WavetableBank::get())
{
    // The voices get the address of blockSettings, which copySettingsForBlock later overwrites in
    // place, so binding once is enough. The object must stay a member that outlives their use of
    // it.
    for (auto& v : voices.getVoices())
        v.bind (&blockSettings, &bank);

    const juce::NormalisableRange<float> unit (0.0f, 1.0f), bipolar (-1.0f, 1.0f);
    // Each parameter is linked to the same atomic that patchKeys names, under the same id. The ids
    // appear again in parameterOrder, so a rename has to be made in all three places, and it also
    // changes the key under which patches are saved. The ranges match those in patchKeys; widening
    // only one of them would let a patch and its parameter disagree. Settings such as tuning,
    // wavetable choice and envelope times are not registered here and reach the synth through
    // their atomics alone.
    addPluginParameter ("osc1Morph", "Osc 1 Morph", unit, osc1Morph, true);
    addPluginParameter ("osc2Morph", "Osc 2 Morph", unit, osc2Morph, true);
    addPluginParameter ("osc1Level", "Osc 1 Level", unit, osc1Level, true);
    addPluginParameter ("osc2Level", "Osc 2 Level", unit, osc2Level, true);
    addPluginParameter ("osc1Detune", "Osc 1 Detune", unit, osc1Detune, false);
    addPluginParameter ("osc2Detune", "Osc 2 Detune", unit, osc2Detune, false);
    addPluginParameter ("osc1Pan", "Osc 1 Pan", bipolar, osc1Pan, true);
    addPluginParameter ("osc2Pan", "Osc 2 Pan", bipolar, osc2Pan, true);
    // The only parameter with a skewed range; a linear one would squeeze everything below 1000 Hz
    // into the first twentieth of the control.
    addPluginParameter ("filterFreq", "Filter Freq", cutoffRange(), filterFreq, true);
    addPluginParameter ("filterReso", "Filter Reso", unit, filterReso, false);
    addPluginParameter ("filterEnvAmount", "Filter Env Amount", unit, filterEnvAmount, false);
    addPluginParameter ("lfoRate", "LFO Rate", { 0.01f, 50.0f }, lfoRate, false);
    addPluginParameter ("lfoDepth", "LFO Depth", unit, lfoDepth, false);
    addPluginParameter ("chorusMix", "Chorus Mix", unit, chorusMix, false);
    addPluginParameter ("reverbMix", "Reverb Mix", unit, reverbMix, false);
    addPluginParameter ("masterLevel", "Master Level", unit, masterLevel, true);

    KALVO_LOG_INFO ("TaboraPlugin: Wavetable bank generated");
}

// Has to happen in this body: the members of this class are destroyed before the base destructor
// runs, and the parameters are linked to atomics that belong to the plug-in.
TaboraPlugin::~TaboraPlugin() { detachLinkedParameters(); }

// Gives a block one fixed value per setting, however often the editor or automation writes
// meanwhile. Relaxed loads are enough because no setting guards other data; the copy is not one
// atomic step, though, so a patch restored during it can show old and new values side by side
// until the next copy. The chorus, reverb, voiceMode and numVoices settings are not part of it. A
// new setting that the voices read needs a line here as well as a row in patchKeys.
void TaboraPlugin::copySettingsForBlock() noexcept
{
    constexpr auto r = std::memory_order_relaxed;
    auto& s = blockSettings;

    // Filled by position, so the order here must follow the fields of the struct; two swapped
    // floats would still compile.
    s.osc1 = { osc1Wavetable.load (r), osc1Morph.load (r),  osc1Tune.load (r),   osc1Fine.load (r),
               osc1Level.load (r),     osc1Unison.load (r), osc1Detune.load (r), osc1Pan.load (r) };
    s.osc2 = { osc2Wavetable.load (r), osc2Morph.load (r),  osc2Tune.load (r),   osc2Fine.load (r),
               osc2Level.load (r),     osc2Unison.load (r), osc2Detune.load (r), osc2Pan.load (r) };
    s.filterType = filterType.load (r);
    s.filterFreq = filterFreq.load (r);
    s.filterReso = filterReso.load (r);
    s.filterEnvAmount = filterEnvAmount.load (r);
    s.ampAttack = ampAttack.load (r);
    s.ampDecay = ampDecay.load (r);
    s.ampSustain = ampSustain.load (r);
    s.ampRelease = ampRelease.load (r);
    s.filtAttack = filtAttack.load (r);
    s.filtDecay = filtDecay.load (r);
    s.filtSustain = filtSustain.load (r);
    s.filtRelease = filtRelease.load (r);
    s.lfoWave = lfoWave.load (r);
    s.lfoDest = lfoDest.load (r);
    s.lfoRate = lfoRate.load (r);
    s.lfoDepth = lfoDepth.load (r);
    s.masterLevel = masterLevel.load (r);
    s.outputTrim = outputTrim.load (r);
}

//==============================================================================
std::atomic<float>* TaboraPlugin::findFloatSetting (const juce::String& id)
{
    // The kalvo:: is needed because this member has the same name and would hide the free
    // function.
    return kalvo::findFloatSetting<TaboraPlugin> (patchKeys, *this, id);
}

juce::ValueTree TaboraPlugin::toValueTree() const
{
    juce::ValueTree patch (patchType);

    // Saving and restoring walk the same table, so one row covers both directions, and the order
    // of the rows is the order in the saved patch.
    for (const auto& key : patchKeys)
        key.write (*this, *this, patch);

    return patch;
}

void TaboraPlugin::fromValueTree (const juce::ValueTree& patch)
{
    // An invalid tree leaves the current sound as it is.
    if (! patch.isValid())
        return;

    for (const auto& key : patchKeys)
        key.read (*this, patch);

    // Comes after the loop, when every setting already has its restored value. The loop writes the
    // atomics directly; without this step the linked parameters could still stand at their values
    // from before the patch.
    setParametersFromPatch<TaboraPlugin> (patchKeys, *this, patch, parameterOrder);
}

} // namespace kalvo
