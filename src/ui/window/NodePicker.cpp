#include "ui/window/NodePicker.h"

#include "composition/nodes/NodeType.h"
#include "core/project/KalvoProject.h"
#include "ui/main/NodePalette.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/NodeAdding.h"

namespace kalvo
{

NodePicker::NodePicker (juce::Component& w, CanvasGraph& g, NodeAdding& a)
    : window (w), graph (g), project (g.getProject()), canvas (g.getCanvas()), adding (a)
{
    canvas.addListener (this);
    canvas.onNodePaletteRequested = [this] (bool find) { openNodePalette (find ? findMode : addMode); };
}

NodePicker::~NodePicker()
{
    canvas.onNodePaletteRequested = nullptr;
    canvas.removeListener (this);
}

//==============================================================================
NodeCatalogue::Options NodePicker::catalogueOptions() const
{
    NodeCatalogue::Options options;
    const auto groupId = canvas.getCurrentGroupId();
    options.insideGroup = groupId.isNotEmpty();

    for (const auto& node : project.getNodes())
        if (node->groupId == groupId && options.insideGroup)
        {
            options.groupHasInput |= node->getType() == NodeType::groupInput;
            options.groupHasOutput |= node->getType() == NodeType::groupOutput;
        }

    int groupable = 0;
    for (auto* c : canvas.getSelection())
        if (auto* n = c->getNode(); n != nullptr && ! CanvasGraph::isMixer (n) && n->getType() != NodeType::group)
            ++groupable;

    options.offerGroupSelection = groupable >= 2;
    return options;
}

void NodePicker::showCanvasNodePicker (juce::Point<float> position, bool usePalette, int mode)
{
    const auto known = adding.knownPlugins();
    const auto lists = NodeCatalogue::collectPluginLists (known);
    const auto menu = std::make_shared<juce::PopupMenu> (NodeCatalogue::build (catalogueOptions(), known, lists));
    juce::WeakReference<NodePicker> safe (this);

    if (! usePalette)
    {
        menu->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&canvas).withMousePosition(),
                             [safe, position, lists, menu] (int id)
                             {
                                 if (safe != nullptr)
                                     safe->adding.addCatalogueItem (id, position, lists);
                             });
        return;
    }

    auto addEntries = NodeCatalogue::flattenMenuToEntries (*menu, {});
    std::vector<PaletteEntry> findEntries;
    std::vector<juce::Uuid> nodeIds;

    for (const auto& c : canvas.getNodeComponents())
        if (auto* node = c->getNode(); node != nullptr && c->isVisible())
        {
            nodeIds.push_back (node->getId());
            findEntries.push_back (
                { (int) nodeIds.size(), node->displayName.isNotEmpty() ? node->displayName : node->name,
                  node->name + " / " + juce::String ((int) node->inputConnections.size()) + " inputs / "
                      + juce::String ((int) node->outputConnections.size()) + " connections" });
        }

    auto palette = std::make_unique<NodePalette> (std::move (addEntries), std::move (findEntries), mode,
                                                  [safe, position, lists, nodeIds] (int id, bool isFind)
                                                  {
                                                      if (safe == nullptr)
                                                          return;

                                                      if (isFind)
                                                          safe->runFind (id, nodeIds);
                                                      else
                                                          safe->adding.addCatalogueItem (id, position, lists);
                                                  });

    auto* raw = palette.get();
    const auto w = window.getWidth(), h = window.getHeight();
    raw->setSize (juce::jlimit (300, 520, w - 40), juce::jlimit (260, 420, h - 80));
    auto& box =
        juce::CallOutBox::launchAsynchronously (std::move (palette), { (w - 1) / 2, (h - 1) / 2, 1, 1 }, &window);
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

juce::PopupMenu NodePicker::buildSelectorMenu (int which) const
{
    // The toolbar's selectors: the catalogue's module, instrument or effect part.
    const auto known = adding.knownPlugins();
    const auto lists = NodeCatalogue::collectPluginLists (known);
    const auto catalogue = NodeCatalogue::build (catalogueOptions(), known, lists);
    juce::PopupMenu menu;

    if (which == 2)
        if (auto* node = findSelectorTarget (which))
            menu.addSectionHeader ("Add Effect for: " + node->name);

    for (juce::PopupMenu::MenuItemIterator it (catalogue); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu == nullptr)
            continue;

        const auto isInstruments = item.text == "Instruments", isEffects = item.text == "Effects";
        const auto wanted = which == 1 ? isInstruments : which == 2 ? isEffects : ! isInstruments && ! isEffects;

        if (! wanted)
            continue;

        // Modules: each part of the catalogue is a headed section of the one menu.
        if (which == 0)
        {
            menu.addSeparator();
            menu.addSectionHeader (item.text);
        }

        for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
            menu.addItem (sub.getItem());
    }

    if (which == 1 && lists.instrumentNames.isEmpty())
        menu.addItem (NodeCatalogue::scanForPlugins, "No instruments found - Scan for plugins");

    if (which != 0)
    {
        menu.addSeparator();
        menu.addItem (NodeCatalogue::scanForPlugins, "Scan for Plugins...");
    }

    return menu;
}

void NodePicker::showSelectorMenu (int which, juce::Component& target)
{
    const auto lists = adding.collectPluginLists();
    auto menu = std::make_shared<juce::PopupMenu> (buildSelectorMenu (which));
    auto* joined = findSelectorTarget (which);
    const auto joinedId = joined != nullptr ? joined->getId() : juce::Uuid::null();
    menu->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                         [safe = juce::WeakReference<NodePicker> (this), lists, menu, joinedId] (int id)
                         {
                             if (safe != nullptr)
                                 safe->adding.addFromSelector (id, lists, joinedId);
                         });
}

CompositionNode* NodePicker::findSelectorTarget (int which) const
{
    auto* selected = canvas.getPrimarySelection();
    auto* node = selected != nullptr ? selected->getNode() : nullptr;

    if (node == nullptr || which == 0 || (which == 2 && ! NodeAdding::takesEffectAfter (*node)))
        return nullptr;

    return node;
}

NodePalette* NodePicker::findOpenPalette() const
{
    for (auto* child : window.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            for (auto* inner : box->getChildren())
                if (auto* palette = dynamic_cast<NodePalette*> (inner))
                    return palette;

    return nullptr;
}

void NodePicker::openNodePalette (int mode)
{
    if (auto* open = findOpenPalette())
    {
        open->setMode (mode);
        return;
    }

    if (bringCanvasIntoView)
        bringCanvasIntoView();

    showCanvasNodePicker (graph.getNewNodePosition(), true, mode);
}

void NodePicker::runFind (int id, const std::vector<juce::Uuid>& nodeIds)
{
    if (id <= 0 || id > (int) nodeIds.size())
        return;

    for (const auto& c : canvas.getNodeComponents())
        if (c->isVisible() && c->getNode() != nullptr && c->getNode()->getId() == nodeIds[(size_t) id - 1])
        {
            canvas.selectOnly (c.get());
            canvas.fitSelection();
            canvas.grabKeyboardFocus();
            return;
        }
}

} // namespace kalvo
