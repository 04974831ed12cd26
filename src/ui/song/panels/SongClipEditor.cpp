/*
 * Keeps a node editor panel over an editing copy of the selected clip's source node and writes
 * accepted changes back to the clip's recipe. A refresh picks the clip, then keeps, replaces or
 * removes the panel. A change the panel reports goes through nodeChanged, which compares the
 * recipe's node with the tree last shown before writing, and on a mismatch queues a rebuild
 * instead. The ids, revision and tree must be updated together, since the refresh and that
 * comparison rely on them.
 */
#include "ui/song/panels/SongClipEditor.h"

#include "composition/nodes/CompositionNode.h"
#include "core/project/KalvoProject.h"
#include "core/song/SongController.h"
#include "song/compiler/RecipeGraph.h"
#include "song/document/SongDocument.h"
#include "ui/editors/NodeEditorPanel.h"

namespace kalvo
{

SongClipEditor::SongClipEditor (KalvoProject& p) : project (p) {}

SongClipEditor::~SongClipEditor() { closeEditor(); }

bool SongClipEditor::isOpen() const noexcept
{
    return node != nullptr && panel != nullptr && ! clipId.isNull() && ! recipeId.isNull();
}

bool SongClipEditor::hostShowing() const { return isHostShowing ? isHostShowing() : isShowing(); }

void SongClipEditor::setEditorVisible (bool visible)
{
    editorVisible = visible;
    if (! visible)
        closeEditor();
}

int SongClipEditor::getPreferredHeight() const { return panel != nullptr ? panel->getPreferredHeight() : 0; }
int SongClipEditor::getContentHeight() const { return panel != nullptr ? panel->getContentHeight() : 0; }

void SongClipEditor::closeEditor()
{
    // The panel goes first because it holds raw pointers to the node.
    panel.reset();
    node.reset();
    shownTree = {};
    clipId = juce::Uuid::null();
    recipeId = juce::Uuid::null();
    recipeRevision = 0;
}

void SongClipEditor::refreshEditor (const std::vector<juce::Uuid>& selection, bool force)
{
    auto* controller = project.getSongController();
    const song::SongClip* clip = nullptr;
    const song::SongRecipe* recipe = nullptr;
    if (controller != nullptr)
    {
        // The first selected clip that is still in the song.
        const auto& document = controller->getDocument();
        for (const auto& id : selection)
            if ((clip = document.findClip (id)) != nullptr)
                break;
        recipe = clip != nullptr ? document.findRecipe (clip->recipeId) : nullptr;
    }

    if (! editorVisible || clip == nullptr || recipe == nullptr || ! hostShowing())
    {
        closeEditor();
        return;
    }

    // After a write-back the stored revision equals the recipe's, so this returns and the panel
    // survives. If another edit moves the recipe from revision 7 to 8 while 7 is stored, a new
    // panel is built.
    if (! force && clipId == clip->id && recipeId == recipe->id && recipeRevision == recipe->revision)
        return;

    // Clearing the ids first means that a failed creation below leaves the editor closed, and the
    // next refresh tries again.
    closeEditor();
    node = controller->createClipSourceNode (clip->id);
    if (node == nullptr)
        return;
    clipId = clip->id;
    recipeId = recipe->id;
    recipeRevision = recipe->revision;
    // ValueTree handles share their data. Without a deep copy, a later in-place change to the
    // recipe's tree would show up here too, and the comparison in nodeChanged would miss it.
    shownTree = song::findRecipeGraphNode (recipe->graph, node->getId()).createCopy();

    panel = NodeEditorPanel::create (node.get());
    if (panel == nullptr)
    {
        // A kind without a panel is tried again at the next refresh.
        closeEditor();
        return;
    }
    connectPanel();
}

void SongClipEditor::connectPanel()
{
    // The panel edits the copy alone and never reaches the live graph.
    panel->project = nullptr;
    panel->detachedNode = node.get();
    panel->songAutomation = songAutomation;
    panel->songScopeId = clipId;
    panel->setNode (node.get());
    // The callbacks are set after setNode, so nothing the new panel reports while loading the node
    // is written back as an edit.
    panel->onNodeChanged = [this] (bool undo) { nodeChanged (undo); };
    panel->onStatusMessage = [this] (const juce::String& text)
    {
        if (onStatusMessage)
            onStatusMessage (text);
    };
    panel->onLayoutChanged = [this]
    {
        resized();
        if (onLayoutChanged)
            onLayoutChanged();
    };
    addAndMakeVisible (*panel);
    // Adding the panel does not change this component's own size, so JUCE would not call resized
    // for it.
    resized();
}

void SongClipEditor::nodeChanged (bool undo)
{
    auto* controller = project.getSongController();
    if (controller == nullptr || node == nullptr)
        return;

    auto& document = controller->getDocument();
    const auto* clip = document.findClip (clipId);
    const auto* recipe = clip != nullptr ? document.findRecipe (clip->recipeId) : nullptr;
    if (recipe != nullptr)
    {
        const auto current = song::findRecipeGraphNode (recipe->graph, node->getId());
        if (current.isValid() && ! current.isEquivalentTo (shownTree))
        {
            // The recipe changed behind the panel: its node is not written over, and the
            // panel, whose handler is running, is replaced once that has returned.
            recipeRevision = 0;
            if (onStatusMessage)
                onStatusMessage (refusedEditStatus);
            rebuildLater();
            return;
        }
    }

    controller->updateRecipeNode (clipId, *node);
    // The write-back is the panel's own: the next refresh keeps it.
    if (clip = document.findClip (clipId); clip != nullptr)
        if (recipe = document.findRecipe (clip->recipeId); recipe != nullptr)
        {
            recipeId = recipe->id;
            recipeRevision = recipe->revision;
            shownTree = song::findRecipeGraphNode (recipe->graph, node->getId()).createCopy();
        }
    if (onSongChanged)
        onSongChanged (undo);
}

void SongClipEditor::rebuildLater()
{
    // Several refused edits before the message runs share one rebuild.
    if (rebuildPending)
        return;

    rebuildPending = true;
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<SongClipEditor> (this), clip = clipId]
        {
            if (safe == nullptr)
                return;

            safe->rebuildPending = false;
            // The editor may have closed or moved to another clip while the message waited; that
            // newer state is kept.
            if (safe->clipId != clip)
                return;

            safe->refreshEditor ({ clip }, true);
            if (safe->onLayoutChanged)
                safe->onLayoutChanged();
        });
}

void SongClipEditor::resized()
{
    if (panel != nullptr)
        panel->setBounds (getLocalBounds());
}

} // namespace kalvo
