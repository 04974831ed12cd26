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
class PresetActions;
class PresetBrowserPanel;
class PresetManager;
class StatusSink;
class TransportPanel;

/** The transport bar along the bottom of the main window and the bottom area's
    panels beside the editor panel: the mixer and the preset browser. It owns them, keeps
    the workspace toggles' side-panel mode and their visibility in step, and cuts
    their places off the window's area. Message thread only. */
class SidePanels
{
public:
    static constexpr int transportHeight = 60, defaultPresetBrowserHeight = 300, defaultMixerHeight = 360;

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
    /** After the graph changed: the mixer follows the project's Mixer node and its channels. */
    void refreshMixer();

    /** Takes the transport bar's and the open side panel's places from the bottom; returns the rest. */
    juce::Rectangle<int> layOut (juce::Rectangle<int> area);

    TransportPanel& getTransport() noexcept { return *transport; }
    PresetBrowserPanel& getPresetBrowser() noexcept { return *presetBrowser; }
    MixerPanel& getMixer() noexcept { return *mixer; }

private:
    void showBrowser();
    void applyVisibility();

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidePanels)
};

} // namespace kalvo
