/*
 * Builds the popup menu for a node's card, carries out the entry chosen from it, and decides what
 * a double click on the card opens. Building the menu only reads the node, the project and the
 * canvas. The choice comes back as an integer id, so the ids given while building must agree with
 * those tested in applyMenuChoice. A double click enters a group or shows a hosted plug-in's
 * window, waiting through delayed checks while the instance is still missing. Menu results and
 * checks arrive later, so both carry the node's id and a weak reference to this object and look
 * the node up again.
 */
#include "ui/window/NodeContextMenu.h"

#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "composition/nodes/PortType.h"
#include "composition/transformers/Transformer.h"
#include "core/project/KalvoProject.h"
#include "core/routing/OutputRouting.h"
#include "engine/plugins/ExternalPlugin.h"
#include "ui/main/NodeNaming.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/ConnectionActions.h"
#include "ui/window/NodeAdding.h"
#include "ui/window/NodeDeletion.h"
#include "ui/window/NodeReplacement.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

namespace kalvo
{

namespace
{

// A plug-in that is not an ExternalPlugin has no separate instance to wait for and counts as
// loaded at once; an external one counts only when its instance exists.
bool isLoaded (engine::Plugin& plugin)
{
    auto* external = kindCast<engine::ExternalPlugin> (&plugin);
    return external == nullptr || external->getAudioPluginInstance() != nullptr;
}
} // namespace

NodeContextMenu::NodeContextMenu (CanvasGraph& g, Actions a, UndoController& u, StatusSink& s)
    : graph (g), project (g.getProject()), canvas (g.getCanvas()), actions (a), undo (u), status (s)
{
    canvas.addListener (this);
}

// Pending load checks are dropped before the listener is removed, so none is left waiting on an
// object that is going away.
NodeContextMenu::~NodeContextMenu()
{
    delayedCalls.cancelAll();
    canvas.removeListener (this);
}

//==============================================================================
void NodeContextMenu::nodeDoubleClicked (CompositionNode* node)
{
    if (node == nullptr || CanvasGraph::isMixer (node))
        return;

    if (node->getType() == NodeType::group)
    {
        canvas.enterGroupView (node->getId().toString());
        status.setStatus ("Inside: " + shownName (*node));
        return;
    }

    // Built-in plug-ins open in their editor panels; hosted ones in their own windows.
    if (auto* plugin = node->asPluginNode(); plugin != nullptr && plugin->internalType.isEmpty())
    {
        auto* p = plugin->getPlugin();
        if (p == nullptr)
            return;

        // A window is shown only for a loaded instance; until then the status line tells the user
        // about the wait and the delayed checks take over.
        if (! isLoaded (*p))
        {
            status.setStatus ("Loading " + node->name + "...");
            openWindowWhenLoaded (node->getId(), p, node->name);
            return;
        }

        p->windowState.showWindowExplicitly();
    }
}

// The check is a shared function that schedules itself again. With 500 ms and five attempts it
// runs at about 500, 1000, 1500, 2000 and 2500 ms; the first one to find the instance shows the
// window, and the fifth reports the failure.
void NodeContextMenu::openWindowWhenLoaded (const juce::Uuid& nodeId, engine::Plugin::Ptr plugin,
                                            const juce::String& name)
{
    const juce::WeakReference<NodeContextMenu> safe (this);
    auto attempts = std::make_shared<int> (0);
    auto check = std::make_shared<std::function<void()>>();
    // The function refers to itself weakly: a strong pointer inside its own captures would form a
    // cycle and never be freed.
    const std::weak_ptr<std::function<void()>> self = check;

    *check = [safe, nodeId, plugin, name, attempts, self]
    {
        if (safe == nullptr)
            return;

        // The node deleted or its plug-in replaced meanwhile: nothing to open.
        auto* node = safe->project.findNode (nodeId);
        auto* pluginNode = node != nullptr ? node->asPluginNode() : nullptr;

        if (pluginNode == nullptr || pluginNode->getPlugin() != plugin.get())
            return;

        if (isLoaded (*plugin))
        {
            plugin->windowState.showWindowExplicitly();
            safe->status.setStatus ("Ready");
            return;
        }

        // The count goes up before the comparison, so attempts 1 to 4 schedule another check and
        // attempt 5 falls through to the error below.
        if (++*attempts < pluginLoadCheckAttempts)
        {
            // The lock succeeds because the call now running holds the function; the new call
            // takes over that ownership.
            if (auto next = self.lock())
                safe->delayedCalls.callAfter (pluginLoadCheckIntervalMs, [next] { (*next)(); });
            return;
        }

        auto* external = kindCast<engine::ExternalPlugin> (plugin.get());
        const auto error = external != nullptr ? external->getLoadError() : juce::String();
        safe->status.setStatus (name + ": " + (error.isNotEmpty() ? error : juce::String ("Plugin failed to load")));
    };

    // The scheduled call holds the check until its last attempt.
    delayedCalls.callAfter (pluginLoadCheckIntervalMs, [check] { (*check)(); });
}

//==============================================================================
juce::PopupMenu NodeContextMenu::buildOutputMenu (const CompositionNode& node) const
{
    juce::PopupMenu menu;
    constexpr int maxDevicePairs = 8, maxExtraPairs = 16;

    // An empty menu tells buildNodeContextMenu to leave the Output entry out: there is nothing to
    // choose with one output pair, for the Mixer, or for a node whose output is not audio.
    if (! project.hasMultipleOutputs() || CanvasGraph::isMixer (&node) || node.getOutputType() != portAudio)
        return menu;

    // Device pair 0 is listed even when the project does not report it available; other
    // unavailable pairs are left out. Ids come from the pair's index and not its row, so a gap in
    // the list does not shift the ids after it.
    const auto addPairs = [this] (juce::PopupMenu& m, int base, int current)
    {
        for (int o = 0; o < maxDevicePairs; ++o)
            if (o == 0 || project.isOutputPairAvailable (o))
                m.addItem (base + o, project.getOutputPairName (o), true, o == current);
    };

    const auto* plugin = node.asPluginNode();
    // At most 8 device pairs fit within the 16 ids of each plug-in pair, and at most 16 extra
    // pairs are shown. The highest id is thus 100 + 16 * 16 + 7 = 363, inside the range
    // applyMenuChoice accepts.
    const auto extra = plugin != nullptr ? std::min (plugin->getExtraOutputPairCount(), maxExtraPairs) : 0;

    if (extra > 0)
    {
        // Runs to extra inclusive because index 0 is the main output: two extra pairs give three
        // submenus.
        for (int p = 0; p <= extra; ++p)
        {
            juce::PopupMenu pairMenu;
            const auto found = plugin->pairOutputs.find (p);
            // The main pair's choice is kept in outputBus and the extra ones in pairOutputs; an
            // extra pair without an entry there is ticked at device pair 0.
            const auto current = p == 0 ? node.outputBus : (found != plugin->pairOutputs.end() ? found->second : 0);
            addPairs (pairMenu, firstOutputId + outputIdsPerPair * p, current);
            menu.addSubMenu (p == 0 ? juce::String ("Main out") : "Pair " + formatOutputPairChannels (p), pairMenu);
        }
    }
    else
    {
        addPairs (menu, firstOutputId, node.outputBus);
    }

    menu.addSeparator();
    menu.addItem (muteSendsOnAuxOutId, "Mute FX sends on aux out", true, node.sendsFollowOutput);
    return menu;
}

juce::PopupMenu NodeContextMenu::buildNodeContextMenu (const CompositionNode& node) const
{
    juce::PopupMenu menu;
    auto* component = canvas.findNodeComponent (&node);
    if (component == nullptr)
        return menu;

    menu.addItem (1, "Connect");
    // The project's one Mixer stays: it is never offered for deletion.
    if (! CanvasGraph::isMixer (&node))
        menu.addItem (2, "Delete");
    menu.addItem (3, "Disconnect");
    menu.addItem (4, "Edit");

    const auto* plugin = node.asPluginNode();
    const auto* transformer = kindCast<Transformer> (&node);

    // The tick means bypassed, so a transformer's enabled flag is inverted. Without a transformer
    // the condition guarantees a plug-in, which makes the dereference valid.
    if (transformer != nullptr || (plugin != nullptr && plugin->effect))
        menu.addItem (10, "Bypass", true, transformer != nullptr ? ! transformer->enabled : plugin->isBypassed());

    // Offered only when a cable lies under the card and the canvas's plan says the insertion is
    // possible.
    if (auto* cable = canvas.findCableUnderNode (component);
        cable != nullptr && canvas.planCableInsertion (component, cable).possible)
        menu.addItem (11, "Insert into Cable");

    if (canvas.getConnectionsOf (component).singleTypeChain)
        menu.addItem (12, "Remove from Chain");

    if (auto output = buildOutputMenu (node); output.getNumItems() > 0)
    {
        menu.addSeparator();
        menu.addSubMenu ("Output", output);
    }

    auto replace = actions.replacement.buildReplaceMenu (node);
    if (replace.getNumItems() > 0)
    {
        menu.addSeparator();
        menu.addSubMenu ("Replace with...", replace);
    }

    return menu;
}

void NodeContextMenu::nodeContextMenuRequested (CompositionNode* node)
{
    if (node == nullptr)
        return;

    auto* component = canvas.findNodeComponent (node);
    if (component == nullptr)
        return;

    // The menu and the plug-in lists are shared with the callback, so they last until the user
    // chooses. A replacement is then resolved with the lists collected when the menu opened.
    auto menu = std::make_shared<juce::PopupMenu> (buildNodeContextMenu (*node));
    const auto lists = std::make_shared<CataloguePluginLists> (actions.adding.collectPluginLists());

    menu->showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (component),
        [safe = juce::WeakReference<NodeContextMenu> (this), id = node->getId(), menu, lists] (int result)
        {
            // A result of 0 means the menu was dismissed without a choice.
            if (safe != nullptr && result > 0)
                safe->applyMenuChoice (id, result, *lists);
        });
}

