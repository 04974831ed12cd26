/*
 * Checks that the volume and pan plug-in picks up a new value whichever route it arrives by. Each
 * case settles a fresh fader at unity, applies one change, then measures the left and right gains
 * again on blocks of ones.
 */
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

namespace
{
/** The gains on a block of ones once the fader has settled (its second block after a change). */
std::pair<float, float> settledGains (VolumeAndPanPlugin& fader)
{
    juce::AudioBuffer<float> block (2, 64);
    PluginRenderContext rc;
    rc.destBuffer = &block;
    rc.bufferNumSamples = 64;

    for (int i = 0; i < 2; ++i)
    {
        // Refilled on each pass because the fader works in place: at half gain, a second pass over
        // the first one's output would read 0.25 instead of 0.5.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 1.0f, 64);

        fader.applyToBuffer (rc);
    }

    return { block.getSample (0, 63), block.getSample (1, 63) };
}
} // namespace

// The fader keeps its gains until a parameter moves: every way a value can move
// must reach the sound.
TEST (VolumeAndPanPlugin, FollowsEveryWayItsParametersChange)
{
    auto engine = makeTestEngine();
    auto edit = Edit::createEmpty (*engine);
    // -6.0206 dB is a gain of 10^(-6.0206 / 20), or 0.5, which the cases expect.
    const auto halfPosition = decibelsToVolumeFaderPosition (-6.0206f);

    struct Case
    {
        const char* change;
        std::function<void (VolumeAndPanPlugin&)> apply;
        float left, right;
    };

    // The modulated case passes the distance from the current value, so value plus offset lands on
    // halfPosition. Panning right by 0.5 lowers the left channel and leaves the right at 1.
    const Case cases[] = {
        { "set", [=] (VolumeAndPanPlugin& f) { f.volParam->setParameter (halfPosition, juce::sendNotification); }, 0.5f,
          0.5f },
        { "state", [=] (VolumeAndPanPlugin& f) { f.state.setProperty ("volume", halfPosition, nullptr); }, 0.5f, 0.5f },
        { "modulated",
          [=] (VolumeAndPanPlugin& f)
          { f.volParam->setModulationOffset (halfPosition - f.volParam->getCurrentValue()); },
          0.5f, 0.5f },
        { "automated", [=] (VolumeAndPanPlugin& f) { f.volParam->setAutomatedValue (halfPosition); }, 0.5f, 0.5f },
        { "panned", [] (VolumeAndPanPlugin& f) { f.setPan (0.5f); }, 0.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        auto p = edit->getPluginCache().createNewPlugin (VolumeAndPanPlugin::xmlTypeName, {});
        auto& fader = *dynamic_cast<VolumeAndPanPlugin*> (p.get());
        fader.baseClassInitialise ({ 48000.0, 64, 0.0 });

        // Rendering before the change makes the fader settle on its old gains. Without this, the
        // first block would simply start from the new value and a missed change would go
        // unnoticed.
        const auto before = settledGains (fader);
        EXPECT_FLOAT_EQ (before.first, 1.0f);

        c.apply (fader);
        const auto after = settledGains (fader);
        EXPECT_NEAR (after.first, c.left, 1.0e-4f);
        EXPECT_NEAR (after.second, c.right, 1.0e-4f);
    }
}
