/*
 * Checks how a plug-in node exchanges sound settings with the built-in instruments: saving and
 * reloading live patches, mapping node states to lyric states, passing modulation on, and
 * unpacking stored patches into a synth, an effect or a sampler. The rig binds a fresh plug-in to
 * a node while the test keeps a typed pointer to that same plug-in, so a change made through one
 * side is observed through the other. Stored state travels in two steps: the node holds it first,
 * then applyInternalInstrumentState writes it into the plug-in, which must be set by then. The
 * sampler test also redirects the resource lookup to a temporary folder.
 */
#include "PluginNodeTestHelpers.h"

#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/presets/InternalPluginHelpers.h"
#include "audio/tabora/TaboraPlugin.h"
#include "base/FactoryResources.h"
#include "composition/plugins/InternalInstrumentState.h"
#include "composition/nodes/NodeFactory.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/ReverbPlugin.h"
#include "engine/plugins/SamplerPlugin.h"
#include "support/ChildProcessHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
/** A rig whose engine knows the built-in instruments, and a node for one of them. */
struct InstrumentNodeRig : public test::PluginNodeRig
{
    // Registration comes before any bind, since the plug-in cache creates these three by their
    // type names. The four-oscillator synth, the reverb and the sampler are bound by tests below
    // without being registered here.
    InstrumentNodeRig()
    {
        auto& plugins = engine->getPluginManager();
        plugins.createBuiltInType<TaboraPlugin>();
        plugins.createBuiltInType<LirunePlugin>();
        plugins.createBuiltInType<DromkoPlugin>();
    }

    // The type name is set before setPlugin, so the node already knows which instrument it stands
    // for when the plug-in arrives. The returned pointer shares ownership and keeps the raw typed
    // pointers that the tests take from it valid.
    engine::Plugin::Ptr bind (PluginNode& target, const juce::String& internalType, const juce::String& pluginType)
    {
        target.internalType = internalType;
        auto plugin = edit->getPluginCache().createNewPlugin (pluginType, {});
        target.setPlugin (plugin);
        return plugin;
    }

    /** A node made from a saved tree, given a fresh plug-in of the same type and its stored state. */
    std::unique_ptr<PluginNode> reloadOnto (const juce::ValueTree& saved, const juce::String& pluginType)
    {
        juce::String error;
        auto made = createFromState (saved, &error);
        EXPECT_TRUE (error.isEmpty()) << error;
        // createFromState returns a general node; release() moves its ownership into the typed
        // pointer.
        std::unique_ptr<PluginNode> loaded (dynamic_cast<PluginNode*> (made.release()));
        loaded->setPlugin (edit->getPluginCache().createNewPlugin (pluginType, {}));
        // Comes after setPlugin, because the patch read from the tree needs an instrument to be
        // written into.
        applyInternalInstrumentState (*loaded);
        return loaded;
    }

    // Drives the plug-in without an edit playing. The block's samples are neither cleared nor
    // inspected: the call matters for what rendering does to the synth's own values, which the
    // test reads afterwards. At 48 kHz, 256 samples last about 5.3 ms.
    void renderOneBlock (engine::Plugin& plugin)
    {
        plugin.baseClassInitialise ({ 48000.0, 256, 0.0 });
        juce::AudioBuffer<float> block (2, 256);
        engine::PluginRenderContext rc;
        rc.destBuffer = &block;
        rc.bufferNumSamples = 256;
        plugin.applyToBuffer (rc);
    }
};

// Writes 4410 samples at 44.1 kHz, a tenth of a second of mono sine. Pass a path that does not
// exist yet, because FileOutputStream opens an existing file at its end.
void writeWav (const juce::File& file)
{
    juce::AudioBuffer<float> audio (1, 4410);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.3f * (float) std::sin (0.05 * i));

    // The stream does not create folders, and the kit samples go into a subfolder of a temporary
    // path that is only a name so far.
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the file when it is destroyed at the end of the
    // function, so the WAV can be read once writeWav has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
}

