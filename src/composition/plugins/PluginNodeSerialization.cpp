/*
 * Writes a plug-in node to a ValueTree and reads it back. Both directions take the graph lock and
 * let the base class go first, and several settings are left out at their default, which loadState
 * then fills in. Sound patches take a detour: loading only stores them as pending copies, and
 * saving writes the live plug-in's patch or, if there is none, the pending copy. Custom samples
 * are stored by hash where one is known, else by their data text.
 */
#include "composition/plugins/PluginNode.h"

#include "base/Logger.h"
#include "composition/nodes/NodeTreeIds.h"
#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/tabora/TaboraPlugin.h"
#include "engine/plugins/FourOscPlugin.h"

#include <cmath>

namespace kalvo
{

namespace
{
namespace ids
{
using NodeTreeIds::nodeType;
// These strings are the saved format: changing one makes loadState miss that value in existing
// projects. Capitalised names are child trees, the others properties.
static const juce::Identifier pluginIdentifier ("pluginIdentifier");
static const juce::Identifier internalType ("internalType");
static const juce::Identifier effect ("effect");
static const juce::Identifier midiEffect ("midiEffect");
static const juce::Identifier hostInstrumentNodeId ("hostInstrumentNodeId");
static const juce::Identifier holdingTrackName ("holdingTrackName");
static const juce::Identifier nodeGainDb ("nodeGainDb");
static const juce::Identifier nodePan ("nodePan");
static const juce::Identifier mpePitchBendRange ("mpePitchBendRange");
static const juce::Identifier pluginLoopLength ("pluginLoopLength");
static const juce::Identifier bypassed ("bypassed");
static const juce::Identifier pairOutputs ("PairOutputs");
static const juce::Identifier pairElement ("Pair");
static const juce::Identifier pair ("pair");
static const juce::Identifier bus ("bus");
static const juce::Identifier quadrelPatch ("QuadrelPatch");
static const juce::Identifier taboraPatch ("TaboraPatch");
static const juce::Identifier lirunePatch ("LirunePatch");
static const juce::Identifier dromkoPatch ("DromkoPatch");
static const juce::Identifier customSamples ("CustomSamples");
static const juce::Identifier sampleElement ("Sample");
static const juce::Identifier slot ("slot");
// Stored as "name", unlike the constant's own name.
static const juce::Identifier sampleName ("name");
static const juce::Identifier data ("data");
static const juce::Identifier internalEffectPatch ("InternalEffectPatch");
static const juce::Identifier osc ("Osc");
static const juce::Identifier waveShape ("waveShape");
static const juce::Identifier level ("level");
static const juce::Identifier tune ("tune");
static const juce::Identifier fineTune ("fineTune");
static const juce::Identifier pulseWidth ("pulseWidth");
static const juce::Identifier filterType ("filterType");
static const juce::Identifier filterFreq ("filterFreq");
static const juce::Identifier filterReso ("filterReso");
static const juce::Identifier filterAmount ("filterAmount");
static const juce::Identifier ampAttack ("ampAttack");
static const juce::Identifier ampDecay ("ampDecay");
static const juce::Identifier ampSustain ("ampSustain");
static const juce::Identifier ampRelease ("ampRelease");
static const juce::Identifier filterAttack ("filterAttack");
static const juce::Identifier filterDecay ("filterDecay");
static const juce::Identifier filterSustain ("filterSustain");
static const juce::Identifier filterRelease ("filterRelease");
static const juce::Identifier masterLevel ("masterLevel");
static const juce::Identifier voiceMode ("voiceMode");
static const juce::Identifier voices ("voices");
}

// Upper limit on the oscillators written to a patch; fewer are written if the synth has fewer.
constexpr int maxQuadrelOscillators = 4;

// In beats. A loop length that differs from the default by no more than this is not saved and
// comes back as exactly the default.
constexpr double loopLengthTolerance = 0.001;

/** The patch the live plug-in gives, else the one still waiting to be applied. */
void appendPatch (juce::ValueTree& state, juce::ValueTree livePatch, const juce::ValueTree& pendingPatch)
{
    if (livePatch.isValid())
        state.appendChild (livePatch, nullptr);
    else if (pendingPatch.isValid())
        state.appendChild (pendingPatch.createCopy(), nullptr);
}

// Copies the named child out of the loaded state. If the child is missing, the pending patch stays
// as it was.
void readPatch (const juce::ValueTree& state, const juce::Identifier& type, juce::ValueTree& pending)
{
    const auto child = state.getChildWithName (type);

    if (child.isValid())
        pending = child.createCopy();
}

float readFinite (const juce::ValueTree& state, const juce::Identifier& key, float minimum, float maximum)
{
    // A missing property reads as 0 and is clamped like any other value; a pan of 3.0 with limits
    // -1 and 1 becomes 1. NaN and infinity give 0.
    const auto value = (double) state.getProperty (key, 0.0);
    return std::isfinite (value) ? juce::jlimit (minimum, maximum, (float) value) : 0.0f;
}
}

juce::ValueTree PluginNode::saveState() const
{
    // Held to the end, so that no loadState can change the fields, the pair map or the sample list
    // during the save.
    const ScopedGraphLock sl (*this);

    // The base class creates the tree; everything below adds to it.
    auto state = CompositionNode::saveState();

    state.setProperty (ids::nodeType, "Plugin", nullptr);
    state.setProperty (ids::pluginIdentifier, pluginIdentifier, nullptr);

    if (internalType.isNotEmpty())
        state.setProperty (ids::internalType, internalType, nullptr);

    // Flags are written only when set; loadState reads a missing flag as false.
    if (effect)
        state.setProperty (ids::effect, true, nullptr);

    if (midiEffect)
    {
        state.setProperty (ids::midiEffect, true, nullptr);

        // A null id is left out rather than written as a row of zeros.
        if (! hostInstrumentNodeId.isNull())
            state.setProperty (ids::hostInstrumentNodeId, hostInstrumentNodeId.toString(), nullptr);

        if (holdingTrack != nullptr)
            state.setProperty (ids::holdingTrackName, holdingTrack->getName(), nullptr);
    }

    state.setProperty (ids::nodeGainDb, (double) nodeGainDb, nullptr);
    state.setProperty (ids::nodePan, (double) nodePan, nullptr);

    // Left out at the default. loadState uses the same constant, so changing it also changes what
    // projects without this property load.
    if (mpePitchBendRange != defaultPitchBendRange)
        state.setProperty (ids::mpePitchBendRange, mpePitchBendRange, nullptr);

    if (std::abs (pluginLoopLength - defaultLoopLengthBeats) > loopLengthTolerance)
        state.setProperty (ids::pluginLoopLength, pluginLoopLength, nullptr);

    if (bypassed)
        state.setProperty (ids::bypassed, true, nullptr);

    // One child per pair, holding the pair number and its bus; an empty map writes no element.
    if (! pairOutputs.empty())
    {
        juce::ValueTree pairs (ids::pairOutputs);

        for (const auto& [pairNumber, busNumber] : pairOutputs)
        {
            juce::ValueTree entry (ids::pairElement);
            entry.setProperty (ids::pair, pairNumber, nullptr);
            entry.setProperty (ids::bus, busNumber, nullptr);
            pairs.appendChild (entry, nullptr);
        }

        state.appendChild (pairs, nullptr);
    }

    // A plug-in that is missing (not installed, not yet loaded) must not cost the
    // user the patch the file brought: the pending copy is written back unchanged.
    if (internalType == "quadrel")
        appendPatch (state, writeQuadrelPatch(), pendingQuadrelPatch);

    if (internalType == "tabora")
    {
        // With no plug-in, or one of another class, the cast gives null. The empty tree then makes
        // appendPatch fall back to the pending patch; the two types below work the same way.
        auto* synth = kindCast<TaboraPlugin> (plugin.get());
        appendPatch (state, synth != nullptr ? synth->toValueTree() : juce::ValueTree(), pendingTaboraPatch);
    }

    if (internalType == "lirune")
    {
        auto* voice = kindCast<LirunePlugin> (plugin.get());
        appendPatch (state, voice != nullptr ? voice->toValueTree() : juce::ValueTree(), pendingLirunePatch);
    }

    if (internalType == "dromko")
    {
        auto* drums = kindCast<DromkoPlugin> (plugin.get());
        appendPatch (state, drums != nullptr ? drums->toValueTree() : juce::ValueTree(), pendingDromkoPatch);
    }

    // An empty list writes no element, and loadState leaves its list alone when the element is
    // missing.
    if (! customSamples.empty())
    {
        juce::ValueTree samples (ids::customSamples);

        for (const auto& sample : customSamples)
        {
            juce::ValueTree entry (ids::sampleElement);
            entry.setProperty (ids::slot, sample.slot, nullptr);
            entry.setProperty (ids::sampleName, sample.name, nullptr);
            // By the store's hash; a sample read from an older project keeps its text until replaced.
            if (! sample.stored.isEmpty())
            {
                entry.setProperty (SampleStateIO::sampleHash, sample.stored.hash, nullptr);
                entry.setProperty (SampleStateIO::sampleExt, sample.stored.extension, nullptr);
            }
            else
                entry.setProperty (ids::data, sample.data, nullptr);
            samples.appendChild (entry, nullptr);
        }

        state.appendChild (samples, nullptr);
    }

    // Internal effects share one generic patch of parameter values instead of a format of their
    // own.
    if (isInternalEffectType (internalType))
        appendPatch (state, writeInternalEffectPatch(), pendingInternalEffectPatch);

    return state;
}

// Copies the synth's current values into a new tree. The result is invalid when the loaded plug-in
// is not this synth, which tells appendPatch to use the pending patch.
juce::ValueTree PluginNode::writeQuadrelPatch() const
{
    auto* synth = kindCast<engine::FourOscPlugin> (plugin.get());

    if (synth == nullptr)
        return {};

    juce::ValueTree patch (ids::quadrelPatch);

    // The children carry no index, so their order alone says which oscillator each belongs to. A
    // synth with two oscillators writes two children, one with six would write four.
    for (int i = 0; i < juce::jmin (maxQuadrelOscillators, synth->oscParams.size()); ++i)
    {
        const auto& o = *synth->oscParams[i];
        juce::ValueTree oscState (ids::osc);
        oscState.setProperty (ids::waveShape, o.waveShapeValue.get(), nullptr);
        oscState.setProperty (ids::level, (double) o.levelValue.get(), nullptr);
        oscState.setProperty (ids::tune, (double) o.tuneValue.get(), nullptr);
        oscState.setProperty (ids::fineTune, (double) o.fineTuneValue.get(), nullptr);
        oscState.setProperty (ids::pulseWidth, (double) o.pulseWidthValue.get(), nullptr);
        patch.appendChild (oscState, nullptr);
    }

    // Filter, envelopes and voice settings apply to the whole synth, so they are properties of the
    // patch itself and not of an oscillator child.
    patch.setProperty (ids::filterType, synth->filterTypeValue.get(), nullptr);
    patch.setProperty (ids::filterFreq, (double) synth->filterFreqValue.get(), nullptr);
    patch.setProperty (ids::filterReso, (double) synth->filterResonanceValue.get(), nullptr);
    patch.setProperty (ids::filterAmount, (double) synth->filterAmountValue.get(), nullptr);
    patch.setProperty (ids::ampAttack, (double) synth->ampAttackValue.get(), nullptr);
    patch.setProperty (ids::ampDecay, (double) synth->ampDecayValue.get(), nullptr);
    patch.setProperty (ids::ampSustain, (double) synth->ampSustainValue.get(), nullptr);
    patch.setProperty (ids::ampRelease, (double) synth->ampReleaseValue.get(), nullptr);
    patch.setProperty (ids::filterAttack, (double) synth->filterAttackValue.get(), nullptr);
    patch.setProperty (ids::filterDecay, (double) synth->filterDecayValue.get(), nullptr);
    patch.setProperty (ids::filterSustain, (double) synth->filterSustainValue.get(), nullptr);
    patch.setProperty (ids::filterRelease, (double) synth->filterReleaseValue.get(), nullptr);
    patch.setProperty (ids::masterLevel, (double) synth->masterLevelValue.get(), nullptr);
    patch.setProperty (ids::voiceMode, synth->voiceModeValue.get(), nullptr);
    patch.setProperty (ids::voices, synth->voicesValue.get(), nullptr);
    return patch;
}

// Writes one property per automatable parameter, so a new parameter is saved without a change
// here. Without a plug-in the tree is invalid and the pending patch is used.
juce::ValueTree PluginNode::writeInternalEffectPatch() const
{
    if (plugin == nullptr)
        return {};

    juce::ValueTree patch (ids::internalEffectPatch);

    for (auto* parameter : plugin->getAutomatableParameters())
        patch.setProperty (parameter->paramID.replaceCharacter (' ', '_'), (double) parameter->getCurrentValue(),
                           nullptr);

    return patch;
}

// Restores the node's fields at once but leaves sound patches pending. Values from the file are
// checked or clamped here, because later code calculates with them.
void PluginNode::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock sl (*this);

