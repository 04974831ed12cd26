/*
 * Checks how a plug-in applies parameter plans on the audio thread while another thread replaces
 * them. Plans go in through setPlan, a block takes up the newest one and calls each target's
 * binding with a value, and plans no block uses any more are released. The tests follow this with
 * weak pointers, plan numbers and counts of held plans, and count allocations on the rendering
 * thread. The last test puts the plug-in in front of a synth and checks where in the rendered
 * audio a lane's change is heard.
 */
#include "song/playback/SongAutomationPlugin.h"

#include "support/AllocationCounter.h"
#include "support/EngineTestHelpers.h"

#include "SongTestHelpers.h"
#include "engine/plugins/FourOscPlugin.h"

#include <gtest/gtest.h>

#include <thread>

namespace kalvo::song
{
namespace
{
using kalvo::test::AllocationCounter;

// Gives each test an engine, an edit and a place where the bindings of makePlan leave the last
// value they were given.
struct SongAutomationPluginTest : public ::testing::Test
{
    // The type has to be registered before makePlugin can create it by its type name.
    SongAutomationPluginTest() { engine->getPluginManager().createBuiltInType<SongAutomationPlugin>(); }

    // Comes back null when nothing was created or the plug-in is of another type, which the cast
    // turns into null as well.
    juce::ReferenceCountedObjectPtr<SongAutomationPlugin> makePlugin()
    {
        auto p = edit->getPluginCache().createNewPlugin (SongAutomationPlugin::xmlTypeName, {});
        return dynamic_cast<SongAutomationPlugin*> (p.get());
    }

    /** A plan of one target whose binding counts what it is given. */
    ParameterRuntimePlanPtr makePlan (float base)
    {
        SongParameterSpec spec;
        spec.address = { juce::Uuid(), "gain", juce::Uuid::null() };
        auto binding = std::make_shared<ParameterBinding> (spec);
        // The binding writes into this fixture, so its plans must not be applied once the fixture
        // is gone.
        binding->applyValue = [this] (float v) { lastApplied.store (v); };
        auto plan = std::make_shared<ParameterRuntimePlan>();
        // The target has a base value and no envelopes, so a block that applies the plan passes on
        // the base itself.
        plan->targets.push_back ({ binding, base, {}, {}, {}, 0.0f, {} });
        return plan;
    }

    // Calls the plug-in directly on the calling thread, which lets a test choose the thread that
    // plays the audio thread's part.
    static void renderBlock (SongAutomationPlugin& p, double beat)
    {
        engine::PluginRenderContext rc;
        rc.editBeatStart = beat;
        p.applyToBuffer (rc);
    }

    // Declared before the edit so that it is destroyed after it: the edit is built on this engine.
    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine);
    // -1 stands for "nothing applied yet". The plans' base values here lie between 0 and 0.9 and
    // cannot be mistaken for it. It is atomic because a block may write it from another thread.
    std::atomic<float> lastApplied { -1.0f };
};

TEST_F (SongAutomationPluginTest, IsCreatedByItsTypeWithItsName)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Song Automation");
    EXPECT_EQ (p->getPluginType(), "kalvo_song_automation");
    EXPECT_FALSE (p->isActive());
    renderBlock (*p, 0.0); // nothing to play yet
    EXPECT_EQ (p->getLastUsedPlanNumber(), 0);
}

