/*
 * Sends known blocks through the mixer channel plug-in and checks the sound and the meters that
 * come out. An input is a numbered port with its own gain, pan, mute and solo, and the track's
 * level is the sum of what its connected ports let through. Most tests write the port records
 * directly and process one block; the last one sets a port in decibels and renders a whole edit.
 * Meters are checked apart from the sound, because a muted port is silent but still shows its
 * level.
 */
#include "audio/MixerChannelPlugin.h"
#include "AudioPluginTestHelpers.h"
#include "support/AudioMeasurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int blockSize = 32;

/** A block of constant 0.5 on both channels through the plug-in. */
juce::AudioBuffer<float> runConstantBlock (MixerChannelPlugin& plugin)
{
    juce::AudioBuffer<float> b (2, blockSize);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.5f, blockSize);

    processBlock (plugin, b);
    return b;
}

// Writes the port's record directly, with a linear gain. The index goes straight into the inputs
// array, so it must be a valid port; the test of port 16 therefore calls setInputConnected itself.
void connect (MixerChannelPlugin& p, int index, float gain, float pan, bool muted = false, bool soloed = false)
{
    p.setInputConnected (index, true);
    p.inputs[(size_t) index].gain = gain;
    p.inputs[(size_t) index].pan = pan;
    p.inputs[(size_t) index].muted = muted;
    p.inputs[(size_t) index].soloed = soloed;
}
}

TEST (MixerChannelPlugin, InputRecordsSetTheTracksLevelAndPan)
{
    // Each case sets up a fresh plug-in through its function, then states the left and right gain
    // expected from it.
    struct Case
    {
        const char* name;
        std::function<void (MixerChannelPlugin&)> set;
        float left, right; // gains expected on a constant input
    };

    // Panning leaves the near side at full gain and lowers the far side to the square root of 1 -
    // |pan|. At 0.5 that is 0.7071, at 1 it is 0.
    const auto half = std::sqrt (0.5f);
    const Case cases[] = {
        { "no input connected is silence", [] (MixerChannelPlugin&) {}, 0.0f, 0.0f },
        { "gain 0.5 centred", [] (MixerChannelPlugin& p) { connect (p, 0, 0.5f, 0.0f); }, 0.5f, 0.5f },
        { "pan +1: left silent", [] (MixerChannelPlugin& p) { connect (p, 0, 1.0f, 1.0f); }, 0.0f, 1.0f },
        { "pan 0.5: left sqrt 0.5", [] (MixerChannelPlugin& p) { connect (p, 0, 1.0f, 0.5f); }, half, 1.0f },
        { "pan -0.5: right sqrt 0.5", [] (MixerChannelPlugin& p) { connect (p, 0, 1.0f, -0.5f); }, 1.0f, half },
        { "pan beyond -1 acts as -1", [] (MixerChannelPlugin& p) { connect (p, 0, 1.0f, -3.0f); }, 1.0f, 0.0f },
        { "two ports add their gains",
          [] (MixerChannelPlugin& p)
          {
              connect (p, 0, 0.5f, 0.0f);
              connect (p, 3, 0.25f, 0.0f);
          },
          0.75f, 0.75f },
        { "a muted port is silent", [] (MixerChannelPlugin& p) { connect (p, 2, 1.0f, 0.0f, true); }, 0.0f, 0.0f },
        { "another channel's solo silences the track",
          [] (MixerChannelPlugin& p)
          {
              connect (p, 0, 1.0f, 0.0f);
              p.anySolo = true;
          },
          0.0f, 0.0f },
        { "its own solo keeps it",
          [] (MixerChannelPlugin& p)
          {
              connect (p, 0, 1.0f, 0.0f, false, true);
              p.anySolo = true;
          },
          1.0f, 1.0f },
        { "gain 0.0001 is not active", [] (MixerChannelPlugin& p) { connect (p, 0, 0.0001f, 0.0f); }, 0.0f, 0.0f },
        { "a port outside 0..15 is ignored", [] (MixerChannelPlugin& p) { p.setInputConnected (16, true); }, 0.0f,
          0.0f },
    };

    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);

    for (const auto& c : cases)
    {
        // A new plug-in for each case keeps connections and the solo flag from leaking into the
        // next one.
        auto plugin = makePlugin<MixerChannelPlugin> (*edit);
        c.set (*plugin);
        const auto out = runConstantBlock (*plugin);

        // The input is 0.5, so a gain of 0.7071 should give 0.3536. The tolerance is small enough
        // to catch the gain of 0.0001, which would give 0.00005 if the port were active.
        EXPECT_NEAR (out.getSample (0, blockSize - 1), 0.5f * c.left, 1.0e-6f) << c.name;
        EXPECT_NEAR (out.getSample (1, blockSize - 1), 0.5f * c.right, 1.0e-6f) << c.name;
    }
}