    CompositionNode::loadState (state);

    pluginIdentifier = state.getProperty (ids::pluginIdentifier).toString();
    internalType = state.getProperty (ids::internalType).toString();
    effect = (bool) state.getProperty (ids::effect, false);
    midiEffect = (bool) state.getProperty (ids::midiEffect, false);

    // The host id and the track name are read only for a MIDI effect; for other nodes these fields
    // keep the values they had.
    if (midiEffect)
    {
        const auto hostId = state.getProperty (ids::hostInstrumentNodeId).toString();

        // Without a stored id, the present host id stays.
        if (hostId.isNotEmpty())
            hostInstrumentNodeId = juce::Uuid (hostId);

        holdingTrackName = state.getProperty (ids::holdingTrackName).toString();
    }

    nodeGainDb = readFinite (state, ids::nodeGainDb, minGainDb, maxGainDb);
    nodePan = readFinite (state, ids::nodePan, -1.0f, 1.0f);

    // A range of 0 or less would divide the pitch-bend formula by zero.
    const auto range = (int) state.getProperty (ids::mpePitchBendRange, defaultPitchBendRange);

    // Only reports the value; the clamping is done by setMpePitchBendRange below. A stored 0 is
    // logged and becomes 1.
    if (range < 1 || range > maxPitchBendRange)
        KALVO_LOG_WARN ("PluginNode %s: pitch-bend range %d out of range, using %d", name.toRawUTF8(), range,
                        juce::jlimit (1, maxPitchBendRange, range));

