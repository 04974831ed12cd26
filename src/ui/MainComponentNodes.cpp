/*
 * Brings nodes onto the canvas and into the project, either from a catalogue id picked in a menu
 * or palette, or from saved node trees that are being copied. The pickers build a menu with
 * NodeCatalogue and hand the chosen id, together with the plugin lists it was numbered against, to
 * addCatalogueItem, which makes, places, groups and wires the node before it takes one undo
 * snapshot. createNodesFromXml builds a batch of saved nodes under fresh ids, restores the
 * connections in a second pass and takes no snapshot itself. Nodes that are not plugins get their
 * last wiring from finishSetUp on both routes. Menus and palettes answer after the opening method
 * has returned, so their callbacks hold weak references, node ids and copies instead of plain
 * pointers.
 */
#include "ui/MainComponent.h"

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
#include "composition/sampling/Slicer.h"
#include "composition/transformers/Transformer.h"
#include "composition/sampling/Waveform.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "engine/Edit.h"
#include "ui/main/NodeNaming.h"
#include "ui/main/NodePalette.h"
#include "ui/main/PatchModulationMerge.h"

namespace kalvo
{

namespace
{
// Keys of a saved node tree. createNodesFromXml rewrites several of them on a copy, so they have
// to match the names under which the nodes save themselves.
const juce::Identifier idProperty ("id"), typeProperty ("type"), nameProperty ("name"), posXProperty ("posX"),
    posYProperty ("posY"), displayNameProperty ("displayName"), groupIdProperty ("groupId"), childrenTree ("Children"),
    connectionsTree ("Connections"), targetIdProperty ("targetId"), sourcePortProperty ("sourcePort"),
    targetPortProperty ("targetPort"), internalTypeProperty ("internalType"),
    pluginIdentifierProperty ("pluginIdentifier"), effectProperty ("effect");

/** A sample node's track and player. A saved node that names a library wave carries no
    audio, so a copy of one (paste, patch) gets the wave again first. */
void wireUpSampleNode (KalvoProject& project, CompositionNode& node, bool fromSavedState)
{
    // The order of the tests matters: restore runs only for a saved node that names a library
    // wave. When it fails, the node is still wired below, so it keeps its place and its
    // connections and only lacks sound.
    if (fromSavedState && LibraryWaves::presetWaveIdOf (node).isNotEmpty() && ! LibraryWaves::restore (node))
        KALVO_LOG_WARN ("%s: the library wave '%s' is not installed; it stays silent", node.name.toRawUTF8(),
                        LibraryWaves::presetWaveIdOf (node).toRawUTF8());

    project.wireUpNodeForPlayback (&node);
}

/** What each kind needs once it is in the project, whichever way it came in. */
void finishSetUp (KalvoProject& project, CompositionNode& node, bool fromSavedState)
{
    // The first type that matches ends the chain, and a node of a kind not listed here is left as
    // it is. The wiring goes through the project, so callers come here only after addNode has
    // accepted the node.
    if (auto* out = dynamic_cast<MidiOutputNode*> (&node))
        out->openDevice();
    else if (auto* in = dynamic_cast<AudioInputNode*> (&node))
        project.wireUpAudioInput (*in);
    else if (auto* transformer = dynamic_cast<Transformer*> (&node))
        project.wireUpTransformer (transformer);
    else if (auto* sequencer = dynamic_cast<Sequencer*> (&node))
        project.rewireSequencer (sequencer);
    else if (dynamic_cast<Waveform*> (&node) != nullptr || dynamic_cast<Slicer*> (&node) != nullptr
             || dynamic_cast<Granular*> (&node) != nullptr)
        wireUpSampleNode (project, node, fromSavedState);
}

}

//==============================================================================
juce::Array<juce::PluginDescription> MainComponent::knownPlugins() const
{
    return engineHost->getEngine().getPluginManager().knownPluginList.getTypes();
}

CataloguePluginLists MainComponent::collectPluginLists() const
{
    return NodeCatalogue::collectPluginLists (knownPlugins());
}

// Describes the present group and selection to the catalogue, so it has to be asked again each
// time a menu is built.
NodeCatalogue::Options MainComponent::catalogueOptions() const
{
    NodeCatalogue::Options options;
    const auto groupId = canvas->getCurrentGroupId();
    // An empty group id stands for the top level of the canvas.
    options.insideGroup = groupId.isNotEmpty();

    // The flags gather over all members of the open group. At the top level nothing matches and
    // both keep their defaults.
    for (const auto& node : project->getNodes())
        if (node->groupId == groupId && options.insideGroup)
        {
            options.groupHasInput |= node->getType() == NodeType::groupInput;
            options.groupHasOutput |= node->getType() == NodeType::groupOutput;
        }

    // The mixer and existing groups do not count towards a new group. A selection of a pattern, a
    // plugin and the mixer counts 2 and offers grouping; a pattern and a group count 1 and do not.
    int groupable = 0;
    for (auto* c : canvas->getSelection())
        if (auto* n = c->getNode(); n != nullptr && ! isMixer (n) && n->getType() != NodeType::group)
            ++groupable;

    options.offerGroupSelection = groupable >= 2;
    return options;
}

// Offers the same catalogue as a popup menu or as a searchable palette. The position is where the
// new node will go, not where the menu opens, and the mode matters to the palette alone.
void MainComponent::showCanvasNodePicker (juce::Point<float> position, bool usePalette, int mode)
{
    // Read once and used for both the lists and the menu. A plugin's menu id is an offset into
    // these lists, so if the two came from different reads, an id could load the wrong plugin.
    const auto known = knownPlugins();
    const auto lists = NodeCatalogue::collectPluginLists (known);
    // Shared so that the callback can keep the menu alive until the choice comes back.
    const auto menu = std::make_shared<juce::PopupMenu> (NodeCatalogue::build (catalogueOptions(), known, lists));
    // The window can be closed while a menu or palette is still open; the callbacks test this
    // before they touch the component.
    juce::WeakReference<MainComponent> safe (this);

    if (! usePalette)
    {
        menu->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (canvas.get()).withMousePosition(),
                             [safe, position, lists, menu] (int id)
                             {
                                 if (safe != nullptr)
                                     safe->addCatalogueItem (id, position, lists);
                             });
        return;
    }

