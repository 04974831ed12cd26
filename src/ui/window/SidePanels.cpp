/*
 * Builds the window's transport bar, preset browser, mixer and modulation panel as children of
 * wiring.window, and turns their callbacks into undo requests, status texts and new layouts. The
 * toggle methods change WorkspaceToggles first, refresh a panel that is about to show, then call
 * applyVisibility, which reads the toggles back and asks the window for a layout. layOut and
 * layOutBesideCanvas read the same toggles again, so a layout started elsewhere shows the same
 * panels. releaseMixerTracks and mixerTracksRestored work as a pair that carries an open mastering
 * view over a rebuild of the tracks.
 */
#include "ui/window/SidePanels.h"

#include "composition/nodes/CompositionNode.h"
#include "composition/plugins/PluginNode.h"
#include "core/presets/PresetManager.h"
#include "core/project/KalvoProject.h"
#include "ui/canvas/MixerNodeComponent.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/main/NodeNaming.h"
#include "ui/modulation/ModulationMatrixPanel.h"
#include "ui/panels/MixerPanel.h"
#include "ui/panels/TempoDriftRangeEditor.h"
#include "ui/panels/PresetBrowserPanel.h"
#include "ui/panels/TransportPanel.h"
#include "ui/widgets/PanelSplitter.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/EditorPanelHost.h"
#include "ui/window/LiveInput.h"
#include "ui/window/PresetActions.h"
#include "ui/window/StatusSink.h"

#include <utility>

