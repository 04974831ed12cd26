/*
 * Produces random control values in step with the transport. Beat position times rate gives a
 * running position whose whole part numbers the current interval, and entering a later interval
 * triggers a draw in the held and glided modes. Noise mode ignores the position and draws on every
 * tick. Construction, reset and seeding all draw a fresh starting value.
 */
#include "composition/modulation/RandomSource.h"

#include "base/FiniteRange.h"
#include "base/SavedValues.h"

#include <cmath>

namespace kalvo
{

namespace
{
const juce::Identifier modeKey ("mode"), rateKey ("rate"), smoothnessKey ("smoothness");
constexpr double smoothGlidePerSecond = 10.0, noiseGlidePerSecond = 1000.0;
constexpr double maxIndex = 9.0e15; // beats x rate stay far inside int64
}

RandomSource::RandomSource() : ModSource (random, "Random") { drawValueAndTarget(); }

RandomSource::~RandomSource() = default;

void RandomSource::drawValueAndTarget() noexcept
{
    value = generator.draw();
    // Equal to the value, so a glide rests until the next draw.
    target = value;
}

void RandomSource::advance (double elapsedSeconds)
{
    const auto r = (double) limitFinite (minRate, maxRate, rate.get() + rateOffset.get(), 1.0f);
    const auto s = (double) limitFinite (0.0f, 1.0f, smoothness.get() + smoothnessOffset.get(), 0.0f);
    // Negative beats count as 0, and the upper bound keeps the cast to int64 defined. At beat 1.3
    // and rate 4, pos is 5.2 and the index 5.
    const auto pos = std::min (std::max (0.0, beatPosition.get()) * r, maxIndex);
    const auto index = (std::int64_t) std::floor (pos);
    const auto dt = std::max (0.0, elapsedSeconds);

    switch (mode.get())
    {
        case sampleAndHold:
            // One draw however many intervals a tick skips. Moving backwards draws nothing, but
            // lastIndex follows, so the next step forward draws again.
            if (index > lastIndex)
                value = generator.draw();

            lastIndex = index;
            phase = pos - std::floor (pos);
            break;

        case smoothed:
        {
            if (index > lastIndex)
                target = generator.draw();

            lastIndex = index;
            phase = pos - std::floor (pos);
            // The share of the remaining distance covered this tick: smoothness 0 and 10 ms give
            // 0.1, while smoothness 1 freezes the value.
            const auto k = juce::jlimit (0.0, 1.0, (1.0 - s) * dt * smoothGlidePerSecond);
            value += (target - value) * (float) k;
            break;
        }

        case noise:
        {
            target = generator.draw();
            // A hundred times faster than the glide above: at 10 ms, smoothness 0 takes each draw
            // whole and 0.95 goes halfway.
            const auto k = juce::jlimit (0.0, 1.0, (1.0 - s) * dt * noiseGlidePerSecond);
            value += (target - value) * (float) k;
            break;
        }

        default: break;
    }
}

void RandomSource::reset()
{
    phase = 0.0;
    lastIndex = 0;
    drawValueAndTarget();
}

void RandomSource::setRandomSeed (std::uint64_t seed)
{
    // Seeded before drawing, so the starting value already belongs to the new sequence.
    generator.setSeed (seed);
    drawValueAndTarget();
}

void RandomSource::syncToTransport()
{
    const auto r = (double) limitFinite (minRate, maxRate, rate.get(), 1.0f);
    const auto pos = std::min (std::max (0.0, beatPosition.get()) * r, maxIndex);
    phase = pos - std::floor (pos);
    // Adopts the interval at the new position, so the jump itself does not count as entering a
    // later one.
    lastIndex = (std::int64_t) std::floor (pos);
}

std::vector<ModSource::SourceParamDescriptor> RandomSource::getModulatableSourceParams() const
{
    return { { "rate", "Rate", minRate, maxRate, 1.0f, [this] { return rate.get(); } },
             { "smoothness", "Smooth", 0.0f, 1.0f, 0.0f, [this] { return smoothness.get(); } } };
}

void RandomSource::clearParamOffsets()
{
    rateOffset = 0.0f;
    smoothnessOffset = 0.0f;
}

void RandomSource::addParamOffset (const juce::String& parameterId, float amount)
{
    if (parameterId == "rate")
        rateOffset = rateOffset + amount;
    else if (parameterId == "smoothness")
        smoothnessOffset = smoothnessOffset + amount;
}

juce::ValueTree RandomSource::toValueTree() const
{
    auto tree = ModSource::toValueTree();
    tree.setProperty (modeKey, mode.get(), nullptr);
    tree.setProperty (rateKey, rate.get(), nullptr);
    tree.setProperty (smoothnessKey, smoothness.get(), nullptr);
    return tree;
}

void RandomSource::fromValueTree (const juce::ValueTree& tree)
{
    ModSource::fromValueTree (tree);
    mode = SavedValues::readInt (tree, modeKey, 0);
    rate = readFinite (tree, rateKey, 1.0f);
    smoothness = readFinite (tree, smoothnessKey, 0.0f);
}

} // namespace kalvo
