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
