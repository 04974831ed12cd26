/*
 * Checks when one instrument keys a compressor that another instrument plays through, by routing
 * state and by measured loudness. The rig builds the same small graph for a test: steady music
 * into a compressor into the mixer, with the key instrument loaded but unwired. A test then
 * connects, assigns, refreshes or removes the key, and reads the result from the compressor's
 * source ID and trigger flag. The first test also renders audio and compares the music's level
 * before and after the key's note. The rig refers to the project inside the HostingProject it is
 * given, so that object has to outlive it.
 */
#include "HostedTestPlugins.h"

#include "composition/plugins/MixerNode.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/ExternalPlugin.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int keyNote = 36;
constexpr float musicLevel = 0.05f; // well below the key's level

/** The multi-out instrument's steady tones through a compressor into the Mixer, and a
    FourOsc instrument that plays only when the test says so, as the possible key. */
struct SidechainRig
{
    explicit SidechainRig (HostingProject& p) : project (*p.project)
    {
        music = project.loadPluginAsNode (multiOutPluginName, "VST3")->asPluginNode();
        dynamic_cast<engine::ExternalPlugin*> (music->getPlugin())
            ->getAudioPluginInstance()
            ->getParameters()[0]
            ->setValueNotifyingHost (musicLevel);
        effect = project.loadInternalEffectAsNode ("compressor")->asPluginNode();
        key = loadPlainQuadrel (project);
        mixer = project.addNode (std::make_unique<MixerNode>());

        compressor = dynamic_cast<engine::CompressorPlugin*> (effect->getPlugin());
        compressor->thresholdGain->setParameter (0.06f, juce::sendNotification); // above the music alone
        compressor->ratio->setParameter (0.05f, juce::sendNotification);
        compressor->attackMs->setParameter (1.0f, juce::sendNotification);

        // The music goes into input 0 of the compressor. The key stays unconnected, because
        // whether and how it reaches input 1 is what the tests vary.
        project.connectNodes (music, 0, effect, 0);
        project.connectNodes (effect, 0, mixer, 0);
    }

    /** The music's level before and after the key starts playing half way through one second. */
    std::pair<double, double> renderBeforeAndAfterTheKey (HostingProject& p)
    {
        // One test renders the same rig several times, so the key is reset before a render begins.
        key->reset();
        // The callback gets the render position and sends the note at the first call at or past
        // 0.5 s, since a call need not land exactly there. The lambda keeps its own started flag,
        // so a render sends one note-on.
        const auto out = renderProject (p, 1.2,
                                        [this, started = false] (double seconds) mutable
                                        {
                                            if (! started && seconds >= 0.5)
                                            {
                                                key->sendMidiMessage (juce::MidiMessage::noteOn (1, keyNote, 1.0f));
                                                started = true;
                                            }
                                        });
        // The callback sends no note-off, so the held note is ended here and does not run on into
        // the next render.
        key->sendMidiMessage (juce::MidiMessage::allNotesOff (1));

        // Measures a single frequency, the music's main tone, rather than the overall peak. For
        // 0.2 to 0.5 s it starts at sample 9600 and covers about 14400 samples. The floor of -200
        // dB gives silence a finite value that can be compared.
        const auto level = [&out] (double from, double to)
        {
            const auto start = (int) (from * 48000.0), num = (int) ((to - from) * 48000.0);
            return juce::Decibels::gainToDecibels (
                engine::audiotest::toneAmplitude (out.getReadPointer (0, start), num, multiOutMainHz, 48000.0), -200.0);
        };

        // The first window ends where the note starts. The second begins 0.3 s after it, which
        // leaves the compressor time to settle, and runs to the end of the 1.2 s render.
        return { level (0.2, 0.5), level (0.8, 1.2) };
    }

    KalvoProject& project;
    PluginNode *music = nullptr, *effect = nullptr, *key = nullptr;
    CompositionNode* mixer = nullptr;
    engine::CompressorPlugin* compressor = nullptr;
};
}