// The node may have been deleted while the menu was open, hence the lookup by id. Fixed entries
// have their own cases; the default case splits the rest by range, 100 to 999 for outputs and 5000
// upwards for replacements.
void NodeContextMenu::applyMenuChoice (const juce::Uuid& nodeId, int result, const CataloguePluginLists& lists)
{
    auto* n = project.findNode (nodeId);
    if (n == nullptr)
        return;

    switch (result)
    {
        case 1: actions.connections.connectNodeRequested (n); return;
        case 2: actions.deletion.deleteNode (n); return;
        case 3: actions.connections.disconnectNodeRequested (n); return;
        case 4:
            // As a double click on the card: the editor, a group's inside or the plug-in's window.
            if (auto* c = canvas.findNodeComponent (n))
                canvas.nodeDoubleClicked (c);
            return;
        case 10: toggleBypass (*n); return;
        case 11:
            // The card and cable are found afresh, since the canvas may have changed since the
            // menu was built; if either is gone, nothing happens.
            if (auto* c = canvas.findNodeComponent (n))
                if (auto* cable = canvas.findCableUnderNode (c))
                    canvas.insertNodeIntoCable (c, cable);
            return;
        case 12:
            if (auto* c = canvas.findNodeComponent (n))
                canvas.liftNodeOutOfChain (c);
            return;
        case muteSendsOnAuxOutId:
            project.setSendsFollowOutput (n, ! n->sendsFollowOutput);
            undo.pushUndoSnapshot();
            return;
        default:
            if (result >= firstOutputId && result < firstOutputId + outputIdRange)
                chooseOutput (*n, result - firstOutputId);
            else if (result >= 5000)
                actions.replacement.replaceNode (n, result, lists);
            return;
    }
}

