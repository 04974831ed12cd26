#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;
class KalvoProject;
class NodeEditorPanel;
class SongAutomationHost;

/** The pane of the song workspace that edits the captured source node of the
    first selected clip: the node's editor panel over an editing copy of the
    node that belongs to no project. Every change the panel reports is written
    back into the clip's recipe, which schedules the clip's rebuild.

    The editor keeps the clip's and recipe's ids and the recipe's revision, and
    builds a new panel when any of them changes by anything but its own
    write-back. A write-back from a panel whose node the recipe no longer holds
    as the panel saw it (an undo, a recording) is refused: it would put the old
    node back. The status line says so, and once the panel's handler has
    returned the editor shows the recipe's node as it is. The panel fills the
    editor; the song view's viewport scrolls it. Message thread only. */
class SongClipEditor : public juce::Component
{
public:
    static constexpr int defaultEditorHeight = 280;
    static constexpr const char* refusedEditStatus =
        "That edit was not kept: the clip changed elsewhere. The editor now shows the clip as it is.";

    explicit SongClipEditor (KalvoProject& project);
    ~SongClipEditor() override;

    /** The song changed through the editor (true: a finished edit, one undo step). */
    std::function<void (bool undo)> onSongChanged;
    /** A status-line text from the panel; empty clears it. */
    std::function<void (const juce::String&)> onStatusMessage;
    /** The panel wants another height: lay the pane out again. */
    std::function<void()> onLayoutChanged;
    /** Whether the song view is on screen; without it, whether this pane is. */
    std::function<bool()> isHostShowing;
    /** Where the panel's sliders report to song automation; not owned, may be null. */
    SongAutomationHost* songAutomation = nullptr;

    /** Builds, keeps or removes the panel for the first clip of the selection
        (in selection order) that is in the song; force builds a new one even
        for the same clip. */
    void refreshEditor (const std::vector<juce::Uuid>& selection, bool force);
    /** Deletes the panel, then the node, and forgets the clip. */
    void closeEditor();

    /** "Hide editor" closes it; "Show editor" lets the next forced refresh open it. */
    void setEditorVisible (bool visible);
    bool isEditorVisible() const noexcept { return editorVisible; }
    bool isOpen() const noexcept;

    int getEditorHeight() const noexcept { return editorHeight; }
    void setEditorHeight (int height) noexcept { editorHeight = height; }

    NodeEditorPanel* getPanel() const noexcept { return panel.get(); }
    CompositionNode* getEditorNode() const noexcept { return node.get(); }
    /** The panel's own heights; 0 without a panel. */
    int getPreferredHeight() const;
    int getContentHeight() const;
    const juce::Uuid& getEditorClipId() const noexcept { return clipId; }
    const juce::Uuid& getEditorRecipeId() const noexcept { return recipeId; }
    juce::uint64 getEditorRecipeRevision() const noexcept { return recipeRevision; }

    void resized() override;

private:
    bool hostShowing() const;
    void connectPanel();
    void nodeChanged (bool undo);
    /** After the current message: a new panel on the clip's recipe as it is now. */
    void rebuildLater();

    KalvoProject& project;
    bool editorVisible = true;
    std::unique_ptr<CompositionNode> node;
    std::unique_ptr<NodeEditorPanel> panel;
    /** The node's tree in the recipe as the panel last saw or wrote it. */
    juce::ValueTree shownTree;
    juce::Uuid clipId = juce::Uuid::null(), recipeId = juce::Uuid::null();
    juce::uint64 recipeRevision = 0;
    int editorHeight = defaultEditorHeight;
    bool rebuildPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongClipEditor)
};

} // namespace kalvo