    setMpePitchBendRange (range);

    const auto loopLength = (double) state.getProperty (ids::pluginLoopLength, defaultLoopLengthBeats);
    // NaN or infinity from the file is replaced by the default length.
    pluginLoopLength = std::isfinite (loopLength) ? loopLength : defaultLoopLengthBeats;

    // Depends on the effect flag read above: a node that is not an effect never loads as bypassed.
    bypassed = effect && (bool) state.getProperty (ids::bypassed, false);

    // The plug-in may not exist yet; then only the flag is kept.
    if (effect && plugin != nullptr)
        plugin->setEnabled (! bypassed);

    // The stored pairs replace the present ones instead of being merged with them. If the element
    // is missing, the loop has nothing to visit and the map stays empty.
    pairOutputs.clear();

    for (const auto& entry : state.getChildWithName (ids::pairOutputs))
    {
        const auto pairNumber = (int) entry.getProperty (ids::pair, 0);
        const auto busNumber = (int) entry.getProperty (ids::bus, 0);

        // Pair and bus numbers start at 1, so a missing property, read as 0, drops the entry. If a
        // pair number occurs twice, the later bus wins.
        if (pairNumber > 0 && busNumber > 0)
            pairOutputs[pairNumber] = busNumber;
    }

    // Passes the clamped values on, so that the parameters agree with the fields. Both parameters
    // must exist by now, as the pointers are used without a test.
    getParameter (gainParameter)->setValue (nodeGainDb);
    getParameter (panParameter)->setValue (nodePan);

