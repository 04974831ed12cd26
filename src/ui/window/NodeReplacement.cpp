#include "ui/window/NodeReplacement.h"

#include "base/Logger.h"
#include "composition/nodes/GroupNode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "composition/transformers/Transformer.h"
#include "core/project/KalvoProject.h"
#include "engine/Edit.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/NodeAdding.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

namespace kalvo
{

NodeReplacement::NodeReplacement (CanvasGraph& g, NodeAdding& a, UndoController& u, StatusSink& s)
    : graph (g), project (g.getProject()), canvas (g.getCanvas()), adding (a), undo (u), status (s)
{
}

namespace
{
constexpr int replaceOffset = 5000, instrumentReplacements = 6000, effectReplacements = 7000;

struct Offer
{
    const char* label;
    int id;
};

const std::vector<Offer>* noteSourceOffers (int type)
{
    static const std::map<int, std::vector<Offer>> offers {
        { NodeType::pattern,
          { { "Generator", 5002 }, { "Rhythm", 5003 }, { "Sequencer", 5006 }, { "LiveCode", 5056 } } },
        { NodeType::generator,
          { { "Pattern", 5001 }, { "Rhythm", 5003 }, { "Sequencer", 5006 }, { "LiveCode", 5056 } } },
        { NodeType::rhythm,
          { { "Pattern", 5001 }, { "Generator", 5002 }, { "Sequencer", 5006 }, { "LiveCode", 5056 } } },
        { NodeType::sequencer,
          { { "Pattern", 5001 }, { "Generator", 5002 }, { "Rhythm", 5003 }, { "LiveCode", 5056 } } },
        { NodeType::liveCode,
          { { "Pattern", 5001 }, { "Generator", 5002 }, { "Rhythm", 5003 }, { "Sequencer", 5006 } } },
        { NodeType::waveform, { { "Slicer", 5005 }, { "Granular", 5057 } } },
        { NodeType::slicer, { { "Waveform", 5004 }, { "Granular", 5057 } } },
        { NodeType::granular, { { "Waveform", 5004 }, { "Slicer", 5005 } } },
    };
    auto it = offers.find (type);
    return it != offers.end() ? &it->second : nullptr;
}

// Transformers that are offered as replacements (the rest of "Rhythm" is not).
bool isOfferedTransformer (int id) { return id < 32 || id > 35; }
}

juce::PopupMenu NodeReplacement::buildReplaceMenu (const CompositionNode& node) const
{
    juce::PopupMenu menu;

    if (const auto* offers = noteSourceOffers (node.getType()))
    {
        for (const auto& o : *offers)
            menu.addItem (o.id, o.label);
        return menu;
    }

    if (node.getType() == NodeType::transformer)
    {
        for (const auto& [title, items] : NodeCatalogue::transformerMenus())
        {
            juce::PopupMenu sub;
            for (const auto& [label, id] : items)
                if (isOfferedTransformer (id) && ! node.name.startsWith (label))
                    sub.addItem (replaceOffset + id, label);
            if (sub.getNumItems() > 0)
                menu.addSubMenu (title, sub);
        }
        return menu;
    }

    const auto* plugin = node.asPluginNode();
    if (plugin == nullptr)
        return menu;

    const auto known = adding.knownPlugins();
    const auto pluginName = plugin->getPluginName();

    const auto addInternal = [&] (const std::initializer_list<int>& ids)
    {
        juce::PopupMenu internal;
        for (auto id : ids)
            if (const auto* b = NodeCatalogue::findBuiltInPlugin (id); b != nullptr && b->nameBase != pluginName)
                internal.addItem (replaceOffset + id, b->label);
        menu.addSubMenu ("Internal", internal);
        menu.addSeparator();
    };

    if (plugin->midiEffect)
    {
        NodeCatalogue::addPluginSubMenus (menu, known, true, instrumentReplacements, true);
    }
    else if (plugin->effect)
    {
        addInternal ({ 910, 911, 912, 913, 914, 915, 916, 917 });
        NodeCatalogue::addPluginSubMenus (menu, known, false, effectReplacements);
    }
    else
    {
        addInternal ({ 903, 900, 904, 901, 902 });
        NodeCatalogue::addPluginSubMenus (menu, known, true, instrumentReplacements, false, true);
    }

    return menu;
}

CompositionNode* NodeReplacement::createReplacement (int replaceId, const CataloguePluginLists& lists,
                                                     juce::Point<float> position, const juce::String& groupId)
{
    const auto catalogueId = replaceId - replaceOffset;

    if (const auto* kind = NodeCatalogue::findBuiltInKind (catalogueId);
        kind != nullptr && replaceId < instrumentReplacements)
    {
        auto node = adding.makeBuiltInNode (*kind);
        if (node == nullptr)
            return nullptr;

        node->setName (graph.makeUniqueNodeName (kind->nameBase));
        node->posX = position.x;
        node->posY = position.y;
        node->groupId = groupId;
        auto* raw = graph.addNode (std::move (node));
        if (raw == nullptr)
            return nullptr;

        if (auto* transformer = kindCast<Transformer> (raw))
            project.wireUpTransformer (transformer);
        else if (raw->getType() == NodeType::waveform || raw->getType() == NodeType::slicer
                 || raw->getType() == NodeType::granular)
            project.wireUpNodeForPlayback (raw);
        return raw;
    }

    CompositionNode* loaded = nullptr;
    juce::String nameBase;
    // Named before loading: the loader's node would count itself.
    const auto uniqueName = [this, &nameBase] { return graph.makeUniqueNodeName (nameBase); };
    juce::String name;

    if (const auto* builtIn = NodeCatalogue::findBuiltInPlugin (catalogueId);
        builtIn != nullptr && replaceId < instrumentReplacements)
    {
        nameBase = builtIn->nameBase;
        name = uniqueName();
        loaded = builtIn->effect ? project.loadInternalEffectAsNode (builtIn->type)
                                 : project.loadInternalPluginAsNode (builtIn->type);
    }
    else if (replaceId >= instrumentReplacements && replaceId < effectReplacements)
    {
        const auto k = replaceId - instrumentReplacements;
        if (k >= lists.instrumentNames.size())
            return nullptr;

        nameBase = lists.instrumentNames[k];
        name = uniqueName();
        loaded = lists.midiEffectIds.count (NodeCatalogue::instrumentPlugins + k) != 0
                     ? project.loadMidiEffectAsNode (nameBase, lists.instrumentFormats[k])
                     : project.loadPluginAsNode (nameBase, lists.instrumentFormats[k]);
    }
    else if (replaceId >= effectReplacements && replaceId < effectReplacements + 1000)
    {
        const auto k = replaceId - effectReplacements;
        if (k >= lists.effectNames.size())
            return nullptr;

        nameBase = lists.effectNames[k];
        name = uniqueName();
        loaded = project.loadEffectAsNode (nameBase, lists.effectFormats[k]);
    }

    if (loaded != nullptr)
    {
        loaded->setName (name);
        loaded->posX = position.x;
        loaded->posY = position.y;
        loaded->groupId = groupId;
        canvas.addNodeComponent (loaded);
    }

    return loaded;
}

bool NodeReplacement::replaceNode (CompositionNode* node, int replaceId, const CataloguePluginLists& lists)
{
    if (node == nullptr || project.findNode (node->getId()) != node)
        return false;

    const auto position = juce::Point<float> (node->posX, node->posY);
    const auto groupId = node->groupId;
    const auto oldId = node->getId();
    const auto oldName = node->name;
    const auto inputs = node->inputConnections;
    const auto outputs = node->outputConnections;

    if (beforeReplacing)
        beforeReplacing (*node);

    std::unique_ptr<engine::TransportControl::ReallocationInhibitor> inhibitor;
    if (auto* edit = project.getEdit())
        inhibitor = std::make_unique<engine::TransportControl::ReallocationInhibitor> (edit->getTransport());

    // The new node first: when it cannot be made, the old one stays as it was.
    auto* replacement = createReplacement (replaceId, lists, position, groupId);

    if (replacement == nullptr)
    {
        status.setStatus ("Could not replace " + oldName + ": the new node could not be made");
        KALVO_LOG_WARN ("Replacing %s failed (id %d); the node stays", oldName.toRawUTF8(), replaceId);
        return false;
    }

    graph.forgetMixerChannelsOf (*node);

    for (const auto& n : project.getNodes())
        if (auto* group = kindCast<GroupNode> (n.get()); group != nullptr && group->containsChild (oldId.toString()))
        {
            group->removeChild (oldId.toString());
            break;
        }

    graph.removeNode (node);

    if (groupId.isNotEmpty())
        for (const auto& n : project.getNodes())
            if (auto* group = kindCast<GroupNode> (n.get()); group != nullptr && n->getId().toString() == groupId)
            {
                group->addChild (replacement->getId().toString());
                break;
            }

    for (const auto& c : inputs)
        if (auto* source = project.findNode (c.sourceId);
            source != nullptr
            && source->getOutputPortType (c.sourcePort) == replacement->getInputPortType (c.targetPort))
            graph.addWiredConnection (source, c.sourcePort, replacement, c.targetPort);

    for (const auto& c : outputs)
    {
        auto* target = project.findNode (c.targetId);
        if (target == nullptr)
            continue;

        if (CanvasGraph::isMixer (target))
        {
            if (auto* p = replacement->asPluginNode(); p != nullptr && ! p->effect && ! p->midiEffect)
                graph.connectToMixer (replacement);
        }
        else if (replacement->getOutputPortType (c.sourcePort) == target->getInputPortType (c.targetPort))
        {
            graph.addWiredConnection (replacement, c.sourcePort, target, c.targetPort);
        }
    }

    canvas.refreshGroupVisibility();
    canvas.updateCableHighlights();

    if (afterReplacing)
        afterReplacing (oldId, *replacement);

    undo.pushUndoSnapshot();
    status.setStatus ("Replaced with: " + replacement->name);
    return true;
}

} // namespace kalvo
