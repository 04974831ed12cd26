/*
 * Checks that sample nodes stay audible through the right output when tracks change under them.
 * One test reloads a node's audio while it feeds channel 0 of a mixer and compares the rendered
 * level with the channel's setting. The other saves a project, cuts an effect's track out of the
 * XML, loads the file into a second project and looks at where the sample node's track goes. Both
 * walk a table of node kinds whose lambdas build the node, and the fixture supplies the project, a
 * temp folder and the level measurement.
 */
#include "audio/MixerChannelPlugin.h"
#include "composition/plugins/MixerNode.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "core/host/KalvoEngine.h"
#include "support/AudioFileTestHelpers.h"
#include "support/AudioMeasurements.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvo;

namespace
{
// Far enough below 0 dB for a lost channel setting to show: the level would then be 20 dB off,
// while the comparisons allow 3 dB.
constexpr float channelDb = -20.0f;

/** One sample node of each kind on Mixer channel 0, its audio loaded again as a
    bounce into it or a file dropped on its panel does: the node's tracks are made anew. */
struct SampleNodeReload : public ::testing::Test, public test::ManualClockProject
{
    SampleNodeReload()
    {
        // The project base is built before this body runs, so the engine exists here, and the
        // types are registered before a test adds its first node.
        KalvoEngine::registerBuiltInPluginTypes (*engine);
        folder.createDirectory();
    }
    ~SampleNodeReload() override { folder.deleteRecursively(); }

    /** Two seconds of a steady 440 Hz tone. */
    juce::File writeTone (const juce::String& name)
    {
        auto file = folder.getChildFile (name);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void. A
        // step of 0.0576 rad per sample is 440 Hz at 48 kHz (0.0576 x 48000 / 2 pi), and 96000
        // samples make the two seconds.
        EXPECT_TRUE (test::writeWavFile (
            file, test::makeBuffer (1, 96000, [] (int, int i) { return 0.5f * (float) std::sin (0.0576 * i); }),
            48000.0, 24));
        return file;
    }

    float renderedDb()
    {
        // The first 9600 samples are left out, so that the onset of a note or grain does not weigh
        // on the level.
        const auto out = test::renderProject (*this, 1.0);
        return engine::audiotest::rmsDb (out, 0, 9600, 38400);
    }

    // createTempFile only picks an unused name; the constructor makes the directory.
    juce::File folder = juce::File::createTempFile ("kalvo_sample_reload");
};
} // namespace

TEST_F (SampleNodeReload, ATrackMadeAgainKeepsItsMixerChannel)
{
    struct Kind
    {
        const char* name;
        std::function<CompositionNode*()> add;
        std::function<void (CompositionNode&, const juce::File&)> reload;
    };

    auto* mixerNode = project->addNode (std::make_unique<MixerNode>());
    auto& mixer = *dynamic_cast<MixerNode*> (mixerNode);
    // Both files hold the same tone, so a change of level after the reload comes from the routing
    // and not from the audio.
    const auto first = writeTone ("first.wav"), second = writeTone ("second.wav");

    const Kind kinds[] = {
        { "Waveform",
          [&]
          {
              auto node = std::make_unique<Waveform>();
              // Set by hand because loadAudioFile runs here before addNode, which is where a node
              // is given the project's own folder.
              node->tempFolder = folder.getChildFile ("waves");
              node->loadAudioFile (first);
              node->length = 4.0;
              return project->addNode (std::move (node));
          },
          [&] (CompositionNode& n, const juce::File& file)
          {
              auto& w = dynamic_cast<Waveform&> (n);
              // The Waveform's tracks are removed before the new file is loaded; the Slicer and
              // Granular reloads go straight from loading to wiring up.
              project->removeWaveformTracks (w);
              w.loadAudioFile (file);
              w.length = 4.0;
              project->wireUpWaveform (&w);
              project->updateWaveformRouting (&w);
          } },
        { "Slicer",
          [&]
          {
              auto node = std::make_unique<Slicer>();
              node->tempFolder = folder.getChildFile ("waves");
              node->loadAudioFile (first);
              node->length = 4.0;
              node->applyStraightSlices (0); // one slice: the whole file
              auto* slicer = project->addNode (std::move (node));
              // A note on the first slice at every beat.
              auto pattern = test::makePattern ({ 0.0, 1.0, 2.0, 3.0 }, 48, 1.0);
              project->connectNodes (project->addNode (std::move (pattern)), 0, slicer, 0);
              return slicer;
          },
          [&] (CompositionNode& n, const juce::File& file)
          {
              auto& s = dynamic_cast<Slicer&> (n);
              s.loadAudioFile (file);
              s.applyStraightSlices (0);
              project->wireUpSlicer (&s);
              project->updateSlicerRouting (&s);
          } },
        { "Granular",
          [&]
          {
              auto node = std::make_unique<Granular>();
              node->tempFolder = folder.getChildFile ("waves");
              node->loadAudioFile (first);
              node->setParameterValue ("density", 40.0f);
              return project->addNode (std::move (node));
          },
          [&] (CompositionNode& n, const juce::File& file)
          {
              auto& g = dynamic_cast<Granular&> (n);
              g.loadAudioFile (file);
              project->wireUpGranular (&g);
              project->updateGranularRouting (&g);
          } },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        auto* node = kind.add();
        ASSERT_NE (node, nullptr);
        project->wireUpNodeForPlayback (node);
        project->connectNodes (node, 0, mixerNode, 0);
        const auto atUnity = renderedDb();
        // Silence would make the relative levels below meaningless, so the test ends here if
        // nothing is heard.
        ASSERT_GT (atUnity, -40.0f) << "it sounds";
        mixer.setChannelVolumeDb (0, channelDb);
        // Proves the channel acts on the first track, so that a failure after the reload points to
        // the track made anew.
        ASSERT_NEAR (renderedDb(), atUnity + channelDb, 3.0f);

        kind.reload (*node, second);

        // Looked up after the reload, because the plugin belongs to the node's track and that
        // track is a new one.
        auto* mixing = project->getMixerChannelPluginForNode (node);
        ASSERT_NE (mixing, nullptr) << "the new track carries the channel";
        EXPECT_TRUE (mixing->connected[0].load());
        // The plugin holds a linear gain: -20 dB is 10^(-20/20) = 0.1.
        EXPECT_NEAR (mixing->inputs[0].gain.load(), std::pow (10.0f, channelDb / 20.0f), 1.0e-4f);
        EXPECT_NEAR (renderedDb(), atUnity + channelDb, 3.0f) << "the channel's -20 dB act on the new track";

        // The kinds share one mixer. Removing the node and putting channel 0 back to 0 dB lets the
        // next kind measure its own level at unity.
        project->removeNode (node);
        mixer.setChannelVolumeDb (0, 0.0f);
    }
}

