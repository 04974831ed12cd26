#pragma once

#include "ui/main/WorkspaceToggles.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

class EditorPanelHost;
class LiveInput;
class MainToolbar;
class NodeCanvas;
class PerformanceWorkspace;
class SongWorkspace;
class SidePanels;
class StatusStrip;

/** How the main window's area is shared: the top strip with the menu bar at
    the left and the view tabs at the right, the toolbar, the status line, the
    computer keyboard's strip at the bottom, the transport bar above it, the
    bottom panel area above that (the editor panel or a side panel), and the
    canvas in what is left. It owns the view tabs,
    follows the workspace toggles (which view, which bottom panel), and paints
    the top strip. A new view or panel is one more place cut here.

    Message thread only. */
class WorkspaceLayout
{
public:
    static constexpr int topStripHeight = 32, menuBarMaxWidth = 260, menuBarHeight = 24;
    static constexpr int tabGroupMaxWidth = 312, tabMaxWidth = 100, tabGroupRightGap = 8;

    /** What is laid out; none is owned, all outlive this. window: the tabs are added to it. */
    struct Views
    {
        juce::Component& window;
        juce::Component& menuBar;
        MainToolbar& toolbar;
        StatusStrip& status;
        LiveInput& live;
        EditorPanelHost& editor;
        SidePanels& sides;
        NodeCanvas& canvas;
        PerformanceWorkspace& performance;
        SongWorkspace& song;
    };

    /** toggles: the window's (not owned; outlives this). */
    WorkspaceLayout (Views views, WorkspaceToggles& toggles);

    void layOut (juce::Rectangle<int> bounds);
    /** The window's background and the top strip; the views paint themselves. */
    void paint (juce::Graphics&, juce::Rectangle<int> bounds) const;

    /** Where the top strip's parts go. */
    struct TopStripLayout
    {
        juce::Rectangle<int> menuBar, canvasTab, songTab, performanceTab;
    };

    /** The menu bar at the left, a third of the strip at most 260 wide, 24 high, centred; the
        tabs at the right of what it leaves, 8 from the end, in a group at most 312 wide. */
    static TopStripLayout topStripLayoutFor (juce::Rectangle<int> topStrip);

    const WorkspaceToggles& getToggles() const noexcept { return toggles; }
    WorkspaceToggles& getToggles() noexcept { return toggles; }
    juce::TextButton& getCanvasTab() noexcept { return canvasTab; }
    juce::TextButton& getSongTab() noexcept { return songTab; }
    juce::TextButton& getPerformanceTab() noexcept { return performanceTab; }

private:
    Views views;
    WorkspaceToggles& toggles;
    juce::TextButton canvasTab { "Canvas" }, songTab { "Song" }, performanceTab { "Performance" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceLayout)
};

} // namespace kalvo
