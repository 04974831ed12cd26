/*
 * Adds nodes to the project and its canvas, either from a catalogue id picked in a menu or from
 * saved node trees. A catalogue item is made or loaded, named, placed, put in the current group,
 * set up, selected and then recorded as one undo step. The toolbar's selectors take the same path,
 * but addFromSelector first notes which node was selected, and wireToSelectorTarget connects the
 * new plugin after it. Saved trees are copied in two passes, nodes first and connections second,
 * under new ids; that path pushes no undo snapshot itself.
 */
#include "ui/window/NodeAdding.h"

#include "ui/canvas/NodeCanvas.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

#include "base/Logger.h"
#include "composition/io/AudioInputNode.h"
#include "composition/patterns/FactoryDrumPatterns.h"
#include "composition/patterns/FactoryMidiClips.h"
#include "composition/generators/Generator.h"
#include "composition/sampling/Granular.h"
#include "composition/nodes/GroupNode.h"
#include "composition/plugins/InternalInstrumentState.h"
#include "composition/sampling/LibraryWaves.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Rhythm.h"
#include "composition/patterns/Sequencer.h"
#include "composition/sampling/SampleSourceNode.h"
#include "composition/sampling/Slicer.h"
#include "composition/transformers/Transformer.h"
#include "composition/sampling/Waveform.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "engine/Edit.h"
#include "ui/main/NodeNaming.h"
#include "ui/main/PatchModulationMerge.h"