namespace kalvo
{

// w is moved into the member, so the body and its callbacks must use wiring. Only the transport
// bar is made visible here; the other panels are added hidden and wait for applyVisibility or a
// layout.
SidePanels::SidePanels (KalvoProject& p, PresetManager& m, WorkspaceToggles& t, EditorPanelHost& e, CanvasGraph& g,
                        PresetActions& a, LiveInput& live, StatusSink& s, Wiring w)
    : project (p), presets (m), toggles (t), editor (e), graph (g), presetActions (a), status (s),
      wiring (std::move (w))
{
    transport = std::make_unique<TransportPanel> (&project, false);
    // LiveInput is not kept as a member: the callback holds the caller's reference, which must
    // stay valid as long as the transport bar can ask for playback.
    transport->onPlayRequested = [&live] { live.startTransport(); };
    transport->onTempoDriftChanged = [this] (bool added)
    {
        // Each Wiring function may be left empty, and calling an empty std::function throws, hence
        // the test before every call.
        if (wiring.tempoDriftChanged)
            wiring.tempoDriftChanged (added);
    };
    wiring.window.addAndMakeVisible (*transport);

    presetBrowser = std::make_unique<PresetBrowserPanel> (presets);
    presetBrowser->onLoadPreset = [this] (const PresetInfo& preset)
    {
        // The target's id is taken before the preset is applied and compared afterwards, so the
        // node pointer is not used after that call. Without a target the id is the null Uuid.
        auto* target = presetActions.findPresetTarget();
        const auto targetId = target != nullptr ? target->getId() : juce::Uuid::null();

        // A preset that was not applied leaves the browser as it was.
        if (! presetActions.applyPresetToSelectedNode (preset))
            return;

        // Loaded onto the node whose editor is open: back to that editor.
        if (auto* panel = editor.getPanel(); panel != nullptr && panel->getNodeId() == targetId)
        {
            // The toggles change first because applyVisibility decides from them which panels
            // show.
            toggles.setEditorPanelShown (true);
            editor.getViewport().setVisible (true);
            applyVisibility();
        }
    };
    presetBrowser->findNode = [this] (const juce::Uuid& id) { return project.findNode (id); };
    presetBrowser->onStatus = [this] (const juce::String& text) { status.setStatus (text); };
    presetBrowser->onSaveAs = [this]
    {
        if (auto* node = presetActions.findPresetTarget())
            presetBrowser->saveNodeAsPreset (node);
        else
            status.setStatus ("Select a node first to save a preset");
    };
    wiring.window.addChildComponent (*presetBrowser);

    mixer = std::make_unique<MixerPanel> (&project, project.getMidiCCBindingManager());
    mixer->setMixerNode (graph.getMixerNode());
    mixer->onChanged = [this] (bool commit)
    {
        // A running edit arrives with commit false and is passed on as such; the canvas is
        // repainted only once the edit is finished.
        if (wiring.recordEdit)
            wiring.recordEdit (commit);
        if (commit)
            graph.getCanvas().repaint();
    };
    mixer->onChannelCountChanged = [this] (int)
    {
        auto& canvas = graph.getCanvas();
        // The cast gives null both when the canvas has no component for the Mixer node and when it
        // is of another class; the resize is then skipped.
        if (auto* component = dynamic_cast<MixerNodeComponent*> (canvas.findNodeComponent (graph.getMixerNode())))
            component->updateSize();
        canvas.updateCableHighlights();
        // A changed channel count is a finished edit, so it becomes an undo step at once.
        if (wiring.recordEdit)
            wiring.recordEdit (true);
    };
    wiring.window.addChildComponent (*mixer);

    buildModulationPanel();
}

// Clears the mixer while all members still exist. Afterwards the panels are destroyed in reverse
// order of declaration, from the splitter back to the transport bar.
SidePanels::~SidePanels() { mixer->clear(); }

void SidePanels::buildModulationPanel()
{
    modulation = std::make_unique<ModulationMatrixPanel> (&project.getModulation().getMatrix());
    modulation->onModulationEdited = [this] (bool finished)
    {
        if (wiring.recordEdit)
            wiring.recordEdit (finished);
    };
    // "+ Add" ends with the tempo-drift menu; each of its actions is one undo step.
    modulation->onExtendAddMenu = [this] (juce::PopupMenu& menu, juce::Component& addButton)
    {
        // The menu's action can run after the menu was built and this object is gone. The panel is
        // owned here and made only once, so testing the safe pointer before anything else also
        // guards the captured this.
        const juce::Component::SafePointer<ModulationMatrixPanel> panel (modulation.get());
        menu.addSeparator();
        menu.addSubMenu ("Tempo drift", TempoDriftRangeEditor::buildMenu (project, &addButton,
                                                                          [this, panel] (bool structural)
                                                                          {
                                                                              if (panel == nullptr)
                                                                                  return;
                                                                              // Only a structural change rebuilds the panel; a
                                                                              // plain value change skips that but is still
                                                                              // recorded as a step below.
                                                                              if (structural)
                                                                                  panel->refresh();
                                                                              if (wiring.recordEdit)
                                                                                  wiring.recordEdit (true);
                                                                          }));
    };

    // Searches the nodes by their id string. An id that matches no node gives an empty name.
    modulation->ownerName = [this] (const juce::String& ownerId)
    {
        for (const auto& node : project.getNodes())
            if (node->idString == ownerId)
                return shownName (*node);
        return juce::String();
    };

    // Collects the id and shown name of every node the predicate accepts, in project order. It
    // captures only this, so the card callbacks can keep their own copies after this method
    // returns.
    auto nodesWhere = [this] (auto&& wanted)
    {
        SourceCardContext::NodeList list;
        for (const auto& node : project.getNodes())
            if (wanted (*node))
                list.emplace_back (node->idString, shownName (*node));
        return list;
    };
    auto& context = modulation->cardContext;
    context.getNoteNodes = [nodesWhere]
    {
        return nodesWhere (
            [] (const CompositionNode& node)
            {
                const auto type = node.getType();
                return type == NodeType::pattern || type == NodeType::rhythm || type == NodeType::generator
                       || type == NodeType::transformer;
            });
    };
    context.getPluginNodes = [nodesWhere]
    {
        // Only a node on a track of its own has a level to follow.
        return nodesWhere (
            [] (const CompositionNode& node)
            {
                auto* plugin = node.asPluginNode();
                return plugin != nullptr && plugin->getTrack() != nullptr;
            });
    };
    context.getTrackLevelMeasurer = [this] (const juce::String& nodeId)
    { return project.getModulation().findTrackMeter (nodeId); };
    context.getMidiCCBindingManager = [this] { return project.getMidiCCBindingManager(); };
    context.getProject = [this] { return &project; };
    wiring.window.addChildComponent (*modulation);

    modulationSplitter = std::make_unique<PanelSplitter>();
    // A drag goes through setModulationWidth, so the splitter cannot push the panel beyond its
    // limits.
    modulationSplitter->onResize = [this] (int width) { setModulationWidth (width); };
    wiring.window.addChildComponent (*modulationSplitter);
}

void SidePanels::toggleModulationPanel()
{
    toggles.toggleModPanel();

    // Refreshed only on opening and before it becomes visible, so the panel does not appear with
    // old rows.
    if (toggles.isModPanelShown())
        modulation->refresh();

    applyVisibility();
}

void SidePanels::setModulationPanelShown (bool shown)
{
    // toggleModulationPanel can only flip the state, so a request for the state already held must
    // do nothing.
    if (shown != toggles.isModPanelShown())
        toggleModulationPanel();
}

void SidePanels::refreshModulation (bool reconnect)
{
    modulation->refresh();
    if (reconnect)
        modulation->reconnectMacroCCBindings();
}

void SidePanels::toggleMixerPanel()
{
    toggles.toggleMixerPanel();

    // The mode is read after the flip: only when the mixer has just opened does the editor's
    // viewport give up the bottom area and the strips get rebuilt.
    if (toggles.getSidePanel() == WorkspaceToggles::mixerPanel)
    {
        editor.getViewport().setVisible (false);
        refreshMixer();
    }

    applyVisibility();
}

void SidePanels::setMixerPanelShown (bool shown)
{
    // A mixer that is already open stays open and is only refreshed; one that is already closed is
    // left alone.
    if (shown != isMixerPanelShown())
        toggleMixerPanel();
    else if (shown)
        refreshMixer();
}

void SidePanels::refreshMixer()
{
    mixer->setMixerNode (graph.getMixerNode());
    mixer->refresh();
}

void SidePanels::releaseMixerTracks()
{
    // Must be read before clear(), which lets the mastering view go. A second release before
    // mixerTracksRestored overwrites the remembered state.
    masteringOpenBeforeRelease = mixer->isMasteringVisible();
    mixer->clear();
}

void SidePanels::mixerTracksRestored()
{
    // The exchange uses the flag up, so calling this again without a new release does not reopen
    // the mastering view.
    if (std::exchange (masteringOpenBeforeRelease, false))
        mixer->setMasteringVisible (true);
}

void SidePanels::closeSidePanel()
{
    editor.closePanel();
    toggles.closeSidePanel();
    editor.getViewport().setVisible (false);
    applyVisibility();
}

void SidePanels::togglePresetBrowser()
{
    toggles.togglePresetBrowser();

    if (toggles.getSidePanel() == WorkspaceToggles::presetBrowser)
    {
        // Filters are reset before showBrowser refreshes the list, so the list is built without
        // them.
        presetBrowser->resetFilters();
        showBrowser();
    }

    applyVisibility();
}

void SidePanels::showPresetsForNode (const juce::Uuid& nodeId)
{
    toggles.showPresetBrowser();
    presetBrowser->refresh();

    // An id without a node leaves the category as it was; the browser opens all the same.
    if (auto* node = project.findNode (nodeId))
        presetBrowser->selectCategory (PresetManager::getNodeTypeName (node));

    showBrowser();
    applyVisibility();
}

// Prepares the bottom area but does not make the browser visible: the caller sets the toggles
// before and calls applyVisibility after.
void SidePanels::showBrowser()
{
    presetBrowser->refresh();
    editor.getViewport().setVisible (false);
}

// The browser and the mixer are compared with the same single mode, so at most one of them shows.
// The modulation panel has its own toggle and can be open beside either.
void SidePanels::applyVisibility()
{
    presetBrowser->setVisible (toggles.getSidePanel() == WorkspaceToggles::presetBrowser);
    mixer->setVisible (toggles.getSidePanel() == WorkspaceToggles::mixerPanel);
    modulation->setVisible (toggles.isModPanelShown());
    modulationSplitter->setVisible (toggles.isModPanelShown());

    if (wiring.layout)
        wiring.layout();
}

// Cuts from the bottom upwards, the transport bar first, so it keeps its place in a low window.
// With 400 pixels of height it takes 60, a mixer at its default 360 is cut to the remaining 340,
// and the returned area has no height.
juce::Rectangle<int> SidePanels::layOut (juce::Rectangle<int> area)
{
    transport->setBounds (area.removeFromBottom (std::min (transportHeight, area.getHeight())));

    const auto browserShown = toggles.getSidePanel() == WorkspaceToggles::presetBrowser;
    presetBrowser->setVisible (browserShown);

    if (browserShown)
    {
        const auto user = presetBrowser->getUserHeight();
        // A user height of 0 or less means that none was chosen, and the default applies.
        const auto height = user > 0 ? user : defaultPresetBrowserHeight;
        presetBrowser->setBounds (area.removeFromBottom (std::min (height, area.getHeight())));
    }

    const auto mixerShown = toggles.getSidePanel() == WorkspaceToggles::mixerPanel;
    mixer->setVisible (mixerShown);

    if (mixerShown)
    {
        const auto user = mixer->getUserHeight();
        // The mastering view takes all that is left above the transport bar: in a window area of
        // 800 the mixer gets 740 and nothing remains for the canvas.
        const auto height = mixer->isMasteringVisible() ? area.getHeight() : (user > 0 ? user : defaultMixerHeight);
        mixer->setBounds (area.removeFromBottom (std::min (height, area.getHeight())));
    }

    return area;
}

void SidePanels::setModulationWidth (int width)
{
    // Out-of-range widths are clamped, not refused: 900 becomes 700 and 100 becomes 320.
    modulationWidth = juce::jlimit (minModulationWidth, maxModulationWidth, width);
    if (wiring.layout)
        wiring.layout();
}

juce::Rectangle<int> SidePanels::layOutBesideCanvas (juce::Rectangle<int> area)
{
    const auto shown = toggles.isModPanelShown();
    modulation->setVisible (shown);
    modulationSplitter->setVisible (shown);

    if (! shown)
        return area;

    modulationWidth = juce::jlimit (minModulationWidth, maxModulationWidth, modulationWidth);
    // A narrow area limits the bounds but not modulationWidth. With 400 pixels a panel of 520 gets
    // 400 and the splitter 0; the 520 returns once there is room.
    modulation->setBounds (area.removeFromRight (std::min (modulationWidth, area.getWidth())));
    modulationSplitter->setBounds (area.removeFromRight (std::min (splitterWidth, area.getWidth())));
    // Hands the clamped width back, so the splitter's value agrees with the panel after a drag
    // beyond the limits.
    modulationSplitter->setValue (modulationWidth);
    return area;
}

} // namespace kalvo
