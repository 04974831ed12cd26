#include "MasteringTestSignals.h"

#include "audio/mastering/LoudnessMeter.h"
#include "audio/mastering/MasteringEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<MasteringEngine> preparedEngine (const MasteringState& s, int quality = 0, int block = 512,
                                                 int channels = 2)
{
    auto e = MasteringEngine::create();
    e->prepare ({ rate, block, channels, quality }, s);
    return e;
}

/** Runs a buffer through the engine in blocks, in place. */
void run (MasteringEngine& e, juce::AudioBuffer<float>& b, int block = 512, int from = 0, int to = -1)
{
    if (to < 0)
        to = b.getNumSamples();

    for (int start = from; start < to; start += block)
    {
        float* channels[] = { b.getWritePointer (0, start), b.getWritePointer (b.getNumChannels() - 1, start) };
        e.process (channels, b.getNumChannels(), std::min (block, to - start));
    }
}

/** Every module switched on, with settings that leave a small signal nearly untouched. */
MasteringState allModulesOn()
{
    auto s = initDefaultState();
    s.enabled.fill (true);
    return s;
}

/** The delay of an impulse response: its centre of gravity, sum n h[n] / sum h[n], which is the
    group delay at low frequencies (the peak itself may sit a sample early: the oversamplers'
    fractional-delay all-passes make their responses lean forward). */
double impulseDelay (const juce::AudioBuffer<float>& b, int channel, int impulseAt)
{
    double moment = 0.0, sum = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        moment += (double) (i - impulseAt) * b.getSample (channel, i);
        sum += b.getSample (channel, i);
    }
    return moment / sum;
}
} // namespace

// Every order of the modules in both qualities, one test per quality and first module: the 1,440
// renders take minutes under the sanitizers, and the cases run side by side.
struct MasteringLatency : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P (MasteringLatency, ReportedLatencyIsTheImpulseDelayInEveryOrder)
{
    constexpr int impulseAt = 2000;
    const auto [quality, first] = GetParam();

    std::array<int, numReorderableModules> order {};
    order[0] = first;
    for (int i = 1, module = 0; i < numReorderableModules; ++module)
        if (module != first)
            order[(size_t) i++] = module;

    int tested = 0;
    do
    {
        auto s = allModulesOn();
        s.order = order;
        auto engine = preparedEngine (s, quality);
        const auto latency = engine->getLatencySamples();

        juce::AudioBuffer<float> b (2, impulseAt + latency + 4096);
        b.clear();
        b.setSample (0, impulseAt, 0.25f);
        b.setSample (1, impulseAt, 0.25f);
        run (*engine, b);

        ASSERT_NEAR (impulseDelay (b, 0, impulseAt), latency, 0.5)
            << "quality " << quality << " order " << order[0] << order[1] << order[2] << order[3] << order[4]
            << order[5];
        ++tested;
    } while (std::next_permutation (order.begin() + 1, order.end()));

    EXPECT_EQ (tested, 120);
}

INSTANTIATE_TEST_SUITE_P (MasteringEngine, MasteringLatency,
                          ::testing::Combine (::testing::Values (0, 1), ::testing::Range (0, numReorderableModules)),
                          [] (const ::testing::TestParamInfo<std::tuple<int, int>>& info)
                          {
                              return "Quality" + std::to_string (std::get<0> (info.param)) + "First"
                                     + std::to_string (std::get<1> (info.param));
                          });

TEST (MasteringEngine, LatencyGrowsWithTheQualityAndDoesNotDependOnTheModules)
{
    auto allOff = initDefaultState();
    allOff.enabled.fill (false);

    const auto performance = preparedEngine (allModulesOn(), 0)->getLatencySamples();
    const auto finalize = preparedEngine (allModulesOn(), 1)->getLatencySamples();
    EXPECT_GT (performance, 0);
    EXPECT_GT (finalize, performance);
    EXPECT_EQ (preparedEngine (allOff, 0)->getLatencySamples(), performance);
    EXPECT_EQ (MasteringEngine::create()->getLatencySamples(), 0);
}

