/*
 * Drives a gated attack-decay-sustain-release envelope from stored settings plus modulation
 * offsets. A gate only switches the stage; advance then moves the shared stage machine on and sets
 * the value that is read. Offsets add up until they are cleared and stay out of the saved tree,
 * which holds the plain settings and the trigger node id.
 */
#include "composition/modulation/EnvelopeSource.h"

#include "base/FiniteRange.h"

namespace kalvo
{

namespace
{
const juce::Identifier attackKey ("attack"), decayKey ("decay"), sustainKey ("sustain"), releaseKey ("release"),
    triggerKey ("triggerNodeId");
}

EnvelopeSource::EnvelopeSource() : ModSource (envelope, "Envelope") {}

EnvelopeSource::~EnvelopeSource() = default;

void EnvelopeSource::advance (double elapsedSeconds)
{
    // The limit applies to the sum of setting and offset. Its lower bound also keeps the stage
    // machine from dividing by a zero time.
    const auto time = [] (const SourceSetting<float>& v, const SourceSetting<float>& offset, float fallback)
    { return limitFinite (minTimeSeconds, maxTimeSeconds, v.get() + offset.get(), fallback); };

    // The order must follow the fields of Shape; gate mode stays false, so the decay runs. The
    // shape is rebuilt on every call, so a changed time acts within the current stage: 0.05 s into
    // a 0.1 s attack the value is 0.5, but 0.25 if the attack becomes 0.2 s.
    stages.advance (std::max (0.0, elapsedSeconds),
                    { time (attack, attackOffset, 0.01f), time (decay, decayOffset, 0.1f),
                      limitFinite (0.0f, 1.0f, sustain.get() + sustainOffset.get(), 0.7f),
                      time (release, releaseOffset, 0.3f) });
}

std::vector<ModSource::SourceParamDescriptor> EnvelopeSource::getModulatableSourceParams() const
{
    return { { "attack", "Attack", minTimeSeconds, maxTimeSeconds, 0.01f, [this] { return attack.get(); } },
             { "decay", "Decay", minTimeSeconds, maxTimeSeconds, 0.1f, [this] { return decay.get(); } },
             { "sustain", "Sustain", 0.0f, 1.0f, 0.7f, [this] { return sustain.get(); } },
             { "release", "Release", minTimeSeconds, maxTimeSeconds, 0.3f, [this] { return release.get(); } } };
}

void EnvelopeSource::clearParamOffsets()
{
    for (auto* offset : { &attackOffset, &decayOffset, &sustainOffset, &releaseOffset })
        *offset = 0.0f;
}

void EnvelopeSource::addParamOffset (const juce::String& parameterId, float amount)
{
    auto* offset = parameterId == "attack"    ? &attackOffset
                   : parameterId == "decay"   ? &decayOffset
                   : parameterId == "sustain" ? &sustainOffset
                   : parameterId == "release" ? &releaseOffset
                                              : nullptr;
    if (offset != nullptr)
        *offset = offset->get() + amount;
}

juce::ValueTree EnvelopeSource::toValueTree() const
{
    auto tree = ModSource::toValueTree();
    tree.setProperty (attackKey, attack.get(), nullptr);
    tree.setProperty (decayKey, decay.get(), nullptr);
    tree.setProperty (sustainKey, sustain.get(), nullptr);
    tree.setProperty (releaseKey, release.get(), nullptr);

    // One locked read serves both the test and the write. An empty id leaves no property, which
    // loads as empty text again.
    if (const auto trigger = getTriggerNodeId(); trigger.isNotEmpty())
        tree.setProperty (triggerKey, trigger, nullptr);

    return tree;
}

void EnvelopeSource::fromValueTree (const juce::ValueTree& tree)
{
    ModSource::fromValueTree (tree);
    attack = readFinite (tree, attackKey, 0.01f);
    decay = readFinite (tree, decayKey, 0.1f);
    sustain = readFinite (tree, sustainKey, 0.7f);
    release = readFinite (tree, releaseKey, 0.3f);
    // Goes through the setter for its lock; a tree without the property clears the earlier
    // trigger.
    setTriggerNodeId (tree[triggerKey].toString());
}

} // namespace kalvo
