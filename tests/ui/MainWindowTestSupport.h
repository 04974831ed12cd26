#pragma once

#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"
#include "ui/MainComponent.h"
#include "ui/main/NodeCatalogue.h"
#include "ui/window/AppDialogs.h"
#include "ui/window/AppearanceActions.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/ClipboardActions.h"
#include "ui/window/CommandActions.h"
#include "ui/window/ConnectionActions.h"
#include "ui/window/EditorPanelHost.h"
#include "ui/window/GroupActions.h"
#include "ui/window/LiveInput.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/NodeAdding.h"
#include "ui/window/NodeContextMenu.h"
#include "ui/window/NodeDeletion.h"
#include "ui/window/NodePicker.h"
#include "ui/window/NodeReplacement.h"
#include "ui/window/PatchImport.h"
#include "ui/window/PreferencesController.h"
#include "ui/window/PresetActions.h"
#include "ui/window/ProjectFiles.h"
#include "ui/window/RecentProjects.h"
#include "ui/window/RecoveryController.h"
#include "ui/window/SampleNodes.h"
#include "ui/window/TuningActions.h"
#include "ui/window/UndoController.h"
#include "ui/window/WorkspaceLayout.h"

#include "UiTestHelpers.h"
#include "support/KeyEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace kalvo::test
{

/** A real main component on the engine's own devices (the JACK dummy server under the suite). */
class MainWindowTest : public ::testing::Test
{
public:
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent> (juce::File());

    KalvoProject& project() { return main->getProject(); }
    NodeCanvas& canvas() { return main->getCanvas(); }
    MixerNode& mixer() { return *main->getGraph().getMixerNode(); }

    /** Adds a catalogue item and returns the node it added (the newest node), or null. */
    CompositionNode* add (int catalogueId, juce::Point<float> at = { 200.0f, 200.0f })
    {
        const auto before = project().getNodes().size();
        main->getNodeAdding().addCatalogueItem (catalogueId, at, {});
        if (project().getNodes().size() == before)
            return nullptr;

        // Plug-in loaders add the node themselves, so the newest is not always last.
        CompositionNode* newest = nullptr;
        for (const auto& n : project().getNodes())
            if (known.count (n->getId().toString()) == 0)
                newest = n.get();
        for (const auto& n : project().getNodes())
            known.insert (n->getId().toString());
        return newest;
    }

    /** The newest node of the type that came after the fixture started. */
    CompositionNode* newestOfType (NodeType::Code type)
    {
        CompositionNode* found = nullptr;
        for (const auto& n : project().getNodes())
            if (n->getType() == type && known.count (n->getId().toString()) == 0)
                found = n.get();
        return found;
    }

    void SetUp() override
    {
        for (const auto& n : project().getNodes())
            known.insert (n->getId().toString());
    }

    static bool connected (const CompositionNode& source, int sourcePort, const CompositionNode& target, int targetPort)
    {
        const auto inSource = std::any_of (source.outputConnections.begin(), source.outputConnections.end(),
                                           [&] (const Connection& c) {
                                               return c.targetId == target.getId() && c.sourcePort == sourcePort
                                                      && c.targetPort == targetPort;
                                           });
        const auto inTarget = std::any_of (target.inputConnections.begin(), target.inputConnections.end(),
                                           [&] (const Connection& c) {
                                               return c.sourceId == source.getId() && c.sourcePort == sourcePort
                                                      && c.targetPort == targetPort;
                                           });
        return inSource && inTarget;
    }

    bool hasCable (const CompositionNode& source, int sourcePort, const CompositionNode& target, int targetPort)
    {
        for (const auto& cable : canvas().getCables())
            if (cable->getSource() != nullptr && cable->getSource()->getNode() == &source
                && cable->getDestination() != nullptr && cable->getDestination()->getNode() == &target
                && cable->getSourcePort() == sourcePort && cable->getDestinationPort() == targetPort)
                return true;
        return false;
    }

    CompositionNode* findByName (const juce::String& name)
    {
        for (const auto& n : project().getNodes())
            if (n->name == name)
                return n.get();
        return nullptr;
    }

    std::set<juce::String> known;
};

/** The window on the desktop at 1400 x 900, driven through its peer as a person drives it. */
class MainWindowOnDesktopTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display (xvfb-run)";

        ignoreXErrorsAsTheApplicationDoes();
        showWindow();
        pumpUntil ([this] { return main->getPeer() != nullptr && main->isShowing(); });
        ASSERT_NE (main->getPeer(), nullptr);
    }

    /** Puts the main component on the desktop, as a window of its own. */
    virtual void showWindow()
    {
        main->setBounds (0, 0, 1400, 900);
        main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        main->setVisible (true);
        main->toFront (true);
    }

    juce::Point<float> centreOf (juce::Component& target)
    {
        return main->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    }

    void mouse (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // The keys held come from the keyboard's state, as the peer's own events leave it.
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        time += 30;
        main->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, 1.0f, 0.0f, time);
    }

    void click (juce::Component& target, juce::ModifierKeys extra = {})
    {
        const auto at = centreOf (target);
        mouse (at, extra.withoutMouseButtons());
        mouse (at, extra.withFlags (juce::ModifierKeys::leftButtonModifier));
        mouse (at, extra.withoutMouseButtons());
        time += 500; // no double-click with the next one
    }

    /** A key as X11 delivers it through the peer (see support/KeyEvents.h). */
    void key (int code, int modifiers = 0) { pressX11Key (*main->getPeer(), code, juce::ModifierKeys (modifiers)); }

    juce::int64 time = juce::Time::currentTimeMillis();
};

} // namespace kalvo::test
