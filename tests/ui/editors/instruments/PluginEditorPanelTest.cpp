/*
 * Tests the general plugin panel against a real hosted LV2 synth and against a built-in effect.
 * The fixture builds an engine, a project on it and a panel whose callbacks record change reports
 * and MIDI-effect switches. The tests then follow the panel's actions through to the node: opening
 * the plugin window, switching an instrument to a MIDI effect and back, and editing the gain while
 * it is modulated. The last test also keeps using the panel after its node has been removed.
 */
#include "ui/editors/instruments/PluginEditorPanel.h"

#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "engine/plugins/ExternalPlugin.h"
#include "support/ProjectTestHelpers.h"
#include "UiTestHelpers.h"
#include "support/MdaLv2.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
std::unique_ptr<engine::Engine> makeRegisteredWindowEngine()
{
    auto engine = makeWindowEngine();
    KalvoEngine::registerBuiltInPluginTypes (*engine);
    return engine;
}

/** A project on an engine that opens real plug-in windows, with the LV2 synth "MDA JX10" scanned. */
struct HostedPluginPanelFixture : public ::testing::Test
{
    std::shared_ptr<std::atomic<juce::int64>> nowMs = std::make_shared<std::atomic<juce::int64>> (1000);
    // Declared before `project`, which is constructed from it; members are initialised in the
    // order of their declaration.
    std::unique_ptr<engine::Engine> engine = makeRegisteredWindowEngine();
    std::unique_ptr<KalvoProject> project =
        std::make_unique<KalvoProject> (*engine, ManualClockProject::makeOptions (nowMs));
    juce::StringArray changes;
    int toggledCalls = 0;

    // The project was built on the engine, so it has to go first.
    ~HostedPluginPanelFixture() override
    {
        project.reset();
        engine.reset();
    }

    // Returns null if the scan doesn't find the synth or the project can't load it. Callers pass
    // that result to KALVO_REQUIRE_MDA_LV2 before using the node.
    PluginNode* addJx10()
    {
        if (scanKnown (*engine, "LV2", "http://drobilla.net/plugins/mda/JX10", "MDA JX10") == nullptr)
            return nullptr;
        auto* node = project->loadPluginAsNode ("MDA JX10", "LV2");
        return node != nullptr ? node->asPluginNode() : nullptr;
    }

    // The callbacks are in place before setNode(). The height is read after it, because the
    // preferred height depends on whether the node gets the MIDI-effect toggle.
    std::unique_ptr<PluginEditorPanel> open (PluginNode* node)
    {
        auto panel = std::make_unique<PluginEditorPanel> (node);
        panel->project = project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->midiEffectToggled = [this] (PluginNode*) { ++toggledCalls; };
        panel->setNode (node);
        panel->setSize (500, panel->getPreferredHeight());
        return panel;
    }
};
} // namespace

TEST_F (HostedPluginPanelFixture, OpenPluginShowsTheJx10Window)
{
    auto* node = addJx10();
    KALVO_REQUIRE_MDA_LV2 (node != nullptr);

    auto panel = open (node);
    auto* external = dynamic_cast<engine::ExternalPlugin*> (node->getPlugin());
    ASSERT_NE (external, nullptr);
    EXPECT_FALSE (external->windowState.isWindowShowing());

    panel->getOpenButton().triggerClick();
    // The click is delivered through the message queue, so the window can only appear while
    // messages are pumped.
    EXPECT_TRUE (pumpUntil ([&] { return external->windowState.isWindowShowing(); }));
    // Closes the native window before the panel and the engine behind it are destroyed.
    external->windowState.closeWindowExplicitly();
}

TEST_F (HostedPluginPanelFixture, AnInstrumentSwitchesToAMidiEffectAndBack)
{
    auto* node = addJx10();
    KALVO_REQUIRE_MDA_LV2 (node != nullptr);

    auto panel = open (node);
    auto& toggle = panel->getMidiEffectToggle();
    EXPECT_TRUE (toggle.isVisible());
    EXPECT_EQ (panel->getPreferredHeight(), PluginEditorPanel::preferredHeightWithToggle);
    const auto ownName = node->name;

    // The toggle is set silently and its handler called by hand, so each switch is applied exactly
    // once. That is what makes the two commits and two callback calls below exact counts.
    toggle.setToggleState (true, juce::dontSendNotification);
    panel->applyMidiEffectToggle();
    EXPECT_TRUE (node->midiEffect);
    EXPECT_FALSE (node->effect);
    EXPECT_NE (node->holdingTrack, nullptr);

    toggle.setToggleState (false, juce::dontSendNotification);
    panel->applyMidiEffectToggle();
    EXPECT_FALSE (node->midiEffect);
    // Switching back must undo the whole arrangement: the holding track is gone, the hosting is
    // unconnected, and the node has a track again that carries its own name.
    EXPECT_EQ (node->holdingTrack, nullptr);
    EXPECT_EQ (node->midiEffectHosting, (int) PluginNode::Unconnected);
    ASSERT_NE (node->getTrack(), nullptr);
    EXPECT_EQ (node->getTrack()->getName(), ownName);

    EXPECT_EQ (changes, juce::StringArray ({ "commit", "commit" }));
    EXPECT_EQ (toggledCalls, 2);
}

TEST (PluginEditorPanelSwitch, AppliesToOutsideInstrumentsAndMidiProducingEffects)
{
    struct Case
    {
        const char* internalType;
        bool effect;
        bool applies;
    };
    const Case cases[] = {
        { "", false, true }, { "", true, false }, { "reverb", true, false }, { "quadrel", false, false }
    };

    for (const auto& c : cases)
    {
        // A bare node with two fields set is enough, as the check needs neither a project nor a
        // loaded plugin.
        PluginNode node;
        node.internalType = c.internalType;
        node.effect = c.effect;
        EXPECT_EQ (PluginEditorPanel::midiEffectSwitchApplies (&node), c.applies) << c.internalType << c.effect;
    }

    EXPECT_FALSE (PluginEditorPanel::midiEffectSwitchApplies (nullptr));
}

TEST_F (HostedPluginPanelFixture, GainFollowsModulationWithoutChangingTheStoredGainAndAGoneNodeIsLeftAlone)
{
    auto* node = project->loadInternalEffectAsNode ("reverb")->asPluginNode();
    auto panel = open (node);
    EXPECT_FALSE (panel->getMidiEffectToggle().isVisible());
    EXPECT_EQ (panel->getPreferredHeight(), PluginEditorPanel::preferredHeight);

    // With a stored gain of 0 dB and an offset of -12, the slider shows -12 while the node still
    // stores 0. Writing the displayed value back would make the modulation permanent.
    node->findParameter ("gain")->setModulationOffset (-12.0f);
    panel->refresh();
    EXPECT_NEAR (panel->getGainSlider().getValue(), -12.0, 1.0e-6);
    EXPECT_FLOAT_EQ (node->getNodeGainDb(), 0.0f);
    // The offset is taken away before the slider is used as an editor, so the -6 below is a plain
    // stored value.
    node->findParameter ("gain")->setModulationOffset (0.0f);

    panel->getGainSlider().setValue (-6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (node->getNodeGainDb(), -6.0f);

    project->removeNode (node);
    panel->refresh();
    // No expectations follow: each of these actions must return without touching the removed node.
    panel->getGainSlider().setValue (-3.0, juce::sendNotificationSync);
    panel->getOpenButton().triggerClick();
    panel->applyMidiEffectToggle();
}