TEST (MixerChannelPlugin, MetersArePostGainPeaksAlsoForMutedInputsAndNotForDisconnectedOnes)
{
    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);
    auto plugin = makePlugin<MixerChannelPlugin> (*edit);
    connect (*plugin, 1, 0.5f, 0.5f);
    connect (*plugin, 4, 1.0f, 0.0f, true);
    runConstantBlock (*plugin);

    // Input 0.5 times gain 0.5 is 0.25 on the right; pan 0.5 lowers the left to about 0.1768.
    EXPECT_NEAR (plugin->meters[1].left.load(), std::sqrt (0.5f) * 0.5f * 0.5f, 1.0e-6f);
    EXPECT_NEAR (plugin->meters[1].right.load(), 0.25f, 1.0e-6f);
    // Port 4 is muted, yet its meter shows the full 0.5.
    EXPECT_NEAR (plugin->meters[4].left.load(), 0.5f, 1.0e-6f);
    EXPECT_EQ (plugin->meters[0].left.load(), 0.0f);

    // A reset clears the connection, the meter and the pan of this port alone. Port 4 stays
    // connected, and being muted does not change that.
    plugin->resetInput (1);
    EXPECT_FALSE (plugin->connected[1].load());
    EXPECT_EQ (plugin->meters[1].left.load(), 0.0f);
    EXPECT_EQ (plugin->inputs[1].pan.load(), 0.0f);
    EXPECT_TRUE (plugin->hasAnyInputConnected());
    plugin->resetInput (4);
    EXPECT_FALSE (plugin->hasAnyInputConnected());
}

TEST (MixerChannelPlugin, NonFiniteSamplesBecomeSilenceBeforeTheMeters)
{
    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);
    auto plugin = makePlugin<MixerChannelPlugin> (*edit);
    connect (*plugin, 0, 1.0f, 0.0f);

    juce::AudioBuffer<float> b (2, blockSize);
    b.clear();
    // Each channel gets a different bad value at a different sample, and the valid 0.25 after them
    // shows that only the bad samples are replaced.
    b.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    b.setSample (1, 6, std::numeric_limits<float>::infinity());
    b.setSample (0, 7, 0.25f);
    processBlock (*plugin, b);

    EXPECT_EQ (b.getSample (0, 5), 0.0f);
    EXPECT_EQ (b.getSample (1, 6), 0.0f);
    EXPECT_EQ (b.getSample (0, 7), 0.25f);
    EXPECT_FLOAT_EQ (plugin->meters[0].left.load(), 0.25f);
    // The infinity was the only sound on the right, so once it is replaced the peak is zero.
    EXPECT_EQ (plugin->meters[0].right.load(), 0.0f);
}

