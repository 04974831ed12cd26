/*
 * Runs short sequences of user actions on a WorkspaceToggles object and checks which views, panels
 * and buttons are on afterwards. The actions are small named functions, so a case reads as a list
 * of steps followed by the expected state. The first test covers the two views and the menu bar,
 * the second the side panel, its buttons and the modulation panel. Only the state after the last
 * step is checked, so an intermediate state needs a case of its own.
 */
#include "ui/main/WorkspaceToggles.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kalvo;

namespace
{
using Step = std::function<void (WorkspaceToggles&)>;

const Step song = [] (WorkspaceToggles& w) { w.toggleArrangementView(); };
const Step performance = [] (WorkspaceToggles& w) { w.togglePerformanceView(); };
const Step canvasTab = [] (WorkspaceToggles& w) { w.showCanvas(); };
const Step mixer = [] (WorkspaceToggles& w) { w.toggleMixerPanel(); };
const Step presets = [] (WorkspaceToggles& w) { w.togglePresetBrowser(); };
// Asks for the browser to be shown, where the step above toggles it.
const Step nodePresets = [] (WorkspaceToggles& w) { w.showPresetBrowser(); };
const Step editor = [] (WorkspaceToggles& w) { w.setEditorPanelShown (true); };
// Sent as a separate step because closing an editor must not clear a side panel that something
// else has taken over.
const Step editorClosed = [] (WorkspaceToggles& w) { w.setEditorPanelShown (false); };
const Step modPanel = [] (WorkspaceToggles& w) { w.toggleModPanel(); };
}

TEST (WorkspaceToggles, TheTwoViewsNeverShowTogetherAndTheMenuBarHidesForThePerformanceView)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        bool songShown, performanceShown, menuBar;
    };

    // The order of steps matters: the view chosen last wins, and choosing the shown view again
    // turns it off. The menu bar is expected to be away only in the row that ends in the
    // performance view, so leaving that view by any of the three ways tried here must bring it
    // back.
    const Case cases[] = {
        { "start", {}, false, false, true },
        { "song", { song }, true, false, true },
        { "song twice", { song, song }, false, false, true },
        { "performance closes song", { song, performance }, false, true, false },
        { "song closes performance", { performance, song }, true, false, true },
        { "performance twice", { performance, performance }, false, false, true },
        { "canvas tab closes both", { performance, canvasTab }, false, false, true },
    };

    for (const auto& c : cases)
    {
        // A new object for each case, so no case starts from what an earlier one left behind.
        WorkspaceToggles w;
        for (const auto& step : c.steps)
            step (w);

        EXPECT_EQ (w.isSongViewShown(), c.songShown) << c.name;
        EXPECT_EQ (w.isPerformanceViewShown(), c.performanceShown) << c.name;
        EXPECT_EQ (w.isMenuBarShown(), c.menuBar) << c.name;
    }
}

TEST (WorkspaceToggles, OneSidePanelAtATimeWithTheModulationPanelBesideAny)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        WorkspaceToggles::SidePanel panel;
        bool mixerButton, presetsButton, modShown;
    };

    // The mixer and preset buttons follow the panel value: at most one is on, and both are off for
    // none. The modulation flag is independent. In "modulation twice" it goes on and off again
    // around the opening of the browser, which stays open.
    const Case cases[] = {
        { "start", {}, WorkspaceToggles::none, false, false, false },
        { "mixer", { mixer }, WorkspaceToggles::mixerPanel, true, false, false },
        { "mixer twice", { mixer, mixer }, WorkspaceToggles::none, false, false, false },
        { "presets clear the mixer", { mixer, presets }, WorkspaceToggles::presetBrowser, false, true, false },
        { "presets twice", { presets, presets }, WorkspaceToggles::none, false, false, false },
        { "mixer closes the editor", { editor, mixer }, WorkspaceToggles::mixerPanel, true, false, false },
        { "a node's presets", { mixer, nodePresets }, WorkspaceToggles::presetBrowser, false, true, false },
        { "closing an editor leaves the mixer",
          { mixer, editorClosed },
          WorkspaceToggles::mixerPanel,
          true,
          false,
          false },
        { "modulation beside the mixer", { mixer, modPanel }, WorkspaceToggles::mixerPanel, true, false, true },
        { "modulation twice", { modPanel, presets, modPanel }, WorkspaceToggles::presetBrowser, false, true, false },
        { "views leave the panels",
          { mixer, modPanel, performance, song },
          WorkspaceToggles::mixerPanel,
          true,
          false,
          true },
    };

    for (const auto& c : cases)
    {
        WorkspaceToggles w;
        for (const auto& step : c.steps)
            step (w);

        EXPECT_EQ (w.getSidePanel(), c.panel) << c.name;
        EXPECT_EQ (w.isMixerButtonOn(), c.mixerButton) << c.name;
        EXPECT_EQ (w.isPresetsButtonOn(), c.presetsButton) << c.name;
        EXPECT_EQ (w.isModPanelShown(), c.modShown) << c.name;
    }
}
