#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "core/host/KalvoEngine.h"
#include "ui/KalvoMenuModel.h"
#include "ui/commands/MenuContents.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/song/SongView.h"
#include "ui/panels/MixerPanel.h"
#include "ui/panels/PresetBrowserPanel.h"
#include "ui/window/SidePanels.h"
#include "ui/window/SongWorkspace.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int ctrl = juce::ModifierKeys::commandModifier;

/** The enabled state and key text of each item of a popup menu, by id (submenus included). */
std::map<int, juce::PopupMenu::Item> itemsOf (const juce::PopupMenu& menu)
{
    std::map<int, juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID != 0)
            items[it.getItem().itemID] = it.getItem();
    return items;
}

/** The popup window that a menu bar opened: the newest showing desktop component other than the main one. */
juce::Component* findOpenPopup (const juce::Component& main)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != &main && c->isShowing())
            return c;
    return nullptr;
}
/** Opens a menu of the bar and returns its popup window, or null. A popup stays open only while
    the application has the focus, and a loaded machine can close it before it is seen: take the
    focus, open the menu, and open it again if it closed. */
juce::Component* openMenuFromTheBar (MainComponent& main, int index)
{
    constexpr int popupOpenMs = 2000;
    auto& bar = main.getMenuBar();
    juce::Component* popup = nullptr;
    for (int attempt = 0; attempt < 5 && popup == nullptr; ++attempt)
    {
        bar.showMenu (-1);
        pumpUntil (
            [&]
            {
                main.toFront (true);
                return juce::Process::isForegroundProcess();
            });
        main.grabKeyboardFocus();
        flushMessages();
        bar.showMenu (index);
        // A popup that closed at once is not coming: open it again.
        pumpUntil (
            [&]
            {
                popup = findOpenPopup (main);
                return popup != nullptr;
            },
            popupOpenMs);
    }
    return popup;
}

/** The first child of that class inside c, at any depth, whose title is the text. */
template <typename Type>
Type* findTitled (juce::Component& c, const juce::String& title)
{
    for (auto* child : c.getChildren())
    {
        if (auto* t = dynamic_cast<Type*> (child); t != nullptr && t->getTitle() == title)
            return t;
        if (auto* inner = findTitled<Type> (*child, title))
            return inner;
    }
    return nullptr;
}
} // namespace

TEST_F (MainWindowTest, MenuItemsRunTheirActionsAndFollowTheSelection)
{
    auto* model = main->getMenuModel();
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (main->getMenuBar().getModel(), model);
    EXPECT_EQ (model->getMenuBarNames(), juce::StringArray ({ "File", "Edit", "View", "Help" }));

    auto* first = add (NodeCatalogue::pattern);
    auto* second = add (NodeCatalogue::pattern, { 400.0f, 200.0f });
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    const auto firstId = first->getId(), secondId = second->getId();

    // Only the Mixer selected: nothing to cut, copy or delete.
    canvas().selectOnly (canvas().findNodeComponent (&mixer()));
    auto edit = itemsOf (model->getMenuForIndex (1, "Edit"));
    for (auto id : { 12, 13, 15, 16 })
        EXPECT_FALSE (edit[id].isEnabled) << id;
    EXPECT_TRUE (edit[10].isEnabled);
    EXPECT_EQ (edit[10].shortcutKeyDescription, juce::KeyPress ('z', ctrl, 0).getTextDescription());

    // Both patterns selected: Delete removes each of them, and Undo brings them back.
    canvas().selectOnly (canvas().findNodeComponent (first));
    canvas().addToSelection (canvas().findNodeComponent (second));
    edit = itemsOf (model->getMenuForIndex (1, "Edit"));
    EXPECT_TRUE (edit[15].isEnabled);
    EXPECT_TRUE (edit[18].isEnabled);

    model->menuItemSelected (MenuContents::deleteSelection, 1);
    EXPECT_EQ (project().findNode (firstId), nullptr);
    EXPECT_EQ (project().findNode (secondId), nullptr);
    EXPECT_NE (main->getGraph().getMixerNode(), nullptr);

    model->menuItemSelected (MenuContents::undo, 1);
    EXPECT_NE (project().findNode (firstId), nullptr);
    EXPECT_NE (project().findNode (secondId), nullptr);

    // View: zoom about the centre, the minimap switch and its text.
    const auto zoom = canvas().getZoom();
    model->menuItemSelected (MenuContents::zoomOut, 2);
    EXPECT_NEAR (canvas().getZoom(), zoom / 1.25f, 1.0e-4f);
    const auto minimap = canvas().isMinimapVisible();
    model->menuItemSelected (MenuContents::toggleMinimap, 2);
    EXPECT_NE (canvas().isMinimapVisible(), minimap);
    const auto view = itemsOf (model->getMenuForIndex (2, "View"));
    EXPECT_EQ (view.at (42).text, canvas().isMinimapVisible() ? "Hide Minimap" : "Show Minimap");

    // Arrangement View opens the song view and closes it again; an unknown id does nothing.
    model->menuItemSelected (MenuContents::arrangementView, 2);
    EXPECT_NE (main->getSong().getView(), nullptr);
    EXPECT_FALSE (canvas().isVisible());
    model->menuItemSelected (MenuContents::arrangementView, 2);
    EXPECT_EQ (main->getSong().getView(), nullptr);
    EXPECT_TRUE (canvas().isVisible());
    const auto nodes = project().getNodes().size();
    model->menuItemSelected (8, 0);
    EXPECT_EQ (project().getNodes().size(), nodes);
}

