#include "ModulationTestHelpers.h"

#include "composition/modulation/AudioSidechainSource.h"
#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/EnvelopeSource.h"
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::SourceClock;

TEST (EnvelopeSource, AttackRisesLinearlyThenTheDecayStarts)
{
    EnvelopeSource env;
    env.attack = 0.1f;
    env.gateOn();

    SourceClock clock;
    clock.run (env, 0.05);
    EXPECT_NEAR (env.getValue(), 0.5f, 1.0e-3f);
    clock.run (env, 0.05);
    EXPECT_NEAR (env.getValue(), 1.0f, 1.0e-3f);
    clock.run (env, 0.002);
    EXPECT_EQ (env.getStage(), 2);
    EXPECT_LT (env.getValue(), 1.0f);
}

TEST (EnvelopeSource, GatesFollowTheirStages)
{
    struct Case
    {
        const char* name;
        double gateOnFor; // seconds after gateOn before gateOff, or -1 for no gateOn
        int expectedStage;
        float expectedValue; // right after one 1 ms tick past the gate off
    };

    // Sustain 0.7, release 0.3: a release tick of 1 ms falls to (1 - 0.001 / 0.3) x 0.7.
    const float firstReleaseValue = (1.0f - 0.001f / 0.3f) * 0.7f;

    const Case cases[] = {
        { "released during the attack falls from the sustain level", 0.005, 4, firstReleaseValue },
        { "released while sustaining", 0.5, 4, firstReleaseValue },
        { "an idle envelope ignores the gate off", -1.0, 0, 0.0f },
    };

    for (const auto& c : cases)
    {
        EnvelopeSource env;
        SourceClock clock;

        if (c.gateOnFor >= 0.0)
        {
            env.gateOn();
            clock.run (env, c.gateOnFor);
        }

        env.gateOff();
        clock.run (env, 0.001);
        EXPECT_EQ (env.getStage(), c.expectedStage) << c.name;
        EXPECT_NEAR (env.getValue(), c.expectedValue, 1.0e-4f) << c.name;
    }
}

TEST (EnvelopeSource, GateOnDuringTheReleaseRestartsTheAttackFromZero)
{
    EnvelopeSource env;
    env.gateOn();
    SourceClock clock;
    clock.run (env, 0.5);
    env.gateOff();
    clock.run (env, 0.1);
    ASSERT_EQ (env.getStage(), 4);

    env.gateOn();
    clock.run (env, 0.001);
    EXPECT_EQ (env.getStage(), 1);
    EXPECT_NEAR (env.getValue(), 0.001f / 0.01f, 1.0e-4f);
}

TEST (EnvelopeSource, ASustainOffsetIsClampedIntoRange)
{
    EnvelopeSource env;
    env.addParamOffset ("sustain", 0.5f);
    env.gateOn();
    SourceClock().run (env, 0.5);
    EXPECT_EQ (env.getStage(), 3);
    EXPECT_FLOAT_EQ (env.getValue(), 1.0f);
}

//==============================================================================
struct MeterFixture : public ::testing::Test
{
    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine);
    MeterTap::MeterPtr meter { dynamic_cast<engine::LevelMeterPlugin*> (
        edit->getPluginCache().createNewPlugin (engine::LevelMeterPlugin::xmlTypeName, {}).get()) };

    /** One block of a constant level into the meter, then one tick of the source. */
    void blockThenTick (ModSource& source, float levelDb, double seconds = 0.001)
    {
        juce::AudioBuffer<float> block (2, 48);
        const auto gain = juce::Decibels::decibelsToGain (levelDb, -200.0f);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), gain, block.getNumSamples());

        meter->measurer.processBuffer (block, 0, block.getNumSamples());
        source.advance (seconds);
    }
};

TEST_F (MeterFixture, AFollowerRisesWithItsAttackAndReadsNothingBelowTheFloor)
{
    ASSERT_NE (meter, nullptr);
    EnvelopeFollowerSource follower;
    follower.attachMeter (meter);

    blockThenTick (follower, 0.0f);
    EXPECT_NEAR (follower.getValue(), 1.0f - std::exp (-0.1f), 1.0e-4f);

    for (int i = 0; i < 200; ++i)
        blockThenTick (follower, 0.0f);

    EXPECT_GT (follower.getValue(), 0.99f);

    // At -60 dB the target is 0: the release brings it down.
    for (int i = 0; i < 2000; ++i)
        blockThenTick (follower, -60.0f);

    EXPECT_LT (follower.getValue(), 1.0e-6f);
}

