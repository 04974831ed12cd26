/*
 * Plays a project whose tracks carry many kinds of track plug-ins and checks that rendering
 * neither allocates nor frees memory once it is under way. The test first wires instruments,
 * effects, sends, a sidechain, a MIDI tap and captures, then renders on its own thread while a
 * second thread injects notes. The render callback counts blocks: it arms the allocation counter
 * after a warm-up and disarms it 200 blocks later. The closing checks make sure that the tracks
 * really sounded, captured and tapped, since an idle project would pass too easily.
 */
#include "HostedTestPlugins.h"
#include "support/AllocationCounter.h"

#include "audio/MixerChannelPlugin.h"
#include "audio/MonoDuplicatorPlugin.h"
#include "audio/RecordingCapturePlugin.h"
#include "audio/SpectrumCapturePlugin.h"
#include "audio/UtilityPlugin.h"
#include "composition/plugins/MixerNode.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/MidiTapPlugin.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Each call inserts at index 0, so a later plug-in ends up before an earlier one. The track's list
// keeps the plug-in alive after the local reference goes; the result is null if the cache made
// another type.
template <typename PluginType>
PluginType* insertOnTrack (KalvoProject& project, engine::AudioTrack& track)
{
    auto plugin = project.getEdit()->getPluginCache().createNewPlugin (PluginType::xmlTypeName, {});
    track.pluginList.insertPlugin (plugin, 0);
    return dynamic_cast<PluginType*> (plugin.get());
}
}