// Three plans are published while a block is still busy with the first: plan 1 must outlive its
// block, plan 2 is replaced before any block sees it, and plan 3 is the one that stays.
TEST_F (SongAutomationPluginTest, APlanIsKeptWhileABlockUsesItAndFreedAfter)
{
    auto p = makePlugin();
    p->setActive (true);
    std::atomic<bool> inside { false }, finish { false };
    // Weak pointers watch the plans without keeping them alive.
    std::weak_ptr<const ParameterRuntimePlan> inBlock, skipped;

    {
        // The first plan's target holds its block until told to finish.
        auto a = std::make_shared<ParameterRuntimePlan>();
        auto binding = std::make_shared<ParameterBinding> (SongParameterSpec { { juce::Uuid(), "held" } });
        // Waiting inside the binding keeps the block open in the middle of reading its plan, so
        // the swaps below surely happen during the block and not by lucky timing.
        binding->applyValue = [&] (float)
        {
            inside = true;

            while (! finish.load())
                std::this_thread::yield();
        };
        a->targets.push_back ({ binding, 0.0f, {}, {}, {}, 0.0f, {} });
        inBlock = a;
        p->setPlan (a);
    }

    std::thread audio ([&] { renderBlock (*p, 0.0); });
    ASSERT_TRUE (engine::test::waitFor ([&] { return inside.load(); }, 10000));
    EXPECT_EQ (p->getNumPlansPublished(), 1);

    {
        // The braces drop the test's own reference to plan 2, so that only the plug-in could still
        // hold it.
        auto b = makePlan (0.2f);
        skipped = b;
        p->setPlan (b);
        p->setPlan (makePlan (0.3f));
    }

    EXPECT_FALSE (inBlock.expired()); // its block still reads it
    EXPECT_TRUE (skipped.expired()); // never read: freed at once

    finish = true;
    audio.join();
    // The block finished with the plan it started on, although two newer ones arrived meanwhile.
    EXPECT_EQ (p->getLastUsedPlanNumber(), 1);
    // Plan 1 is still the last one used, but with its block over that no longer keeps it alive.
    // Plan 3 remains as the newest.
    EXPECT_TRUE (p->releaseRetiredPlans());
    EXPECT_TRUE (inBlock.expired());
    EXPECT_EQ (p->getNumPlansHeld(), 1);

    // An inactive plug-in still moves to the newest plan, without applying it.
    p->setActive (false);
    renderBlock (*p, 0.0);
    EXPECT_EQ (lastApplied.load(), -1.0f);
    // The number jumps from 1 to 3, as plan 2 was never taken up.
    EXPECT_EQ (p->getLastUsedPlanNumber(), 3);

    p->setActive (true);
    // Plan 3 was already taken up while inactive, so becoming active must be enough to apply it
    // without a new setPlan.
    renderBlock (*p, 0.0);
    EXPECT_FLOAT_EQ (lastApplied.load(), 0.3f);
}