TEST_F (MeterFixture, TicksBetweenAudioBlocksHoldTheLevelAndTheirTimeCountsAtTheNextBlock)
{
    ASSERT_NE (meter, nullptr);
    EnvelopeFollowerSource follower;
    follower.attachMeter (meter);

    // A 10 ms audio block at full level, then nine 1 ms clock ticks without audio, again and again.
    for (int block = 0; block < 50; ++block)
    {
        blockThenTick (follower, 0.0f);

        for (int tick = 0; tick < 9; ++tick)
            follower.advance (0.001);
    }

    EXPECT_GT (follower.getValue(), 0.99f);

    // Silent audio after more empty ticks: the release acts at once over all the time since
    // the last block (18 ms of empty ticks and the block's own 1 ms tick).
    const auto before = follower.getValue();

    for (int tick = 0; tick < 9; ++tick)
        follower.advance (0.001);

    EXPECT_EQ (follower.getValue(), before);
    blockThenTick (follower, -120.0f);
    EXPECT_NEAR (follower.getValue(), before * std::exp (-0.019f / 0.1f), 1.0e-4f);
}

TEST_F (MeterFixture, SensitivityScalesTheLevel)
{
    EnvelopeFollowerSource follower;
    follower.sensitivity = 4.0f;
    follower.attachMeter (meter);

    for (int i = 0; i < 300; ++i)
        blockThenTick (follower, -12.0f);

    EXPECT_NEAR (follower.getValue(), 1.0f, 0.01f);
}

TEST_F (MeterFixture, AFollowerWithoutAMeterKeepsItsValue)
{
    EnvelopeFollowerSource follower;
    follower.attachMeter (meter);

    for (int i = 0; i < 50; ++i)
        blockThenTick (follower, 0.0f);

    const auto held = follower.getValue();
    follower.detachMeter();
    EXPECT_FALSE (follower.isMeterAttached());

    for (int i = 0; i < 50; ++i)
        blockThenTick (follower, -100.0f);

    EXPECT_EQ (follower.getValue(), held);
}

TEST_F (MeterFixture, TheFollowerKeepsItsMeterAliveAfterTheTrackLetsGo)
{
    EnvelopeFollowerSource follower;
    follower.attachMeter (meter);
    const auto* raw = meter.get();
    meter = nullptr; // the track, its plug-in list and the edit's cache are all that held it besides
    edit.reset();

    ASSERT_EQ (follower.getAttachedMeter(), raw);
    follower.advance (0.001); // reads the meter that is still alive
    follower.detachMeter();
    EXPECT_EQ (follower.getAttachedMeter(), nullptr);
}

TEST_F (MeterFixture, ASidechainInGateModeHoldsFullAndReleasesFromFull)
{
    AudioSidechainSource side;
    side.mode = AudioSidechainSource::gateMode;
    side.attachMeter (meter);

    for (int i = 0; i < 100; ++i)
        blockThenTick (side, -6.0f);

    EXPECT_EQ (side.getStage(), 3);
    EXPECT_FLOAT_EQ (side.getValue(), 1.0f);

    blockThenTick (side, -40.0f);
    EXPECT_EQ (side.getStage(), 4);
    EXPECT_NEAR (side.getValue(), 1.0f - 0.001f / 0.3f, 1.0e-4f);
}

TEST_F (MeterFixture, ASidechainCrossingTheThresholdReleasesFromSustainAndRestartsTheAttack)
{
    AudioSidechainSource side;
    side.attack = 0.005f;
    side.decay = 0.1f;
    side.attachMeter (meter);

    for (int i = 0; i < 20; ++i) // past the attack, into the decay
        blockThenTick (side, -6.0f);

    ASSERT_EQ (side.getStage(), 2);

    blockThenTick (side, -30.0f); // falls below -20 dB
    EXPECT_EQ (side.getStage(), 4);
    EXPECT_NEAR (side.getValue(), (1.0f - 0.001f / 0.3f) * 0.7f, 1.0e-4f);

    blockThenTick (side, -6.0f); // rises again
    EXPECT_EQ (side.getStage(), 1);
    EXPECT_NEAR (side.getValue(), 0.001f / 0.005f, 1.0e-4f);
}

} // namespace
} // namespace kalvo
