/*
 * Filters audio through four bands, each set by a frequency, a gain and a Q. The constructor
 * builds the twelve parameters from tables and ties each to a value stored in the state; before a
 * block is processed their modulated values are pushed into the equaliser. The band order low, mid
 * 1, mid 2, high is shared by the tables here and is also the index given to setBand(), so the
 * rows must stay in step.
 */
#include "engine/plugins/EqualiserPlugin.h"

namespace kalvo::engine
{

namespace
{
constexpr float defaultQ = 0.5f;
constexpr float defaultFrequencies[] = { 80.0f, 3000.0f, 5000.0f, 17000.0f };

juce::NormalisableRange<float> frequencyRange()
{
    juce::NormalisableRange<float> r (20.0f, 20000.0f);
    // Puts 1000 Hz at the middle of the normalised range, so 0.5 means 1000 Hz; without the skew
    // it would be 10010 Hz, and the low octaves would be squeezed into a sliver of a control's
    // travel.
    r.setSkewForCentre (1000.0f);
    return r;
}
}

EqualiserPlugin::EqualiserPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    struct BandIds
    {
        const char* prefix;
        const char* freqID;
        const char* gainID;
        const char* qID;
        const char* name;
    };
    const BandIds ids[] = {
        { "lo", "Low-pass freq", "Low-pass gain", "Low-pass Q", "Low" },
        { "mid1", "Mid freq 1", "Mid gain 1", "Mid Q 1", "Mid 1" },
        { "mid2", "Mid freq 2", "Mid gain 2", "Mid Q 2", "Mid 2" },
        { "hi", "High-pass freq", "High-pass gain", "High-pass Q", "High" },
    };

    // Rows are bands and columns are frequency, gain, Q. The entries are pointers to the members,
    // so that the loop fills the members themselves; params needs this too, as its Ptr members are
    // still null here.
    juce::CachedValue<float>* values[4][3] = { { &loFreqValue, &loGainValue, &loQValue },
                                               { &midFreqValue1, &midGainValue1, &midQValue1 },
                                               { &midFreqValue2, &midGainValue2, &midQValue2 },
                                               { &hiFreqValue, &hiGainValue, &hiQValue } };
    AutomatableParameter::Ptr* params[4][3] = { { &loFreq, &loGain, &loQ },
                                                { &midFreq1, &midGain1, &midQ1 },
                                                { &midFreq2, &midGain2, &midQ2 },
                                                { &hiFreq, &hiGain, &hiQ } };

    for (int b = 0; b < 4; ++b)
    {
        const juce::String prefix (ids[b].prefix), name (ids[b].name);

        values[b][0]->referTo (state, prefix + "Freq", nullptr, defaultFrequencies[b]);
        values[b][1]->referTo (state, prefix + "Gain", nullptr, 0.0f);
        values[b][2]->referTo (state, prefix + "Q", nullptr, defaultQ);

        *params[b][0] = addParam (ids[b].freqID, name + " Freq", frequencyRange(), defaultFrequencies[b], "Hz");
        *params[b][1] = addParam (ids[b].gainID, name + " Gain", { -20.0f, 20.0f }, 0.0f, "dB");
        *params[b][2] = addParam (ids[b].qID, name + " Q", { 0.1f, 4.0f }, defaultQ);

        for (int k = 0; k < 3; ++k)
            (*params[b][k])->attachToCurrentValue (*values[b][k]);
    }
}

EqualiserPlugin::~EqualiserPlugin()
{
    // The cached values are members and are destroyed after this body, ahead of the base class, so
    // the parameters let go of them first.
    for (auto& p : getAutomatableParameters())
        p->detachFromCurrentValue();
}

void EqualiserPlugin::resetToDefault()
{
    const AutomatableParameter::Ptr freqs[] = { loFreq, midFreq1, midFreq2, hiFreq };
    const AutomatableParameter::Ptr gains[] = { loGain, midGain1, midGain2, hiGain };
    const AutomatableParameter::Ptr qs[] = { loQ, midQ1, midQ2, hiQ };

    for (int b = 0; b < 4; ++b)
    {
        freqs[b]->setParameter (defaultFrequencies[b], juce::sendNotification);
        gains[b]->setParameter (0.0f, juce::sendNotification);
        qs[b]->setParameter (defaultQ, juce::sendNotification);
    }
}

void EqualiserPlugin::pushBandsToEqualiser() noexcept
{
    const AutomatableParameter* bands[4][3] = { { loFreq.get(), loGain.get(), loQ.get() },
                                                { midFreq1.get(), midGain1.get(), midQ1.get() },
                                                { midFreq2.get(), midGain2.get(), midQ2.get() },
                                                { hiFreq.get(), hiGain.get(), hiQ.get() } };

    for (int b = 0; b < 4; ++b)
        equaliser.setBand (b, { bands[b][0]->getCurrentModulatedValue(), bands[b][1]->getCurrentModulatedValue(),
                                bands[b][2]->getCurrentModulatedValue() });
}

void EqualiserPlugin::initialise (const PluginInitialisationInfo& info)
{
    // Sets the bands before prepare(), so that the equaliser is prepared with the current settings
    // and not with earlier ones.
    pushBandsToEqualiser();
    equaliser.prepare (info.sampleRate);
}

void EqualiserPlugin::reset() noexcept { equaliser.reset(); }

void EqualiserPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    pushBandsToEqualiser();
    equaliser.process (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples);
}

} // namespace kalvo::engine