namespace kalvo
{

namespace
{
// The names under which saved node trees keep their values. Renaming one would leave the values in
// trees saved before unread.
const juce::Identifier idProperty ("id"), typeProperty ("type"), nameProperty ("name"), posXProperty ("posX"),
    posYProperty ("posY"), displayNameProperty ("displayName"), groupIdProperty ("groupId"), childrenTree ("Children"),
    connectionsTree ("Connections"), targetIdProperty ("targetId"), sourcePortProperty ("sourcePort"),
    targetPortProperty ("targetPort"), internalTypeProperty ("internalType"),
    pluginIdentifierProperty ("pluginIdentifier"), effectProperty ("effect");

/** A sample node's track and player. A saved node that names a library wave carries no
    audio, so a copy of one (paste, patch) gets the wave again first. */
void wireUpSampleNode (KalvoProject& project, CompositionNode& node, bool fromSavedState)
{
    // Only saved state needs this, since a new node had its wave loaded when it was made. A failed
    // restore is logged and the node is still wired, so its connections keep working.
    if (fromSavedState && LibraryWaves::presetWaveIdOf (node).isNotEmpty() && ! LibraryWaves::restore (node))
        KALVO_LOG_WARN ("%s: the library wave '%s' is not installed; it stays silent", node.name.toRawUTF8(),
                        LibraryWaves::presetWaveIdOf (node).toRawUTF8());

    project.wireUpNodeForPlayback (&node);
}

/** What each kind needs once it is in the project, whichever way it came in. */
void finishSetUp (KalvoProject& project, CompositionNode& node, bool fromSavedState)
{
    // The node must be in the project already, because the project does most of this wiring. A
    // kind that is not in the chain needs nothing more, and fromSavedState matters to sample nodes
    // alone.
    if (auto* out = kindCast<MidiOutputNode> (&node))
        out->openDevice();
    else if (auto* in = kindCast<AudioInputNode> (&node))
        project.wireUpAudioInput (*in);
    else if (auto* transformer = kindCast<Transformer> (&node))
        project.wireUpTransformer (transformer);
    else if (auto* sequencer = kindCast<Sequencer> (&node))
        project.rewireSequencer (sequencer);
    else if (isKind<SampleSourceNode> (&node))
        wireUpSampleNode (project, node, fromSavedState);
}

}

// The canvas is taken from the graph, so both work on the same one.
NodeAdding::NodeAdding (KalvoEngine& e, KalvoProject& p, CanvasGraph& g, UndoController& u, StatusSink& s)
    : engine (e), project (p), graph (g), canvas (g.getCanvas()), undo (u), status (s)
{
}

//==============================================================================
juce::Array<juce::PluginDescription> NodeAdding::knownPlugins() const
{
    // getTypes returns a copy of the list, so a later scan does not change what the caller holds.
    return engine.getEngine().getPluginManager().knownPluginList.getTypes();
}

CataloguePluginLists NodeAdding::collectPluginLists() const
{
    // Plugin ids are offsets into these lists. The lists given to addCatalogueItem must therefore
    // be the ones the menu was built from, or an id would pick another plugin.
    return NodeCatalogue::collectPluginLists (knownPlugins());
}

// Makes a node with something to play where it can: a random wave, clip or drum pattern, or the
// master key's scale for a Generator. The node is not in the project yet and belongs to the
// caller; it may be null.
std::unique_ptr<CompositionNode> NodeAdding::makeBuiltInNode (const NodeCatalogue::BuiltInKind& kind) const
{
    // With no random wave to be had, this falls through to the factory's plain Waveform.
    if (kind.typeCode == NodeType::waveform)
        if (auto waveform = Waveform::createWithRandomWave())
            return waveform;

    auto node = NodeFactory::getDefault().createNew (kind.typeCode, kind.transformerType);

    if (kind.typeCode == NodeType::slicer || kind.typeCode == NodeType::granular)
    {
        // The node names its wave even when the wave cannot be read now: a project saved
        // with it finds the wave again once it is there.
        if (const auto* wave = pickRandomWaveLibraryEntry(); wave != nullptr && node != nullptr)
        {
            LibraryWaves::load (*node, *wave);

            if (auto* source = kindCast<SampleSourceNode> (node.get()))
                source->presetWaveId = wave->id;

            // Runs after the load, because the slices are found in the wave's audio.
            if (auto* slicer = kindCast<Slicer> (node.get()))
                slicer->applyTransientDetection();
        }
    }
    else if (auto* pattern = kindCast<Pattern> (node.get()))
    {
        // The empty check also guards nextInt, which needs a limit above zero and returns 0 to
        // size - 1.
        if (const auto& clips = getFactoryMidiClips(); ! clips.empty())
            loadFactoryMidiClip (clips[(size_t) juce::Random::getSystemRandom().nextInt ((int) clips.size())],
                                 *pattern);
    }
    else if (auto* rhythm = kindCast<Rhythm> (node.get()))
    {
        if (const auto& drums = getFactoryDrumPatterns(); ! drums.empty())
            loadFactoryDrumPattern (drums[(size_t) juce::Random::getSystemRandom().nextInt ((int) drums.size())],
                                    *rhythm);
    }
    else if (auto* generator = kindCast<Generator> (node.get()); generator != nullptr && project.isMasterKeyEnabled())
    {
        GeneratorState::ScaleRule rule;
        rule.scaleName = project.getMasterKeyScale();
        // The project keeps the root as a pitch class, while the rule takes a MIDI note in the
        // octave from middle C: root 9 (A) gives 60 + 9 = 69.
        rule.rootNote = 60 + project.getMasterKeyRoot();
        generator->setScaleRule (rule);
    }

    return node;
}

//==============================================================================
void NodeAdding::addCatalogueItem (int id, juce::Point<float> position, const CataloguePluginLists& lists)
{
    // A dismissed popup returns 0.
    if (id <= 0)
        return;

    // This id and the next are commands, not nodes: they go to the owner's callbacks and push no
    // undo snapshot here.
    if (id == NodeCatalogue::groupSelection)
    {
        if (onGroupSelection)
            onGroupSelection();
        return;
    }

    if (id == NodeCatalogue::scanForPlugins)
    {
        if (onScanForPlugins)
            onScanForPlugins();
        return;
    }

    if (const auto* kind = NodeCatalogue::findBuiltInKind (id))
    {
        auto node = makeBuiltInNode (*kind);
        if (node == nullptr)
            return;

        // Set before the node is handed over, as the search for free space starts from a node that
        // knows its position.
        node->posX = position.x;
        node->posY = position.y;

        // Group inputs and outputs keep the name they were made with; other kinds get a unique
        // one. Both join the group now open.
        if (kind->typeCode == NodeType::groupInput || kind->typeCode == NodeType::groupOutput)
        {
            graph.assignNodeToCurrentGroup (node.get());
        }
        else
        {
            node->setName (graph.makeUniqueNodeName (kind->nameBase));
            graph.assignNodeToCurrentGroup (node.get());
        }

        // Ownership passes to the graph here and node is empty afterwards, so the rest uses raw.
        // Null means nothing was added, and no undo step is made.
        auto* raw = graph.addNodeInFreeSpace (std::move (node));
        if (raw == nullptr)
            return;

        finishSetUp (project, *raw, false);
        // Must come before selectAdded, which skips a card that is not visible.
        canvas.refreshGroupVisibility();
        selectAdded (*raw);
        // Pushed last, so that the name, place, set-up and selection belong to one step.
        undo.pushUndoSnapshot();
        status.setStatus (kind->statusText.isNotEmpty() ? kind->statusText : "Added " + raw->name);
        return;
    }

    // The three plugin branches below only load the node and fill in these variables; placing,
    // wiring and the undo step are shared after them.
    CompositionNode* added = nullptr;
    bool instrument = false;
    juce::String statusPrefix;

    if (const auto* builtIn = NodeCatalogue::findBuiltInPlugin (id))
    {
        // The name is chosen before the load, so the new node cannot count among the names already
        // in use. The same order holds in the other plugin branches.
        const auto name = graph.makeUniqueNodeName (builtIn->nameBase);
        added = builtIn->effect ? project.loadInternalEffectAsNode (builtIn->type)
                                : project.loadInternalPluginAsNode (builtIn->type);
        if (added == nullptr)
        {
            // The project has logged why; a built-in instrument that fails says nothing more.
            if (builtIn->effect)
                status.setStatus ("Failed to load internal effect");
            return;
        }

        added->setName (name);
        instrument = ! builtIn->effect;
        statusPrefix = builtIn->effect ? "Added effect: " : "Loaded: ";
    }
    else if (id >= NodeCatalogue::instrumentPlugins && id < NodeCatalogue::effectPlugins)
    {
        // The id is the range's first id plus the list index, so first id + 3 means the fourth
        // name. An index past the end of the list is ignored without a status.
        const auto k = id - NodeCatalogue::instrumentPlugins;
        if (k >= lists.instrumentNames.size())
            return;

        // MIDI effects are listed among the instruments and told apart by id. They load through
        // their own call and are not connected to the Mixer as an instrument is.
        const auto midiEffect = lists.midiEffectIds.count (id) != 0;
        const auto name = graph.makeUniqueNodeName (lists.instrumentNames[k]);
        added = midiEffect ? project.loadMidiEffectAsNode (lists.instrumentNames[k], lists.instrumentFormats[k])
                           : project.loadPluginAsNode (lists.instrumentNames[k], lists.instrumentFormats[k]);
        if (added == nullptr)
        {
            status.setStatus (midiEffect ? "Failed to load MIDI effect" : "Failed to load plugin");
            return;
        }

        added->setName (name);
        instrument = ! midiEffect;
        statusPrefix = "Loaded: ";
    }
    else if (id >= NodeCatalogue::effectPlugins && id < NodeCatalogue::effectPlugins + 1000)
    {
        const auto k = id - NodeCatalogue::effectPlugins;
        if (k >= lists.effectNames.size())
            return;

        const auto name = graph.makeUniqueNodeName (lists.effectNames[k]);
        added = project.loadEffectAsNode (lists.effectNames[k], lists.effectFormats[k]);
        if (added == nullptr)
        {
            status.setStatus ("Failed to load effect");
            return;
        }

        added->setName (name);
        statusPrefix = "Added effect: ";
    }
    else
    {
        return;
    }

    added->posX = position.x;
    added->posY = position.y;
    // The group is set before the card is made. Wiring comes after both, when the node has its
    // card on the canvas.
    graph.assignNodeToCurrentGroup (added);
    canvas.addNodeComponentInFreeSpace (added);
    // Does nothing unless the item came through addFromSelector, which sets the target.
    wireToSelectorTarget (added);

    // An effect gets no Mixer connection here; it gets one only when wireToSelectorTarget puts it
    // between its target and the Mixer.
    if (instrument)
        graph.connectToMixer (added);

    selectAdded (*added);
    undo.pushUndoSnapshot();
    status.setStatus (statusPrefix + added->name);
}

void NodeAdding::selectAdded (CompositionNode& node)
{
    // The new node is the one the computer keyboard and the editor panel then play and show.
    if (auto* card = canvas.findNodeComponent (&node); card != nullptr && card->isVisible())
    {
        // The owner's wrapper receives the selection as a function and decides what runs before
        // and after it. The function holds a plain pointer to the card, so it is good only during
        // this call.
        const auto select = [this, card] { canvas.selectOnly (card); };
        if (aroundSelectingAdded)
            aroundSelectingAdded (select);
        else
            select();
        canvas.keepInView (*card);
    }
}

//==============================================================================
std::vector<CompositionNode*> NodeAdding::createNodesFromXml (const juce::ValueTree& nodes,
                                                              std::map<juce::String, juce::String>* idMapOut)
{
    std::vector<CompositionNode*> created;

    // Returns before the selection is cleared, so an empty paste leaves the canvas as it was;
    // idMapOut is not written either.
    if (! nodes.isValid() || nodes.getNumChildren() == 0)
        return created;

    // All new ids are made before any node, because a group, a child entry or a connection may
    // name a node that comes later in the tree.
    std::map<juce::String, juce::String> idMap;
    for (const auto& child : nodes)
        idMap[child.getProperty (idProperty).toString()] = juce::Uuid().toString();

    canvas.clearSelection();
    std::map<juce::String, CompositionNode*> createdById;

    // One edit: the routes, the playback graph and the canvas's cables are redone once, at the end.
    const KalvoProject::ScopedGraphBatch graphBatch (project);
    // Both batches last until the function returns, so the connections made in the second pass
    // fall inside them. Being declared later, this one ends first.
    const NodeCanvas::ScopedBulkChange canvasBatch (canvas);

    juce::StringArray existingNames;
    for (const auto& node : project.getNodes())
        existingNames.add (node->name);
    UniqueNameMaker names (existingNames);

    for (const auto& child : nodes)
    {
        // A ValueTree is a shared reference, so the edits go to a copy. The caller's tree stays
        // unchanged, and the second pass still finds the old ids and connections in it.
        auto copy = child.createCopy();
        const auto newId = idMap[child.getProperty (idProperty).toString()];
        copy.setProperty (idProperty, newId, nullptr);
        // Shifts the copy so it does not cover its original: a node saved at 100, 100 lands at
        // 140, 140, as does one without a saved position.
        copy.setProperty (posXProperty, (float) copy.getProperty (posXProperty, 100.0f) + 40.0f, nullptr);
        copy.setProperty (posYProperty, (float) copy.getProperty (posYProperty, 100.0f) + 40.0f, nullptr);

        const auto name = copy.getProperty (nameProperty, "Node").toString();
        copy.setProperty (nameProperty, names.next (nameBaseOf (name)), nullptr);
        copy.removeProperty (displayNameProperty, nullptr);
        PatchModulationMerge::remapIdProperty (copy, groupIdProperty, idMap);

        auto children = copy.getChildWithName (childrenTree);
        // Runs backwards because removing an entry shifts those after it. A child outside the
        // batch is dropped; otherwise the copied group would still list a node of the original.
        for (int i = children.getNumChildren(); --i >= 0;)
        {
            auto entry = children.getChild (i);
            const auto old = entry.getProperty (idProperty).toString();

            if (auto it = idMap.find (old); it != idMap.end())
                entry.setProperty (idProperty, it->second, nullptr);
            else
                children.removeChild (i, nullptr);
        }

        // The saved connections name old ids, and their targets may not exist yet. The second pass
        // makes them anew.
        copy.removeChild (copy.getChildWithName (connectionsTree), nullptr);

        // A node that cannot be made is left out and the rest go on; its connections are skipped
        // below because createdById lacks it.
        if (auto* node = createNodeFromXml (copy, newId))
        {
            createdById[newId] = node;
            created.push_back (node);

            if (auto* component = canvas.findNodeComponent (node))
                canvas.addToSelection (component);
        }
    }

    // Second pass, with all nodes in place. Each target goes from its old id through idMap to the
    // new id and then to the created node. A connection to a node outside the batch, or to one
    // that could not be made, is dropped.
    for (const auto& child : nodes)
    {
        auto source = createdById.find (idMap[child.getProperty (idProperty).toString()]);
        if (source == createdById.end())
            continue;

        for (const auto& entry : child.getChildWithName (connectionsTree))
        {
            const auto mapped = idMap.find (entry.getProperty (targetIdProperty).toString());
            if (mapped == idMap.end())
                continue;

            auto target = createdById.find (mapped->second);
            if (target == createdById.end())
                continue;

            graph.addWiredConnection (source->second, (int) entry.getProperty (sourcePortProperty, 0), target->second,
                                      (int) entry.getProperty (targetPortProperty, 0));
        }
    }

    canvas.refreshGroupVisibility();

    // The map holds an entry for each node in the tree, including any that could not be created,
    // so a caller must not take an entry as proof that the node exists.
    if (idMapOut != nullptr)
        *idMapOut = idMap;

    return created;
}

// Expects a tree whose id has already been replaced by newId. Returns null for a Mixer, for a
// plugin that is not found or does not load, and for state no node can be made from.
CompositionNode* NodeAdding::createNodeFromXml (const juce::ValueTree& tree, const juce::String& newId)
{
    const auto type = (int) tree.getProperty (typeProperty, -1);

    if (type == NodeType::mixer)
        return nullptr;

    if (type == NodeType::plugin)
    {
        const auto internalType = tree.getProperty (internalTypeProperty).toString();
        const auto identifier = tree.getProperty (pluginIdentifierProperty).toString();
        const auto effect = (bool) tree.getProperty (effectProperty, false);
        CompositionNode* loaded = nullptr;

        // An internal type takes precedence; the identifier is compared only when there is none.
        if (internalType.isNotEmpty())
        {
            loaded = PluginNode::isInternalEffectType (internalType) ? project.loadInternalEffectAsNode (internalType)
                                                                     : project.loadInternalPluginAsNode (internalType);
        }
        else
        {
            // Either form of identifier may match, but the kind must too: a saved effect takes
            // only descriptions that are not instruments, and the reverse. The first match ends
            // the search, even if its load fails.
            for (const auto& d : knownPlugins())
                if (d.isInstrument != effect
                    && (d.createIdentifierString() == identifier || d.fileOrIdentifier == identifier)
                    && d.name.isNotEmpty())
                {
                    loaded = effect ? project.loadEffectAsNode (d.name, d.pluginFormatName)
                                    : project.loadPluginAsNode (d.name, d.pluginFormatName);
                    break;
                }
        }

        auto* plugin = loaded != nullptr ? loaded->asPluginNode() : nullptr;
        if (plugin == nullptr)
            return nullptr;

        // The saved state, under the mapped id, with its patch; the track follows the id.
        plugin->loadState (tree);
        jassert (plugin->getId().toString() == newId);
        // Its parameters as modulation targets under the id it now has.
        project.getModulation().registerNodeModulationTargets (plugin);
        if (auto* track = plugin->getTrack())
            KalvoProject::tagTrackWithNode (*track, *plugin);
        applyInternalInstrumentState (*plugin);

        canvas.addNodeComponent (plugin);
        graph.createMixerNode();

        // The saved connection to the Mixer is lost, as a Mixer is never created from a tree, so
        // an instrument outside any group is connected again here. Effects, MIDI effects and
        // grouped plugins are left to the connections of the second pass.
        if (! plugin->effect && ! plugin->midiEffect && plugin->groupId.isEmpty())
            graph.connectToMixer (plugin);

        return plugin;
    }

    auto node = createFromState (tree);
    if (node == nullptr)
        return nullptr;

    auto* raw = graph.addNode (std::move (node));
    if (raw == nullptr)
        return nullptr;

    // Passing true makes a sample node fetch its library wave again before it is wired.
    finishSetUp (project, *raw, true);
    return raw;
}

//==============================================================================
void NodeAdding::addFromSelector (int id, const CataloguePluginLists& lists, const juce::Uuid& selectedWhenOpened)
{
    // The target is set for this one call only and cleared after it, whichever way
    // addCatalogueItem returns, so that items added by other routes are not wired to it. It is
    // kept as an id, since the node may be gone by the time the menu is answered.
    selectorTargetId = selectedWhenOpened;
    addCatalogueItem (id, graph.getNewNodePosition(), lists);
    selectorTargetId = juce::Uuid::null();
}

bool NodeAdding::takesEffectAfter (const CompositionNode& node)
{
    // Both conditions count: a plugin whose first output carries something other than audio is
    // refused, and so is a node that gives audio but is no plugin.
    return node.asPluginNode() != nullptr && node.getOutputPortType (0) == portAudio;
}

void NodeAdding::wireToSelectorTarget (CompositionNode* added)
{
    auto* target = selectorTargetId.isNull() ? nullptr : project.findNode (selectorTargetId);
    auto* plugin = added != nullptr ? added->asPluginNode() : nullptr;

    // Only plugins are wired, and never to themselves.
    if (target == nullptr || plugin == nullptr || target == added)
        return;

    const auto type = target->getType();
    const auto isNoteSource = type == NodeType::pattern || type == NodeType::generator || type == NodeType::rhythm
                              || type == NodeType::liveCode;

    // A MIDI effect may follow a note source or another plugin; after other kinds it stays
    // unconnected.
    if (plugin->midiEffect)
    {
        if (isNoteSource || type == NodeType::plugin)
            graph.connectNodes (target, added);
        return;
    }

    // An instrument needs notes, so it follows only a note source. With another instrument
    // selected, the new one is not chained to it.
    if (! plugin->isEffect())
    {
        if (isNoteSource)
            graph.connectNodes (target, added);
        return;
    }

    // What remains is an effect. Its place depends on whether the target already goes to the
    // Mixer.
    const auto feedsMixer =
        std::any_of (target->outputConnections.begin(), target->outputConnections.end(),
                     [this] (const Connection& c) { return CanvasGraph::isMixer (project.findNode (c.targetId)); });

    // Synth to Mixer becomes synth to effect to Mixer. The direct connection is taken off both the
    // canvas and the project's routing first; left in place, the target would also reach the Mixer
    // past the effect.
    if (auto* mixerNode = graph.getMixerNode(); feedsMixer && mixerNode != nullptr)
    {
        // Inserted before the Mixer: the target's own channel goes to the effect.
        canvas.removeConnectionsBetween (canvas.findNodeComponent (target), canvas.findNodeComponent (mixerNode));
        project.unwireConnection (target, mixerNode, -1, -1);
        graph.connectNodes (target, added);
        graph.connectToMixer (added);
        return;
    }

    // The target does not feed the Mixer, so the effect is only attached to it and gets no Mixer
    // connection of its own.
    graph.connectNodes (target, added);
}

} // namespace kalvo