    auto addEntries = NodeCatalogue::flattenMenuToEntries (*menu, {});
    std::vector<PaletteEntry> findEntries;
    // Runs parallel to findEntries. Ids are kept instead of node pointers because a node can be
    // deleted while the palette is open.
    std::vector<juce::Uuid> nodeIds;

    // Hidden components are left out, since a find result is selected and brought into view on the
    // canvas as it stands.
    for (const auto& c : canvas->getNodeComponents())
        if (auto* node = c->getNode(); node != nullptr && c->isVisible())
        {
            // Pushed before the entry is made, so the size is the entry's id counted from 1: the
            // first visible node gets 1, and runFind reads it back at index 0.
            nodeIds.push_back (node->getId());
            findEntries.push_back (
                { (int) nodeIds.size(), node->displayName.isNotEmpty() ? node->displayName : node->name,
                  node->name + " / " + juce::String ((int) node->inputConnections.size()) + " inputs / "
                      + juce::String ((int) node->outputConnections.size()) + " connections" });
        }

    // The lists and ids are captured by value, because the locals are gone when the user chooses.
    // Find results and catalogue items number their ids separately, so findMode has to decide
    // which of the two an id belongs to.
    auto palette = std::make_unique<NodePalette> (std::move (addEntries), std::move (findEntries), mode,
                                                  [safe, position, lists, nodeIds] (int id, bool findMode)
                                                  {
                                                      if (safe == nullptr)
                                                          return;

                                                      if (findMode)
                                                          safe->runFind (id, nodeIds);
                                                      else
                                                          safe->addCatalogueItem (id, position, lists);
                                                  });