    // Nothing is applied to a plug-in here. saveState writes these copies back for as long as
    // there is no live patch.
    readPatch (state, ids::quadrelPatch, pendingQuadrelPatch);
    readPatch (state, ids::taboraPatch, pendingTaboraPatch);
    readPatch (state, ids::lirunePatch, pendingLirunePatch);
    readPatch (state, ids::dromkoPatch, pendingDromkoPatch);
    readPatch (state, ids::internalEffectPatch, pendingInternalEffectPatch);

    const auto samples = state.getChildWithName (ids::customSamples);

    if (samples.isValid())
    {
        // Cleared only when the element is present, unlike the pair map above.
        customSamples.clear();

        for (const auto& entry : samples)
        {
            CustomSample sample;
            sample.slot = (int) entry.getProperty (ids::slot, 0);
            sample.data = entry.getProperty (ids::data).toString();
            // Only a valid hash fills the stored reference. Otherwise it stays empty, and the next
            // save writes the data text instead.
            if (const auto hash = entry.getProperty (SampleStateIO::sampleHash).toString();
                SampleStateIO::isValidHash (hash))
                sample.stored = { hash, SampleStateIO::normaliseExtension (
                                            entry.getProperty (SampleStateIO::sampleExt).toString()) };

            // The name becomes a file name when the sampler loads the sample.
            const auto storedName = entry.getProperty (ids::sampleName).toString();
            // An empty name stays empty instead of going through the file name function.
            sample.name = storedName.isNotEmpty() ? makeSafeSampleFileName (storedName) : juce::String();

            // The comparison with the stored text shows whether the name was altered, so an
            // unchanged name logs nothing.
            if (sample.name != storedName)
                KALVO_LOG_WARN ("PluginNode %s: sample name '%s' reduced to '%s'", name.toRawUTF8(),
                                storedName.toRawUTF8(), sample.name.toRawUTF8());

            customSamples.push_back (sample);
        }
    }
}

} // namespace kalvo
