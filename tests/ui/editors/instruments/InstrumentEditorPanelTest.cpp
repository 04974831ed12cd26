#include "ui/editors/instruments/InstrumentEditorPanel.h"
#include "UiTestHelpers.h"

#include "composition/plugins/PluginNode.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** The least instrument panel: counts the hooks the base calls. */
class ProbePanel : public InstrumentEditorPanel
{
public:
    ProbePanel (CompositionNode* node, bool showRandomize)
        : InstrumentEditorPanel (node, { "quadrel", nullptr, 0, "Probe instrument portrait" })
    {
        setupOutputKnobs ("Node gain (dB)", "Node pan");
        setupHeaderButtons (showRandomize);
        finishSetup();
    }

    void showPresetMenu() override { ++presetMenus; }
    void refreshControls() override
    {
        ++refreshes;
        if (auto* node = getPluginNode())
            output.showStoredValues (*node);
    }
    void registerKnobs() override { ++registrations; }
    void randomize() override { ++randomizations; }
    void syncFromPlugin() override { ++syncs; }
    int getPreferredHeight() const override { return 300; }

    int presetMenus = 0, refreshes = 0, registrations = 0, randomizations = 0, syncs = 0;
};

struct InstrumentPanelFixture : public ::testing::Test
{
    ManualClockProject p;
    PluginNode* node = p.project->loadInternalEffectAsNode ("reverb")->asPluginNode();
    juce::StringArray changes;

    std::unique_ptr<ProbePanel> open (bool showRandomize = true)
    {
        auto panel = std::make_unique<ProbePanel> (node, showRandomize);
        panel->project = p.project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->setNode (node);
        panel->setSize (800, 300);
        return panel;
    }
};
} // namespace

TEST_F (InstrumentPanelFixture, SetupRefreshesRegistersAndBindingDoesBothAgain)
{
    auto panel = open();
    EXPECT_EQ (panel->refreshes, 2); // finishSetup, then setNode
    EXPECT_EQ (panel->registrations, 2);
    EXPECT_TRUE (panel->getOutputControls().gainKnob.isValueReadoutOn());

    panel->getOutputControls().randomizeButton.triggerClick();
    panel->getOutputControls().presetsButton.triggerClick();
    flushMessages();
    EXPECT_EQ (panel->randomizations, 1);
    EXPECT_EQ (panel->presetMenus, 1);
}

TEST_F (InstrumentPanelFixture, GainKnobWritesTheNodeGainAndDoubleClickReturnsToZero)
{
    auto panel = open();
    auto& slider = panel->getOutputControls().gainKnob.getSlider();
    slider.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (node->getNodeGainDb(), -12.0f);
    EXPECT_EQ (changes, juce::StringArray ("live"));

    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    slider.setValue (slider.getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (node->getNodeGainDb(), 0.0f);

    panel->getOutputControls().panKnob.getSlider().setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (node->getNodePan(), 0.5f);
}

TEST_F (InstrumentPanelFixture, TheTickShowsModulationWithoutChangingTheStoredGain)
{
    auto panel = open();
    node->setNodeGainDb (-6.0f);
    panel->setNode (node);
    node->findParameter ("gain")->setModulationOffset (-100.0f); // clamped to the range's end

    panel->frameTick();
    EXPECT_DOUBLE_EQ (panel->getOutputControls().gainKnob.getSlider().getValue(), PluginNode::minGainDb);
    EXPECT_FLOAT_EQ (node->getNodeGainDb(), -6.0f);
    EXPECT_EQ (panel->syncs, 1);
    EXPECT_TRUE (changes.isEmpty());
    node->findParameter ("gain")->setModulationOffset (0.0f);
}

TEST_F (InstrumentPanelFixture, WithoutRandomizeThePresetsButtonSits96PxFurtherRight)
{
    auto with = open (true);
    auto without = open (false);
    EXPECT_FALSE (without->getOutputControls().randomizeButton.isVisible());
    EXPECT_EQ (without->getOutputControls().presetsButton.getX() - with->getOutputControls().presetsButton.getX(), 96);
    EXPECT_EQ (with->getOutputControls().randomizeButton.getRight(), 800 - 12);
}

TEST_F (InstrumentPanelFixture, AGoneNodeMakesTheKnobsAndTickDoNothing)
{
    auto panel = open();
    p.project->removeNode (node);
    panel->getOutputControls().gainKnob.getSlider().setValue (-3.0, juce::sendNotificationSync);
    panel->frameTick();
    EXPECT_EQ (panel->syncs, 0);
}

TEST (SharedPresetMenu, ListsThePresetsThenSaveAndBrowse)
{
    const auto countItems = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                texts.add (it.getItem().text);
        return texts;
    };

    EXPECT_EQ (countItems (PanelOutputControls::makePresetMenu ({})),
               juce::StringArray ({ "Save as Preset...", "Browse All..." }));
    EXPECT_EQ (countItems (PanelOutputControls::makePresetMenu ({ "A", "B", "C" })),
               juce::StringArray ({ "Built-in Presets", "Save as Preset...", "Browse All..." }));

    struct Case
    {
        int result;
        const char* expected;
    };
    const Case cases[] = { { 3, "apply 2" },
                           { 1, "apply 0" },
                           { 4, "" },
                           { 0, "" },
                           { PanelOutputControls::saveItemId, "save" },
                           { PanelOutputControls::browseItemId, "browse" } };

    for (const auto& c : cases)
    {
        juce::String ran;
        PanelOutputControls::runPresetMenuResult (
            c.result, 3, [&] (int index) { ran = "apply " + juce::String (index); }, [&] { ran = "save"; },
            [&] { ran = "browse"; });
        EXPECT_EQ (ran, c.expected) << c.result;
    }
}
