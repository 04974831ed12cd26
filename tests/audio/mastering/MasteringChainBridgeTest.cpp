/*
 * Exercises the bridge between host and mastering engine: stored states, parameter overrides,
 * bypass, host gain, metering and the hand-over to the audio thread. Settings are made on one side
 * and reach the engine when a block is processed, so many tests run a block before they read a
 * value back. Most tests play both roles on one thread; the last one runs a real audio thread
 * against a stream of changes.
 */
#include "MasteringTestSignals.h"

#include "audio/mastering/MasteringChainBridge.h"
#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
struct Host
{
    int changes = 0, restarts = 0;
    // Declared after the counters, so it is destroyed before them, and the callbacks it holds
    // never outlive what they count in.
    MasteringChainBridge bridge;

    Host()
    {
        // The first callback reports a change of state, the second a need to restart playback.
        // Both capture this, so a Host must stay where it was built.
        bridge.setHostCallbacks ({ [this] { ++changes; }, [this] { ++restarts; } });
    }

    void process (juce::AudioBuffer<float>& b, bool offline = false, int block = 512)
    {
        // Splits the buffer the way a host would, with a shorter last call when the length isn't a
        // multiple of the block size.
        for (int start = 0; start < b.getNumSamples(); start += block)
            bridge.processChain (b, start, std::min (block, b.getNumSamples() - start), offline);
    }
};

// Rows are looked up by name, so these tests don't depend on the order of the table.
const size_t enabledRow = (size_t) findParameterRow ("enabled");
const size_t inputGainRow = (size_t) findParameterRow ("inputGainDb");
const size_t ceilingRow = (size_t) findParameterRow ("maximizer.ceilingDb");
const size_t eqGainRow = (size_t) findParameterRow ("eq.4.gainDb");
} // namespace

TEST (MasteringChainBridge, OverridesOutsideTheTableOrNotFiniteChangeNothing)
{
    Host h;
    h.bridge.prepareChain (48000.0, 512);
    const auto before = h.bridge.getParameterValue (3);

    h.bridge.setParameterOverride (192, 0.5f);
    h.bridge.setParameterOverride (3, std::numeric_limits<float>::quiet_NaN());
    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    // The block gives a wrongly accepted override the chance to take effect before the value is
    // compared.
    h.process (b);
    EXPECT_EQ (h.bridge.getParameterValue (3), before);
    // A row that doesn't exist reads as NaN instead of as some ordinary value.
    EXPECT_TRUE (std::isnan (h.bridge.getParameterValue (152)));
}

TEST (MasteringChainBridge, OverridesReachTheEngineAndClearingReturnsToTheStoredState)
{
    Host h;
    h.bridge.prepareChain (48000.0, 512);
    juce::AudioBuffer<float> b (2, 512);
    b.clear();

    h.bridge.setParameterOverride (inputGainRow, -12.0f);
    h.process (b);
    EXPECT_EQ (h.bridge.getParameterValue (inputGainRow), -12.0f);

    h.bridge.setParameterOverride (ceilingRow, 3.0f); // sanitised on the way
    h.process (b);
    // The ceiling is limited to 0 dB at most, so the requested 3 reads back as 0.
    EXPECT_EQ (h.bridge.getParameterValue (ceilingRow), 0.0f);

    h.bridge.clearParameterOverrides();
    // Clearing, like setting, shows only after the next block. The values then come from the
    // stored state: 0 dB gain and a ceiling of -1 dB.
    h.process (b);
    EXPECT_EQ (h.bridge.getParameterValue (inputGainRow), 0.0f);
    EXPECT_EQ (h.bridge.getParameterValue (ceilingRow), -1.0f);
}

TEST (MasteringChainBridge, AutomatedBypassIsFlaggedOnceAndSettlesWithTheLatencyQuery)
{
    Host h;
    h.bridge.setBypassed (false);
    h.bridge.prepareChain (48000.0, 512);
    EXPECT_GT (h.bridge.getLatencySeconds(), 0.0);

    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    // The switch is a float row, and 0.2 counts as off. The effective bypass follows at once, even
    // before a block has run.
    h.bridge.setParameterOverride (enabledRow, 0.2f);
    EXPECT_TRUE (h.bridge.isEffectivelyBypassed());
    h.process (b);

    // Reading the flag also clears it, so a change is reported to one caller once.
    EXPECT_TRUE (h.bridge.consumeBypassChange());
    EXPECT_FALSE (h.bridge.consumeBypassChange());
    EXPECT_EQ (h.bridge.getLatencySeconds(), 0.0);
    // The override is still in force, but an unchanged value must not raise the flag again.
    h.process (b);
    EXPECT_FALSE (h.bridge.consumeBypassChange());
}

