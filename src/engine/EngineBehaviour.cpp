/*
 * Fills the list of audio back ends: JACK before ALSA on Linux, JUCE's own list on other
 * platforms.
 */
#include "engine/EngineBehaviour.h"

namespace kalvo::engine
{

void EngineBehaviour::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
#if JUCE_LINUX
    // JUCE returns null for a back end that was not built in.
    for (auto* type : { juce::AudioIODeviceType::createAudioIODeviceType_JACK(),
                        juce::AudioIODeviceType::createAudioIODeviceType_ALSA() })
        if (type != nullptr)
            types.add (type);
#else
    juce::AudioDeviceManager().createAudioDeviceTypes (types);
#endif
}

} // namespace kalvo::engine
