/*
 * Turns a fader position and a pan into left and right gains and applies them as one ramp per
 * block. Each block ramps from the gains in lastGains to the current targets, then stores those
 * targets as the next block's start. Setters only change the parameters; the audio side picks the
 * new values up when it next asks for its targets.
 */
#include "engine/plugins/VolumeAndPanPlugin.h"

namespace kalvo::engine
{

static constexpr float faderTopDb = 6.0f;
static constexpr float silenceDb = -100.0f;

float decibelsToVolumeFaderPosition (float dB) noexcept
{
    // The curve uses the natural exponential: 6 dB gives 1, 0 dB gives exp (-0.3), about 0.74, and
    // louder values stay at 1.
    return dB > silenceDb ? juce::jlimit (0.0f, 1.0f, std::exp ((dB - faderTopDb) / 20.0f)) : 0.0f;
}

float volumeFaderPositionToDB (float position) noexcept
{
    // Position 0.5 gives about -7.9 dB. Positions below about 0.005 would fall under -100 dB and
    // are held there, which targetGains turns into a gain of 0.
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

VolumeAndPanPlugin::SideGains VolumeAndPanPlugin::targetGains() noexcept
{
    return targets.get (
        *this,
        [this]
        {
            auto gain = gainFromPosition.get (
                volParam->getCurrentModulatedValue(), [] (float position)
                { return juce::Decibels::decibelsToGain (volumeFaderPositionToDB (position), silenceDb); });
            auto p = panParam->getCurrentModulatedValue();
            // With a gain of 1, pan 0.5 gives left 0.5 and right 1; pan -0.25 gives left 1 and
            // right 0.75.
            return SideGains { gain * (p > 0.0f ? 1.0f - p : 1.0f), gain * (p < 0.0f ? 1.0f + p : 1.0f) };
        });
}

void VolumeAndPanPlugin::initialise (const PluginInitialisationInfo&) { lastGains = targetGains(); }

// Starting from the current targets keeps the next block from ramping out of stale gains.
void VolumeAndPanPlugin::reset() noexcept { lastGains = targetGains(); }

StereoGainRamp VolumeAndPanPlugin::takeBlockGains (int numChannels) noexcept
{
    auto target = targetGains();

    // A mono buffer has only the left gain to use, so right follows it, in lastGains too.
    if (numChannels == 1)
        target.right = target.left;

    StereoGainRamp ramp;
    const float targets[2] = { target.left, target.right };
    const float starts[2] = { lastGains.left, lastGains.right };

    for (int c = 0; c < 2; ++c)
    {
        // A change too small to hear is applied at once.
        ramp.start[c] = juce::approximatelyEqual (starts[c], targets[c]) ? targets[c] : starts[c];
        ramp.end[c] = targets[c];
    }

    // Every call moves the ramp on, so call this once per block: a second call with unchanged
    // parameters returns a flat ramp.
    lastGains = target;
    return ramp;
}

void VolumeAndPanPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    // Returning before takeBlockGains leaves a pending gain change for the next block that has
    // samples.
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    takeBlockGains (rc.destBuffer->getNumChannels())
        .applyTo (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples);
}

} // namespace kalvo::engine
