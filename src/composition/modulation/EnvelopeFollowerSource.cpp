/*
 * Turns a node's metered peak level into a gliding 0..1 control value. Each advance takes a
 * reading from the tap, scales it into a target and moves the value towards it by the attack or
 * release time. Modulation amounts gather in offsets beside the settings, so they must be cleared
 * before each new round or they pile up. Saving writes the settings without these offsets.
 */
#include "composition/modulation/EnvelopeFollowerSource.h"

#include "base/FiniteRange.h"

#include <cmath>

namespace kalvo
{

namespace
{
const juce::Identifier attackKey ("attack"), releaseKey ("release"), sensitivityKey ("sensitivity");
}

EnvelopeFollowerSource::EnvelopeFollowerSource() : MeteredSource (envelopeFollower, "Follow") {}

EnvelopeFollowerSource::~EnvelopeFollowerSource() = default;

// The glide uses the span the tap reports, not the elapsed time passed in; without a reading the
// value stays.
void EnvelopeFollowerSource::advance (double elapsedSeconds)
{
    float levelDb = 0.0f;
    double span = 0.0;

    if (! tap.readPeakDb (levelDb, elapsedSeconds, span))
        return;

    // Levels at or below the floor count as exactly 0, so the follower can fall to silence; -20 dB
    // gives 0.1.
    const auto linear = levelDb > floorDb ? std::pow (10.0f, levelDb / 20.0f) : 0.0f;
    const auto gain = limitFinite (0.0f, maxSensitivity, sensitivity.get() + sensitivityOffset.get(), 1.0f);
    const auto target = juce::jlimit (0.0f, 1.0f, gain * linear);
    const auto timeConstant =
        target > value ? limitFinite (minTimeSeconds, maxTimeSeconds, attack.get() + attackOffset.get(), 0.01f)
                       : limitFinite (minTimeSeconds, maxTimeSeconds, release.get() + releaseOffset.get(), 0.1f);

    // A span equal to the time constant covers about 63% of the distance: from 0 towards 1 with
    // 0.01 s over 0.01 s gives 0.632.
    value += (target - value) * (1.0f - std::exp (-(float) span / timeConstant));
}

std::vector<ModSource::SourceParamDescriptor> EnvelopeFollowerSource::getModulatableSourceParams() const
{
    return { { "attack", "Attack", minTimeSeconds, maxTimeSeconds, 0.01f, [this] { return attack.get(); } },
             { "release", "Release", minTimeSeconds, maxTimeSeconds, 0.1f, [this] { return release.get(); } },
             { "sensitivity", "Sens", 0.0f, maxSensitivity, 1.0f, [this] { return sensitivity.get(); } } };
}

void EnvelopeFollowerSource::clearParamOffsets()
{
    for (auto* offset : { &attackOffset, &releaseOffset, &sensitivityOffset })
        *offset = 0.0f;
}

// The ids must match those of the descriptors; amounts for one id add up, and an unknown id is
// ignored.
void EnvelopeFollowerSource::addParamOffset (const juce::String& parameterId, float amount)
{
    auto* offset = parameterId == "attack"        ? &attackOffset
                   : parameterId == "release"     ? &releaseOffset
                   : parameterId == "sensitivity" ? &sensitivityOffset
                                                  : nullptr;
    if (offset != nullptr)
        *offset = offset->get() + amount;
}

juce::ValueTree EnvelopeFollowerSource::toValueTree() const
{
    auto tree = ModSource::toValueTree();
    tree.setProperty (attackKey, attack.get(), nullptr);
    tree.setProperty (releaseKey, release.get(), nullptr);
    tree.setProperty (sensitivityKey, sensitivity.get(), nullptr);
    writeInputNodeId (tree);
    return tree;
}

void EnvelopeFollowerSource::fromValueTree (const juce::ValueTree& tree)
{
    ModSource::fromValueTree (tree);
    attack = readFinite (tree, attackKey, 0.01f);
    release = readFinite (tree, releaseKey, 0.1f);
    sensitivity = readFinite (tree, sensitivityKey, 1.0f);
    readInputNodeId (tree);
}

} // namespace kalvo