    // The call-out box takes over the palette below; this pointer is what remains for sizing and
    // focus.
    auto* raw = palette.get();
    const auto w = getWidth(), h = getHeight();
    // Leaves a margin around the palette but never goes under its smallest size. A 1000 by 700
    // window gives 520 by 420; a 400 by 300 one gives 360 by 260, because 300 - 80 = 220 is raised
    // to the lower bound.
    raw->setSize (juce::jlimit (300, 520, w - 40), juce::jlimit (260, 420, h - 80));
    // A call-out box places itself beside its target area, here a single point in the middle. With
    // the arrow removed it is then centred by hand.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (palette), { (w - 1) / 2, (h - 1) / 2, 1, 1 }, this);
    box.setArrowSize (0.0f);
    box.setCentrePosition (w / 2, h / 2);
    raw->getSearchBox().grabKeyboardFocus();

    // A click that opened the palette ends after it opened, and a window still
    // coming to the front takes the request late: the search field asks once more.
    juce::MessageManager::callAsync (
        [search = juce::Component::SafePointer<juce::TextEditor> (&raw->getSearchBox())]
        {
            if (search != nullptr && search->isShowing() && ! search->hasKeyboardFocus (false))
                search->grabKeyboardFocus();
        });
}

void MainComponent::showNodeMenu (int which)
{
    // The toolbar's selectors: the catalogue's module, instrument or effect part.
    const auto known = knownPlugins();
    const auto lists = NodeCatalogue::collectPluginLists (known);
    const auto catalogue = NodeCatalogue::build (catalogueOptions(), known, lists);
    auto menu = std::make_shared<juce::PopupMenu>();
    int index = 0;

    // Only the top level is walked. Plain entries there have no submenu and are passed over, so
    // this menu offers just what the catalogue keeps in submenus.
    for (juce::PopupMenu::MenuItemIterator it (catalogue); it.next(); ++index)
    {
        const auto& item = it.getItem();
        if (item.subMenu == nullptr)
            continue;

        // The parts are recognised by their titles, so these strings must equal the ones in the
        // built catalogue. If one were renamed there, its part would show up among the modules.
        const auto isInstruments = item.text == "Instruments", isEffects = item.text == "Effects";
        const auto wanted = which == 1 ? isInstruments : which == 2 ? isEffects : ! isInstruments && ! isEffects;

        if (! wanted)
            continue;

        // Several submenus can be modules, so they keep their headings. Instruments and effects
        // are unrolled to save a level. The item ids stay the same either way and can still be
        // resolved against the lists.
        if (which == 0)
            menu->addSubMenu (item.text, *item.subMenu);
        else
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                menu->addItem (sub.getItem());
    }

    juce::Component* target = which == 1   ? (juce::Component*) &instrumentsButton
                              : which == 2 ? (juce::Component*) &effectsButton
                                           : (juce::Component*) &modulesButton;
    // In a narrow window the toolbar button may be hidden, and a menu needs a visible component to
    // open from.
    if (! target->isShowing())
        target = &overflowButton;

    // The selection is noted when the menu opens and held as an id, so a later change of selection
    // or a deleted node does no harm. A null id stands for no selected node.
    auto* selected = canvas->getPrimarySelection();
    const auto selectedId =
        selected != nullptr && selected->getNode() != nullptr ? selected->getNode()->getId() : juce::Uuid::null();
    menu->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target),
                         [safe = juce::WeakReference<MainComponent> (this), lists, menu, selectedId, which] (int id)
                         {
                             // Modules are added without regard to the selection; instruments and
                             // effects pass on the node that was selected.
                             if (safe != nullptr)
                                 safe->addFromSelector (id, lists, which == 0 ? juce::Uuid::null() : selectedId);
                         });
}

// The box is launched with this component as its parent, so it is a direct child and the palette
// is a child of the box. The box owns the result, which should not be kept beyond the call.
NodePalette* MainComponent::findOpenPalette() const
{
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            for (auto* inner : box->getChildren())
                if (auto* palette = dynamic_cast<NodePalette*> (inner))
                    return palette;

    return nullptr;
}

