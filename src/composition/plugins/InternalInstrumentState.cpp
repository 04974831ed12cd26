/*
 * Copies the sound kept in a plug-in node into the live built-in plug-in, with one branch per
 * internal type. Synth and effect patches are value trees whose properties become parameter
 * values, limited to each parameter's own range. The drum sampler instead gets its factory kit
 * first and then the user's samples, which must exist as files before the sampler can be pointed
 * at them. Samples that yield no file are counted, and the count goes back to the node.
 */
#include "composition/plugins/InternalInstrumentState.h"

#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/presets/InternalPluginHelpers.h"
#include "audio/tabora/TaboraPlugin.h"
#include "base/ContentAddressedFile.h"
#include "base/EmbeddedData.h"
#include "base/Logger.h"
#include "base/SavedValues.h"
#include "composition/plugins/PluginNode.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/SamplerPlugin.h"

namespace kalvo
{

namespace
{
constexpr int maxQuadrelOscillators = 4;
const char* const customSampleFolderName = "kalvo_marzel_samples";

// Looks the parameter up by id and does nothing if the plug-in has none of that name. The tree's
// key is passed separately because it can differ from the id: "filterReso" in a patch feeds
// "filterResonance", and "level" feeds "level1" to "level4". The fallback applies when the key is
// missing.
void setParameter (engine::Plugin& plugin, const juce::String& id, const juce::ValueTree& tree,
                   const juce::Identifier& key, float fallback)
{
    if (auto p = plugin.getAutomatableParameterByID (id))
    {
        const auto range = p->getValueRange();
        p->setParameter (SavedValues::readFloat (tree, key, fallback, range.start, range.end), juce::sendNotification);
    }
}

/** A stored property is written only when it changes or is not stored yet. */
void setStored (juce::CachedValue<int>& value, const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    const int v = SavedValues::readInt (tree, key, fallback);

    // CachedValue returns its default when the property is absent, so comparing values alone could
    // not tell a stored default from one that was never written.
    if (! value.getValueTree().hasProperty (value.getPropertyID()) || value.get() != v)
        value = v;
}

// Oscillators are the patch's children in order, while the filter, envelope and voice settings are
// properties of the patch itself. The fallbacks here are the sound that a patch lacking those
// properties gets, so changing one alters how such patches play.
void applyQuadrelPatch (engine::FourOscPlugin& synth, const juce::ValueTree& patch)
{
    for (int i = 0; i < juce::jmin (synth.oscParams.size(), maxQuadrelOscillators); ++i)
    {
        const auto osc = patch.getChild (i);

        // An oscillator without a child in the patch keeps its present settings; the fallbacks
        // below serve children that lack single properties.
        if (! osc.isValid())
            continue;

        // Parameter ids count from 1: child 0 sets "level1" and "tune1".
        const juce::String n (i + 1);
        setStored (synth.oscParams[i]->waveShapeValue, osc, "waveShape", 0);
        setParameter (synth, "level" + n, osc, "level", 0.0f);
        setParameter (synth, "tune" + n, osc, "tune", 0.0f);
        setParameter (synth, "fineTune" + n, osc, "fineTune", 0.0f);
        setParameter (synth, "pulseWidth" + n, osc, "pulseWidth", 0.5f);
    }

    setStored (synth.filterTypeValue, patch, "filterType", 0);
    setParameter (synth, "filterFreq", patch, "filterFreq", 69.0f);
    setParameter (synth, "filterResonance", patch, "filterReso", 0.0f);
    setParameter (synth, "filterAmount", patch, "filterAmount", 0.0f);
    setParameter (synth, "ampAttack", patch, "ampAttack", 0.01f);
    setParameter (synth, "ampDecay", patch, "ampDecay", 0.1f);
    setParameter (synth, "ampSustain", patch, "ampSustain", 80.0f);
    setParameter (synth, "ampRelease", patch, "ampRelease", 0.3f);
    setParameter (synth, "filterAttack", patch, "filterAttack", 0.01f);
    setParameter (synth, "filterDecay", patch, "filterDecay", 0.3f);
    setParameter (synth, "filterSustain", patch, "filterSustain", 50.0f);
    setParameter (synth, "filterRelease", patch, "filterRelease", 0.3f);
    setParameter (synth, "masterLevel", patch, "masterLevel", -6.0f);
    setStored (synth.voiceModeValue, patch, "voiceMode", 2);
    setStored (synth.voicesValue, patch, "voices", 8);
}

/** The file a sampler plays for a sample of the user's: the sample store's copy, or
    (a project saved before the store) the bytes kept in the node; empty when neither
    can be had. Each lies in a folder of its content, so another kit's sample of the
    same name, perhaps playing, is never overwritten with this one. */
juce::File customSampleFile (const PluginNode::CustomSample& sample, const juce::File& folder)
{
    // The user's name for the sample becomes part of a path, so it is first turned into a usable
    // file name.
    const auto fileName = PluginNode::makeSafeSampleFileName (sample.name) + ".wav";

    // The store is tried first. If it has no file, the bytes in the node serve as a second source,
    // and the function gives up here only when there are none.
    if (! sample.stored.isEmpty())
    {
        if (auto file = SampleStateIO::materialiseReference (sample.stored, fileName, folder); file != juce::File())
            return file;

        KALVO_LOG_WARN ("Drum sampler: the sample '%s' is missing from the sample store", sample.name.toRawUTF8());
        if (sample.data.isEmpty())
            return {};
    }

    juce::MemoryBlock bytes;
    juce::String reason;

    // Decoding can succeed and still give no bytes. That counts as a failure too, and as no reason
    // is set then, the log message supplies its own.
    if (! EmbeddedData::decode (sample.data, bytes, reason) || bytes.isEmpty())
    {
        KALVO_LOG_WARN ("Drum sampler: the stored sample '%s' could not be decoded: %s", sample.name.toRawUTF8(),
                        bytes.isEmpty() && reason.isEmpty() ? "it is empty" : reason.toRawUTF8());
        return {};
    }

    // On a failed write the empty file is returned after the warning, so the caller sees the same
    // result as for the other failures.
    const auto file = ContentAddressedFile::writeBytes (bytes, fileName, folder);
    if (file == juce::File())
        KALVO_LOG_WARN ("Drum sampler: could not write the sample '%s'", sample.name.toRawUTF8());
    return file;
}

/** The number of the user's samples that could not be brought back. */
int applyMarzelSamples (engine::SamplerPlugin& sampler, const std::vector<PluginNode::CustomSample>& custom)
{
    // The factory kit fills the slots (fresh copies when the sampler already has its sounds).
    if (sampler.getNumSounds() == 0)
        InternalPluginHelpers::loadDefaultMarzelKit (sampler);
    else
        InternalPluginHelpers::relinkMarzelFactorySamples (sampler);

    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (customSampleFolderName);
    // Created before the loop, since the files of all the samples are placed below it.
    folder.createDirectory();

    int unrestored = 0;

    for (const auto& sample : custom)
    {
        const auto file = customSampleFile (sample, folder);
        if (file == juce::File())
        {
            // The slot keeps its factory sound, and the remaining samples are still tried.
            ++unrestored;
            continue;
        }

        // Checked against the sounds present now, after the kit was loaded above; before that an
        // empty sampler would have no slot to accept a sample.
        if (juce::isPositiveAndBelow (sample.slot, sampler.getNumSounds()))
        {
            // Replaces the factory sound in the slot, in both media and name, and leaves the other
            // slots alone.
            sampler.setSoundMedia (sample.slot, file.getFullPathName());
            sampler.setSoundName (sample.slot, sample.name);
        }
    }

    return unrestored;
}

// Walks the plug-in's parameters rather than the patch, so properties that match no parameter are
// ignored. A parameter the patch does not mention keeps its current value, unlike in the synth
// patch above, where it gets a fixed fallback.
void applyEffectPatch (engine::Plugin& effect, const juce::ValueTree& patch)
{
    for (auto* parameter : effect.getAutomatableParameters())
    {
        // A property name cannot contain spaces, so a parameter with the id "dry level" is looked
        // up as "dry_level".
        const juce::Identifier underscored (parameter->paramID.replaceCharacter (' ', '_'));
        const auto range = parameter->getValueRange();
        const float current = parameter->getCurrentValue();

        if (patch.hasProperty (underscored))
            parameter->setParameter (SavedValues::readFloat (patch, underscored, current, range.start, range.end),
                                     juce::sendNotification);
        else if (juce::Identifier::isValidIdentifier (parameter->paramID) && patch.hasProperty (parameter->paramID))
            parameter->setParameter (
                SavedValues::readFloat (patch, parameter->paramID, current, range.start, range.end),
                juce::sendNotification);
    }
}
}

void applyInternalInstrumentState (PluginNode& node)
{
    engine::Plugin::Ptr plugin (node.getPlugin()); // held for the call
    const auto& type = node.internalType;

    // Cleared before the early return, so a count from an earlier call does not survive when there
    // is no plug-in now.
    node.unrestoredCustomSamples = 0;

    if (plugin == nullptr)
        return;

    // The type text selects the branch, and kindCast then confirms the plug-in's class; if it
    // gives null, the plug-in is left untouched.
    if (type == "quadrel")
    {
        if (auto* synth = kindCast<engine::FourOscPlugin> (plugin.get());
            synth != nullptr && node.pendingQuadrelPatch.isValid())
            applyQuadrelPatch (*synth, node.pendingQuadrelPatch);
    }
    else if (type == "tabora")
    {
        if (auto* synth = kindCast<TaboraPlugin> (plugin.get()))
            synth->fromValueTree (node.pendingTaboraPatch);
    }
    else if (type == "lirune")
    {
        if (auto* voice = kindCast<LirunePlugin> (plugin.get()))
            voice->fromValueTree (node.pendingLirunePatch);
    }
    else if (type == "dromko")
    {
        if (auto* drums = kindCast<DromkoPlugin> (plugin.get()))
            drums->fromValueTree (node.pendingDromkoPatch);
    }
    else if (type == "marzel")
    {
        if (auto* sampler = kindCast<engine::SamplerPlugin> (plugin.get()))
            node.unrestoredCustomSamples = applyMarzelSamples (*sampler, node.customSamples);
    }
    else if (InternalPluginHelpers::isInternalEffectType (type) && node.pendingInternalEffectPatch.isValid())
    {
        applyEffectPatch (*plugin, node.pendingInternalEffectPatch);
    }
}

} // namespace kalvo
