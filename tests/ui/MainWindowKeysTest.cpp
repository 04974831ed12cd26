#include "MainWindowTestSupport.h"

#include "engine/AudioTrack.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "support/XTestKeyboard.h"
#include "ui/KalvoMenuModel.h"
#include "ui/commands/MenuContents.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int taboraId = 902;

/** The text the File menu shows beside the item. */
juce::String shortcutShownFor (MainComponent& main, const juce::String& itemText)
{
    const auto menu = main.getMenuModel()->getMenuForIndex (0, "File");
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == itemText)
            return it.getItem().shortcutKeyDescription;
    return "(no such item)";
}
} // namespace

using MainWindowKeysTest = MainWindowOnDesktopTest;

// Ctrl+Q and File > Quit make the same request, which offers to save unsaved changes first.
TEST_F (MainWindowKeysTest, CtrlQAsksToQuitAsTheFileMenuDoes)
{
    int requests = 0;
    main->getCommands().onQuitRequested = [&requests] { ++requests; };

    key ('q', ctrl);
    EXPECT_EQ (requests, 1) << "Ctrl+Q";

    main->getMenuModel()->menuItemSelected (MenuContents::quit, 0);
    EXPECT_EQ (requests, 2) << "File > Quit Kalvo";
    EXPECT_EQ (shortcutShownFor (*main, "Quit Kalvo"), "ctrl + Q");

    // With the computer keyboard playing, Q is a note and Ctrl+Q still quits.
    main->getLiveInput().toggleQwertyKeyboard();
    key ('q');
    EXPECT_EQ (requests, 2);
    key ('q', ctrl);
    EXPECT_EQ (requests, 3);
}


// The instrument just added from the Instruments menu is the selected node, so the
// computer keyboard plays it at once (it played the Live Code before: no sound at all).
TEST_F (MainWindowKeysTest, TheComputerKeyboardPlaysTheInstrumentJustAdded)
{
    if (juce::SystemStats::getEnvironmentVariable ("KALVO_TEST_JACK", {}).isEmpty())
        GTEST_SKIP() << "needs the JACK dummy server (KALVO_TEST_JACK=1)";
    XTestKeyboard keyboard;
    if (! keyboard.isAvailable())
        GTEST_SKIP() << "needs the X test extension";

    keyboard.movePointerTo (main->getScreenBounds().getCentre());
    main->grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([this] { return main->hasKeyboardFocus (true); }));

    auto* liveCode = add (NodeCatalogue::liveCode);
    ASSERT_NE (liveCode, nullptr);
    EXPECT_EQ (canvas().getPrimarySelection(), canvas().findNodeComponent (liveCode));

    auto& adding = main->getNodeAdding();
    adding.addFromSelector (taboraId, adding.collectPluginLists(), liveCode->getId());
    auto* tabora = newestOfType (NodeType::plugin);
    ASSERT_NE (tabora, nullptr);
    EXPECT_TRUE (connected (*liveCode, 0, *tabora, 0));
    ASSERT_EQ (canvas().getPrimarySelection(), canvas().findNodeComponent (tabora)) << "the new node is selected";
    EXPECT_TRUE (canvas().getLocalBounds().contains (canvas().findNodeComponent (tabora)->getBoundsInParent()));

    // Ctrl+K, then C held on the computer keyboard (Z), as real keys.
    ASSERT_TRUE (keyboard.strike ('k', true, false));
    ASSERT_TRUE (pumpUntil ([this] { return main->getLiveInput().isQwertyInputOn(); }));
    auto* meter = project().getMasterTrack()->getLevelMeterPlugin();
    ASSERT_NE (meter, nullptr);
    engine::LevelMeasurer::Client client;
    meter->measurer.addClient (client);

    keyboard.setKeyDown ('z', true);
    const auto sounded = pumpUntil (
        [&] { return std::max (client.getAndClearAudioLevel (0), client.getAndClearAudioLevel (1)) > -40.0f; });
    keyboard.setKeyDown ('z', false);
    meter->measurer.removeClient (client);
    EXPECT_TRUE (sounded) << "the keys gave no sound";
}

// Space in the song and performance views starts as the transport's play button does: with the
// count-in while a node is armed for recording. On the canvas the key plays at once.
TEST_F (MainWindowKeysTest, SpaceInTheSongAndPerformanceViewsCountsInWhileANodeIsArmed)
{
    auto* pattern = add (NodeCatalogue::pattern);
    ASSERT_NE (pattern, nullptr);
    main->getLiveInput().armNoteRecord (pattern);
    ASSERT_TRUE (main->getLiveInput().isNoteRecordArmed());
    if (! main->getLiveInput().isCountInEnabled())
        main->getLiveInput().toggleCountIn();
    project().setTempo (60.0); // the four beats of the count-in last four seconds

    struct Case
    {
        const char* view;
        juce::TextButton& tab;
        bool countsIn;
    };
    auto& workspace = main->getWorkspace();
    const Case cases[] = {
        { "song", workspace.getSongTab(), true },
        { "performance", workspace.getPerformanceTab(), true },
        { "canvas", workspace.getCanvasTab(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        // The tab opens its view; a second click leaves the keyboard focus on the tab, whose
        // keys go on to the window.
        click (c.tab);
        click (c.tab);
        ASSERT_TRUE (c.tab.getToggleState());
        ASSERT_TRUE (c.tab.hasKeyboardFocus (false));

        key (juce::KeyPress::spaceKey);
        ASSERT_TRUE (project().isPlaying());
        EXPECT_EQ (project().getCurrentBeat() < 0.0, c.countsIn) << "beat " << project().getCurrentBeat();
        key (juce::KeyPress::spaceKey);
        EXPECT_FALSE (project().isPlaying());
    }
}

// Keys whose command has nothing to act on are still the window's: they go nowhere else.
TEST_F (MainWindowKeysTest, CommandKeysWithNothingToActOnAreStillTaken)
{
    click (main->getWorkspace().getCanvasTab()); // the keys start at the tab
    ASSERT_TRUE (canvas().getSelection().empty());
    ASSERT_TRUE (canvas().getCurrentGroupId().isEmpty());

    for (const int code : { (int) 'c', (int) 'd', (int) juce::KeyPress::escapeKey })
        EXPECT_TRUE (pressX11Key (*main->getPeer(), code)) << juce::KeyPress (code).getTextDescription();
}