void MainComponent::openNodePalette (int mode)
{
    if (canvas == nullptr)
        return;

    // An open palette switches its mode, so that a repeated shortcut does not stack a second box
    // on top of the first.
    if (auto* open = findOpenPalette())
    {
        open->setMode (mode);
        return;
    }

    showCanvasNodePicker (getNewNodePosition(), true, mode);
}

// Takes the id counted from 1 that showCanvasNodePicker gave the entry: id 3 means nodeIds[2].
// Zero, or an id past the end, does nothing.
void MainComponent::runFind (int id, const std::vector<juce::Uuid>& nodeIds)
{
    if (id <= 0 || id > (int) nodeIds.size())
        return;

    // The node is looked up afresh, because it may have been deleted or hidden since the list was
    // made. In that case the selection and the view stay as they are.
    for (const auto& c : canvas->getNodeComponents())
        if (c->isVisible() && c->getNode() != nullptr && c->getNode()->getId() == nodeIds[(size_t) id - 1])
        {
            canvas->selectOnly (c.get());
            canvas->fitSelection();
            canvas->grabKeyboardFocus();
            return;
        }
}

//==============================================================================
std::unique_ptr<CompositionNode> MainComponent::makeBuiltInNode (const NodeCatalogue::BuiltInKind& kind) const
{
    // If no random wave can be had, the factory below makes the node instead.
    if (kind.typeCode == NodeType::waveform)
        if (auto waveform = Waveform::createWithRandomWave())
            return waveform;

    // The factory may return null. The casts below pass null through, the sampler branch tests for
    // it, and addCatalogueItem gives up on it.
    auto node = NodeFactory::getDefault().createNew (kind.typeCode, kind.transformerType);

    if (kind.typeCode == NodeType::slicer || kind.typeCode == NodeType::granular)
    {
        // Slices can be found only once audio is loaded, so detection runs after a successful load
        // and for a slicer alone. Without a wave the node is returned as the factory made it.
        if (const auto* wave = pickRandomWaveLibraryEntry(); wave != nullptr && node != nullptr)
            if (LibraryWaves::load (*node, *wave))
                if (auto* slicer = dynamic_cast<Slicer*> (node.get()))
                    slicer->applyTransientDetection();
    }
    else if (auto* pattern = dynamic_cast<Pattern*> (node.get()))
    {
        // A new pattern starts with a random clip instead of an empty one. The empty test has to
        // come first, as nextInt needs an upper bound above zero.
        if (const auto& clips = getFactoryMidiClips(); ! clips.empty())
            loadFactoryMidiClip (clips[(size_t) juce::Random::getSystemRandom().nextInt ((int) clips.size())],
                                 *pattern);
    }
    else if (auto* rhythm = dynamic_cast<Rhythm*> (node.get()))
    {
        if (const auto& drums = getFactoryDrumPatterns(); ! drums.empty())
            loadFactoryDrumPattern (drums[(size_t) juce::Random::getSystemRandom().nextInt ((int) drums.size())],
                                    *rhythm);
    }
    else if (auto* generator = dynamic_cast<Generator*> (node.get());
             generator != nullptr && project->isMasterKeyEnabled())
    {
        // A new generator follows the project's master key. Its root is a note number counted up
        // from 60, so a master root of 9 gives 69. Nodes built from saved state do not pass
        // through here and keep their own scale.
        GeneratorState::ScaleRule rule;
        rule.scaleName = project->getMasterKeyScale();
        rule.rootNote = 60 + project->getMasterKeyRoot();
        generator->setScaleRule (rule);
    }

    return node;
}

// Membership is stored on both sides, as the node's group id and in the group's child list, and
// the two must agree. The node itself need not be in the project yet; only the group has to be
// found there.
void MainComponent::assignNodeToCurrentGroup (CompositionNode* node)
{
    const auto groupId = canvas->getCurrentGroupId();

    // At the top level there is no group to join, and the node is left unchanged.
    if (node == nullptr || groupId.isEmpty())
        return;

    node->groupId = groupId;

    for (const auto& n : project->getNodes())
        if (auto* group = dynamic_cast<GroupNode*> (n.get()); group != nullptr && n->getId().toString() == groupId)
            group->addChild (node->getId().toString());
}

