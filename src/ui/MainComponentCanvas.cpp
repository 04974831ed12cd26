/*
 * Handles what the user does with nodes on the canvas: selecting, double-clicking, deleting and
 * working through a node's context menu. Deleting changes the project and the canvas together,
 * joins the neighbours left on either side, and then takes an undo snapshot. Work that finishes
 * later, in a menu callback or a delayed plug-in check, carries a weak reference to the component
 * and a node id, and finds the node again before touching it. The menu builders are const and only
 * read the node, the project and the canvas.
 */
#include "ui/MainComponent.h"

#include "base/Logger.h"
#include "composition/nodes/GroupNode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "composition/transformers/Transformer.h"
#include "composition/nodes/PortType.h"
#include "core/project/KalvoProject.h"
#include "core/routing/OutputRouting.h"
#include "engine/Edit.h"
#include "engine/plugins/ExternalPlugin.h"

namespace kalvo
{

namespace
{
// An empty displayName falls back to name, so a node without one still has a text for status lines
// and announcements.
juce::String shownName (const CompositionNode& node)
{
    return node.displayName.isNotEmpty() ? node.displayName : node.name;
}

// The last of the five checks falls about 2.5 seconds after the double-click (5 x 500 ms); a
// plug-in that has no instance by then is reported as failed.
constexpr int pluginLoadCheckIntervalMs = 500, pluginLoadCheckAttempts = 5;

// Only an ExternalPlugin can still be waiting for its instance. A plug-in of another class counts
// as loaded at once and so never enters the delayed check.
bool isLoaded (engine::Plugin& plugin)
{
    auto* external = dynamic_cast<engine::ExternalPlugin*> (&plugin);
    return external == nullptr || external->getAudioPluginInstance() != nullptr;
}

/** Checks every 500 ms, at most five times, whether a hosted plug-in's instance has
    loaded: opens its window when it has, else ends with its load error. */
void openWindowWhenLoaded (juce::WeakReference<MainComponent> main, const juce::Uuid& nodeId,
                           engine::Plugin::Ptr plugin, const juce::String& name)
{
    // Shared, because the lambda's own captures are const and each attempt must count on the same
    // number.
    auto attempts = std::make_shared<int> (0);
    auto check = std::make_shared<std::function<void()>>();
    // The check refers to itself weakly. With a strong capture the function would own itself and
    // would never be freed.
    const std::weak_ptr<std::function<void()>> self = check;

    *check = [main, nodeId, plugin, name, attempts, self]
    {
        if (main == nullptr)
            return;

        // The node deleted or its plug-in replaced meanwhile: nothing to open.
        auto* node = main->getProject().findNode (nodeId);
        auto* pluginNode = node != nullptr ? node->asPluginNode() : nullptr;

        // The captured Ptr keeps the earlier plug-in alive, so a replacement cannot turn up at the
        // same address and pass this comparison by chance.
        if (pluginNode == nullptr || pluginNode->getPlugin() != plugin.get())
            return;

        if (isLoaded (*plugin))
        {
            plugin->windowState.showWindowExplicitly();
            main->setStatus ("Ready");
            return;
        }

        // Counts before comparing: attempts one to four give 1 to 4, below 5, and schedule
        // another; the fifth gives 5 and falls through to the error text.
        if (++*attempts < pluginLoadCheckAttempts)
        {
            // Each scheduled call takes a strong reference along, which keeps the function alive
            // between attempts. When no further call is made, the last reference goes and the
            // function is freed.
            if (auto next = self.lock())
                main->getDelayedCalls().callAfter (pluginLoadCheckIntervalMs, [next] { (*next)(); });
            return;
        }

        auto* external = dynamic_cast<engine::ExternalPlugin*> (plugin.get());
        // The plug-in's own load error is preferred; an empty one is replaced by a general text,
        // so the user is not left with a bare name and colon.
        const auto error = external != nullptr ? external->getLoadError() : juce::String();
        main->setStatus (name + ": " + (error.isNotEmpty() ? error : juce::String ("Plugin failed to load")));
    };

    // The scheduled call holds the check until its last attempt.
    if (main != nullptr)
        main->getDelayedCalls().callAfter (pluginLoadCheckIntervalMs, [check] { (*check)(); });
}
}

// One selected node is named in the status line and announced. From two nodes on only the number
// is shown, for example "3 nodes selected", and nothing is announced.
void MainComponent::selectionChanged (CompositionNode* node)
{
    if (node == nullptr)
    {
        setStatus ("Ready");
        return;
    }

    const auto count = canvas->getSelection().size();

    if (count < 2)
    {
        setStatus ("Selected: " + node->name);
        announce ("Selected " + shownName (*node));
    }
    else
    {
        setStatus (juce::String ((int) count) + " nodes selected");
    }
}

void MainComponent::selectionCleared() { resized(); }

// A group is entered on the canvas. A plug-in node with an empty internalType gets its window, at
// once if its instance is there, otherwise through the delayed check. The Mixer and other kinds of
// node are ignored here.
void MainComponent::nodeDoubleClicked (CompositionNode* node)
{
    if (node == nullptr || isMixer (node))
        return;

    if (node->getType() == NodeType::group)
    {
        canvas->enterGroupView (node->getId().toString());
        setStatus ("Inside: " + shownName (*node));
        return;
    }

    // Built-in plug-ins open in their editor panels; hosted ones in their own windows.
    if (auto* plugin = node->asPluginNode(); plugin != nullptr && plugin->internalType.isEmpty())
    {
        auto* p = plugin->getPlugin();
        if (p == nullptr)
            return;

        if (! isLoaded (*p))
        {
            setStatus ("Loading " + node->name + "...");
            // The id and a copy of the name are passed instead of the node, because the node may
            // be deleted before the first check runs.
            openWindowWhenLoaded (this, node->getId(), p, node->name);
            return;
        }

        p->windowState.showWindowExplicitly();
    }
}

void MainComponent::canvasEdited (CompositionNode*) { pushUndoSnapshot(); }

void MainComponent::nodePickerRequested (juce::Point<float> position) { showCanvasNodePicker (position, false, 0); }

//==============================================================================
void MainComponent::deleteNodes (CompositionNode* node)
{
    // A null node, or one that the project does not return under its own id, is left alone.
    if (node == nullptr || project->findNode (node->getId()) != node)
        return;

    // The context menu leaves out Delete for the Mixer; this test keeps the rule for callers that
    // do not come through that menu.
    if (isMixer (node))
    {
        setStatus ("Cannot delete the Mixer node");
        return;
    }

    if (node->getType() == NodeType::group)
    {
        if (auto* group = dynamic_cast<GroupNode*> (node))
        {
            // This is a copy of the ids, so the loop does not depend on the group's own list while
            // its children are being deleted.
            const auto children = group->getChildIds();

            for (const auto& childId : children)
                if (auto* child = project->findNode (juce::Uuid (childId)))
                {
                    // Clearing the group id makes the recursive call skip the search for a
                    // containing group, which is about to be deleted itself.
                    child->groupId.clear();
                    deleteNodes (child);
                }
        }
    }

    // A node inside a group is struck from that group's child list, so that no id of a deleted
    // node stays behind. The first group that contains it ends the search.
    if (node->groupId.isNotEmpty())
        for (const auto& n : project->getNodes())
            if (auto* group = dynamic_cast<GroupNode*> (n.get());
                group != nullptr && group->containsChild (node->getId().toString()))
            {
                group->removeChild (node->getId().toString());
                break;
            }

    // The inhibitor lives until the method returns, so the transport holds off rebuilding its
    // playback graph while the node is removed and the bridges are made. Without an edit there is
    // nothing to hold off.
    std::unique_ptr<engine::TransportControl::ReallocationInhibitor> inhibitor;
    if (auto* edit = project->getEdit())
        inhibitor = std::make_unique<engine::TransportControl::ReallocationInhibitor> (edit->getTransport());

    // Neighbours are collected now because the node's connection lists go with it. Each neighbour
    // is kept once, even if several cables join it to this node; otherwise the bridging below
    // would try the same pair repeatedly.
    std::vector<CompositionNode*> upstream, downstream;

    for (const auto& c : node->inputConnections)
        if (auto* source = project->findNode (c.sourceId);
            source != nullptr && std::find (upstream.begin(), upstream.end(), source) == upstream.end())
            upstream.push_back (source);

    for (const auto& c : node->outputConnections)
        if (auto* target = project->findNode (c.targetId);
            target != nullptr && std::find (downstream.begin(), downstream.end(), target) == downstream.end())
            downstream.push_back (target);

    // The closing messages need the name after the project has removed the node, when the pointer
    // must no longer be used.
    const auto name = node->name;
    const auto nodeId = node->getId();

    // Forget the node first, so that the bridges find free ports and channels.
    if (mixerNode != nullptr)
        for (const auto& c : mixerNode->inputConnections)
            if (c.sourceId == nodeId)
                mixerNode->removeChannelState (c.targetPort);

    // The canvas component refers to the node, so it goes before the project lets the node go.
    canvas->removeNodeComponent (node);
    project->removeNode (node);

    // Bridge the gap: every feeder reaches every node it fed through the deleted one.
    for (auto* u : upstream)
        for (auto* d : downstream)
        {
            // Only matching signal types are joined, and a node that both fed the deleted one and
            // was fed by it is not connected to itself. Two feeders and two targets give up to
            // four bridges.
            if (u == d || u->getOutputType() != d->getInputType())
                continue;

            // Any connection from u to d counts, whichever ports it uses, so a pair that already
            // had a direct cable gets no second one.
            const auto alreadyConnected = std::any_of (u->outputConnections.begin(), u->outputConnections.end(),
                                                       [d] (const Connection& c) { return c.targetId == d->getId(); });
            if (alreadyConnected)
                continue;

            if (isMixer (d))
            {
                if (u->asPluginNode() != nullptr)
                    connectToMixer (u);
            }
            else
            {
                addWiredConnection (u, 0, d, 0);
            }
        }

    // Taken after the bridging, so that the snapshot holds the removal together with the new
    // cables.
    pushUndoSnapshot();
    setStatus ("Deleted: " + name);
    announce (name + " deleted");
    resized();
}

//==============================================================================
juce::PopupMenu MainComponent::buildOutputMenu (const CompositionNode& node) const
{
    juce::PopupMenu menu;
    constexpr int maxDevicePairs = 8, maxExtraPairs = 16;

    // An empty menu means there is no choice to offer; buildNodeContextMenu then leaves out its
    // Output entry.
    if (! project->hasMultipleOutputs() || isMixer (&node) || node.getOutputType() != portAudio)
        return menu;

    const auto addPairs = [this] (juce::PopupMenu& m, int base, int current)
    {
        // Output 0 is listed even when it is not reported as available, so the list always has an
        // entry; outputs 1 to 7 must be available.
        for (int o = 0; o < maxDevicePairs; ++o)
            if (o == 0 || project->isOutputPairAvailable (o))
                m.addItem (base + o, project->getOutputPairName (o), true, o == current);
    };

    const auto* plugin = node.asPluginNode();
    const auto extra = plugin != nullptr ? std::min (plugin->getExtraOutputPairCount(), maxExtraPairs) : 0;

    if (extra > 0)
    {
        // Each pair has a block of 16 ids and uses at most 8 of them, so blocks cannot overlap:
        // pair 2 with output 3 is 100 + 32 + 3 = 135. The highest possible id is 100 + 256 + 7 =
        // 363.
        for (int p = 0; p <= extra; ++p)
        {
            juce::PopupMenu pairMenu;
            const auto found = plugin->pairOutputs.find (p);
            // Pair 0 takes its tick from outputBus. An extra pair with no entry in pairOutputs
            // shows output 0 as its current one.
            const auto current = p == 0 ? node.outputBus : (found != plugin->pairOutputs.end() ? found->second : 0);
            addPairs (pairMenu, 100 + 16 * p, current);
            menu.addSubMenu (p == 0 ? juce::String ("Main out") : "Pair " + formatOutputPairChannels (p), pairMenu);
        }
    }
    else
    {
        addPairs (menu, 100, node.outputBus);
    }

    return menu;
}

// Offers what applies to the node at the moment of the call. A node without a component on the
// canvas gets an empty menu.
juce::PopupMenu MainComponent::buildNodeContextMenu (const CompositionNode& node) const
{
    juce::PopupMenu menu;
    auto* component = canvas->findNodeComponent (&node);
    if (component == nullptr)
        return menu;

    menu.addItem (1, "Connect");
    // The project's one Mixer stays: it is never offered for deletion.
    if (! isMixer (&node))
        menu.addItem (2, "Delete");
    menu.addItem (3, "Disconnect");

    const auto* plugin = node.asPluginNode();
    const auto* transformer = dynamic_cast<const Transformer*> (&node);

    // The tick means bypassed. A transformer stores the opposite, enabled, so its flag is negated.
    // Plug-ins without the effect flag do not get this entry.
    if (transformer != nullptr || (plugin != nullptr && plugin->effect))
        menu.addItem (10, "Bypass", true, transformer != nullptr ? ! transformer->enabled : plugin->isBypassed());

    // The canvas is asked for a plan first, so the entry appears only when the node lies over a
    // cable that can take it.
    if (auto* cable = canvas->findCableUnderNode (component);
        cable != nullptr && canvas->planCableInsertion (component, cable).possible)
        menu.addItem (11, "Insert into Cable");

    if (canvas->getConnectionsOf (component).singleTypeChain)
        menu.addItem (12, "Remove from Chain");

    if (auto output = buildOutputMenu (node); output.getNumItems() > 0)
    {
        menu.addSeparator();
        menu.addSubMenu ("Output", output);
    }

    auto replace = buildReplaceMenu (node);
    if (replace.getNumItems() > 0)
    {
        menu.addSeparator();
        menu.addSubMenu ("Replace with...", replace);
    }

    return menu;
}

void MainComponent::nodeContextMenuRequested (CompositionNode* node)
{
    if (node == nullptr)
        return;

    auto* component = canvas->findNodeComponent (node);
    if (component == nullptr)
        return;

    auto menu = std::make_shared<juce::PopupMenu> (buildNodeContextMenu (*node));
    // Collected as the menu opens and kept by the callback, so that a replacement is resolved
    // against these lists and not against a later state of the catalogue.
    const auto lists = std::make_shared<CataloguePluginLists> (collectPluginLists());

    menu->showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (component),
        [safe = juce::WeakReference<MainComponent> (this), id = node->getId(), menu, lists] (int result)
        {
            // A result of 0 means that the menu was closed without a choice.
            if (safe == nullptr || result <= 0)
                return;

            auto* self = safe.get();
            // The node may have been deleted while the menu was open, so it is found again by id
            // and not captured as a pointer.
            auto* n = self->project->findNode (id);
            if (n == nullptr)
                return;

            switch (result)
            {
                case 1: self->connectNodeRequested (n); return;
                case 2: self->deleteNodes (n); return;
                case 3: self->disconnectNodeRequested (n); return;
                case 11:
                    // The component and the cable are looked up again, since the canvas may have
                    // changed after the menu was built.
                    if (auto* c = self->canvas->findNodeComponent (n))
                        if (auto* cable = self->canvas->findCableUnderNode (c))
                            self->canvas->insertNodeIntoCable (c, cable);
                    return;
                case 12:
                    if (auto* c = self->canvas->findNodeComponent (n))
                        self->canvas->liftNodeOutOfChain (c);
                    return;
                case 10:
                {
                    // Holds the state after the switch, so that the status text names what now
                    // applies.
                    bool bypassed = false;
                    if (auto* t = dynamic_cast<Transformer*> (n))
                    {
                        t->enabled = ! t->enabled;
                        bypassed = ! t->enabled;
                    }
                    else if (auto* p = n->asPluginNode())
                    {
                        p->setBypassed (! p->isBypassed());
                        bypassed = p->isBypassed();
                    }
                    if (auto* c = self->canvas->findNodeComponent (n))
                        c->repaint();
                    self->setStatus ((bypassed ? "Bypassed: " : "Active: ") + shownName (*n));
                    self->pushUndoSnapshot();
                    return;
                }
                default:
                    if (result >= 5000)
                        self->replaceNode (n, result, *lists);
                    return;
            }
        });
}

} // namespace kalvo