TEST (MasteringEngine, WithEveryModuleOffTheOutputIsTheInputDelayedAndScaled)
{
    auto s = initDefaultState();
    s.enabled.fill (false);
    s.inputGainDb = -6.0f;
    auto engine = preparedEngine (s);
    const auto latency = engine->getLatencySamples();

    const auto input = programMaterial (0.5);
    auto b = input;
    run (*engine, b);

    const auto gain = std::pow (10.0f, -6.0f / 20.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < b.getNumSamples(); ++i)
            ASSERT_NEAR (b.getSample (ch, i), input.getSample (ch, i - latency) * gain, 1.0e-6f) << ch << " " << i;
}

TEST (MasteringEngine, LongCallsAreProcessedInChunksWithTheSameResult)
{
    const auto input = programMaterial (0.5);
    auto inBlocks = input, inOneCall = input;

    auto a = preparedEngine (allModulesOn(), 0, 256);
    run (*a, inBlocks, 256);

    auto b = preparedEngine (allModulesOn(), 0, 256);
    run (*b, inOneCall, inOneCall.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (inBlocks.getSample (ch, i), inOneCall.getSample (ch, i)) << ch << " " << i;
}

TEST (MasteringEngine, BypassAndOrderChangesWhilePlayingMakeNoClick)
{
    // The bound: no step between neighbouring output samples larger than the
    // steepest step of the steady processed tone plus 0.01 (-40 dBFS).
    const auto tone = steppedSine ({ { 3.0, -12.0 } }, 2, rate, 220.0);
    auto engine = preparedEngine (initDefaultState());
    auto b = tone;
    run (*engine, b, 512, 0, 48000);
    const auto steady = largestStep (b, 0, 24000, 48000);

    auto s = initDefaultState();
    const std::array<int, 6> orders[] = { { 5, 4, 3, 2, 1, 0 }, { 3, 0, 5, 1, 4, 2 }, { 0, 1, 2, 3, 4, 5 } };
    int at = 48000;

    for (const auto& order : orders)
    {
        s.order = order;
        engine->setState (s);
        run (*engine, b, 512, at, at + 12000);
        at += 12000;

        s.globalBypassed = ! s.globalBypassed;
        engine->setState (s);
        run (*engine, b, 512, at, at + 12000);
        at += 12000;
    }

    EXPECT_LE (largestStep (b, 0, 48000, at), steady + 0.01f);
    EXPECT_LE (largestStep (b, 1, 48000, at), steady + 0.01f);
}

TEST (MasteringEngine, BypassGivesTheDelayedInputAndResumingFadesTheChainBackIn)
{
    auto s = initDefaultState();
    s.inputGainDb = 6.0f; // the processed path is clearly louder than the dry one
    auto engine = preparedEngine (s);
    const auto latency = engine->getLatencySamples();
    const auto input = steppedSine ({ { 1.0, -20.0 } });
    auto b = input;

    run (*engine, b, 480, 0, 9600);
    s.globalBypassed = true;
    engine->setState (s);
    run (*engine, b, 480, 9600, 19200);

    // Within 10 ms (480 samples) of the change the output is the delayed input.
    for (int i = 9600 + 480; i < 19200; ++i)
        ASSERT_EQ (b.getSample (0, i), input.getSample (0, i - latency)) << i;

    s.globalBypassed = false;
    engine->setState (s);
    run (*engine, b, 480, 19200, 48000);

    for (int i = 19200; i < 19200 + latency; ++i)
        ASSERT_EQ (b.getSample (0, i), input.getSample (0, i - latency)) << "dry while the chain refills, " << i;

    EXPECT_GT (b.getRMSLevel (0, 40000, 8000), input.getRMSLevel (0, 0, 48000) * 1.8f);
}

TEST (MasteringEngine, BypassStaysAnExactDelayAcrossSilencesShorterAndLongerThanTheLatency)
{
    auto s = initDefaultState();
    s.globalBypassed = true;

    for (const int channels : { 2, 1 })
    {
        auto engine = preparedEngine (s, 0, 64, channels);
        const auto latency = engine->getLatencySamples();
        ASSERT_GT (latency, 2);

        // Bursts (one of them holding -0.0) between silences around the latency, in blocks that do not divide them.
        juce::AudioBuffer<float> input (channels, 0);
        std::vector<float> samples;

        for (const int gap : { 0, latency / 2, latency - 1, latency, latency + 1, 3 * latency })
        {
            samples.insert (samples.end(), (size_t) gap, 0.0f);
            for (int i = 0; i < 50; ++i)
                samples.push_back (i == 20 ? -0.0f : 0.01f * (float) (i + 1) * (i % 2 == 0 ? 1.0f : -1.0f));
        }

        samples.insert (samples.end(), (size_t) (3 * latency), 0.0f);
        input.setSize (channels, (int) samples.size());

        for (int ch = 0; ch < channels; ++ch)
            for (size_t i = 0; i < samples.size(); ++i)
                input.setSample (ch, (int) i, ch == 0 ? samples[i] : -samples[i]);

        auto b = input;
        run (*engine, b, 48);

        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const auto expected = i >= latency ? input.getSample (ch, i - latency) : 0.0f;
                ASSERT_EQ (std::signbit (b.getSample (ch, i)), std::signbit (expected)) << channels << " " << i;
                ASSERT_EQ (b.getSample (ch, i), expected) << channels << " " << i;
            }
        }
    }
}

