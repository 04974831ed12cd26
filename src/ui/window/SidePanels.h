#pragma once

#include "ui/main/WorkspaceToggles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

class CanvasGraph;
class EditorPanelHost;
class KalvoProject;
class LiveInput;
class MixerPanel;
class ModulationMatrixPanel;
class PanelSplitter;
class PresetActions;
class PresetBrowserPanel;
class PresetManager;
class StatusSink;
class TransportPanel;

/** The transport bar along the bottom of the main window, the bottom area's
    panels beside the editor panel (the mixer and the preset browser) and the
    modulation panel at the right of the canvas with its splitter. It owns them, keeps
    the workspace toggles' side-panel mode and their visibility in step, and cuts
    their places off the window's area. Message thread only. */
class SidePanels
{
public:
    static constexpr int transportHeight = 60, defaultPresetBrowserHeight = 300, defaultMixerHeight = 360;
    static constexpr int minModulationWidth = 320, maxModulationWidth = 700, defaultModulationWidth = 520,
                         splitterWidth = 6;

    struct Wiring
    {
        juce::Component& window;
        /** Lays the window out again. */
        std::function<void()> layout;
        /** After the tempo menu: true when a drift source was added. */
        std::function<void (bool sourceAdded)> tempoDriftChanged;
        /** A mix edit: true pushes an undo step at once, false asks for one at the next tick. */
        std::function<void (bool commit)> recordEdit;
    };

    /** None is owned; all outlive this. */
    SidePanels (KalvoProject&, PresetManager&, WorkspaceToggles&, EditorPanelHost&, CanvasGraph&, PresetActions&,
                LiveInput&, StatusSink&, Wiring);
    ~SidePanels();

    /** "Presets": the browser on (the editor panel hidden, every filter off) or off. */
    void togglePresetBrowser();
    /** The browser on with the category of that node's kind selected. */
    void showPresetsForNode (const juce::Uuid& nodeId);

    /** "Mixer": the mixer on (rebuilt from the project) or off. */
    void toggleMixerPanel();
    /** The mixer on (rebuilt from the project) or off, whatever it was. */
    void setMixerPanelShown (bool shown);
    /** After the graph changed: the mixer follows the project's Mixer node and its channels. */
    void refreshMixer();
    /** The bottom area shows none of the editor panel, the mixer and the preset browser. */
    void closeSidePanel();
    /** Before tracks go or are made anew: the mixer drops every strip and lets its mastering view go. */
    void releaseMixerTracks();
    /** After an undo or redo: a mastering view that was open before it opens again (edits there are undone there). */
    void mixerTracksRestored();

    /** "Modulation Matrix": the modulation panel on (refreshed from the matrix) or off. */
    void toggleModulationPanel();
    /** The modulation panel on or off, as the preferences left it. */
    void setModulationPanelShown (bool shown);
    /** After the matrix was replaced or changed behind the panel; reconnect: also the macro
        knobs' controller bindings (after a load or an undo). */
    void refreshModulation (bool reconnect);
    bool isModulationPanelShown() const noexcept { return toggles.isModPanelShown(); }
    bool isMixerPanelShown() const noexcept { return toggles.isMixerButtonOn(); }
    bool isPresetBrowserShown() const noexcept { return toggles.isPresetsButtonOn(); }

    /** Takes the transport bar's and the open side panel's places from the bottom; returns the rest. */
    juce::Rectangle<int> layOut (juce::Rectangle<int> area);
    /** Takes the modulation panel's and its splitter's places from the right while it shows. */
    juce::Rectangle<int> layOutBesideCanvas (juce::Rectangle<int> area);

    TransportPanel& getTransport() noexcept { return *transport; }
    PresetBrowserPanel& getPresetBrowser() noexcept { return *presetBrowser; }
    MixerPanel& getMixer() noexcept { return *mixer; }
    ModulationMatrixPanel& getModulationPanel() noexcept { return *modulation; }
    PanelSplitter& getModulationSplitter() noexcept { return *modulationSplitter; }
    /** The modulation panel's width (kept in 320..700), saved with the preferences. */
    int getModulationWidth() const noexcept { return modulationWidth; }
    void setModulationWidth (int width);

private:
    void showBrowser();
    void applyVisibility();
    void buildModulationPanel();

    KalvoProject& project;
    PresetManager& presets;
    WorkspaceToggles& toggles;
    EditorPanelHost& editor;
    CanvasGraph& graph;
    PresetActions& presetActions;
    StatusSink& status;
    Wiring wiring;

    std::unique_ptr<TransportPanel> transport;
    std::unique_ptr<PresetBrowserPanel> presetBrowser;
    std::unique_ptr<MixerPanel> mixer;
    std::unique_ptr<ModulationMatrixPanel> modulation;
    std::unique_ptr<PanelSplitter> modulationSplitter;
    int modulationWidth = defaultModulationWidth;
    bool masteringOpenBeforeRelease = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidePanels)
};

} // namespace kalvo
