/*
 * Delays a dry copy by the oversampler's latency, shapes the wet signal at the higher rate and
 * cross-fades the two by the enable smoother. prepare has to come before process, and both the
 * delay and the smoothers advance in every block, on or off.
 */
#include "audio/mastering/HarmonicColor.h"

#include "audio/mastering/MasteringOversampler.h"

#include <cmath>

namespace kalvo::mastering
{

void HarmonicColor::prepare (int oversamplingFactor, int maximumBlockSize)
{
    factor = oversamplingFactor;
    oversampler = makeMasteringOversampler (factor, maximumBlockSize);
    latency = (int) std::lround (oversampler->getLatencyInSamples());

    for (auto& d : dryDelay)
        d.setLength (latency);

    dry.setSize (2, maximumBlockSize);
}

void HarmonicColor::process (float* const* wet, int numSamples, Controls c) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        // Filled before anything overwrites wet, and also while the module is off, so the delay
        // holds recent input when it is switched on.
        auto* d = dry.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
            d[i] = dryDelay[(size_t) ch].push (wet[ch][i]);
    }

    if (c.enable.isOff())
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::copy (wet[ch], dry.getReadPointer (ch), numSamples);

        // Keeps the other smoothers moving at one step per base-rate sample, as in the active
        // path.
        for (int i = 0; i < numSamples; ++i)
        {
            c.drive.step();
            c.mix.step();
            c.clipDrive.step();
            c.clipOn.step();
        }

        return;
    }

    juce::dsp::AudioBlock<float> block (wet, 2, 0, (size_t) numSamples);
    auto up = oversampler->processSamplesUp (block);
    float* upL = up.getChannelPointer (0);
    float* upR = up.getChannelPointer (1);

    for (int j = 0; j < numSamples; ++j)
    {
        const auto drive = c.drive.step(), mix = c.mix.step(), clipDrive = c.clipDrive.step(), clipOn = c.clipOn.step();

        for (int o = j * factor; o < (j + 1) * factor; ++o)
        {
            for (auto* x : { upL + o, upR + o })
            {
                // drive and clipDrive are divisors and must not be 0. With drive 2 and mix 1, 0.5
                // becomes tanh (1) / 2, about 0.38.
                auto y = *x + mix * (std::tanh (drive * *x) / drive - *x);
                const auto z = juce::jlimit (-1.0f, 1.0f, y * clipDrive);
                // The ceiling is 1 / clipDrive: with clipDrive 2, a y of 0.8 is limited to 0.5
                // once clipOn is 1.
                y += clipOn * (z / clipDrive - y);
                *x = y;
            }
        }
    }

    oversampler->processSamplesDown (block);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = c.enable.step();

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto d = dry.getSample (ch, i);
            wet[ch][i] = d + (wet[ch][i] - d) * a;
        }
    }
}

void HarmonicColor::reset() noexcept
{
    // reset may come before prepare, when there is no oversampler yet.
    if (oversampler != nullptr)
        oversampler->reset();

    for (auto& d : dryDelay)
        d.clear();
}

} // namespace kalvo::mastering