TEST (MasteringEngine, ANewOrderSilencesTheProcessedPathBrieflyAndTheSameOrderDoesNothing)
{
    auto s = initDefaultState();
    auto engine = preparedEngine (s, 0, 64);
    const auto input = steppedSine ({ { 1.0, -12.0 } });
    auto b = input;
    run (*engine, b, 64, 0, 9600);

    engine->setState (s); // same order
    run (*engine, b, 64, 9600, 12000);
    EXPECT_GT (b.getMagnitude (0, 9600, 2400), 0.2f);

    s.order = { 5, 4, 3, 2, 1, 0 };
    engine->setState (s);
    run (*engine, b, 64, 12000, 24000);

    // 5 ms fade out (240 samples) to silence until the end of that block (at 12256), then 5 ms back in.
    EXPECT_EQ (b.getMagnitude (0, 12000 + 240, 16), 0.0f);
    EXPECT_GT (b.getMagnitude (0, 12256, 64), 0.0f);
    EXPECT_GT (b.getMagnitude (0, 12000 + 800, 2000), 0.2f);
}

TEST (MasteringEngine, MonoCallProcessesOnlyChannelZeroAndMetersOneChannel)
{
    auto engine = preparedEngine (initDefaultState());
    juce::AudioBuffer<float> b (1, 48000);
    const auto tone = steppedSine ({ { 1.0, -20.0 } }, 1);
    b.copyFrom (0, 0, tone, 0, 0, 48000);

    for (int start = 0; start < 48000; start += 512)
    {
        float* channels[] = { b.getWritePointer (0, start) };
        engine->process (channels, 1, std::min (512, 48000 - start));
    }

    EXPECT_NEAR (engine->getMeterSnapshot().momentaryLufs, -23.0, 0.3);
}

TEST (MasteringEngine, NonFiniteInputGivesFiniteOutputAndIsCounted)
{
    auto engine = preparedEngine (allModulesOn());
    auto b = programMaterial (0.1);
    b.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    b.setSample (1, 200, std::numeric_limits<float>::infinity());
    b.setSample (1, 300, -std::numeric_limits<float>::infinity());
    run (*engine, b);

    EXPECT_EQ (engine->getMeterSnapshot().nonFiniteSamples, 3u);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (ch, i)));
}

TEST (MasteringEngine, QualityTakesEffectOnlyAtTheNextPrepare)
{
    auto s = initDefaultState();
    auto engine = preparedEngine (s, 0);
    const auto latency = engine->getLatencySamples();
    s.quality = 1;
    engine->setState (s);
    EXPECT_EQ (engine->getLatencySamples(), latency);
    EXPECT_EQ (engine->getProcessSpec().quality, 0);

    engine->prepare ({ rate, 512, 2, 1 }, s);
    EXPECT_GT (engine->getLatencySamples(), latency);
}

TEST (MasteringEngine, BeforePrepareItReportsNothingAndLeavesAudioAlone)
{
    auto engine = MasteringEngine::create();
    EXPECT_EQ (engine->getLatencySamples(), 0);
    EXPECT_EQ (engine->getMeterSnapshot(), MeterSnapshot {});

    auto b = programMaterial (0.01);
    const auto before = b;
    run (*engine, b);
    for (int i = 0; i < b.getNumSamples(); ++i)
        ASSERT_EQ (b.getSample (0, i), before.getSample (0, i));
}