// Tries the id against the commands, the built-in kinds, the built-in plugins and then the two
// ranges of scanned plugins. The lists must be the ones the menu was built with. Built-in kinds
// finish in their own branch, while all plugins share the steps at the end.
void MainComponent::addCatalogueItem (int id, juce::Point<float> position, const CataloguePluginLists& lists)
{
    // A dismissed menu reports 0.
    if (id <= 0)
        return;

    if (id == NodeCatalogue::groupSelection)
    {
        groupSelection();
        return;
    }

    if (const auto* kind = NodeCatalogue::findBuiltInKind (id))
    {
        auto node = makeBuiltInNode (*kind);
        if (node == nullptr)
            return;

        node->posX = position.x;
        node->posY = position.y;

        // The two ends of a group keep the name the factory gave them; other kinds get a unique
        // one.
        if (kind->typeCode == NodeType::groupInput || kind->typeCode == NodeType::groupOutput)
        {
            assignNodeToCurrentGroup (node.get());
        }
        else
        {
            node->setName (makeUniqueNodeName (kind->nameBase));
            assignNodeToCurrentGroup (node.get());
        }

        // addNode takes the ownership, so the later steps work with this pointer.
        auto* raw = node.get();
        canvas->addNodeComponentInFreeSpace (raw);
        // A refused node must not leave its component behind, and then no undo step is made
        // either.
        if (project->addNode (std::move (node)) == nullptr)
        {
            canvas->removeNodeComponent (raw);
            return;
        }

        // The node is new, so there is no saved library wave to bring back.
        finishSetUp (*project, *raw, false);
        canvas->refreshGroupVisibility();
        // Taken last, so that the undo step holds the node with its group and wiring complete.
        pushUndoSnapshot();
        setStatus (kind->statusText.isNotEmpty() ? kind->statusText : "Added " + raw->name);
        return;
    }

    // The loaders below return a plain pointer to a node the project already holds, so no addNode
    // follows in these branches.
    CompositionNode* added = nullptr;
    bool instrument = false;
    juce::String statusPrefix;

    if (const auto* builtIn = NodeCatalogue::findBuiltInPlugin (id))
    {
        // The name is settled before the plugin is loaded, while the new node is not yet there to
        // clash with itself.
        const auto name = makeUniqueNodeName (builtIn->nameBase);
        added = builtIn->effect ? project->loadInternalEffectAsNode (builtIn->type)
                                : project->loadInternalPluginAsNode (builtIn->type);
        if (added == nullptr)
            return;

        added->setName (name);
        instrument = ! builtIn->effect;
        statusPrefix = builtIn->effect ? "Added effect: " : "Loaded: ";
    }
    else if (id >= NodeCatalogue::instrumentPlugins && id < NodeCatalogue::effectPlugins)
    {
        // The offset is the index into the lists: instrumentPlugins + 2 is the third name and the
        // third format. An offset past the end is ignored.
        const auto k = id - NodeCatalogue::instrumentPlugins;
        if (k >= lists.instrumentNames.size())
            return;

        // MIDI effects share the instruments' id range and are told apart by a set that holds the
        // full menu id, not the index. They need another loader and do not count as instruments
        // when it comes to the mixer.
        const auto midiEffect = lists.midiEffectIds.count (id) != 0;
        const auto name = makeUniqueNodeName (lists.instrumentNames[k]);
        added = midiEffect ? project->loadMidiEffectAsNode (lists.instrumentNames[k], lists.instrumentFormats[k])
                           : project->loadPluginAsNode (lists.instrumentNames[k], lists.instrumentFormats[k]);
        if (added == nullptr)
        {
            setStatus (midiEffect ? "Failed to load MIDI effect" : "Failed to load plugin");
            return;
        }

        added->setName (name);
        instrument = ! midiEffect;
        statusPrefix = "Loaded: ";
    }
    else if (id >= NodeCatalogue::effectPlugins && id < NodeCatalogue::effectPlugins + 1000)
    {
        // This range is 1000 ids wide, so effectPlugins + 999 is the last id it accepts.
        const auto k = id - NodeCatalogue::effectPlugins;
        if (k >= lists.effectNames.size())
            return;

        const auto name = makeUniqueNodeName (lists.effectNames[k]);
        added = project->loadEffectAsNode (lists.effectNames[k], lists.effectFormats[k]);
        if (added == nullptr)
        {
            setStatus ("Failed to load effect");
            return;
        }

        added->setName (name);
        statusPrefix = "Added effect: ";
    }
    else
    {
        return;
    }

    // Every plugin branch that loaded something meets here. Position and group are set before the
    // canvas makes the component.
    added->posX = position.x;
    added->posY = position.y;
    assignNodeToCurrentGroup (added);
    canvas->addNodeComponentInFreeSpace (added);
    wireToSelectorTarget (added);

    // Effects and MIDI effects get no mixer connection from this step.
    if (instrument)
        connectToMixer (added);

    // One snapshot after all the wiring lets a single undo take away the plugin and its
    // connections together.
    pushUndoSnapshot();
    setStatus (statusPrefix + added->name);
}