// Reverses the id arithmetic of buildOutputMenu. Menu id 135 arrives as choice 35: 35 / 16 = 2 is
// the plug-in's second extra pair and 35 % 16 = 3 is device pair 3.
void NodeContextMenu::chooseOutput (CompositionNode& n, int choice)
{
    // Pair 0 is the node's main output; a plug-in's extra pairs follow (16 ids each).
    project.setNodeOutputRouting (&n, choice / outputIdsPerPair, choice % outputIdsPerPair);

    if (auto* c = canvas.findNodeComponent (&n))
        c->repaint();

    undo.pushUndoSnapshot();
}

// Transformers store enabled and plug-ins store bypassed, so the new state is brought to one flag
// for the status text. The undo snapshot comes last, after the change it has to record.
void NodeContextMenu::toggleBypass (CompositionNode& n)
{
    bool bypassed = false;

    if (auto* t = kindCast<Transformer> (&n))
    {
        t->enabled = ! t->enabled;
        bypassed = ! t->enabled;
    }
    else if (auto* p = n.asPluginNode())
    {
        p->setBypassed (! p->isBypassed());
        bypassed = p->isBypassed();
    }

    if (auto* c = canvas.findNodeComponent (&n))
        c->repaint();

    if (onNodeChanged)
        onNodeChanged();

    status.setStatus ((bypassed ? "Bypassed: " : "Active: ") + shownName (n));
    undo.pushUndoSnapshot();
}

} // namespace kalvo