TEST_F (MainWindowTest, TheSettingsAndExportItemsOpenTheirWindows)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    ignoreXErrorsAsTheApplicationDoes();
    auto* model = main->getMenuModel();
    ASSERT_NE (model, nullptr);
    auto* pattern = add (NodeCatalogue::pattern);
    ASSERT_NE (pattern, nullptr);

    struct Case
    {
        int menuId; // 0: the keyboard command instead
        const char* title;
        bool selectPattern;
        const char* command = nullptr;
    };

    const Case cases[] = {
        { MenuContents::midiSettings, "MIDI Settings", false },
        { MenuContents::oscSettings, "OSC Settings", false },
        { 0, "OSC Settings", false, "oscSettings" },
        { MenuContents::pluginSettings, "Plugin Settings", false },
        { MenuContents::shortcutSettings, "Keyboard Shortcuts", false },
        { MenuContents::exportAudio, "Export Audio", false },
        { MenuContents::exportSelection, "Export Selection", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command != nullptr ? c.command : c.title);
        if (c.selectPattern)
            canvas().selectOnly (canvas().findNodeComponent (pattern));
        if (c.command != nullptr)
            EXPECT_TRUE (main->getCommands().runCommand (c.command));
        else
            model->menuItemSelected (c.menuId, 0);
        ASSERT_TRUE (pumpUntil ([&c] { return findDialog (c.title) != nullptr; }));
        EXPECT_FALSE (main->getStatus().contains ("not available yet"));
        findDialog (c.title)->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([&c] { return findDialog (c.title) == nullptr; }));
    }

    // Nothing selected: the selection export says what it needs and opens nothing.
    canvas().clearSelection();
    model->menuItemSelected (MenuContents::exportSelection, 1);
    EXPECT_EQ (main->getStatus(), "Export Selection: select the nodes to export first");
    EXPECT_EQ (findDialog ("Export Selection"), nullptr);
}

TEST_F (MainWindowTest, KeysGoThroughTheShortcutMapAndFollowARebinding)
{
    auto& shortcuts = main->getKeyboardShortcuts();
    const auto zoom = canvas().getZoom();

    EXPECT_TRUE (main->keyPressed (x11Key ('=', ctrl)));
    EXPECT_NEAR (canvas().getZoom(), zoom * 1.25f, 1.0e-4f);

    shortcuts.setKeyForCommand ("zoomIn", juce::KeyPress ('y', ctrl, 0));
    EXPECT_FALSE (main->keyPressed (x11Key ('=', ctrl)));
    EXPECT_TRUE (main->keyPressed (x11Key ('y', ctrl)));
    EXPECT_NEAR (canvas().getZoom(), zoom * 1.25f * 1.25f, 1.0e-4f);

    const auto view = itemsOf (main->getMenuModel()->getMenuForIndex (2, "View"));
    EXPECT_EQ (view.at (32).shortcutKeyDescription, juce::KeyPress ('y', ctrl, 0).getTextDescription());

    // A rebound Delete reaches the canvas's own key handling too.
    auto* pattern = add (NodeCatalogue::pattern);
    ASSERT_NE (pattern, nullptr);
    const auto id = pattern->getId();
    shortcuts.setKeyForCommand ("deleteNode", juce::KeyPress ('j', ctrl, 0));
    canvas().selectOnly (canvas().findNodeComponent (pattern));
    EXPECT_FALSE (canvas().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_NE (project().findNode (id), nullptr);
    EXPECT_TRUE (canvas().keyPressed (x11Key ('j', ctrl)));
    EXPECT_EQ (project().findNode (id), nullptr);

    // QWERTY note input takes plain letters: C no longer connects.
    shortcuts.setQwertyMode (true);
    EXPECT_EQ (main->getCommands().getCommandForKeyPress (juce::KeyPress ('c')), "");
    EXPECT_EQ (main->getCommands().getCommandForKeyPress (juce::KeyPress ('c', ctrl, 0)), "copy");
}

/** The main window on the desktop with the application's look, its menu bar showing. */
class MainWindowMenuBarTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display (xvfb-run)";

        MainWindowTest::SetUp();
        ignoreXErrorsAsTheApplicationDoes();
        look = std::make_unique<ScopedApplicationLook>();
        main->setBounds (0, 0, 1200, 800);
        main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        main->setVisible (true);
        waitUntilShown (*main);
    }

    void TearDown() override { look.reset(); }

    std::unique_ptr<ScopedApplicationLook> look;
};

