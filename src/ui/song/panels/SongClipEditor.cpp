#include "ui/song/panels/SongClipEditor.h"

#include "composition/nodes/CompositionNode.h"
#include "core/project/KalvoProject.h"
#include "core/song/SongController.h"
#include "song/document/SongDocument.h"
#include "ui/editors/NodeEditorPanel.h"

namespace kalvo
{

SongClipEditor::SongClipEditor (KalvoProject& p) : project (p)
{
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
}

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

void SongClipEditor::closeEditor()
{
    viewport.setViewedComponent (nullptr, false);
    panel.reset();
    node.reset();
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

    if (! force && clipId == clip->id && recipeId == recipe->id && recipeRevision == recipe->revision)
        return;

    closeEditor();
    node = controller->createClipSourceNode (clip->id);
    if (node == nullptr)
        return;
    clipId = clip->id;
    recipeId = recipe->id;
    recipeRevision = recipe->revision;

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
    viewport.setViewedComponent (panel.get(), false);
    resized();
}

void SongClipEditor::nodeChanged (bool undo)
{
    auto* controller = project.getSongController();
    if (controller == nullptr || node == nullptr)
        return;

    controller->updateRecipeNode (clipId, *node);
    // The write-back is the panel's own: the next refresh keeps it.
    const auto& document = controller->getDocument();
    if (const auto* clip = document.findClip (clipId))
        if (const auto* recipe = document.findRecipe (clip->recipeId))
        {
            recipeId = recipe->id;
            recipeRevision = recipe->revision;
        }
    if (onSongChanged)
        onSongChanged (undo);
}

void SongClipEditor::resized()
{
    viewport.setBounds (getLocalBounds());
    if (panel != nullptr)
    {
        const auto width = std::max (viewport.getWidth() - viewport.getScrollBarThickness(), 0);
        panel->setSize (width, std::max (panel->getPreferredHeight(), viewport.getHeight()));
    }
}

} // namespace kalvo
