#pragma once

namespace kalvo
{

/** Which workspace the main window shows and which side panels are open: the
    canvas, the song view or the performance view (never the two views
    together), one side panel at a time (editor, mixer or preset browser), and
    the modulation panel beside any of them. The main component applies the
    state to its views and buttons after each toggle. Message thread. */
class WorkspaceToggles
{
public:
    enum SidePanel
    {
        none = 0,
        editorPanel = 1,
        mixerPanel = 2,
        presetBrowser = 3
    };

    /** Shows or closes the song view; showing it closes the performance view. */
    void toggleArrangementView() noexcept;
    /** Shows or closes the performance view; showing it closes the song view. */
    void togglePerformanceView() noexcept;
    /** The "Canvas" tab: closes whichever view is shown. */
    void showCanvas() noexcept;

    /** Mixer panel on (closing the editor panel or the preset browser) or off. */
    void toggleMixerPanel() noexcept { toggleSidePanel (mixerPanel); }
    /** Preset browser on (closing the editor panel or the mixer) or off. */
    void togglePresetBrowser() noexcept { toggleSidePanel (presetBrowser); }
    /** The preset browser on, whatever was open (the presets of one node). */
    void showPresetBrowser() noexcept { sidePanel = presetBrowser; }
    /** An editor panel opened or closed. */
    void setEditorPanelShown (bool shown) noexcept;
    /** No side panel (a new or another project starts so). */
    void closeSidePanel() noexcept { sidePanel = none; }
    void toggleModPanel() noexcept { modPanel = ! modPanel; }

    bool isSongViewShown() const noexcept { return songView; }
    bool isPerformanceViewShown() const noexcept { return performanceView; }
    /** The in-window menu bar is hidden while the performance view fills the window. */
    bool isMenuBarShown() const noexcept { return ! performanceView; }
    SidePanel getSidePanel() const noexcept { return sidePanel; }
    bool isMixerButtonOn() const noexcept { return sidePanel == mixerPanel; }
    bool isPresetsButtonOn() const noexcept { return sidePanel == presetBrowser; }
    bool isModPanelShown() const noexcept { return modPanel; }

private:
    void toggleSidePanel (SidePanel panel) noexcept;

    bool songView = false, performanceView = false, modPanel = false;
    SidePanel sidePanel = none;
};

} // namespace kalvo
