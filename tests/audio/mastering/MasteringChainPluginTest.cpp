#include "support/AllocationCounter.h"
#include "support/EngineTestHelpers.h"
#include "support/FakeAudioDevice.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "audio/Metronome.h"
#include "audio/mastering/MasteringChainTree.h"
#include "engine/PluginManager.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo;
using namespace kalvo::engine::test;
using kalvo::test::AllocationCounter;

namespace
{
std::unique_ptr<engine::Engine> makeEngine (std::unique_ptr<engine::EngineBehaviour> behaviour = nullptr)
{
    auto e = makeTestEngine (std::move (behaviour));
    e->getPluginManager().createBuiltInType<MasteringChainPlugin>();
    return e;
}

/** A master track: the chain as its last plug-in before the defaults' meter. */
MasteringChainPlugin* addChain (engine::Edit& edit, engine::AudioTrack*& track)
{
    track = edit.insertNewAudioTrack();
    track->setName ("~Master");
    auto p = edit.getPluginCache().createNewPlugin (MasteringChainPlugin::xmlTypeName, {});
    track->pluginList.insertPlugin (p, 0);
    return dynamic_cast<MasteringChainPlugin*> (p.get());
}

/** An engine that knows the chain, an edit, and the chain on a master track. */
struct ChainOnMaster
{
    explicit ChainOnMaster (std::unique_ptr<engine::EngineBehaviour> behaviour = nullptr)
        : e (makeEngine (std::move (behaviour))), edit (engine::Edit::createEmpty (*e)),
          chain (addChain (*edit, master))
    {
    }

    std::unique_ptr<engine::Engine> e;
    std::unique_ptr<engine::Edit> edit;
    engine::AudioTrack* master = nullptr;
    MasteringChainPlugin* chain = nullptr;
};

mastering::MasteringState movedState()
{
    auto s = mastering::initDefaultState();
    s.eq[2].gainDb = 3.5f;
    s.order = { 5, 4, 3, 2, 1, 0 };
    s.ceilingDb = -0.3f;
    s.enabled[mastering::colorModule] = true;
    return s;
}

engine::PluginRenderContext contextFor (juce::AudioBuffer<float>& b, bool rendering = false)
{
    engine::PluginRenderContext rc;
    rc.destBuffer = &b;
    rc.bufferNumSamples = b.getNumSamples();
    rc.isPlaying = true;
    rc.isRendering = rendering;
    return rc;
}
} // namespace

TEST (MasteringChainPlugin, NamesItselfAsTheChain)
{
    ChainOnMaster m;
    auto* chain = m.chain;
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getPluginType(), "kalvo_mastering_chain");
    EXPECT_EQ (chain->getName(), "Mastering Chain");
    EXPECT_EQ (chain->getSelectableDescription(), "Mastering Chain Plugin");
    EXPECT_EQ (chain->getNumAutomatableParameters(), 0);
}

TEST (MasteringChainPlugin, StateTreeRoundTripsWithTheHostGainAndTheSession)
{
    ChainOnMaster m;
    auto* chain = m.chain;
    chain->setState (movedState());
    chain->setInputGainDb (-4.5f);
    chain->setSessionState (juce::ValueTree ("MasteringSession").setProperty ("selected", "take1", nullptr));

    // Through XML, as the project file holds it.
    const auto saved = juce::ValueTree::fromXml (chain->createStateTree().toXmlString());

    engine::AudioTrack* other = nullptr;
    auto* restored = addChain (*m.edit, other);
    ASSERT_TRUE (restored->restoreStateTree (saved));
    EXPECT_EQ (restored->getState(), mastering::sanitizeState (movedState()));
    EXPECT_EQ (restored->getInputGainDb(), -4.5f);
    EXPECT_EQ (restored->getSessionState()["selected"].toString(), "take1");
}

TEST (MasteringChainPlugin, RestoringClampsTheHostGainAndRefusesForeignTrees)
{
    ChainOnMaster m;
    auto* chain = m.chain;

    auto tree = mastering::writeState (movedState());
    tree.setProperty ("hostMasterGainDb", 40.0, nullptr);
    ASSERT_TRUE (chain->restoreStateTree (tree));
    EXPECT_EQ (chain->getInputGainDb(), 24.0f);

    tree.setProperty ("hostMasterGainDb", std::numeric_limits<double>::quiet_NaN(), nullptr);
    ASSERT_TRUE (chain->restoreStateTree (tree));
    EXPECT_EQ (chain->getInputGainDb(), 0.0f);
    EXPECT_EQ (chain->getSessionState().getType().toString(), "MasteringSession");

    const auto before = chain->getState();
    EXPECT_FALSE (chain->restoreStateTree (juce::ValueTree ("Something")));
    EXPECT_EQ (chain->getState(), before);

    juce::ValueTree legacy ("MasteringChain");
    legacy.setProperty ("globalBypassed", true, nullptr);
    ASSERT_TRUE (chain->restoreStateTree (legacy));
    EXPECT_TRUE (chain->getState().globalBypassed);
}