TEST_F (SongAutomationPluginTest, TheAudioThreadAllocatesNothingWhilePlansAreSwapped)
{
    auto p = makePlugin();
    p->setActive (true);
    p->setPlan (makePlan (0.5f));

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // The counter is reset and armed before the thread starts, so its first block is counted too.
    AllocationCounter::reset();
    AllocationCounter::arm (true);

    std::thread audio (
        [&]
        {
            // Counting is switched on for this thread alone. The test's thread allocates a plan in
            // every turn of its loop, and those allocations must not count.
            AllocationCounter::setCountingOnThisThread (true);

            for (double beat = 0.0; running.load(); beat += 0.01)
            {
                renderBlock (*p, beat);
                blocks.fetch_add (1);
            }

            AllocationCounter::setCountingOnThisThread (false);
        });

    for (int i = 0; i < 2000; ++i)
    {
        p->setPlan (makePlan ((float) (i % 10) * 0.1f));
        p->releaseRetiredPlans();

        // Every hundredth turn waits up to 10 s for one more block to finish. Without that, all
        // 2000 swaps could be over before the audio thread had run more than a few blocks.
        if (i % 100 == 0)
            engine::test::waitFor ([&, seen = blocks.load()] { return blocks.load() > seen; }, 10000);
    }

    running = false;
    audio.join();
    AllocationCounter::arm (false);
    // This block runs after counting has ended and takes up the newest plan, so that the release
    // after it can let go of every older one.
    renderBlock (*p, 0.0);
    p->releaseRetiredPlans();

    EXPECT_EQ (AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (AllocationCounter::getFrees(), 0);
    // Zero allocations would prove little if hardly any block had run.
    EXPECT_GT (blocks.load(), 20);
    EXPECT_EQ (p->getNumPlansHeld(), 1); // once a block used the newest, the rest is freed
}

//==============================================================================
/** A held 4osc note whose master level a song lane switches from -100 dB to
    -6 dB at beat 2: the level rises where the lane says, whatever the block size. */
TEST_F (SongAutomationPluginTest, ALaneMovesASynthParameterAtItsBeatInAnOfflineRender)
{
    engine->getPluginManager().createBuiltInType<engine::FourOscPlugin>();
    constexpr double sampleRate = 48000.0, seconds = 2.0;
    constexpr double switchBeat = 2.0; // at 120 BPM: 1 s
    // 2 beats x 0.5 s x 48000 = sample 48000.
    const auto switchSample = (int) (switchBeat * 0.5 * sampleRate);
    const auto smoothingSamples = (int) (0.02 * sampleRate); // the synth's parameter glide

    // 48000 is a multiple of 64 and 480 but not of 256 and 1024, so the switch is tried both on a
    // block boundary and inside a block.
    for (const int blockSize : { 64, 256, 480, 1024 })
    {
        auto renderEdit = engine::Edit::createEmpty (*engine);
        auto* track = renderEdit->insertNewAudioTrack();
        auto synthPlugin = renderEdit->getPluginCache().createNewPlugin (engine::FourOscPlugin::xmlTypeName, {});
        auto automation = renderEdit->getPluginCache().createNewPlugin (SongAutomationPlugin::xmlTypeName, {});
        track->pluginList.insertPlugin (synthPlugin, 0);
        // Also inserted at index 0, which pushes the synth to index 1. The automation must run
        // first for the synth to render a block with that block's level.
        track->pluginList.insertPlugin (automation, 0);
        auto masterLevel = synthPlugin->getAutomatableParameterByID ("masterLevel");
        ASSERT_NE (masterLevel, nullptr);
        masterLevel->setParameter (-100.0f, juce::dontSendNotification); // silent from the first sample

        SongParameterSpec spec;
        spec.address = { juce::Uuid(), "plugin:masterLevel", juce::Uuid::null() };
        // The range is needed to turn -6 dB into the 0 to 1 value the envelope holds.
        spec.range = masterLevel->getValueRange();
        auto binding = std::make_shared<ParameterBinding> (spec);
        binding->applyValue = [masterLevel] (float v) { masterLevel->setAutomatedValue (v); };

        AutomationTarget target;
        target.binding = binding;
        target.baseValue = -100.0f;
        target.songEnvelopes = { test::envelope (switchBeat, 8.0, { { 0.0, binding->convertTo0to1 (-6.0f) } }) };
        auto plan = std::make_shared<ParameterRuntimePlan>();
        plan->targets = { target };
        auto* songPlugin = dynamic_cast<SongAutomationPlugin*> (automation.get());
        songPlugin->setPlan (plan);
        songPlugin->setActive (true);

        // No note-off follows, so the note is held through the whole render and only the level
        // decides what is heard.
        track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 69, 1.0f));
        const auto out = engine::test::renderEdit (*renderEdit, seconds, 2, sampleRate, blockSize);

        // The first sample louder than the silent level's residue.
        int firstLoud = -1;

        // Stops at the first hit. If the output never gets loud, firstLoud stays -1 and the
        // lower-bound check below fails.
        for (int i = 0; i < out.getNumSamples() && firstLoud < 0; ++i)
            if (std::abs (out.getSample (0, i)) > 1.0e-3f)
                firstLoud = i;

        // The change lands on the first block boundary at or after the lane's
        // beat; the synth then glides its level over one smoothing step.
        const auto blockOfSwitch = (switchSample + blockSize - 1) / blockSize * blockSize;
        EXPECT_LT (out.getMagnitude (0, 0, switchSample), 1.0e-4f) << "block " << blockSize;
        EXPECT_GE (firstLoud, switchSample) << "block " << blockSize;
        EXPECT_LE (firstLoud, blockOfSwitch + smoothingSamples) << "block " << blockSize;
        // Measured only after the glide of 960 samples, over 0.1 s, so that a level which rose
        // briefly and fell back would not pass.
        EXPECT_GT (out.getMagnitude (0, blockOfSwitch + smoothingSamples, 4800), 0.2f) << "block " << blockSize;
    }
}

} // namespace
} // namespace kalvo::song