TEST (PluginNodeInstrument, BuiltInInstrumentsSaveTheirLivePatchAndGetItBackOnLoad)
{
    InstrumentNodeRig rig;

    {
        PluginNode node;
        auto plugin = rig.bind (node, "tabora", TaboraPlugin::xmlTypeName);
        auto* synth = dynamic_cast<TaboraPlugin*> (plugin.get());
        InternalPluginHelpers::applyTaboraPreset (*synth, 3);
        // Written directly after the preset, so a save that merely remembered the preset number
        // would miss it.
        synth->outputTrim = 0.25f;
        const auto saved = node.saveState();
        ASSERT_TRUE (saved.getChildWithName ("TaboraPatch").isEquivalentTo (synth->toValueTree()));

        auto loaded = rig.reloadOnto (saved, TaboraPlugin::xmlTypeName);
        EXPECT_TRUE (
            dynamic_cast<TaboraPlugin*> (loaded->getPlugin())->toValueTree().isEquivalentTo (synth->toValueTree()));
    }

    {
        PluginNode node;
        auto plugin = rig.bind (node, "lirune", LirunePlugin::xmlTypeName);
        auto* voice = dynamic_cast<LirunePlugin*> (plugin.get());
        InternalPluginHelpers::applyLirunePreset (*voice, 6, 0);
        // The second lyric state has to exist before text can be stored under index 1. It also
        // makes the reload prove that the number of states survives, not just the patch.
        node.addState();
        voice->setLyricStateText (1, "sing a song");
        const auto saved = node.saveState();

        auto loaded = rig.reloadOnto (saved, LirunePlugin::xmlTypeName);
        auto* restored = dynamic_cast<LirunePlugin*> (loaded->getPlugin());
        EXPECT_TRUE (restored->toValueTree().isEquivalentTo (voice->toValueTree()));
        EXPECT_EQ (loaded->getNumStates(), 2);
        EXPECT_EQ (restored->getLyricStateText (1), "sing a song");
    }

    {
        PluginNode node;
        auto plugin = rig.bind (node, "dromko", DromkoPlugin::xmlTypeName);
        auto* drums = dynamic_cast<DromkoPlugin*> (plugin.get());
        InternalPluginHelpers::applyDromkoKitPreset (*drums, 4);
        auto loaded = rig.reloadOnto (node.saveState(), DromkoPlugin::xmlTypeName);
        EXPECT_TRUE (
            dynamic_cast<DromkoPlugin*> (loaded->getPlugin())->toValueTree().isEquivalentTo (drums->toValueTree()));
    }
}

// Follows one voice through add, duplicate, select and remove, checking that the node and the
// plug-in agree on indices. addState and duplicateState return the new state's index, or -1 when
// no state can be made.
TEST (PluginNodeInstrument, FormantVoiceNodeStatesAreItsLyricStates)
{
    InstrumentNodeRig rig;
    PluginNode node;
    auto plugin = rig.bind (node, "lirune", LirunePlugin::xmlTypeName);
    auto* voice = dynamic_cast<LirunePlugin*> (plugin.get());

    EXPECT_EQ (node.getNumStates(), 1);
    EXPECT_EQ (node.addState(), 1);
    voice->setLyricStateText (1, "oh");
    // State 1 is selected so that the breathiness change lands in its settings. Going back to
    // state 0 afterwards means the duplicate below cannot succeed by copying whatever happens to
    // be active.
    voice->setActiveLyricState (1);
    voice->getAutomatableParameterByID ("breathiness")->setParameter (0.7f, juce::sendNotification);
    voice->setActiveLyricState (0);

    EXPECT_EQ (node.duplicateState (1), 2); // state 1 is selected first: the copy carries its settings
    EXPECT_EQ (node.getActiveState(), 1);
    EXPECT_EQ (voice->getLyricStateText (2), "oh");
    EXPECT_FLOAT_EQ (voice->getLyricStateVoiceSettings (2).breathiness, 0.7f);

    node.setActiveState (2);
    EXPECT_EQ (voice->getActiveLyricState(), 2);
    // Three states exist here (0, 1 and the copy 2), so removing one leaves two.
    node.removeState (0);
    EXPECT_EQ (node.getNumStates(), 2);

    // Fills up from 2 states until addState refuses with -1. The limit is 16, and duplicating then
    // fails in the same way.
    while (node.addState() >= 0)
    {
    }

    EXPECT_EQ (node.getNumStates(), 16);
    EXPECT_EQ (node.duplicateState (0), -1);

    // The wavetable synth has no lyric states: its node stays at a single state, and both ways of
    // making another return -1.
    PluginNode other;
    auto synth = rig.bind (other, "tabora", TaboraPlugin::xmlTypeName);
    EXPECT_EQ (other.getNumStates(), 1);
    EXPECT_EQ (other.addState(), -1);
    EXPECT_EQ (other.duplicateState (0), -1);
    EXPECT_FALSE (other.acceptsSequencer());
}