//==============================================================================
std::vector<CompositionNode*> MainComponent::createNodesFromXml (const juce::ValueTree& nodes,
                                                                 std::map<juce::String, juce::String>* idMapOut)
{
    // Holds the new nodes in the order of the saved ones. A node that cannot be built is left out,
    // so the result can be shorter than the input.
    std::vector<CompositionNode*> created;

    if (! nodes.isValid() || nodes.getNumChildren() == 0)
        return created;

    // All the new ids are dealt out before any node is built, because a group id, a child entry or
    // a connection can name a node that comes later in the tree.
    std::map<juce::String, juce::String> idMap;
    for (const auto& child : nodes)
        idMap[child.getProperty (idProperty).toString()] = juce::Uuid().toString();

    // The copies become the new selection, one by one as they are built.
    canvas->clearSelection();
    std::map<juce::String, CompositionNode*> createdById;

    for (const auto& child : nodes)
    {
        // The changes go to a copy; the second pass still needs the old ids and connections in the
        // caller's tree.
        auto copy = child.createCopy();
        const auto newId = idMap[child.getProperty (idProperty).toString()];
        copy.setProperty (idProperty, newId, nullptr);
        // Shifts the copy so that it does not cover its original: 200 becomes 240, and a missing
        // position becomes 140.
        copy.setProperty (posXProperty, (float) copy.getProperty (posXProperty, 100.0f) + 40.0f, nullptr);
        copy.setProperty (posYProperty, (float) copy.getProperty (posYProperty, 100.0f) + 40.0f, nullptr);

        // The display name is dropped because it would be shown in place of the new unique name
        // and make the copy look like the original.
        const auto name = copy.getProperty (nameProperty, "Node").toString();
        copy.setProperty (nameProperty, makeUniqueNodeName (nameBaseOf (name)), nullptr);
        copy.removeProperty (displayNameProperty, nullptr);
        PatchModulationMerge::remapIdProperty (copy, groupIdProperty, idMap);

        // A copied group may list only members that were copied with it; otherwise it would claim
        // the original nodes as its own. The loop runs backwards because removing an entry shifts
        // the ones after it.
        auto children = copy.getChildWithName (childrenTree);
        for (int i = children.getNumChildren(); --i >= 0;)
        {
            auto entry = children.getChild (i);
            const auto old = entry.getProperty (idProperty).toString();

            if (auto it = idMap.find (old); it != idMap.end())
                entry.setProperty (idProperty, it->second, nullptr);
            else
                children.removeChild (i, nullptr);
        }

        // These entries still name the old targets and would tie the copy to the original nodes.
        // The second pass makes them anew from the untouched tree.
        copy.removeChild (copy.getChildWithName (connectionsTree), nullptr);

        if (auto* node = createNodeFromXml (copy, newId))
        {
            createdById[newId] = node;
            created.push_back (node);

            if (auto* component = canvas->findNodeComponent (node))
                canvas->addToSelection (component);
        }
    }

    // Connections wait until all nodes exist, since a target can come after its source.
    for (const auto& child : nodes)
    {
        auto source = createdById.find (idMap[child.getProperty (idProperty).toString()]);
        if (source == createdById.end())
            continue;

        for (const auto& entry : child.getChildWithName (connectionsTree))
        {
            // A connection that leaves the batch is dropped. With A to B and B to C, where only A
            // and B are copied, the copies of A and B are joined and the link to C is not
            // repeated.
            const auto mapped = idMap.find (entry.getProperty (targetIdProperty).toString());
            if (mapped == idMap.end())
                continue;

            auto target = createdById.find (mapped->second);
            if (target == createdById.end())
                continue;

            addWiredConnection (source->second, (int) entry.getProperty (sourcePortProperty, 0), target->second,
                                (int) entry.getProperty (targetPortProperty, 0));
        }
    }

    canvas->refreshGroupVisibility();

    // The map also holds ids of nodes that could not be built, so finding an id in it does not
    // prove that its node exists.
    if (idMapOut != nullptr)
        *idMapOut = idMap;

    return created;
}