TEST (TrackPluginsAllocation, PlayingTracksWithEveryKindOfTrackPluginAllocatesNothing)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown && p.midiFxKnown);
    auto& project = *p.project;

    // A hosted four-output instrument: its main pair through a sidechained
    // compressor into the Mixer, its second pair (a split track and a rack)
    // through a utility into the Mixer.
    auto* multiOut = project.loadPluginAsNode (multiOutPluginName, "VST3")->asPluginNode();
    auto* mixer = dynamic_cast<MixerNode*> (project.addNode (std::make_unique<MixerNode>()));
    auto* compressor = project.loadInternalEffectAsNode ("compressor")->asPluginNode();
    auto* utility = project.loadInternalEffectAsNode ("utility")->asPluginNode();
    auto* utilityPlugin = dynamic_cast<UtilityPlugin*> (utility->getPlugin());
    utilityPlugin->widthParam->setParameter (1.5f, juce::sendNotification);
    utilityPlugin->balanceParam->setParameter (0.3f, juce::sendNotification);
    utilityPlugin->invertLParam->setParameter (1.0f, juce::sendNotification);
    project.connectNodes (multiOut, 0, compressor, 0);
    project.connectNodes (compressor, 0, mixer, 0);
    project.connectNodes (multiOut, 1, utility, 0);
    project.connectNodes (utility, 0, mixer, 1);
    // Wiring the second pair is what creates its split track. Without it the render would not
    // cover that path, so the test stops here.
    ASSERT_NE (project.getOutputPairSplits().findSplitTrack (multiOut, 1), nullptr);

    // Two synths into the Mixer with both sends open; one keys the compressor;
    // a hosted MIDI effect in front of both plays on its own track through its tap.
    auto* synthA = loadPlainQuadrel (project);
    auto* synthB = loadPlainQuadrel (project);
    project.connectNodes (synthA, 0, mixer, 2);
    project.connectNodes (synthB, 0, mixer, 3);
    ASSERT_TRUE (project.getSidechains().assignSidechainSource (synthA, 0, compressor));
    auto* fx = project.loadMidiEffectAsNode (midiFxPluginName, "VST3")->asPluginNode();
    project.connectNodes (fx, 0, synthA, 0);
    project.connectNodes (fx, 0, synthB, 0);
    // Feeding two synths makes the effect run on its own track, and its notes then reach them
    // through the tap; both are required for the render to cover that route.
    ASSERT_EQ (fx->midiEffectHosting, PluginNode::Standalone);
    ASSERT_NE (project.getMidiTaps().findTap (fx->getId()), nullptr);

    for (int channel = 2; channel < 4; ++channel)
    {
        mixer->setChannelSendLevel (channel, 0, 0.5f);
        mixer->setChannelSendLevel (channel, 1, 0.25f);
        mixer->setChannelPan (channel, channel == 2 ? -0.5f : 0.5f);
    }
    // Brings the levels and pans set above to the plug-ins now, before the render.
    project.syncMixerChannels();
    project.getNodeTrackPlugins().reapplyBusSendLevels (synthA);
    project.getNodeTrackPlugins().reapplyBusSendLevels (synthB);
    ASSERT_NE (project.getMixerChannelPluginForNode (synthA), nullptr);
    ASSERT_EQ (synthA->getTrack()->pluginList.getPluginsOfType<engine::AuxSendPlugin>().size(), 2);

    // Capture of both kinds, and a mono duplicator.
    insertOnTrack<SpectrumCapturePlugin> (project, *synthB->getTrack())->enabled = true;
    insertOnTrack<MonoDuplicatorPlugin> (project, *synthB->getTrack())->copyEnabled = true;
    project.getNodeTrackPlugins().ensureRecordingCapturePlugin (synthA);
    auto* recording = project.getNodeTrackPlugins().getRecordingCapturePlugin (synthA);
    ASSERT_NE (recording, nullptr);
    // Room for 192000 samples, four seconds at 48 kHz, is set aside before the render. That is
    // more than the 2.21 seconds played, so the capture does not run full.
    recording->prepareCapture (48000.0, 48000 * 4, 2);
    recording->startCapture();

    // Notes arrive as live MIDI from another thread while the armed blocks play.
    constexpr int warmUpBlocks = 20, armedBlocks = 200;
    // done ends the injector's loop from this thread; armed marks the counted stretch for the
    // render callback.
    std::atomic<bool> armed { false }, done { false };
    // Even steps start a note and the odd step after each ends it: i = 4 sends note on 52, i = 5
    // sends note off 52. No fatal assertion may stand between here and the join, because leaving
    // the test with the thread still joinable would terminate the program.
    std::thread injector (
        [&]
        {
            for (int i = 0; ! done.load(); ++i)
            {
                for (auto* node : { synthA, synthB, fx, multiOut })
                    node->getTrack()->injectLiveMidiMessage (i % 2 == 0
                                                                 ? juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f)
                                                                 : juce::MidiMessage::noteOff (1, 48 + (i - 1) % 24));
                juce::Thread::sleep (1);
            }
        });

    // The render runs on this thread, which plays the audio thread's part: the
    // graph is built before the first block, then every block is counted.
    std::int64_t allocations = -1, frees = -1;
    float peak = 0.0f;
    int block = 0;
    engine::Renderer::Parameters params;
    params.sampleRate = 48000.0;
    params.blockSize = 480;
    // A block of 480 samples at 48 kHz lasts 0.01 s, so this is 221 blocks, or 2.21 s: one more
    // than the 220 at which the counter is read.
    params.time = { 0.0, (warmUpBlocks + armedBlocks + 1) * 0.01 };

    // Counting is switched on for this thread alone, which leaves the injector's own allocations
    // out of the result.
    AllocationCounter::setCountingOnThisThread (true);
    const auto error = engine::Renderer::render (*project.getEdit(), params,
                                                 [&] (const juce::AudioBuffer<float>& b, int n)
                                                 {
                                                     if (++block == warmUpBlocks)
                                                     {
                                                         // Reset comes before arming, so the warm-up leaves
                                                         // nothing in the counts. Arming in the callback of
                                                         // block 20 and disarming in that of block 220 takes
                                                         // in the 200 blocks between.
                                                         AllocationCounter::reset();
                                                         AllocationCounter::arm (true);
                                                         armed = true;
                                                     }
                                                     else if (block == warmUpBlocks + armedBlocks)
                                                     {
                                                         // Disarmed before the counts are read, so that they
                                                         // are final.
                                                         AllocationCounter::arm (false);
                                                         allocations = AllocationCounter::getAllocations();
                                                         frees = AllocationCounter::getFrees();
                                                         armed = false;
                                                     }

                                                     // The peak covers the armed stretch only, so sound
                                                     // during the warm-up cannot stand in for it.
                                                     if (armed)
                                                         peak = juce::jmax (peak, b.getMagnitude (0, 0, n));

                                                     // lets the injector's notes spread over the blocks
                                                     std::this_thread::sleep_for (std::chrono::milliseconds (1));
                                                     return true;
                                                 });
    // Also needed when the render stops early and the callback never gets to disarm the counter.
    AllocationCounter::arm (false);
    AllocationCounter::setCountingOnThisThread (false);
    // Must be set before the join, which would otherwise wait forever.
    done = true;
    injector.join();
    EXPECT_TRUE (error.isEmpty()) << error;

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    // Silent tracks could also render without allocating, so a level above 0.01 is required for
    // the zeros to mean something.
    EXPECT_GT (peak, 0.01f) << "the tracks played";
    EXPECT_GT (recording->getNumCaptured(), 0);
    EXPECT_TRUE (project.getMidiTaps().findTap (fx->getId())->isActive());
}
