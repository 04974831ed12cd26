#pragma once

#include "ui/main/NodeCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class CanvasGraph;
class CompositionNode;
class KalvoProject;
class NodeAdding;
class NodeCanvas;
class StatusSink;
class UndoController;

/** Replaces a node by another of a fitting kind (a note source by another note
    source, a sample source by another, a transformer by another transformer,
    an instrument or effect by another) in its place, its group and its
    connections where the port types still match. Message thread only. */
class NodeReplacement
{
public:
    /** None is owned; all outlive this. */
    NodeReplacement (CanvasGraph& graph, NodeAdding& adding, UndoController& undo, StatusSink& status);

    /** Replaces the node by the catalogue's replacement id (5000 + built-in id,
        6000 + k instrument plug-ins, 7000 + k effect plug-ins). The new node is
        made first: when it cannot be made the old one stays and the status says so. */
    bool replaceNode (CompositionNode* node, int replaceId, const CataloguePluginLists& lists);
    /** The same-kind replacements of a node, ids as replaceNode takes them. */
    juce::PopupMenu buildReplaceMenu (const CompositionNode& node) const;

    /** A replacement of the node starts: what records into it stops (set by the window). */
    std::function<void (const CompositionNode&)> beforeReplacing;
    /** The node under oldId was replaced by this one (set by the window). */
    std::function<void (const juce::Uuid& oldId, CompositionNode& replacement)> afterReplacing;

private:
    CompositionNode* createReplacement (int replaceId, const CataloguePluginLists& lists, juce::Point<float> position,
                                        const juce::String& groupId);

    CanvasGraph& graph;
    KalvoProject& project;
    NodeCanvas& canvas;
    NodeAdding& adding;
    UndoController& undo;
    StatusSink& status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeReplacement)
};

} // namespace kalvo