// An infinity in a saved chain is no setting: the field takes its fallback, where a huge finite
// number takes the end of its range.
TEST (MasteringChainPlugin, AStoredInfinityRestoresAsTheFieldsFallback)
{
    ChainOnMaster m;
    using State = mastering::MasteringState;

    struct Case
    {
        const char* element; // empty: the root
        int child; // -1: the element itself
        const char* attribute;
        const char* storedText;
        std::function<float (const State&)> field;
        float expected;
    };
    const Case cases[] = {
        { "", -1, "inputGainDb", "inf", [] (const State& s) { return s.inputGainDb; }, 0.0f },
        { "eq", 2, "gain", "inf", [] (const State& s) { return s.eq[2].gainDb; }, 0.0f },
        { "eq", 5, "frequency", "-inf", [] (const State& s) { return s.eq[5].frequency; }, 1000.0f },
        { "dynamics", 0, "ratio", "inf", [] (const State& s) { return s.glue.ratio; }, 1.25f }, // the Glue element
        { "maximizer", -1, "ceiling", "-inf", [] (const State& s) { return s.ceilingDb; }, -1.0f },
        { "imager", -1, "width2", "inf", [] (const State& s) { return s.imagerWidth[2]; }, 1.0f },
        { "maximizer", -1, "release", "1e300", [] (const State& s) { return s.maximizerReleaseMs; }, 2000.0f },
        { "maximizer", -1, "release", "-1e300", [] (const State& s) { return s.maximizerReleaseMs; }, 10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.element) + " " + c.attribute + "=" + c.storedText);
        auto tree = m.chain->createStateTree();
        auto target = juce::String (c.element).isEmpty() ? tree : tree.getChildWithName (c.element);
        if (c.child >= 0)
            target = target.getChild (c.child);
        ASSERT_TRUE (target.hasProperty (c.attribute));
        target.setProperty (c.attribute, c.storedText, nullptr);

        // Through XML, as the project file holds it.
        engine::AudioTrack* other = nullptr;
        auto* restored = addChain (*m.edit, other);
        ASSERT_TRUE (restored->restoreStateTree (juce::ValueTree::fromXml (tree.toXmlString())));
        EXPECT_EQ (c.field (restored->getState()), c.expected);
    }
}

TEST (MasteringChainPlugin, TheEditsSavedStateCarriesTheChain)
{
    ChainOnMaster m;
    auto* chain = m.chain;
    chain->setState (movedState());

    juce::String error;
    auto loaded = engine::Edit::createFromXml (*m.e, m.edit->toXmlString(), error);
    ASSERT_NE (loaded, nullptr) << error;
    auto* restored = loaded->getAudioTracks()[0]->pluginList.findFirstPluginOfType<MasteringChainPlugin>();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getState(), mastering::sanitizeState (movedState()));
}

TEST (MasteringChainPlugin, NonFiniteSamplesBecomeZeroBeforeTheChain)
{
    ChainOnMaster m;
    auto* chain = m.chain;
    chain->setBypassed (true);
    chain->baseClassInitialise ({ 48000.0, 512 });

    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    b.setSample (0, 10, std::numeric_limits<float>::infinity());
    b.setSample (1, 20, std::numeric_limits<float>::quiet_NaN());
    chain->applyToBuffer (contextFor (b));
    EXPECT_EQ (b.getSample (0, 10), 0.0f);
    EXPECT_EQ (b.getSample (1, 20), 0.0f);
    EXPECT_EQ (chain->getMeterSnapshot().nonFiniteSamples, 0u);
}

TEST (MasteringChainPlugin, TheMetronomeClicksAfterTheChainOnLivePlaybackOnly)
{
    ChainOnMaster m;
    auto* chain = m.chain;
    chain->setBypassed (true);

    Metronome metronome;
    metronome.setEnabled (true);
    metronome.setRunning (true);
    chain->setMetronome (&metronome);
    chain->baseClassInitialise ({ 48000.0, 512 }); // prepares the metronome at the rate

    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    chain->applyToBuffer (contextFor (b, true));
    EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);

    chain->applyToBuffer (contextFor (b));
    EXPECT_GT (b.getMagnitude (0, 512), 0.3f);
}

TEST (MasteringChainPlugin, AQualityChangeWhilePlayingPreparesTheChainAgain)
{
    kalvo::test::FakeDeviceSettings device;
    device.speed = 4.0;
    ChainOnMaster m (
        std::make_unique<kalvo::test::FakeDeviceBehaviour> (std::vector<kalvo::test::FakeDeviceSettings> { device }));
    ASSERT_TRUE (m.e->getDeviceManager().initialise (nullptr, 0, 2).isEmpty());
    auto* chain = m.chain;
    auto& edit = m.edit;
    chain->setBypassed (false);
    edit->getTransport().play();
    const auto performance = chain->getLatencySeconds();

    auto s = chain->getState();
    s.quality = 1;
    chain->setState (s); // restarts playback: the new graph finds the plug-in initialised

    EXPECT_EQ (chain->getProcessSpec().quality, 1);
    EXPECT_GT (chain->getLatencySeconds(), performance);
    edit->getTransport().stop();
}

