/*
 * Turns a metered peak level into an envelope: advance() reads the tap, compares the level with
 * the threshold and drives the shared stages, whose value getValue() returns. The above flag
 * carries the last comparison from one call to the next, so only a change of side triggers
 * anything. Modulation adds to separate offset fields, which advance() sums with the settings, so
 * the settings themselves and what is saved stay unmodulated. Offsets accumulate until cleared, so
 * each modulation round has to call clearParamOffsets() before addParamOffset().
 */
#include "composition/modulation/AudioSidechainSource.h"

#include "base/FiniteRange.h"
#include "base/SavedValues.h"

namespace kalvo
{

namespace
{
const juce::Identifier thresholdKey ("threshold"), modeKey ("mode"), attackKey ("attack"), decayKey ("decay"),
    sustainKey ("sustain"), releaseKey ("release");
}

AudioSidechainSource::AudioSidechainSource() : MeteredSource (audioSidechain, "Side") {}

AudioSidechainSource::~AudioSidechainSource() = default;

void AudioSidechainSource::advance (double elapsedSeconds)
{
    float levelDb = 0.0f;
    double span = 0.0;

    // Without a reading, stages and above stay as they are, so the next reading is compared with
    // the last one that arrived.
    if (! tap.readPeakDb (levelDb, elapsedSeconds, span))
        return;

    const auto time = [] (const SourceSetting<float>& v, const SourceSetting<float>& offset, float fallback)
    { return limitFinite (minTimeSeconds, maxTimeSeconds, v.get() + offset.get(), fallback); };

    // A threshold of -20 with an offset of 5 gives -15, so a level of -18 does not count as above.
    // A level equal to the threshold does not either.
    const auto thresholdDb =
        limitFinite (minThresholdDb, maxThresholdDb, threshold.get() + thresholdOffset.get(), -20.0f);
    const auto nowAbove = levelDb > thresholdDb;

    if (nowAbove && ! above && (stages.stage == EnvelopeStages::idle || stages.stage == EnvelopeStages::release))
        stages.startAttack();
    else if (! nowAbove && above)
        stages.startRelease();

    above = nowAbove;

    // The envelope moves by the span the tap reported, not by elapsedSeconds. Any mode other than
    // gateMode runs as envelope mode.
    stages.advance (span, { time (attack, attackOffset, 0.01f), time (decay, decayOffset, 0.1f),
                            limitFinite (0.0f, 1.0f, sustain.get() + sustainOffset.get(), 0.7f),
                            time (release, releaseOffset, 0.3f), mode.get() == gateMode });
}

void AudioSidechainSource::reset()
{
    stages.reset();
    // With the flag cleared, a level that is still above the threshold counts as a new crossing
    // and starts an attack at the next reading.
    above = false;
}

std::vector<ModSource::SourceParamDescriptor> AudioSidechainSource::getModulatableSourceParams() const
{
    // The getters return the settings without their offsets. They capture this, so the list must
    // not be used after the source is gone. The ids must match those in addParamOffset().
    return {
        { "threshold", "Thresh", minThresholdDb, maxThresholdDb, -20.0f, [this] { return threshold.get(); } },
        { "attack", "Attack", minTimeSeconds, maxTimeSeconds, 0.01f, [this] { return attack.get(); } },
        { "decay", "Decay", minTimeSeconds, maxTimeSeconds, 0.1f, [this] { return decay.get(); } },
        { "sustain", "Sustain", 0.0f, 1.0f, 0.7f, [this] { return sustain.get(); } },
        { "release", "Release", minTimeSeconds, maxTimeSeconds, 0.3f, [this] { return release.get(); } },
    };
}

void AudioSidechainSource::clearParamOffsets()
{
    for (auto* offset : { &thresholdOffset, &attackOffset, &decayOffset, &sustainOffset, &releaseOffset })
        *offset = 0.0f;
}

void AudioSidechainSource::addParamOffset (const juce::String& parameterId, float amount)
{
    auto* offset = parameterId == "threshold" ? &thresholdOffset
                   : parameterId == "attack"  ? &attackOffset
                   : parameterId == "decay"   ? &decayOffset
                   : parameterId == "sustain" ? &sustainOffset
                   : parameterId == "release" ? &releaseOffset
                                              : nullptr;
    // Adding rather than assigning lets several modulations of one parameter sum up. An unknown id
    // is ignored.
    if (offset != nullptr)
        *offset = offset->get() + amount;
}

juce::ValueTree AudioSidechainSource::toValueTree() const
{
    auto tree = ModSource::toValueTree();
    tree.setProperty (thresholdKey, threshold.get(), nullptr);
    tree.setProperty (modeKey, mode.get(), nullptr);
    tree.setProperty (attackKey, attack.get(), nullptr);
    tree.setProperty (decayKey, decay.get(), nullptr);
    tree.setProperty (sustainKey, sustain.get(), nullptr);
    tree.setProperty (releaseKey, release.get(), nullptr);
    writeInputNodeId (tree);
    return tree;
}

void AudioSidechainSource::fromValueTree (const juce::ValueTree& tree)
{
    ModSource::fromValueTree (tree);
    // The fallbacks repeat the defaults of the header, so keep the two in step. Ranges are applied
    // in advance(), not here.
    threshold = readFinite (tree, thresholdKey, -20.0f);
    mode = SavedValues::readInt (tree, modeKey, 0);
    attack = readFinite (tree, attackKey, 0.01f);
    decay = readFinite (tree, decayKey, 0.1f);
    sustain = readFinite (tree, sustainKey, 0.7f);
    release = readFinite (tree, releaseKey, 0.3f);
    readInputNodeId (tree);
}

} // namespace kalvo
