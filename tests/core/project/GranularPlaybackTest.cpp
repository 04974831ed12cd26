/*
 * Loads short tones into a granular node, wires it into a project on a manual clock, and checks
 * that the node's settings reach the plug-in that sounds. Settings travel from node to plug-in at
 * three moments: when the node is wired, at an idle tick, and while the transport runs. The tests
 * read the plug-in's atomics to see what arrived, and the rendered audio to see that it plays. The
 * node is added and wired before its plug-in is looked up.
 */
#include "audio/samples/GranularPlugin.h"
#include "composition/sampling/Granular.h"
#include "composition/plugins/MixerNode.h"
#include "composition/modulation/MacroKnobSource.h"
#include "support/AudioFileTestHelpers.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
struct GranularPlayback : public ::testing::Test, public test::ManualClockProject
{
    GranularPlayback()
    {
        folder.createDirectory();
        // Registers the plug-in type with the engine before a test wires a node that needs it.
        engine->getPluginManager().createBuiltInType<GranularPlugin>();
    }

    ~GranularPlayback() override { folder.deleteRecursively(); }

    // createTempFile just picks an unused name; the constructor makes the directory and the
    // destructor deletes it with its contents.
    juce::File folder = juce::File::createTempFile ("kalvo_granular_playback");
};
} // namespace

TEST_F (GranularPlayback, AWiredCloudTakesTheNodesSettingsAndPlaysWhileTheTransportRuns)
{
    const auto file = folder.getChildFile ("tone.wav");
    // One second of mono at 48 kHz, so the plug-in's snapshot must later hold exactly 48000
    // frames.
    ASSERT_TRUE (test::writeWavFile (
        file, test::makeBuffer (1, 48000, [] (int, int i) { return 0.5f * (float) std::sin (0.05 * i); }), 48000.0,
        24));

    auto node = std::make_unique<Granular>();
    node->tempFolder = folder.getChildFile ("waves");
    ASSERT_TRUE (node->loadAudioFile (file));
    EXPECT_EQ (node->name, "Granular") << "a granular node keeps its name";
    // Set before the node joins the project, so the wiring itself has to hand these values over.
    node->setParameterValue ("density", 40.0f);
    node->setParameterValue ("grainSize", 120.0f);
    node->envelopeType = 1;
    auto* granular = dynamic_cast<Granular*> (project->addNode (std::move (node)));
    auto* mixer = project->addNode (std::make_unique<MixerNode>());

    project->wireUpNodeForPlayback (granular);
    project->connectNodes (granular, 0, mixer, 0);
    auto* plugin = project->findGranularPlugin (*granular);
    ASSERT_NE (plugin, nullptr);
    EXPECT_FLOAT_EQ (plugin->density.load(), 40.0f);
    EXPECT_FLOAT_EQ (plugin->grainSizeMs.load(), 120.0f);
    EXPECT_EQ (plugin->envelopeType.load(), 1);
    EXPECT_EQ (plugin->getAudioSnapshot()->getNumFrames(), 48000);

    bool ranWhilePlaying = false;
    // The callback overwrites the flag at each call, so what remains is the state at the last call
    // made during the render.
    const auto out = test::renderProject (*this, 1.0, [&] (double) { ranWhilePlaying = plugin->isRunning(); });
    EXPECT_TRUE (ranWhilePlaying);
    EXPECT_GT (test::peakBetween (out, 0.2, 1.0), 0.05f) << "free-running grains sound";
    EXPECT_FALSE (plugin->isRunning()) << "stopped with the transport";
}

TEST_F (GranularPlayback, KnobsModulationAndSettingsReachAWiredCloudAsTheyChange)
{
    const auto file = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (test::writeWavFile (
        file, test::makeBuffer (1, 4800, [] (int, int i) { return 0.1f * (float) (i % 7); }), 48000.0, 16));

    auto node = std::make_unique<Granular>();
    node->tempFolder = folder.getChildFile ("waves");
    ASSERT_TRUE (node->loadAudioFile (file));
    auto* granular = dynamic_cast<Granular*> (project->addNode (std::move (node)));
    project->wireUpNodeForPlayback (granular);
    auto* plugin = project->findGranularPlugin (*granular);
    ASSERT_NE (plugin, nullptr);

    granular->setParameterValue ("density", 60.0f);
    granular->setParameterValue ("position", 0.25f);
    granular->granularMode = 1;
    granular->envelopeType = 2;
    project->onIdleTick();
    EXPECT_FLOAT_EQ (plugin->density.load(), 60.0f);
    EXPECT_FLOAT_EQ (plugin->position.load(), 0.25f);
    EXPECT_EQ (plugin->getMode(), 1);
    EXPECT_EQ (plugin->envelopeType.load(), 2);

    auto& matrix = project->getModulationMatrix();
    auto* macro = matrix.addMacroKnobSource ("Macro");
    macro->setValue (1.0f);
    // The route names its target as node id, colon, parameter. With the macro at 1 and an amount
    // of 0.5 the position must rise from 0.25; the exact result is read back rather than assumed.
    matrix.addRoute (macro->id, granular->idString + ":position", 0.5f);
    project->onIdleTick();
    const auto modulated = granular->getParameterValue ("position");
    EXPECT_GT (modulated, 0.25f) << "the route moves the node's position";
    EXPECT_FLOAT_EQ (plugin->position.load(), modulated) << "and the plug-in follows";
    EXPECT_FLOAT_EQ (plugin->density.load(), 60.0f);

    // While the transport runs the clock's ticks carry the settings.
    float sizeWhilePlaying = 0.0f;
    // The size is set during the first 0.1 s and read in the remaining 0.2 s, with no idle tick
    // called by the test in between.
    test::renderProject (*this, 0.3,
                         [&] (double seconds)
                         {
                             if (seconds < 0.1)
                                 granular->setParameterValue ("grainSize", 200.0f);
                             else
                                 sizeWhilePlaying = plugin->grainSizeMs.load();
                         });
    EXPECT_FLOAT_EQ (sizeWhilePlaying, 200.0f);

    // A removed node is never reached: the bindings wait for the next rebuild.
    project->removeNode (granular);
    // Nothing is asserted here: the tick passes by not touching the removed node.
    project->onIdleTick();
}