TEST (MixerChannelPlugin, TheMeterIsThePeakOfEveryBlockLengthAndPosition)
{
    // Lengths with and without a remainder of four samples, the peak and a NaN at either end.
    struct Case
    {
        // Sample indices within the block; a nanAt of -1 means no NaN. The two positions differ in
        // each case, so the peak survives the replacement on both channels.
        int length, peakAt, nanAt;
    };

    const Case cases[] = { { 1, 0, -1 }, { 3, 2, 0 }, { 8, 7, -1 }, { 33, 32, 1 }, { 33, 0, 32 }, { 37, 35, 36 } };

    for (const auto& c : cases)
    {
        auto engine = engine::test::makeTestEngine();
        auto edit = engine::Edit::createEmpty (*engine);
        auto plugin = makePlugin<MixerChannelPlugin> (*edit);
        connect (*plugin, 0, 1.0f, 0.0f);

        juce::AudioBuffer<float> b (2, c.length);

        for (int i = 0; i < c.length; ++i)
            b.setSample (0, i, 0.1f * std::sin ((float) i));

        // The peak is negative, so a meter that took the largest signed value would miss it. The
        // sine around it stays within 0.1.
        b.setSample (0, c.peakAt, -0.75f);
        // Copied before the NaN is written, so only the right channel has one and the left shows
        // the plain peak.
        b.copyFrom (1, 0, b, 0, 0, c.length);

        if (c.nanAt >= 0)
            b.setSample (1, c.nanAt, std::numeric_limits<float>::quiet_NaN());

        // Processing overwrites the block, so the expected samples are taken first, with
        // non-finite ones set to zero. At gain 1 and centre pan the rest must come back exactly
        // equal.
        juce::AudioBuffer<float> expected (b);

        for (int i = 0; i < c.length; ++i)
            if (! std::isfinite (expected.getSample (1, i)))
                expected.setSample (1, i, 0.0f);

        processBlock (*plugin, b);

        SCOPED_TRACE (c.length);
        EXPECT_EQ (plugin->meters[0].left.load(), expected.getMagnitude (0, 0, c.length));
        EXPECT_EQ (plugin->meters[0].right.load(), expected.getMagnitude (1, 0, c.length));

        for (int i = 0; i < c.length; ++i)
            EXPECT_EQ (b.getSample (1, i), expected.getSample (1, i));
    }
}

TEST (MixerChannelPlugin, AChannelAtMinusSixDecibelsPannedRightPlaysSoOnATrack)
{
    auto engine = engine::test::makeTestEngine();
    // Registers the type with the engine, so that the plug-in cache can create it from its type
    // name below.
    engine->getPluginManager().createBuiltInType<MixerChannelPlugin>();
    auto edit = engine::Edit::createEmpty (*engine);
    auto* track = engine::test::addToneTrack (*edit, 1000.0f, -6.0f);
    auto plugin = edit->getPluginCache().createNewPlugin (MixerChannelPlugin::xmlTypeName, {});
    track->pluginList.insertPlugin (plugin, 1);
    auto* channel = dynamic_cast<MixerChannelPlugin*> (plugin.get());
    channel->setInputConnected (0, true);
    // This path takes the gain in decibels, unlike the linear gain that the connect helper writes.
    channel->setInputFromChannel (0, -6.0f, 0.5f, false, false);

    const auto out = engine::test::renderEdit (*edit, 0.5);
    // Leaves out the first 4800 samples, so the start of the render does not affect the measured
    // level.
    const auto from = 4800, num = out.getNumSamples() - from;
    const auto toneRmsDb = -6.0f - 3.0103f; // a sine's RMS is 3 dB below its peak

    // The right is the near side and loses only the channel's 6 dB: -9.01 - 6 = -15.01. The left
    // also loses 3.01 dB to the pan, since 0.7071 is -3.01 dB, and ends at -18.02.
    EXPECT_NEAR (engine::audiotest::rmsDb (out, 1, from, num), toneRmsDb - 6.0f, 0.1f);
    EXPECT_NEAR (engine::audiotest::rmsDb (out, 0, from, num), toneRmsDb - 6.0f - 3.0103f, 0.1f);
    // Exactly zero, where the plain formula would give 0.00001.
    EXPECT_FLOAT_EQ (MixerChannelPlugin::gainForDecibels (-100.0f), 0.0f);
}