TEST_F (SampleNodeReload, ASampleNodeFeedingAnEffectWithoutATrackPlaysToTheDevice)
{
    struct Kind
    {
        const char* name;
        std::function<std::unique_ptr<CompositionNode> (const juce::File&)> make;
    };

    const Kind kinds[] = {
        { "Slicer",
          [this] (const juce::File& file)
          {
              auto node = std::make_unique<Slicer>();
              node->tempFolder = folder.getChildFile ("waves");
              node->loadAudioFile (file);
              node->applyStraightSlices (0);
              return std::unique_ptr<CompositionNode> (std::move (node));
          } },
        { "Granular",
          [this] (const juce::File& file)
          {
              auto node = std::make_unique<Granular>();
              node->tempFolder = folder.getChildFile ("waves");
              node->loadAudioFile (file);
              return std::unique_ptr<CompositionNode> (std::move (node));
          } },
    };

    const auto tone = writeTone ("tone.wav");

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        const auto file = folder.getChildFile (juce::String (kind.name) + ".klv");
        juce::String effectId, failure;

        {
            // Project a lives in this block only, so it is gone before its file is edited and
            // opened by project b.
            test::ManualClockProject a;
            KalvoEngine::registerBuiltInPluginTypes (*a.engine);
            auto* node = a.project->addNode (kind.make (tone));
            auto* effect = a.project->loadInternalEffectAsNode ("delay");
            ASSERT_NE (effect, nullptr);
            // Kept as text because the node dies with project a, while the id is still needed to
            // find its track in the XML and its node in project b.
            effectId = effect->idString;
            auto* mixer = a.project->addNode (std::make_unique<MixerNode>());
            a.project->wireUpNodeForPlayback (node);
            a.project->connectNodes (node, 0, effect, 0);
            a.project->connectNodes (effect, 0, mixer, 0);
            ASSERT_TRUE (a.project->saveToFile (file, &failure)) << failure;
        }

        // The effect's track is not in the file: its node comes back without one.
        auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);

        for (auto* child : xml->getChildIterator())
            for (auto* track : child->getChildWithTagNameIterator (engine::Track::trackTag.toString()))
                if (track->getStringAttribute (KalvoProject::nodeIdProperty.toString()) == effectId)
                {
                    // The break has to follow at once, as the element the inner loop stands on has
                    // just been deleted.
                    child->removeChildElement (track, true);
                    break;
                }

        ASSERT_TRUE (xml->writeTo (file));

        test::ManualClockProject b;
        KalvoEngine::registerBuiltInPluginTypes (*b.engine);
        ASSERT_TRUE (b.project->loadFromFile (file, &failure)) << failure;
        b.project->reconnectNodesAfterLoad();
        auto* effect = b.project->findNode (juce::Uuid (effectId));
        ASSERT_NE (effect, nullptr);
        // The condition under test: if loading had made a track for the effect, the checks below
        // would say nothing about an effect without one.
        ASSERT_EQ (b.project->findTrackForNode (effect), nullptr);

        CompositionNode* node = nullptr;
        // The saved graph holds one sample node, so the loop can run on without a break.
        for (const auto& n : b.project->getNodes())
            if (isKind<SampleSourceNode> (n.get()))
                node = n.get();
        ASSERT_NE (node, nullptr);
        auto* track = b.project->findTrackForNode (node);
        ASSERT_NE (track, nullptr);
        // The effect has no track to carry the sound on, so the sample's own track has to be
        // unmuted and go straight to the default device instead of waiting for the effect.
        EXPECT_FALSE (track->isMuted());
        EXPECT_EQ (track->getOutput().getDestinationType(), engine::TrackOutput::Destination::defaultDevice)
            << track->getOutput().getDescriptiveOutputName();
    }
}
