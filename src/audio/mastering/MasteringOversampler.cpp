#include "audio/mastering/MasteringOversampler.h"

namespace kalvo::mastering
{

std::unique_ptr<juce::dsp::Oversampling<float>> makeMasteringOversampler (int factor, int maximumBlockSize)
{
    auto o = std::make_unique<juce::dsp::Oversampling<float>> (
        2, factor == 8 ? 3 : 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    o->initProcessing ((size_t) maximumBlockSize);
    return o;
}

} // namespace kalvo::mastering
