#include "ui/window/ClipboardActions.h"

#include "composition/nodes/GroupNode.h"
#include "composition/nodes/NodeType.h"
#include "core/persistence/ProjectDocumentReader.h"
#include "core/project/KalvoProject.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/main/NodeClipboard.h"
#include "ui/main/NodeNaming.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/NodeAdding.h"
#include "ui/window/NodeDeletion.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

#include <set>

namespace kalvo
{


ClipboardActions::ClipboardActions (CanvasGraph& g, NodeAdding& a, NodeDeletion& d, UndoController& u, StatusSink& s)
    : graph (g), adding (a), deletion (d), undo (u), status (s)
{
}

void ClipboardActions::copySelection()
{
    auto& project = graph.getProject();
    const auto selected = graph.getSelectedNodes();
    if (selected.empty())
        return;

    if (selected.size() >= 2)
    {
        std::set<juce::String> ids;
        std::vector<juce::ValueTree> trees;

        for (auto* n : selected)
            if (! CanvasGraph::isMixer (n))
                ids.insert (n->getId().toString());

        if (ids.empty())
        {
            status.setStatus ("No copyable nodes selected");
            return;
        }

        for (auto* n : selected)
            if (! CanvasGraph::isMixer (n))
                trees.push_back (n->saveState());

        NodeClipboard::setText (NodeClipboard::makeManyText (trees, ids));
        status.setStatus ("Copied " + juce::String ((int) ids.size()) + " nodes");
        return;
    }

    auto* node = selected.front();

    if (CanvasGraph::isMixer (node))
    {
        status.setStatus ("Cannot copy the Mixer node");
        return;
    }

    if (auto* group = kindCast<GroupNode> (node))
    {
        std::set<juce::String> ids { group->getId().toString() };
        std::vector<CompositionNode*> children;

        for (const auto& childId : group->getChildIds())
            if (auto* child = project.findNode (juce::Uuid (childId)))
            {
                ids.insert (child->getId().toString());
                children.push_back (child);
            }

        std::vector<juce::ValueTree> trees;
        for (auto* child : children)
            trees.push_back (child->saveState());

        auto own = group->saveState();
        own.removeChild (own.getChildWithName ("Connections"), nullptr);
        trees.push_back (own);

        NodeClipboard::setText (NodeClipboard::makeManyText (trees, ids));
        status.setStatus ("Copied group: " + shownName (*group));
        return;
    }

    NodeClipboard::setText (NodeClipboard::makeOneText (node->saveState()));
    status.setStatus ("Copied: " + node->name);
}

void ClipboardActions::cutSelection()
{
    const auto selected = graph.getSelectedNodes();
    if (selected.empty())
        return;

    if (std::all_of (selected.begin(), selected.end(), [] (auto* n) { return CanvasGraph::isMixer (n); }))
    {
        status.setStatus ("Cannot cut the Mixer node");
        return;
    }

    copySelection();

    std::vector<juce::Uuid> ids;
    for (auto* n : selected)
        if (! CanvasGraph::isMixer (n))
            ids.push_back (n->getId());

    deletion.deleteNodesInOneStep (ids);
}

void ClipboardActions::pasteFromClipboard()
{
    bool single = false;
    const auto nodes = NodeClipboard::parse (NodeClipboard::getText(), single);

    if (! nodes.isValid())
        return;

    // A project beyond its bounds would not open again once saved.
    if (const auto tooLarge =
            ProjectDocumentReader::checkNodeCounts (nodes, (int) graph.getProject().getNodes().size());
        tooLarge.isNotEmpty())
    {
        status.setStatus ("Paste refused: " + tooLarge);
        return;
    }

    const auto created = adding.createNodesFromXml (nodes);

    if (created.empty())
    {
        if (single)
            status.setStatus ("Plugin not available  -  cannot paste");
        return;
    }

    undo.pushUndoSnapshot();
    status.setStatus (single ? "Pasted: " + created.front()->name
                             : "Pasted " + juce::String ((int) created.size()) + " nodes");
}

} // namespace kalvo