// Builds one node from a tree whose id is already newId and returns it owned by the project, or
// null when it cannot be made. The caller records it under newId and relies on the node carrying
// that id.
CompositionNode* MainComponent::createNodeFromXml (const juce::ValueTree& tree, const juce::String& newId)
{
    const auto type = (int) tree.getProperty (typeProperty, -1);

    // The project works with a single mixer, so a saved one is never copied.
    if (type == NodeType::mixer)
        return nullptr;

    if (type == NodeType::plugin)
    {
        const auto internalType = tree.getProperty (internalTypeProperty).toString();
        const auto identifier = tree.getProperty (pluginIdentifierProperty).toString();
        const auto effect = (bool) tree.getProperty (effectProperty, false);
        CompositionNode* loaded = nullptr;

        if (internalType.isNotEmpty())
        {
            // Built-in plugins are found by their type alone and do not depend on the list of
            // scanned plugins.
            loaded = PluginNode::isInternalEffectType (internalType) ? project->loadInternalEffectAsNode (internalType)
                                                                     : project->loadInternalPluginAsNode (internalType);
        }
        else
        {
            // A plugin has to be of the right kind as well as match the identifier: with effect
            // false, only a description with isInstrument true passes. The saved identifier may be
            // in either of two forms, so both are compared. If nothing matches, the node is
            // skipped.
            for (const auto& d : knownPlugins())
                if (d.isInstrument != effect
                    && (d.createIdentifierString() == identifier || d.fileOrIdentifier == identifier)
                    && d.name.isNotEmpty())
                {
                    loaded = effect ? project->loadEffectAsNode (d.name, d.pluginFormatName)
                                    : project->loadPluginAsNode (d.name, d.pluginFormatName);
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
        project->getModulation().registerNodeModulationTargets (plugin);
        if (auto* track = plugin->getTrack())
            KalvoProject::tagTrackWithNode (*track, *plugin);
        applyInternalInstrumentState (*plugin);

        canvas->addNodeComponent (plugin);
        // Makes sure there is a mixer before the plugin is connected to one.
        createMixerNode();

        // The group id was read from the remapped tree, so this tests the copy's own group. A
        // plugin inside a group gets no direct path to the mixer here.
        if (! plugin->effect && ! plugin->midiEffect && plugin->groupId.isEmpty())
            connectToMixer (plugin);

        return plugin;
    }

    auto node = createFromState (tree);
    if (node == nullptr)
        return nullptr;

    auto* raw = node.get();
    // As in addCatalogueItem, the component comes first and is taken away again if the project
    // refuses the node.
    canvas->addNodeComponent (raw);

    if (project->addNode (std::move (node)) == nullptr)
    {
        canvas->removeNodeComponent (raw);
        return nullptr;
    }

    finishSetUp (*project, *raw, true);
    return raw;
}

} // namespace kalvo
