#pragma once

#include "composition/nodes/NodeType.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace kalvo
{

/** What the menus read of the main window when they are opened; filled by the
    main component, so the menus themselves are plain functions of it. */
struct MenuState
{
    struct RecentFile
    {
        int index = 0; // place in the whole recent-files list
        juce::String name;
    };

    // File
    std::vector<RecentFile> recentFiles; // only those that still exist, most recent first
    juce::StringArray demoProjects; // file names without extension, in the factory list's order
    bool countInEnabled = false;
    int tuningMode = 0; // 0 off, 1 client, 2 master
    juce::String scaleName;
    int tuningClients = 0;

    // Edit
    bool canUndo = false, canRedo = false;
    std::vector<NodeType::Code> selection; // types of the selected nodes
    bool primaryIsGroup = false;

    // View
    bool modulationPanelVisible = false;
    bool mixerVisible = false, presetBrowserVisible = false;
    bool tooltipsEnabled = true;
    bool minimapVisible = false;
    int theme = 0;
    float uiScale = 1.0f;
    /** Lirune, Quadrel, Dromko, Marzel, Tabora: whether each portrait is shown. */
    std::array<bool, 5> portraitsVisible { true, true, true, true, true };

    // Help
    juce::String applicationName { "Kalvo" };
    juce::String newerVersion; // empty unless the last update check found one
    bool checkForUpdatesOnLaunch = true;
    bool askToSendCrashReports = true;
};

} // namespace kalvo
