#pragma once

#include "ui/widgets/ParamKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;
class EditorPanelActions;
class KalvoProject;
class SongAutomationHost;

/** The base of every node editor panel: the 40 px header with the node's
    editable name, its kind name in parentheses when the user named it, and a
    freeze toggle for nodes that draw random values; the content area below
    it; the height the user drags at the top edge; and a 30 Hz refresh that
    keeps the readouts of the knobs inside current and shows the modulation of
    registered parameter knobs.

    The panel keeps its node's id, never a pointer: getNode() looks the node up
    in the project each time, so a panel whose node was deleted, or replaced
    by an undo or a load, finds nothing (or the node that took its place)
    instead of a dangling pointer. The owner sets project right after
    creating the panel, then calls setNode.

    A subclass builds its controls in its constructor from the node it is given,
    overrides setNode (calling this one first) to read them again, lays them out
    in getContentBounds(), reports each edit with onNodeChanged and asks for
    what only the window can do through actions.

    Message thread only. */
class NodeEditorPanel : public juce::Component, public juce::Label::Listener, public ParamKnob::Host
{
public:
    static constexpr int headerHeight = 40;
    static constexpr int basePreferredHeight = 56;
    static constexpr int minUserHeight = 120, maxUserHeight = 800;
    static constexpr float resizeZoneHeight = 5.0f;
    static constexpr int refreshHz = 30;
    /** Every 15th refresh tick (2 Hz): modulation colours and periodicRefresh. */
    static constexpr int slowPhaseTicks = 15;
    static constexpr juce::juce_wchar freezeGlyph = 0xEB3B;

    class SliderAutomationHook;

    /** The panel for the node's kind; null for none (a Mixer, a Playhead, a group's
        input and output, or a plug-in kind without a node behind it). A Group
        gets the header alone. */
    static std::unique_ptr<NodeEditorPanel> create (CompositionNode* node);

    /** node: read here and by setNode only; may be null. */
    explicit NodeEditorPanel (CompositionNode* node);
    ~NodeEditorPanel() override;

    //==============================================================================
    // Set by the owner
    /** Lay the panel out again (height drag, controls shown or hidden); without it the parent's resized(). */
    std::function<void()> onLayoutChanged;
    /** A status-line text; empty means back to idle. */
    std::function<void (const juce::String&)> onStatusMessage;
    /** The panel changed the node: true for a finished edit (one undo step), false while it goes on. */
    std::function<void (bool commit)> onNodeChanged;
    /** The open project, not owned; the node is looked up in it. */
    KalvoProject* project = nullptr;
    /** A node of no project (an editing copy) the panel edits instead, not owned; its owner deletes
        the panel first. Set before setNode. */
    CompositionNode* detachedNode = nullptr;
    /** What the window does for a panel (recording, presets, new nodes from audio); not owned, may be null. */
    EditorPanelActions* actions = nullptr;
    /** The song automation bound sliders report to; not owned, may be null (then no slider is automated). */
    SongAutomationHost* songAutomation = nullptr;
    /** The song recipe a song view shows the panel for; null in the main window (song-level lanes). */
    juce::Uuid songScopeId = juce::Uuid::null();

    //==============================================================================
    /** Binds the panel to the node (or to none) and refreshes the header. */
    virtual void setNode (CompositionNode* node);
    /** The height the panel wants. */
    virtual int getPreferredHeight() const;
    /** The height its content needs at the current width. */
    virtual int getContentHeight() const;
    /** The theme changed. */
    virtual void coloursChanged();
    /** Called at 2 Hz. */
    virtual void periodicRefresh();

    const juce::Uuid& getNodeId() const noexcept { return nodeId; }
    /** The detached node, else the bound node looked up by id; null without a project, or once it is gone. */
    CompositionNode* getNode() const;

    /** The local bounds below the header, inset by 8 px. */
    juce::Rectangle<int> getContentBounds() const;
    /** The header texts from the node, then the header layout. */
    void refreshTitle();

    /** parameterId: ":" + a node parameter id, or ":plugin:" + a plug-in parameter id. */
    void registerParameterKnob (ParamKnob& knob, const juce::String& parameterId);
    void clearParameterKnobs();

    /** Ties the slider to song automation (one hook per slider; binding again updates it). A non-empty
        label or id replaces the hook's; an id is kept in the slider's "kalvoParameterId" property. */
    void bindAutomationSlider (juce::Slider& slider, const juce::String& label, const juce::String& parameterId);
    /** bindAutomationSlider by label, and while the slider is dragged a status text
        "label: value" (the slider's own text, else the value with the decimals and suffix). */
    void setupSliderReadout (juce::Slider& slider, const juce::String& label, const juce::String& suffix, int decimals);
    /** The slider's hook, or null. */
    SliderAutomationHook* findAutomationHook (const juce::Slider& slider) const;
    /** Drops the hooks of sliders that are gone (a panel that rebuilds its controls). Binding
        a slider does it too. An open "Show Automation" menu keeps working: it holds no hook. */
    void pruneAutomationHooks();
    int getNumAutomationHooks() const noexcept { return (int) automationHooks.size(); }

    /** The height chosen by dragging the top edge, -1 for none. */
    int getUserHeight() const noexcept { return userHeight; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::Label& getTypeLabel() noexcept { return typeLabel; }
    juce::TextButton& getFreezeButton() noexcept { return freezeButton; }
    int getNumHostedKnobs() const noexcept { return (int) hostedKnobs.size(); }

    /** One refresh tick, as the 30 Hz timer runs it. */
    void refreshTick();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void labelTextChanged (juce::Label*) override;
    void registerKnob (ParamKnob*) override;
    void unregisterKnob (ParamKnob*) override;

protected:
    /** Lays the name and kind labels out in the row: the kind name at the right, at most a third. */
    void layoutTitleLabels (juce::Rectangle<int> row);

private:
    struct ParameterKnob
    {
        juce::Component::SafePointer<ParamKnob> knob;
        juce::String parameterId;
        bool wasModulated = false;
    };

    struct RefreshTimer : public juce::Timer
    {
        explicit RefreshTimer (NodeEditorPanel& p) : panel (p) {}
        void timerCallback() override { panel.refreshTick(); }
        NodeEditorPanel& panel;
    };

    void showFreezeButtonFor (const CompositionNode* node);
    void markRouteDropTarget (ParamKnob& knob, const juce::String& parameterId) const;
    void refreshTitleFrom (const CompositionNode* node);
    void updateColours();
    void showModulation (bool slowPhase);
    void layoutChanged();

    juce::Uuid nodeId = juce::Uuid::null();
    juce::Label nameLabel, typeLabel;
    juce::TextButton freezeButton;
    std::vector<ParamKnob*> hostedKnobs;
    std::vector<ParameterKnob> parameterKnobs;
    std::vector<std::unique_ptr<SliderAutomationHook>> automationHooks;
    RefreshTimer refreshTimer { *this };
    int tickCount = 0;
    int userHeight = -1;
    bool dragging = false;
    int dragStartHeight = 0, dragStartScreenY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeEditorPanel)
};

} // namespace kalvo