// Covers both kinds of target: automatable parameters, which take the modulation as an offset and
// drop it when cleared, and plain settings, which are overwritten and keep the result.
TEST (PluginNodeInstrument, ModulatedNodeParametersReachTheInstrument)
{
    InstrumentNodeRig rig;
    PluginNode node;
    auto plugin = rig.bind (node, "tabora", TaboraPlugin::xmlTypeName);
    auto* synth = dynamic_cast<TaboraPlugin*> (plugin.get());
    auto morph = synth->getAutomatableParameterByID ("osc1Morph");

    // A parameter of the synth: it plays the modulated value, block after block.
    node.setParameterModulation ("osc1Morph", 0.6f);
    node.setParameterModulation ("ampAttack", 0.5f); // a plain setting
    node.advance (0.01);
    // The offset is added to the parameter's own value: 0.0 + 0.6 = 0.6, where 0.0 is what the
    // parameter shows again once the modulation is cleared.
    EXPECT_FLOAT_EQ (morph->getCurrentModulatedValue(), 0.6f);
    EXPECT_FLOAT_EQ (synth->ampAttack.load(), 0.51f);

    // 40 blocks of 256 samples are about 0.21 s of audio. The tolerance below accepts a value that
    // approaches 0.6 without landing on it exactly.
    for (int i = 0; i < 40; ++i)
        rig.renderOneBlock (*synth);

    EXPECT_NEAR (synth->osc1Morph.load(), 0.6f, 1.0e-4f);

    // Without modulation the synth's own value comes back.
    node.clearParameterModulation();
    node.advance (0.01);
    EXPECT_FLOAT_EQ (morph->getCurrentModulatedValue(), 0.0f);
    EXPECT_FLOAT_EQ (synth->ampAttack.load(), 0.51f); // a setting keeps the last value it was given

    PluginNode drumsNode;
    auto drums = rig.bind (drumsNode, "dromko", DromkoPlugin::xmlTypeName);
    drumsNode.setParameterModulation ("masterLevel", -0.5f);
    drumsNode.advance (0.01);
    // A positive 0.3 from an offset of -0.5 shows that the offset is added to the level's own
    // value and does not replace it.
    EXPECT_FLOAT_EQ (drums->getAutomatableParameterByID ("masterLevel")->getCurrentModulatedValue(), 0.3f);
}

TEST (PluginNodeInstrument, StoredStateGoesIntoEachKindOfBuiltInPlugin)
{
    InstrumentNodeRig rig;

    // A four-oscillator patch with two oscillators leaves the other two alone; no master level is -6 dB.
    {
        PluginNode node;
        auto plugin = rig.bind (node, "quadrel", engine::FourOscPlugin::xmlTypeName);
        auto* synth = dynamic_cast<engine::FourOscPlugin*> (plugin.get());
        // A marker on the third oscillator: the patch has two Osc children, so the 4 must still be
        // there afterwards.
        synth->oscParams[2]->waveShapeValue = 4;
        // Moved away from -6 dB, so that the -6 checked below can only come from applying a patch
        // without a master level.
        synth->masterLevel->setParameter (-20.0f, juce::sendNotification);
        juce::ValueTree patch ("QuadrelPatch", { { "filterType", 2 }, { "ampSustain", 40.0 } });
        // Osc children are matched to oscillators by order: the first goes to index 0, the second
        // to index 1.
        patch.appendChild (juce::ValueTree ("Osc", { { "waveShape", 1 }, { "level", -3.0 } }), nullptr);
        patch.appendChild (juce::ValueTree ("Osc", { { "waveShape", 2 } }), nullptr);
        node.pendingQuadrelPatch = patch;
        applyInternalInstrumentState (node);

        EXPECT_EQ (synth->oscParams[0]->waveShapeValue.get(), 1);
        EXPECT_FLOAT_EQ (synth->oscParams[0]->level->getCurrentValue(), -3.0f);
        EXPECT_EQ (synth->oscParams[1]->waveShapeValue.get(), 2);
        EXPECT_EQ (synth->oscParams[2]->waveShapeValue.get(), 4);
        EXPECT_EQ (synth->filterTypeValue.get(), 2);
        EXPECT_FLOAT_EQ (synth->ampSustain->getCurrentValue(), 40.0f);
        EXPECT_FLOAT_EQ (synth->masterLevel->getCurrentValue(), -6.0f);
    }

    // A wavetable patch without its reverb mix: the setting takes its default, the parameter stays.
    {
        PluginNode node;
        auto plugin = rig.bind (node, "tabora", TaboraPlugin::xmlTypeName);
        auto* synth = dynamic_cast<TaboraPlugin*> (plugin.get());
        // Set to 0.8, away from the 0.3 default, so the setting and the parameter can be told
        // apart after a patch that names neither.
        synth->getAutomatableParameterByID ("reverbMix")->setParameter (0.8f, juce::sendNotification);
        node.pendingTaboraPatch = juce::ValueTree ("TaboraPatch", { { "osc1Wavetable", 6 } });
        applyInternalInstrumentState (node);

        EXPECT_EQ (synth->osc1Wavetable.load(), 6);
        EXPECT_FLOAT_EQ (synth->reverbMix.load(), 0.3f);
        EXPECT_FLOAT_EQ (synth->getAutomatableParameterByID ("reverbMix")->getCurrentValue(), 0.8f);
        EXPECT_FLOAT_EQ (synth->outputTrim.load(), TaboraPlugin::defaultOutputTrim);

        node.internalType = "lirune"; // the plug-in is not of that class: nothing happens
        node.pendingLirunePatch = juce::ValueTree ("LirunePatch");
        applyInternalInstrumentState (node);
    }

    // A built-in effect reads a parameter id with blanks from its underscored key first.
    {
        PluginNode node;
        node.effect = true;
        auto plugin = rig.bind (node, "reverb", engine::ReverbPlugin::xmlTypeName);
        // "room_size" has to reach the parameter "room size", while "width" has no blank and
        // matches as it is. "damping" is missing from the patch and reads 0.5.
        node.pendingInternalEffectPatch =
            juce::ValueTree ("InternalEffectPatch", { { "room_size", 0.9 }, { "width", 0.25 } });
        applyInternalInstrumentState (node);
        EXPECT_FLOAT_EQ (plugin->getAutomatableParameterByID ("room size")->getCurrentValue(), 0.9f);
        EXPECT_FLOAT_EQ (plugin->getAutomatableParameterByID ("width")->getCurrentValue(), 0.25f);
        EXPECT_FLOAT_EQ (plugin->getAutomatableParameterByID ("damping")->getCurrentValue(), 0.5f);
    }
}