TEST (Sidechains, ACompressorKeyedThroughTheProjectDucksWhenTheKeyPlaysUntilItIsCleared)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SidechainRig rig (p);

    const auto [aloneDb, unkeyedDb] = rig.renderBeforeAndAfterTheKey (p);
    EXPECT_NEAR (unkeyedDb, aloneDb, 1.0) << "no sidechain yet: the key changes nothing";

    // Input 1 of the effect is its sidechain. The connection just made is the last in the effect's
    // list, which is why back() is examined below.
    rig.project.connectNodes (rig.key, 0, rig.effect, 1);
    ASSERT_TRUE (rig.project.getSidechains().isSidechainInputConnection (rig.effect->inputConnections.back()));
    EXPECT_EQ (rig.compressor->getSidechainSourceID(), rig.key->getTrack()->itemID);
    EXPECT_TRUE (rig.compressor->useSidechainTrigger.get());

    const auto [quietDb, duckedDb] = rig.renderBeforeAndAfterTheKey (p);
    EXPECT_NEAR (quietDb, aloneDb, 1.0) << "a silent key leaves the music alone";
    // Ducking has to be clear: music at -26 dB before the note would have to fall below -36 dB
    // after it.
    EXPECT_LT (duckedDb, quietDb - 10.0) << "the key ducks the music";

    // The argument order differs from connectNodes: both nodes come first, then the output and the
    // input. This removes output 0 of the key from input 1 of the effect.
    rig.project.unwireConnection (rig.key, rig.effect, 0, 1);
    EXPECT_FALSE (rig.compressor->getSidechainSourceID().isValid());
    EXPECT_FALSE (rig.compressor->useSidechainTrigger.get());

    const auto [beforeDb, afterDb] = rig.renderBeforeAndAfterTheKey (p);
    EXPECT_NEAR (afterDb, beforeDb, 1.0) << "cleared: no more ducking";
}

TEST (Sidechains, AnEffectIsNeverKeyedFromItsOwnTrackAndAnUnchangedKeyReportsNoChange)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SidechainRig rig (p);

    // The result tells whether the key changed, not whether the effect has one. It is false for
    // this refusal, and false again below when the same key is assigned a second time.
    EXPECT_FALSE (rig.project.getSidechains().assignSidechainSource (rig.effect, 0, rig.effect));
    EXPECT_FALSE (rig.compressor->getSidechainSourceID().isValid());

    EXPECT_TRUE (rig.project.getSidechains().assignSidechainSource (rig.key, 0, rig.effect));
    EXPECT_FALSE (rig.project.getSidechains().assignSidechainSource (rig.key, 0, rig.effect));
    EXPECT_FALSE (rig.project.getSidechains().assignSidechainSource (rig.effect, 0, rig.effect));
    EXPECT_EQ (rig.compressor->getSidechainSourceID(), rig.key->getTrack()->itemID) << "the refusal keeps the key";
}

TEST (Sidechains, TheLaterOfTwoConnectionsIntoTheSidechainKeysAfterARefresh)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SidechainRig rig (p);
    auto* otherKey = loadPlainQuadrel (rig.project);

    rig.project.connectNodes (otherKey, 0, rig.effect, 1);
    rig.project.connectNodes (rig.key, 0, rig.effect, 1);
    // Puts the earlier key back by hand, behind the routing's back, so that the refresh has a
    // difference to correct. The second refresh finds nothing left to change and returns false.
    rig.compressor->setSidechainSourceID (otherKey->getTrack()->itemID);

    EXPECT_TRUE (rig.project.getSidechains().refreshSidechains());
    EXPECT_EQ (rig.compressor->getSidechainSourceID(), rig.key->getTrack()->itemID);
    EXPECT_FALSE (rig.project.getSidechains().refreshSidechains());
}

TEST (Sidechains, AKeyThatGoesClearsTheSidechainsItFed)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SidechainRig rig (p);
    rig.project.connectNodes (rig.key, 0, rig.effect, 1);
    // Without a valid source here, the checks after the removal would pass even if removing the
    // node did nothing.
    ASSERT_TRUE (rig.compressor->getSidechainSourceID().isValid());

    rig.project.removeNode (rig.key);

    EXPECT_FALSE (rig.compressor->getSidechainSourceID().isValid());
    EXPECT_FALSE (rig.compressor->useSidechainTrigger.get());
}
