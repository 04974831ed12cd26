#include "engine/plugins/VolumeAndPanPlugin.h"

namespace kalvo::engine
{

static constexpr float faderTopDb = 6.0f;
static constexpr float silenceDb = -100.0f;

float decibelsToVolumeFaderPosition (float dB) noexcept
{
    return dB > silenceDb ? juce::jlimit (0.0f, 1.0f, std::exp ((dB - faderTopDb) / 20.0f)) : 0.0f;
}

float volumeFaderPositionToDB (float position) noexcept
{
    return position > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log (position) + faderTopDb) : silenceDb;
}

VolumeAndPanPlugin::VolumeAndPanPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    volume.referTo (state, "volume", nullptr, decibelsToVolumeFaderPosition (0.0f));
    pan.referTo (state, "pan", nullptr, 0.0f);

    volParam = addParam ("volume", "Volume", { 0.0f, 1.0f }, decibelsToVolumeFaderPosition (0.0f));
    volParam->setConversions ([] (float v) { return juce::Decibels::toString (volumeFaderPositionToDB (v), 1); },
                              [] (const juce::String& s) { return decibelsToVolumeFaderPosition (s.getFloatValue()); });
    panParam = addParam ("pan", "Pan", { -1.0f, 1.0f }, 0.0f);

    volParam->attachToCurrentValue (volume);
    panParam->attachToCurrentValue (pan);
}

VolumeAndPanPlugin::~VolumeAndPanPlugin()
{
    volParam->detachFromCurrentValue();
    panParam->detachFromCurrentValue();
}

void VolumeAndPanPlugin::setVolumeDb (float dB)
{
    volParam->setParameter (decibelsToVolumeFaderPosition (dB), juce::sendNotification);
}
void VolumeAndPanPlugin::setSliderPos (float position)
{
    volParam->setParameter (juce::jlimit (0.0f, 1.0f, position), juce::sendNotification);
}
void VolumeAndPanPlugin::setPan (float newPan)
{
    panParam->setParameter (juce::jlimit (-1.0f, 1.0f, newPan), juce::sendNotification);
}

void VolumeAndPanPlugin::targetGains (float& left, float& right) noexcept
{
    auto gain = gainFromPosition.get (
        volParam->getCurrentModulatedValue(),
        [] (float position) { return juce::Decibels::decibelsToGain (volumeFaderPositionToDB (position), silenceDb); });
    auto p = panParam->getCurrentModulatedValue();
    left = gain * (p > 0.0f ? 1.0f - p : 1.0f);
    right = gain * (p < 0.0f ? 1.0f + p : 1.0f);
}

void VolumeAndPanPlugin::initialise (const PluginInitialisationInfo&) { targetGains (lastGainL, lastGainR); }

void VolumeAndPanPlugin::reset() noexcept { targetGains (lastGainL, lastGainR); }

void VolumeAndPanPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    float left, right;
    targetGains (left, right);
    auto& buffer = *rc.destBuffer;

    if (buffer.getNumChannels() == 1)
        right = left;

    const float targets[2] = { left, right };
    const float starts[2] = { lastGainL, lastGainR };

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        if (juce::approximatelyEqual (starts[c], targets[c]))
            buffer.applyGain (c, rc.bufferStartSample, rc.bufferNumSamples, targets[c]);
        else
            buffer.applyGainRamp (c, rc.bufferStartSample, rc.bufferNumSamples, starts[c], targets[c]);
    }

    lastGainL = left;
    lastGainR = right;
}

} // namespace kalvo::engine
