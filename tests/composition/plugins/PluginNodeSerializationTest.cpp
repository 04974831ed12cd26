/*
 * Checks the tree that a PluginNode saves and what a node built from such a tree ends up holding.
 * The usual path is to fill a node, call saveState, sometimes edit the tree by hand to imitate a
 * damaged file, and pass it to reload, which goes through createFromState. The tests on pitch bend
 * and on live plug-ins work on the rig's own node instead, because they need a bound track or a
 * real engine plug-in.
 */
#include "PluginNodeTestHelpers.h"

#include "composition/nodes/NodeFactory.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/ReverbPlugin.h"

namespace kalvo
{
namespace
{

// Ownership moves from the base-class pointer to a PluginNode pointer: release gives up the object
// without deleting it, and the returned unique_ptr takes over that same object.
std::unique_ptr<PluginNode> reload (const juce::ValueTree& saved)
{
    juce::String error;
    auto node = createFromState (saved, &error);
    EXPECT_TRUE (error.isEmpty()) << error;
    auto* pluginNode = dynamic_cast<PluginNode*> (node.get());
    EXPECT_NE (pluginNode, nullptr);
    node.release();
    return std::unique_ptr<PluginNode> (pluginNode);
}

TEST (PluginNodeSavedForm, EveryKeyRoundTrips)
{
    test::PluginNodeRig rig;
    auto* holding = rig.edit->insertNewAudioTrack();
    holding->setName ("Arp holder");

    PluginNode node;
    // A default-constructed juce::Uuid is a new random id, not the null id, so there is a host for
    // the node to save.
    const juce::Uuid host;
    node.pluginIdentifier = "LV2-MDA JX10-12345-67890";
    node.internalType = "reverb";
    node.effect = true;
    node.midiEffect = true;
    node.hostInstrumentNodeId = host;
    node.holdingTrack = holding;
    // This value and the pan of 0.25 are exact in binary, so the stored doubles can be compared
    // exactly with the floats set here.
    node.setNodeGainDb (-12.5f);
    node.setNodePan (0.25f);
    node.setMpePitchBendRange (24);
    node.pluginLoopLength = 8.0;
    node.setBypassed (true);
    // Keys are output pairs and values are buses. A map is walked in key order, so the second
    // saved child is pair 2 with bus 4.
    node.pairOutputs = { { 1, 3 }, { 2, 4 } };
    node.customSamples = { { 0, "kick.wav", "4.AAAA" }, { 3, "snare.wav", "2.BB" } };
    // No plug-in is bound to this node, so the save has to take InternalEffectPatch from this
    // pending tree.
    node.pendingInternalEffectPatch = juce::ValueTree ("InternalEffectPatch", { { "room_size", 0.7 } });

    const auto saved = node.saveState();
    EXPECT_EQ (saved.getType().toString(), "CompositionNode");
    EXPECT_EQ (saved["nodeType"].toString(), "Plugin");
    EXPECT_EQ (saved["pluginIdentifier"].toString(), "LV2-MDA JX10-12345-67890");
    EXPECT_EQ (saved["internalType"].toString(), "reverb");
    EXPECT_TRUE ((bool) saved["effect"]);
    EXPECT_TRUE ((bool) saved["midiEffect"]);
    EXPECT_EQ (saved["hostInstrumentNodeId"].toString(), host.toString());
    EXPECT_EQ (saved["holdingTrackName"].toString(), "Arp holder");
    EXPECT_DOUBLE_EQ ((double) saved["nodeGainDb"], -12.5);
    EXPECT_DOUBLE_EQ ((double) saved["nodePan"], 0.25);
    EXPECT_EQ ((int) saved["mpePitchBendRange"], 24);
    EXPECT_DOUBLE_EQ ((double) saved["pluginLoopLength"], 8.0);
    EXPECT_TRUE ((bool) saved["bypassed"]);

    const auto pairs = saved.getChildWithName ("PairOutputs");
    ASSERT_EQ (pairs.getNumChildren(), 2);
    EXPECT_EQ ((int) pairs.getChild (1)["pair"], 2);
    EXPECT_EQ ((int) pairs.getChild (1)["bus"], 4);
    EXPECT_EQ (saved.getChildWithName ("CustomSamples").getNumChildren(), 2);
    EXPECT_DOUBLE_EQ ((double) saved.getChildWithName ("InternalEffectPatch")["room_size"], 0.7);

    auto loaded = reload (saved);
    EXPECT_EQ (loaded->pluginIdentifier, node.pluginIdentifier);
    EXPECT_EQ (loaded->internalType, "reverb");
    // Bypass survives the load because the effect key is saved too; a node loaded without it comes
    // back as not bypassed.
    EXPECT_TRUE (loaded->effect && loaded->midiEffect && loaded->isBypassed());
    EXPECT_EQ (loaded->hostInstrumentNodeId, host);
    EXPECT_EQ (loaded->holdingTrackName, "Arp holder");
    EXPECT_FLOAT_EQ (loaded->getNodeGainDb(), -12.5f);
    // The gain is readable both from the node and through its parameter list. Loading must update
    // both, or the parameter would still show its default while the node played at -12.5 dB.
    EXPECT_FLOAT_EQ (loaded->getParameterValue ("gain"), -12.5f);
    EXPECT_FLOAT_EQ (loaded->getNodePan(), 0.25f);
    EXPECT_EQ (loaded->getMpePitchBendRange(), 24);
    EXPECT_DOUBLE_EQ (loaded->pluginLoopLength, 8.0);
    EXPECT_EQ (loaded->pairOutputs, node.pairOutputs);
    // The check stops the test here on a wrong size, because the indexed reads below would run
    // past the end of a shorter vector.
    ASSERT_EQ (loaded->customSamples.size(), 2u);
    EXPECT_EQ (loaded->customSamples[1].slot, 3);
    EXPECT_EQ (loaded->customSamples[1].name, "snare.wav");
    EXPECT_EQ (loaded->customSamples[1].data, "2.BB");

    // The holding track is bound again by the project; the name waits in holdingTrackName.
    loaded->holdingTrack = holding;
    // isEquivalentTo compares type, properties and children, so this second save also catches a
    // key that is written but lost on loading and has no check of its own above.
    EXPECT_TRUE (loaded->saveState().isEquivalentTo (saved));
}

TEST (PluginNodeSavedForm, DefaultsAreNotWritten)
{
    PluginNode node;
    auto saved = node.saveState();

    // A missing key stands for the default value, so a key added to this list must load as its
    // default when it is absent.
    for (auto* key : { "internalType", "effect", "midiEffect", "hostInstrumentNodeId", "holdingTrackName",
                       "mpePitchBendRange", "pluginLoopLength", "bypassed" })
        EXPECT_FALSE (saved.hasProperty (key)) << key;

    EXPECT_TRUE (saved.hasProperty ("pluginIdentifier"));
    EXPECT_TRUE (saved.hasProperty ("nodeGainDb"));
    EXPECT_FALSE (saved.getChildWithName ("PairOutputs").isValid());

    // The default length is 4.0. A difference of 0.0005 still counts as the default and is left
    // out, while 0.002 is written, so the tolerance lies between the two.
    node.pluginLoopLength = 4.0005;
    EXPECT_FALSE (node.saveState().hasProperty ("pluginLoopLength"));
    node.pluginLoopLength = 4.002;
    EXPECT_TRUE (node.saveState().hasProperty ("pluginLoopLength"));
}

TEST (PluginNodeSavedForm, LoadIgnoresWhatDoesNotApply)
{
    PluginNode node;
    auto saved = node.saveState();
    // The node was saved with neither effect nor midiEffect set, so these three keys, put in by
    // hand, have no flag that gives them a meaning, and loading must drop them.
    saved.setProperty ("bypassed", true, nullptr);
    saved.setProperty ("hostInstrumentNodeId", juce::Uuid().toString(), nullptr);
    saved.setProperty ("holdingTrackName", "Somewhere", nullptr);
    juce::ValueTree pairs ("PairOutputs");
    // Bus 0 is not kept as an assignment, and a later entry for the same pair replaces the earlier
    // one: (1, 0), (2, 5), (2, 6) loads as just pair 2 on bus 6.
    pairs.appendChild (juce::ValueTree ("Pair", { { "pair", 1 }, { "bus", 0 } }), nullptr);
    pairs.appendChild (juce::ValueTree ("Pair", { { "pair", 2 }, { "bus", 5 } }), nullptr);
    pairs.appendChild (juce::ValueTree ("Pair", { { "pair", 2 }, { "bus", 6 } }), nullptr);
    saved.appendChild (pairs, nullptr);

    auto loaded = reload (saved);
    EXPECT_FALSE (loaded->isBypassed()); // only an effect can be bypassed
    EXPECT_TRUE (loaded->hostInstrumentNodeId.isNull());
    EXPECT_TRUE (loaded->holdingTrackName.isEmpty());
    EXPECT_EQ (loaded->pairOutputs, (std::map<int, int> { { 2, 6 } }));
}

TEST (PluginNodeSavedForm, OutOfRangeValuesFromAFileAreClamped)
{
    struct Case
    {
        juce::var range;
        int expected;
    };
    // Values below 1 rise to 1, 1000 falls to the maximum and 24 passes unchanged. The void entry
    // marks the case where the key is absent, which loads as 48.
    const Case cases[] = {
        { 0, 1 }, { -5, 1 }, { 1000, PluginNode::maxPitchBendRange }, { 24, 24 }, { juce::var(), 48 }
    };

    for (const auto& c : cases)
    {
        PluginNode node;
        auto saved = node.saveState();
        saved.setProperty ("mpePitchBendRange", c.range, nullptr);
        // Gain and pan are out of range in each case: 40 dB must come back as 6 and a pan of -7 as
        // -1.
        saved.setProperty ("nodeGainDb", 40.0, nullptr);
        saved.setProperty ("nodePan", -7.0, nullptr);

        // Setting a void value leaves the key in the tree, so it has to be removed to test a file
        // that lacks it.
        if (c.range.isVoid())
            saved.removeProperty ("mpePitchBendRange", nullptr);

        auto loaded = reload (saved);
        EXPECT_EQ (loaded->getMpePitchBendRange(), c.expected) << c.range.toString();
        EXPECT_FLOAT_EQ (loaded->getNodeGainDb(), 6.0f);
        EXPECT_FLOAT_EQ (loaded->getNodePan(), -1.0f);
    }
}

TEST (PluginNodeSavedForm, ZeroPitchBendRangeFromAFileStillBendsSafely)
{
    test::PluginNodeRig rig;
    auto saved = rig.node.saveState();
    saved.setProperty ("mpePitchBendRange", 0, nullptr);
    rig.node.loadState (saved);

    // The stored 0 loads as a range of 1, so a bend of 0.5 lies halfway from the centre, 8192, to
    // the top: 8192 + 0.5 * 8192 = 12288. The bend is expected before the note-on, so that the
    // note starts at its bent pitch.
    auto e = test::noteOn (60);
    e.note.pitchBend = 0.5f;
    rig.node.receiveNoteEvent (e);
    EXPECT_EQ (rig.takeText(), (std::vector<juce::String> { "pb 1 12288", "on 1 60 101" }));
}

TEST (PluginNodeSavedForm, SampleNamesCannotLeaveTheirFolder)
{
    struct Case
    {
        const char* stored;
        const char* expected;
    };
    // Only the part after the last slash or backslash survives, then leading dots and characters
    // such as ':' and '?' are taken out. So \".bashrc\" becomes \"bashrc\", and \"..\", which has
    // nothing left, falls back to \"sample\".
    const Case cases[] = {
        { "kick.wav", "kick.wav" },
        { "../../../home/user/.bashrc", "bashrc" },
        { "..\\..\\Windows\\evil.wav", "evil.wav" },
        { "/tmp/abs/snare.wav", "snare.wav" },
        { "..", "sample" },
        { "a:b?.wav", "ab.wav" },
    };

    for (const auto& c : cases)
    {
        PluginNode node;
        auto saved = node.saveState();
        juce::ValueTree samples ("CustomSamples");
        samples.appendChild (juce::ValueTree ("Sample", { { "slot", 2 }, { "name", c.stored }, { "data", "1.A" } }),
                             nullptr);
        saved.appendChild (samples, nullptr);

        auto loaded = reload (saved);
        ASSERT_EQ (loaded->customSamples.size(), 1u);
        EXPECT_EQ (loaded->customSamples[0].name, c.expected) << c.stored;

        // getChildFile resolves \"..\" and accepts absolute paths, so a name that kept either
        // could give a file with another parent. Comparing the parent with the folder proves that
        // the file stays directly inside it.
        const auto folder =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvo_marzel_samples");
        EXPECT_EQ (folder.getChildFile (loaded->customSamples[0].name + ".wav").getParentDirectory(), folder);
    }
}

TEST (PluginNodeSavedForm, MissingBuiltInPluginKeepsItsPendingPatches)
{
    struct Case
    {
        const char* internalType;
        const char* patchType;
    };
    // Four of the built-in types have a patch type of their own, while \"delay\" uses the shared
    // InternalEffectPatch, the same one that \"reverb\" uses.
    const Case cases[] = {
        { "quadrel", "QuadrelPatch" }, { "tabora", "TaboraPatch" },        { "lirune", "LirunePatch" },
        { "dromko", "DromkoPatch" },   { "delay", "InternalEffectPatch" },
    };

    for (const auto& c : cases)
    {
        PluginNode node;
        node.internalType = c.internalType;
        auto saved = node.saveState();
        juce::ValueTree patch (c.patchType, { { "masterLevel", 0.42 } });
        // The nested child makes sure that the whole tree is carried through, not just its
        // top-level properties.
        patch.appendChild (juce::ValueTree ("Osc", { { "waveShape", 3 } }), nullptr);
        saved.appendChild (patch, nullptr);

        auto loaded = reload (saved); // no plug-in is ever bound
        // The second save must write the pending patch back unchanged. Otherwise opening and
        // saving a project while the plug-in is unavailable would lose its settings.
        const auto again = loaded->saveState().getChildWithName (c.patchType);
        ASSERT_TRUE (again.isValid()) << c.patchType;
        EXPECT_TRUE (again.isEquivalentTo (patch)) << c.patchType;
    }
}

TEST (PluginNodeSavedForm, LivePluginsWriteTheirOwnPatch)
{
    test::PluginNodeRig rig;
    // synth is the counted pointer that keeps the plug-in alive; fourOsc is just a typed view of
    // the same object.
    auto synth = rig.edit->getPluginCache().createNewPlugin (engine::FourOscPlugin::xmlTypeName, {});
    auto* fourOsc = dynamic_cast<engine::FourOscPlugin*> (synth.get());
    ASSERT_NE (fourOsc, nullptr);
    fourOsc->oscParams[1]->waveShapeValue = 4;
    fourOsc->oscParams[1]->levelValue = -6.0f;
    fourOsc->ampReleaseValue = 1.25f;
    fourOsc->voicesValue = 5;

    rig.node.internalType = "quadrel";
    // This pending patch disagrees with the plug-in on purpose. The 5 voices expected below show
    // that binding does not apply it and that the save reads the live plug-in, not the 16 stored
    // here.
    rig.node.pendingQuadrelPatch = juce::ValueTree ("QuadrelPatch", { { "voices", 16 } });
    rig.node.setPlugin (synth);

    const auto patch = rig.node.saveState().getChildWithName ("QuadrelPatch");
    // One child per oscillator, in order, so child 1 holds what was set on oscParams[1].
    ASSERT_EQ (patch.getNumChildren(), 4);
    EXPECT_EQ ((int) patch.getChild (1)["waveShape"], 4);
    EXPECT_DOUBLE_EQ ((double) patch.getChild (1)["level"], -6.0);
    EXPECT_DOUBLE_EQ ((double) patch["ampRelease"], 1.25);
    EXPECT_EQ ((int) patch["voices"], 5);

    // These were not set above, so only their presence is checked: a live patch is written in
    // full, defaults included, unlike the node's own keys.
    for (auto* key : { "filterType", "filterFreq", "filterReso", "filterAmount", "ampAttack", "ampDecay", "ampSustain",
                       "filterAttack", "filterDecay", "filterSustain", "filterRelease", "masterLevel", "voiceMode" })
        EXPECT_TRUE (patch.hasProperty (key)) << key;

    // The last oscillator was left untouched and must still be written with its full set of keys.
    for (auto* key : { "waveShape", "level", "tune", "fineTune", "pulseWidth" })
        EXPECT_TRUE (patch.getChild (3).hasProperty (key)) << key;

    auto reverb = rig.edit->getPluginCache().createNewPlugin (engine::ReverbPlugin::xmlTypeName, {});
    auto* reverbPlugin = dynamic_cast<engine::ReverbPlugin*> (reverb.get());
    ASSERT_NE (reverbPlugin, nullptr);
    reverbPlugin->roomSizeParam->setParameter (0.9f, juce::dontSendNotification);

    PluginNode effectNode;
    effectNode.internalType = "reverb";
    effectNode.effect = true;
    effectNode.setPlugin (reverb);
    const auto effectPatch = effectNode.saveState().getChildWithName ("InternalEffectPatch");
    // 0.9 has no exact float form, so the value read back as a double needs a small tolerance.
    EXPECT_NEAR ((double) effectPatch["room_size"], 0.9, 1e-6);
    EXPECT_TRUE (effectPatch.hasProperty ("wet_level"));
}

} // namespace
} // namespace kalvo
