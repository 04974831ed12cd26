/*
 * Checks the link between a plug-in's automatable parameters and the atomic values its audio code
 * reads. A small test plug-in links one smoothed and one plain value, and its processing does
 * nothing but update them, so each processed block is exactly one update step. The tests set
 * parameters or restore a saved state, then read the atomics.
 */
#include "audio/BuiltInPlugin.h"
#include "AudioPluginTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A plug-in with one smoothed and one plain linked parameter. */
struct LinkedTestPlugin : public BuiltInPlugin
{
    explicit LinkedTestPlugin (const engine::PluginCreationInfo& info) : BuiltInPlugin (info)
    {
        smoothedParam = addPluginParameter ("smooth", "Smooth", { 0.0f, 1.0f }, smoothed, true);
        // The values are initialised before the constructor body runs, so the 2.0 in stepped is
        // already there to become the parameter's default.
        steppedParam = addPluginParameter ("step", "Step", { 0.0f, 4.0f, 1.0f }, stepped, false);
    }

    juce::String getName() const override { return "Linked"; }
    juce::String getPluginType() override { return "linked_test"; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override { updateLinkedParameters(); }

    std::atomic<float> smoothed { 0.0f }, stepped { 2.0f };
    engine::AutomatableParameter *smoothedParam = nullptr, *steppedParam = nullptr;
};
}

TEST (PluginParameterLink, ASmoothedValueMovesAThirdOfTheWayPerBlockAPlainOneJumps)
{
    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);
    auto plugin = makePlugin<LinkedTestPlugin> (*edit);
    EXPECT_EQ (plugin->stepped.load(), 2.0f) << "the setting's value is the default";

    plugin->smoothedParam->setParameter (1.0f, juce::sendNotification);
    plugin->steppedParam->setParameter (3.0f, juce::sendNotification);
    juce::AudioBuffer<float> block (2, 16);

    processBlock (*plugin, block);
    // Each block covers 0.35 of the remaining distance: 0 + 0.35 * 1 = 0.35, then 0.35 + 0.35 *
    // 0.65 = 0.5775.
    EXPECT_FLOAT_EQ (plugin->smoothed.load(), 0.35f);
    EXPECT_EQ (plugin->stepped.load(), 3.0f);

    processBlock (*plugin, block);
    EXPECT_FLOAT_EQ (plugin->smoothed.load(), 0.5775f);

    // Modulation counts as the current value.
    plugin->steppedParam->setModulationOffset (1.0f);
    processBlock (*plugin, block);
    // The base value of 3 plus the offset of 1 gives 4, the top of the range.
    EXPECT_EQ (plugin->stepped.load(), 4.0f);
}

TEST (PluginParameterLink, TheStatePropertyOfTheParameterIdHoldsTheValue)
{
    auto engine = engine::test::makeTestEngine();
    auto edit = engine::Edit::createEmpty (*engine);
    auto plugin = makePlugin<LinkedTestPlugin> (*edit);
    plugin->steppedParam->setParameter (1.0f, juce::sendNotification);
    EXPECT_EQ ((float) plugin->state["step"], 1.0f);

    juce::ValueTree saved (engine::Plugin::pluginTag);
    // Only the smoothed parameter is saved, so the other one must come back at its default of 2.
    saved.setProperty ("smooth", 0.25f, nullptr);
    auto restored = makePlugin<LinkedTestPlugin> (*edit, saved);
    EXPECT_FLOAT_EQ (restored->smoothedParam->getCurrentValue(), 0.25f);
    EXPECT_FLOAT_EQ (restored->smoothed.load(), 0.25f) << "a smoothed value starts where the state is";
    EXPECT_EQ (restored->stepped.load(), 2.0f);
}
