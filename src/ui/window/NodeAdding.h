#pragma once

#include "ui/main/NodeCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kalvo
{

class CanvasGraph;
class CompositionNode;
class KalvoEngine;
class KalvoProject;
class NodeCanvas;
class StatusSink;
class UndoController;

/** Adds nodes to the graph: the catalogue's built-in kinds and plug-ins at a
    position, the toolbar selectors' items joined to the node selected when
    the selector opened, and copies of saved nodes (paste, patches) with new
    ids, unique names and the connections among them. Each add is one undo
    step with a status text. Message thread only. */
class NodeAdding
{
public:
    /** None is owned; all outlive this. */
    NodeAdding (KalvoEngine& engine, KalvoProject& project, CanvasGraph& graph, UndoController& undo,
                StatusSink& status);

    /** The catalogue's "Group Selection". */
    std::function<void()> onGroupSelection;
    /** The toolbar selectors' "Scan for Plugins...". */
    std::function<void()> onScanForPlugins;
    /** Runs the selection of a node just added (by default it just selects). */
    std::function<void (const std::function<void()>& select)> aroundSelectingAdded;

    /** The plug-ins the engine knows, as the catalogue lists them. */
    juce::Array<juce::PluginDescription> knownPlugins() const;
    CataloguePluginLists collectPluginLists() const;

    /** What a catalogue id adds, at a graph position, with the picker's plug-in lists; the
        new node is then the selected one, its card in view. */
    void addCatalogueItem (int id, juce::Point<float> position, const CataloguePluginLists& lists);
    /** A new node of a built-in kind (a Pattern gets a factory clip, a Generator the master key). */
    std::unique_ptr<CompositionNode> makeBuiltInNode (const NodeCatalogue::BuiltInKind& kind) const;
    /** The result of the instrument or effect selector: the item is added and joins
        the node that was selected when the selector opened (none: it stands alone).
        An effect goes between that node and the Mixer (or after it); an instrument
        or MIDI effect is played by a note source. */
    void addFromSelector (int id, const CataloguePluginLists& lists, const juce::Uuid& selectedWhenOpened);
    /** Whether an effect from the Effects selector goes after the node: an instrument or effect
        plug-in. Any other node, or a MIDI effect, stands apart from it. */
    static bool takesEffectAfter (const CompositionNode& node);

    /** Creates nodes from a tree of saved node trees: new ids, shifted positions,
        unique names, groups and connections among them, selected on the canvas.
        idMap, when given, receives old id text -> new id text. */
    std::vector<CompositionNode*> createNodesFromXml (const juce::ValueTree& nodes,
                                                      std::map<juce::String, juce::String>* idMap = nullptr);

private:
    CompositionNode* createNodeFromXml (const juce::ValueTree& tree, const juce::String& newId);
    void wireToSelectorTarget (CompositionNode* added);
    void selectAdded (CompositionNode& node);

    KalvoEngine& engine;
    KalvoProject& project;
    CanvasGraph& graph;
    NodeCanvas& canvas;
    UndoController& undo;
    StatusSink& status;
    juce::Uuid selectorTargetId = juce::Uuid::null(); // while a selector's result is added

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeAdding)
};

} // namespace kalvo
