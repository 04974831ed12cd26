/*
 * Checks how a project creates, saves, restores and feeds the mastering chain on its master track.
 * Each test builds its own project on a manually advanced clock, lets the master track come into
 * being, and reads the chain back through getMasteringChain(). The chain's settings travel inside
 * the mixer node, so they must be copied there before a save, and a restored mixer must be in the
 * project before the master track is ensured. The last two tests follow the metronome, which the
 * chain has to share with the project.
 */
#include "support/ProjectTestHelpers.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "audio/mastering/MasteringChainTree.h"
#include "composition/plugins/MixerNode.h"
#include "core/host/KalvoEngine.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A project whose engine knows the built-in plug-in types. */
struct MasteringProject : ManualClockProject
{
    MasteringProject() { KalvoEngine::registerBuiltInPluginTypes (*engine); }
};

// The order is a permutation of 0 to 5, so each index appears once. Tests compare against
// sanitizeState() of this value, so whatever sanitising adjusts does not count as a difference.
mastering::MasteringState editedState()
{
    auto s = mastering::initDefaultState();
    s.globalBypassed = false;
    s.inputGainDb = -2.5f;
    s.eq[4].gainDb = 2.0f;
    s.order = { 2, 0, 1, 5, 3, 4 };
    s.ceilingDb = -0.5f;
    return s;
}
} // namespace

TEST (KalvoProjectMastering, TheMasterTrackGetsAChainThatStartsBypassedButRuns)
{
    MasteringProject p;
    auto& project = *p.project;
    project.ensureMasterTrack();

    auto* chain = project.getMasteringChain();
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getOwnerTrack(), project.getMasterTrack());
    EXPECT_TRUE (chain->getState().globalBypassed);
    EXPECT_TRUE (chain->isEnabled()); // it still renders the metronome and the meters

    const auto plugins = project.getMasterTrack()->pluginList.size();
    project.ensureMasterTrack();
    EXPECT_EQ (project.getMasterTrack()->pluginList.size(), plugins); // found again, not duplicated
    EXPECT_EQ (project.getMasteringChain(), chain);
}

TEST (KalvoProjectMastering, TheChainStateTravelsWithTheMixerNodesSavedTree)
{
    juce::String savedMixer;

    {
        MasteringProject p;
        auto& project = *p.project;
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        project.ensureMasterTrack();
        auto* chain = project.getMasteringChain();
        chain->setState (editedState());
        // The chain's own input gain is separate from inputGainDb in the state: -3.0 here and the
        // -2.5 of editedState() must both survive the round trip.
        chain->setInputGainDb (-3.0f);

        // saveState() is called on the mixer alone, so the chain's settings have to be put into it
        // first.
        project.storeMasteringChainInMixer();
        savedMixer = mixer->saveState().toXmlString();
    }

    MasteringProject q;
    auto& project = *q.project;
    auto mixer = std::make_unique<MixerNode>();
    mixer->loadState (juce::ValueTree::fromXml (savedMixer));
    project.addNode (std::move (mixer));
    project.ensureMasterTrack();

    auto* chain = project.getMasteringChain();
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getState(), mastering::sanitizeState (editedState()));
    EXPECT_EQ (chain->getInputGainDb(), -3.0f);
}

TEST (KalvoProjectMastering, ARebuildDoesNotTakeTheChainBackToTheStoredState)
{
    MasteringProject p;
    auto& project = *p.project;
    auto* mixer = dynamic_cast<MixerNode*> (project.addNode (std::make_unique<MixerNode>()));
    mixer->masteringChainState = mastering::writeState (editedState());
    project.ensureMasterTrack();
    auto* chain = project.getMasteringChain();
    ASSERT_EQ (chain->getState(), mastering::sanitizeState (editedState()));

    auto later = editedState();
    later.eq[4].gainDb = -5.0f;
    chain->setState (later);
    // The mixer still stores a gain of 2.0, since nothing copied the later state back into it.
    // Applying the stored state a second time would therefore show up as 2.0 instead of -5.0.
    project.rebuildPlaybackGraph();
    project.ensureMasterTrack();
    EXPECT_EQ (chain->getState().eq[4].gainDb, -5.0f);
}

TEST (KalvoProjectMastering, TheChainHasTheMetronomeHoweverTheMasterTrackCameBeforePlaying)
{
    const juce::TemporaryFile saved (".klv");
    {
        MasteringProject p;
        p.project->ensureMasterTrack();
        ASSERT_TRUE (p.project->saveToFile (saved.getFile()));
    }

    struct Case
    {
        const char* way;
        std::function<void (KalvoProject&)> act;
    };

    const Case cases[] = {
        { "a project opened with its master track",
          [&saved] (KalvoProject& project)
          {
              EXPECT_TRUE (project.loadFromFile (saved.getFile()));
              project.reconnectNodesAfterLoad(); // as the window opens it
          } },
        { "an instrument connected to the Mixer (its bus sends)",
          [] (KalvoProject& project)
          {
              auto* mixer = project.addNode (std::make_unique<MixerNode>());
              project.connectNodes (test::loadPlainQuadrel (project), 0, mixer, 0);
          } },
    };

    // Neither case calls ensureMasterTrack() or startPlayback() itself; the chain and its
    // metronome must come from the action alone.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.way);
        MasteringProject p;
        c.act (*p.project);
        auto* chain = p.project->getMasteringChain();
        ASSERT_NE (chain, nullptr);
        EXPECT_EQ (chain->getMetronome(), &p.project->getMetronome());
    }
}

TEST (KalvoProjectMastering, PlayingHandsTheChainTheMetronomeAndTheClockMovesIt)
{
    MasteringProject p;
    auto& project = *p.project;
    auto& metronome = project.getMetronome();
    metronome.setEnabled (true);
    project.startPlayback();

    auto* chain = project.getMasteringChain();
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getMetronome(), &metronome);
    EXPECT_EQ (metronome.getGain(), Metronome::defaultGain);

    // No device here: the test prepares the clicks and renders the metronome itself.
    metronome.prepare (48000.0);
    p.advanceMs (490); // beat 0.98 at 120 BPM
    // 4800 samples at 48 kHz are 100 ms, from beat 0.98 to 1.18, so beat 1 is the one beat inside
    // the block.
    juce::AudioBuffer<float> out (2, 4800);
    out.clear();
    metronome.render (out, 0, 4800, 48000.0);
    EXPECT_GT (out.getMagnitude (0, 4800), 0.2f); // beat 1, 10 ms into the block

    project.stopPlayback();
    // The buffer still holds the click; without clearing it, the zero check would fail even if the
    // stopped metronome added nothing.
    out.clear();
    metronome.render (out, 0, 4800, 48000.0);
    EXPECT_EQ (out.getMagnitude (0, 4800), 0.0f);
}