TEST (MasteringChainBridge, OnlyQualityOrBypassChangesStopTheCaptureAndRestartPlayback)
{
    Host h;
    auto s = h.bridge.getState();
    s.eq[3].gainDb = 4.0f;
    h.bridge.setState (s);
    EXPECT_EQ (h.restarts, 0);
    EXPECT_EQ (h.changes, 1);

    // The same local state is edited further, so each call differs from the one before in a single
    // field.
    s.quality = 1;
    h.bridge.setState (s);
    EXPECT_EQ (h.restarts, 1);

    s.globalBypassed = true;
    h.bridge.setState (s);
    EXPECT_EQ (h.restarts, 2);
    EXPECT_EQ (h.changes, 3);
}

TEST (MasteringChainBridge, SetBypassedAlwaysReturnsThePreviewToTheLiveMix)
{
    Host h;
    // Starts from the opposite of both expected results: another preview mode and loudness
    // matching off.
    h.bridge.getPreviewPlayer().setPreviewMode (masterClip, false);
    h.bridge.setBypassed (false); // no change of bypass
    EXPECT_EQ (h.bridge.getPreviewPlayer().getPreviewMode(), liveMix);
    EXPECT_TRUE (h.bridge.getPreviewPlayer().isLoudnessMatched());
}

TEST (MasteringChainBridge, HostMasterGainIsClampedAndAppliedBeforeTheChain)
{
    Host h;
    h.bridge.setInputGainDb (-80.0f);
    EXPECT_EQ (h.bridge.getInputGainDb(), -60.0f);
    h.bridge.setInputGainDb (30.0f);
    EXPECT_EQ (h.bridge.getInputGainDb(), 24.0f);
    // NaN can't be clamped, so it becomes the neutral 0 dB.
    h.bridge.setInputGainDb (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (h.bridge.getInputGainDb(), 0.0f);

    h.bridge.setBypassed (true); // the block passes undelayed, with the host gain only
    h.bridge.setInputGainDb (-6.0f);
    h.bridge.prepareChain (48000.0, 512);
    auto b = steppedSine ({ { 0.1, -10.0 } });
    const auto before = b;
    h.process (b);
    // Sample 1000 is away from a zero crossing of the tone, so the division is well defined. The
    // expected ratio is about 0.501.
    EXPECT_NEAR (b.getSample (0, 1000) / before.getSample (0, 1000), std::pow (10.0f, -6.0f / 20.0f), 1.0e-5f);
}

TEST (MasteringChainBridge, ProcessingBeforeTheFirstPreparationLeavesTheBlockAlone)
{
    Host h;
    h.bridge.setBypassed (true);
    auto b = steppedSine ({ { 0.05, -10.0 } });
    const auto before = b;
    h.process (b); // returns at once instead of looping on an empty scratch buffer
    EXPECT_EQ (b.getSample (0, 100), before.getSample (0, 100));
}

TEST (MasteringChainBridge, PreparationReportsItsSpecAndKeepsAWorkableBlockSize)
{
    Host h;
    EXPECT_EQ (h.bridge.getProcessSpec(), (ProcessSpec { 48000.0, 512, 2, 0 }));
    EXPECT_EQ (h.bridge.getLatencySeconds(), 0.0);
    // A maximum block size of 0 is raised to 1, as a block cut into pieces of size zero would
    // never be finished.
    h.bridge.prepareChain (44100.0, 0);
    EXPECT_EQ (h.bridge.getProcessSpec().maximumBlockSize, 1);
    EXPECT_EQ (h.bridge.getProcessSpec().sampleRate, 44100.0);

    // A long block while bypassed goes through the engine in scratch-sized pieces.
    h.bridge.setBypassed (true);
    h.bridge.prepareChain (48000.0, 512);
    auto b = steppedSine ({ { 0.0625, -10.0 } }); // 3000 samples
    const auto before = b;
    // Passes all 3000 samples in one call, not through the helper: five pieces of 512 and a last
    // one of 440.
    h.bridge.processChain (b, 0, b.getNumSamples(), false);
    for (int i = 0; i < b.getNumSamples(); ++i)
        ASSERT_EQ (b.getSample (0, i), before.getSample (0, i));
}

TEST (MasteringChainBridge, MonoBuffersAreProcessedOnChannelZero)
{
    Host h;
    h.bridge.setBypassed (false);
    h.bridge.prepareChain (48000.0, 512);
    auto b = steppedSine ({ { 1.0, -20.0 } }, 1);
    h.process (b);
    EXPECT_NEAR (h.bridge.getMeterSnapshot().momentaryLufs, -23.0, 0.3);
}

TEST (MasteringChainBridge, OfflineRendersAreMeteredButNotCapturedOrAnalysed)
{
    Host h;
    h.bridge.setBypassed (false);
    h.bridge.prepareChain (48000.0, 512);
    // The analyser is switched on first, so the missing update below comes from the offline flag
    // and not from an idle analyser.
    h.bridge.getAnalyser().setActive (true);
    auto b = steppedSine ({ { 1.0, -20.0 } });
    h.process (b, true);
    EXPECT_NEAR (h.bridge.getMeterSnapshot().momentaryLufs, -20.0, 0.3);
    EXPECT_FALSE (h.bridge.getAnalyser().makeVisualSnapshot().updated);
}

TEST (MasteringChainBridge, SwitchingTheBypassWhilePlayingMakesNoClick)
{
    // The bound: no step between output samples beyond the steepest step of the
    // steady processed tone plus 0.01 (-40 dBFS).
    Host h;
    h.bridge.setBypassed (false);
    h.bridge.prepareChain (48000.0, 256);
    auto b = steppedSine ({ { 2.0, -12.0 } }, 2, 48000.0, 220.0);

    for (int start = 0, n = 0; start < b.getNumSamples(); start += 256, ++n)
    {
        // The bypass flips every 40 blocks, 10240 samples or about 213 ms, which is nine times in
        // the 375 blocks.
        if (n > 0 && n % 40 == 0)
            h.bridge.setBypassed (! h.bridge.isEffectivelyBypassed());

        h.bridge.processChain (b, start, 256, false);
    }

    const auto steady = largestStep (steppedSine ({ { 0.5, -12.0 } }, 2, 48000.0, 220.0), 0);
    EXPECT_LE (largestStep (b, 0, 12000), steady + 0.01f);
}

TEST (MasteringChainBridge, StatesAndOverridesCrossToTheAudioThreadWholeInOrderAndNoneIsLost)
{
    Host h;
    h.bridge.setBypassed (false);
    auto s = h.bridge.getState();
    // The release time carries the state number as 10 + k, which makes the last state 1990 read as
    // 2000 ms.
    s.maximizerReleaseMs = 10.0f; // state 0 (the default release would read as a later state)
    h.bridge.setState (s);
    h.bridge.prepareChain (48000.0, 64);
    std::atomic<bool> done { false };
    // The audio thread only counts what goes wrong; the checks are made on the main thread after
    // it has ended.
    std::atomic<int> torn { 0 }, backwards { 0 };
    constexpr int states = 1990;
    const auto releaseRow = (size_t) findParameterRow ("maximizer.releaseMs");
    const auto punchRow = (size_t) findParameterRow ("bass.punch");

    // State k carries k in four fields; the audio side must see them from one state, in order.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> b (2, 64);
            int last = 0;

            while (! done.load())
            {
                b.clear();
                h.bridge.processChain (b, 0, 64, false);
                // The values are read on the thread that has just processed the block, so no newer
                // state can slip in between the four reads.
                const auto k = (int) h.bridge.getParameterValue (releaseRow) - 10;

                if (k < 1)
                    continue; // still the first state

                // For k = 1000 the release is 1010, the gain -40, the ceiling -4 and the EQ gain
                // 10. A mix of two states breaks this pattern. Where a remainder is 0, the negated
                // value is -0.0, which compares equal to 0.
                if (h.bridge.getParameterValue (inputGainRow) != -(float) (k % 60)
                    || h.bridge.getParameterValue (ceilingRow) != -(float) (k % 12)
                    || h.bridge.getParameterValue (eqGainRow) != (float) (k % 18))
                    ++torn;

                // Seeing a state twice or skipping some is fine, because the writer doesn't wait
                // for the audio side; only a step back is an error.
                if (k < last)
                    ++backwards;

                last = k;
            }
        });

    for (int k = 1; k <= states; ++k)
    {
        s.maximizerReleaseMs = 10.0f + (float) k;
        s.inputGainDb = -(float) (k % 60);
        s.ceilingDb = -(float) (k % 12);
        s.eq[4].gainDb = (float) (k % 18);
        h.bridge.setState (s);

        // Overrides are mixed in between the states on a row of their own, so they can't disturb
        // the four fields compared above.
        if (k % 7 == 0)
            h.bridge.setParameterOverride (punchRow, (float) (k % 100) / 100.0f);
    }

    // Differs from the last override of the loop, 0.88 at k = 1988, so a lost final override would
    // be noticed.
    h.bridge.setParameterOverride (punchRow, 0.77f);

    // However busy the machine, the audio side gets to the last state and override.
    kalvo::test::waitUntil (
        [&]
        {
            return h.bridge.getParameterValue (releaseRow) == 10.0f + (float) states
                   && h.bridge.getParameterValue (punchRow) == 0.77f;
        },
        kalvo::test::conditionWaitMs);

    // The thread loops until this is set, so it has to come before the join.
    done.store (true);
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (backwards.load(), 0);
    // The result of the wait isn't used, so if it ran out of time these two checks are what fails.
    EXPECT_EQ (h.bridge.getParameterValue (releaseRow), 10.0f + (float) states); // the last state arrived
    EXPECT_EQ (h.bridge.getParameterValue (punchRow), 0.77f); // and the last override
}