TEST (MasteringChainPluginRendering, AnOfflineRenderRunsTheChain)
{
    ChainOnMaster m;
    auto* chain = m.chain;
    auto s = chain->getState();
    s.globalBypassed = false;
    s.inputGainDb = -6.0f;
    chain->setState (s);
    auto* tone = addToneTrack (*m.edit, 1000.0f, -12.0f);
    tone->getOutput().setOutputToTrack (m.master);

    const auto out = renderEdit (*m.edit, 1.0);
    const auto latency = (int) std::lround (chain->getLatencySeconds() * 48000.0);
    EXPECT_GT (latency, 0);
    // The tone arrives lowered by the chain's input gain.
    EXPECT_NEAR (out.getRMSLevel (0, 24000, 12000) / std::pow (10.0f, -12.0f / 20.0f) * std::sqrt (2.0f),
                 std::pow (10.0f, -6.0f / 20.0f), 0.02f);
}

TEST (MasteringChainPluginAllocation, SteadyPlaybackThroughTheChainAllocatesNothingOnTheAudioThread)
{
    kalvo::test::FakeDeviceSettings device;
    device.speed = 4.0;
    ChainOnMaster m (
        std::make_unique<kalvo::test::FakeDeviceBehaviour> (std::vector<kalvo::test::FakeDeviceSettings> { device }));
    auto& dm = m.e->getDeviceManager();
    ASSERT_TRUE (dm.initialise (nullptr, 0, 2).isEmpty());
    auto* chain = m.chain;
    auto& edit = m.edit;
    auto s = chain->getState();
    s.globalBypassed = false;
    s.quality = 1;
    s.enabled.fill (true);
    s.multiband = true;
    s.imagerWidth = { 0.5f, 1.5f, 1.0f, 1.2f };
    s.maximizerDriveDb = 9.0f;
    chain->setState (s);
    addToneTrack (*edit, 220.0f, -6.0f)->getOutput().setOutputToTrack (m.master);

    Metronome metronome;
    metronome.setEnabled (true);
    metronome.setRunning (true);
    chain->setMetronome (&metronome);
    chain->getBridge().getAnalyser().setActive (true);

    auto preview = std::make_shared<mastering::MasteringPreview>();
    preview->original.setSize (2, 48000);
    preview->master.setSize (2, 48000);
    preview->original.clear();
    preview->master.clear();
    chain->getBridge().getPreviewPlayer().setPreview (preview);

    BlockCounter counter;
    counter.onBlock = [] { AllocationCounter::setCountingOnThisThread (true); };
    dm.addAudioCallback (&counter);
    edit->getTransport().play();
    ASSERT_TRUE (waitFor ([&] { return counter.blocks.load() >= 20; }));

    const auto folder = juce::File::createTempFile ("kalvo_chain_capture");
    ASSERT_TRUE (chain->getCaptureService()
                     ->start ("take", "Take", folder.getChildFile ("take.wav"), chain->getProcessSpec().sampleRate, 2)
                     .isEmpty());
    ASSERT_TRUE (waitFor ([&] { return counter.blocks.load() >= 40; }));

    AllocationCounter::reset();
    AllocationCounter::arm (true);
    const auto armedAt = counter.blocks.load();

    // The message side keeps changing the chain while the audio thread plays it.
    for (int i = 0; i < 100 && counter.blocks.load() < armedAt + 300; ++i)
    {
        chain->setParameterOverride ((size_t) mastering::findParameterRow ("eq.2.gainDb"), (float) (i % 12) - 6.0f);
        s.order = i % 2 == 0 ? std::array<int, 6> { 5, 4, 3, 2, 1, 0 } : std::array<int, 6> { 0, 1, 2, 3, 4, 5 };
        s.imagerCrossoverHz[1] = 1000.0f + 10.0f * (float) i;
        chain->setState (s);
        chain->getBridge().getPreviewPlayer().setPreviewMode (i % 3, true);
        chain->getMeterSnapshot();
        chain->getBridge().getAnalyser().makeVisualSnapshot();
        juce::Thread::sleep (2);
    }

    EXPECT_TRUE (waitFor ([&] { return counter.blocks.load() >= armedAt + 200; }));
    AllocationCounter::arm (false);

    EXPECT_EQ (AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (AllocationCounter::getFrees(), 0);
    EXPECT_EQ (chain->getCaptureService()->getState(), mastering::CaptureService::running);

    edit->getTransport().stop();
    dm.removeAudioCallback (&counter);
    chain->getCaptureService()->requestStop();
    folder.deleteRecursively();
}
