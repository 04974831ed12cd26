#include "platform/DenormalGuard.h"

namespace kalvo
{

void DenormalGuard::disableDenormalsOnThisThread() noexcept
{
    // On SSE this sets bits 15 (flush to zero) and 6 (denormals are zero) of MXCSR, keeping the rest.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);
}

void DenormalGuard::audioDeviceAboutToStart (juce::AudioIODevice*) { disableDenormalsOnThisThread(); }

void DenormalGuard::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                      int numOutputChannels, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext&) noexcept
{
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);

    disableDenormalsOnThisThread();
}

} // namespace kalvo