TEST_F (MainWindowMenuBarTest, TheMenuBarShowsInTheWindowAndAnItemPickedFromItRunsItsAction)
{
    auto& bar = main->getMenuBar();
    EXPECT_TRUE (bar.isShowing());
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 4, 260, 24));

    // What a person sees: the four names drawn in the bar, nothing in the empty strip beside it.
    const auto image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "main-window-menu-bar");
    const auto stripColour = image.getPixelAt (bar.getRight() + 40, 2);
    const auto barColour = image.getPixelAt (bar.getRight() - 3, bar.getY() + 3); // no name reaches the end
    const auto names = image.getClippedImage (bar.getBounds().withWidth (bar.getWidth() / 2));
    const auto beside = image.getClippedImage (bar.getBounds().translated (bar.getWidth() + 20, 0));
    EXPECT_GT (countPixelsUnlike (names, barColour), 20);
    EXPECT_EQ (countPixelsUnlike (beside, stripColour), 0);

    // Open "Edit" and pick its first item (Undo) with the keys: the added node goes again.
    auto* pattern = add (NodeCatalogue::pattern);
    ASSERT_NE (pattern, nullptr);
    const auto id = pattern->getId();
    auto* popup = openMenuFromTheBar (*main, 1);
    ASSERT_NE (popup, nullptr);
    savePng (popup->createComponentSnapshot (popup->getLocalBounds()), "main-window-edit-menu");
    popup->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    popup->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return project().findNode (id) == nullptr; }));
}

TEST_F (MainWindowMenuBarTest, TheViewMenuShowsAndHidesTheMixerAndThePresetBrowser)
{
    auto& sides = main->getSidePanels();
    struct Step
    {
        int item; // place in the View menu: 1 the Mixer, 2 the preset browser
        const char* text; // what it read before the pick
        bool mixerAfter, browserAfter;
    };
    const Step steps[] = {
        { 1, "Show Mixer", true, false },
        { 2, "Show Preset Browser", false, true },
        { 2, "Hide Preset Browser", false, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.text);
        EXPECT_EQ (itemsOf (main->getMenuModel()->getMenuForIndex (2, "View")).at (step.item == 1 ? 48 : 49).text,
                   step.text);
        auto* popup = openMenuFromTheBar (*main, 2);
        ASSERT_NE (popup, nullptr);
        savePng (popup->createComponentSnapshot (popup->getLocalBounds()), "main-window-view-menu");
        for (int i = 0; i <= step.item; ++i)
            popup->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        popup->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                return sides.getMixer().isShowing() == step.mixerAfter
                       && sides.getPresetBrowser().isShowing() == step.browserAfter;
            }));
    }
    EXPECT_EQ (itemsOf (main->getMenuModel()->getMenuForIndex (2, "View")).at (48).text, "Show Mixer");
}

TEST_F (MainWindowTest, TheToolbarSelectorsOpenThePluginListThatScans)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    struct Case
    {
        const char* name;
        std::function<void (MainComponent&)> act;
    };
    const auto fromSelector = [] (int which)
    {
        return [which] (MainComponent& m)
        {
            const auto items = itemsOf (m.getNodePicker().buildSelectorMenu (which));
            ASSERT_EQ (items.count (NodeCatalogue::scanForPlugins), 1u);
            EXPECT_EQ (items.at (NodeCatalogue::scanForPlugins).text, "Scan for Plugins...");
            m.getNodeAdding().addFromSelector (NodeCatalogue::scanForPlugins, {}, juce::Uuid::null());
        };
    };
    const Case cases[] = {
        { "Instruments > Scan for Plugins...", fromSelector (1) },
        { "Effects > Scan for Plugins...", fromSelector (2) },
    };

    EXPECT_EQ (itemsOf (main->getNodePicker().buildSelectorMenu (0)).count (NodeCatalogue::scanForPlugins), 0u);
    const auto nodes = project().getNodes().size();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.act (*main);
        juce::Component::SafePointer<juce::DialogWindow> dialog (findDialog ("Plugins"));
        ASSERT_NE (dialog, nullptr);

        // The list over the engine's own known plug-ins, whose scanner is the out-of-process one.
        juce::PluginListComponent* list = nullptr;
        for (auto* content = dialog->getContentComponent(); content != nullptr && list == nullptr;
             content = content->getNumChildComponents() > 0 ? content->getChildComponent (0) : nullptr)
            list = dynamic_cast<juce::PluginListComponent*> (content);
        ASSERT_NE (list, nullptr);
        auto& known = main->getEngineHost().getEngine().getPluginManager().knownPluginList;
        ASSERT_NE (list->getTableListBox().getModel(), nullptr);
        EXPECT_EQ (list->getTableListBox().getModel()->getNumRows(),
                   known.getNumTypes() + known.getBlacklistedFiles().size());
        EXPECT_FALSE (main->getStatus().contains ("not available")) << main->getStatus();
        delete dialog.getComponent();
    }

    EXPECT_EQ (project().getNodes().size(), nodes);
}