// Builds a kit of eight short files, lets the node load it, then replaces one slot with a user
// sample and offers another for a slot beyond the kit.
TEST (PluginNodeInstrument, DrumSamplerGetsItsKitAndTheUsersSamples)
{
    InstrumentNodeRig rig;
    auto content = juce::File::createTempFile ("kalvo_kit");
    // The variable and the files must be in place before resetForTesting, so that the next
    // resource lookup finds this folder.
    test::ScopedEnvironmentVariable variable ("KALVO_RESOURCES_DIR", content.getFullPathName());
    writeWav (content.getChildFile (resources::probeFilePath));

    for (auto* name : { "Kick", "Snare", "Closed_HH", "Open_HH", "Clap", "Low_Tom", "Crash", "Ride" })
        writeWav (content.getChildFile ("marzel_drums").getChildFile (juce::String (name) + ".wav"));

    resources::resetForTesting();

    PluginNode node;
    auto plugin = rig.bind (node, "marzel", engine::SamplerPlugin::xmlTypeName);
    auto* sampler = dynamic_cast<engine::SamplerPlugin*> (plugin.get());
    applyInternalInstrumentState (node); // no samples of the user's own: the factory kit
    ASSERT_EQ (sampler->getNumSounds(), 8);
    applyInternalInstrumentState (node); // and again on every call, without doubling it
    EXPECT_EQ (sampler->getNumSounds(), 8);

    const auto mine = juce::File::createTempFile ("mine.wav");
    writeWav (mine);
    // Slot 3 lies within the eight kit sounds and is replaced. Slot 12 lies beyond them, so the
    // count must stay at 8.
    node.setCustomSample (3, mine);
    node.setCustomSample (12, mine);
    applyInternalInstrumentState (node);

    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvo_marzel_samples");
    const auto written = sampler->getSoundFile (3); // in a folder of its content's hash
    // The layout is folder / hash / file, hence two steps up. ".wav" is appended to the full
    // original file name, even though that already ends in .wav, while the sound's name stays
    // without the addition.
    EXPECT_EQ (written.getParentDirectory().getParentDirectory(), folder);
    EXPECT_EQ (written.getFileName(), mine.getFileName() + ".wav");
    EXPECT_EQ (sampler->getSoundName (3), mine.getFileName());
    EXPECT_TRUE (written.hasIdenticalContentTo (mine));
    EXPECT_EQ (sampler->getNumSounds(), 8); // slot 12 wrote its file and changed no slot

    mine.deleteFile();
    content.deleteRecursively();
    // The folder has just been deleted, so the lookup is reset once more for the tests that
    // follow.
    resources::resetForTesting();
}
