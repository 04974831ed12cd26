#include "audio/tabora/WavetableOscillator.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kalvo
{

void WavetableOscillator::updateRatios (int count, float detune) noexcept
{
    cachedCount = count;
    cachedDetune = detune;

    if (count == 1)
    {
        ratios[0] = 1.0;
        balances[0] = 0.0f;
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const double spread = ((double) i / (count - 1)) * 2.0 - 1.0;
        ratios[(size_t) i] = std::pow (2.0, spread * detune * 0.5 / 12.0);
        balances[(size_t) i] = (float) spread;
    }
}

void WavetableOscillator::getNextSample (const WavetableBank& bank, int category, float morph, double frequency,
                                         double sampleRate, int unisonCount, float detuneSemitones, float& left,
                                         float& right) noexcept
{
    constexpr int length = WavetableCategory::frameLength;
    const int count = juce::jlimit (1, maxUnison, unisonCount);

    if (count != cachedCount || detuneSemitones != cachedDetune)
        updateRatios (count, detuneSemitones);

    const float position = juce::jlimit (0.0f, 1.0f, morph) * 4.0f;
    const int f = juce::jlimit (0, 3, (int) position);
    const float blend = position - (float) f;
    const auto& table = bank.getCategory (category);
    const auto& a = table.frames[(size_t) f];
    const auto& b = table.frames[(size_t) f + 1];
    const double step = frequency / sampleRate;
    float sum = 0.0f, side = 0.0f;

    for (int i = 0; i < count; ++i)
    {
        auto& phase = phases[(size_t) i];
        const float x = (float) (phase - std::floor (phase)) * (float) length;
        const float whole = std::floor (x);
        const int i0 = ((int) whole) & (length - 1);
        const int i1 = (i0 + 1) & (length - 1);
        const float t = x - whole;
        const float va = a[(size_t) i0] + (a[(size_t) i1] - a[(size_t) i0]) * t;
        const float vb = b[(size_t) i0] + (b[(size_t) i1] - b[(size_t) i0]) * t;
        const float v = va + (vb - va) * blend;
        sum += v;
        side += v * balances[(size_t) i];

        phase += step * ratios[(size_t) i];
        phase -= std::floor (phase);
    }

    left = (sum - side) / (float) count;
    right = (sum + side) / (float) count;
}

} // namespace kalvo
