/*
 * Works the window's toolbar with simulated mouse and keys and checks the result in the project,
 * in the components' state and in the pixels drawn. The fixture brings the window to the front,
 * because popup menus close otherwise, and its helpers open a menu or box, move through it with
 * keys and wait for the outcome. Those helpers use fatal assertions, which leave only the helper
 * itself, so a test has to ask HasFatalFailure() before it goes on. Menu contents are mostly
 * compared as text built from the PopupMenu, while a smaller number of checks open the real menu
 * window and pick from it.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "core/host/KalvoEngine.h"
#include "engine/Engine.h"
#include "engine/PluginManager.h"
#include "engine/plugins/ReverbPlugin.h"
#include "ui/keys/ComputerKeyboardStrip.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/modulation/ModulationMatrixPanel.h"
#include "ui/panels/MixerPanel.h"
#include "ui/panels/PresetBrowserPanel.h"
#include "ui/window/SidePanels.h"
#include "ui/window/WaitingXEvents.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Adds to the desktop fixture what menus need: a window that stays in front, and a clean-up that
// closes whatever a failed test left open.
class MainWindowToolbarTest : public MainWindowOnDesktopTest
{
public:
    void SetUp() override
    {
        MainWindowOnDesktopTest::SetUp();
        // GTEST_SKIP() in the base leaves only the base's SetUp(), so without this check the code
        // below would go on with a window that was never shown.
        if (IsSkipped())
            return;
        // A popup menu stays open only while the application is in front.
        ASSERT_TRUE (pumpUntil (
            [this]
            {
                // Raised on each turn of the wait and not just once, so that a request that had no
                // effect is made again.
                main->toFront (true);
                return juce::Process::isForegroundProcess();
            }));
    }

    // Runs after a failed or skipped test too. Menus are windows of their own, so they are
    // dismissed here, while the main component they were opened from still exists.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (project().isPlaying())
            project().stop();
    }

    MainToolbar& toolbar() { return main->getToolbar(); }
    SidePanels& sides() { return main->getSidePanels(); }

    /** A part of the window as a person sees it. */
    juce::Image snapshotOf (juce::Component& part)
    {
        // Taken from the main component's picture and cut to the part's area, so that the
        // background behind the part and anything lying over it are in the image.
        return main->createComponentSnapshot (main->getLocalArea (&part, part.getLocalBounds()));
    }

    /** Pixels of the tab underline: the accent along a switch's bottom edge. */
    int accentPixelsAlongTheBottomOf (juce::Component& button)
    {
        // Looks at the lowest three rows, leaving out 8 pixels at either end, and subtracts the
        // pixels that are not the accent. A button 100 wide gives a strip of 84 x 3 = 252 pixels;
        // if 168 of them differ, the result is 84.
        const auto image = snapshotOf (button);
        const auto strip = image.getClippedImage ({ 8, image.getHeight() - 3, image.getWidth() - 16, 3 });
        return strip.getWidth() * strip.getHeight() - countPixelsUnlike (strip, KalvoTheme::accent());
    }

    /** Effects > Internal > the effect that many places below Chorus, with the keys a person uses in a menu. */
    void pickInternalEffect (int belowChorus)
    {
        click (toolbar().getEffectsButton());
        ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << "no menu opened";
        // The first Down lights "Internal", as a header above it cannot be lit, and Right opens
        // its submenu. The submenu is known to be open once a menu window other than this one is
        // found.
        auto* menu = findPopupMenuWindow();
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
        // With Chorus already lit, the item right below it is number 0 for pickPopupMenuItem(),
        // hence the "- 1" below: Delay, two below Chorus, is picked as 1. belowChorus therefore
        // starts at 1.
        ASSERT_TRUE (pumpUntil ([menu] { return findPopupMenuWindow() != menu; })) << "no Internal submenu";
        // Chorus is lit as the submenu opens.
        ASSERT_TRUE (pickPopupMenuItem (belowChorus - 1));
    }

    /** Opens the box with a click and picks the item with that text with the arrow keys and Return. */
    void pickFromBox (juce::ComboBox& box, const juce::String& text)
    {
        // Stays at -1 when no item has the text, and the check below then fails with the text that
        // was looked for.
        int wanted = -1;
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                wanted = i;
        ASSERT_GE (wanted, 0) << text;

        // The events the server sent for what the window did before (its raising among them) are
        // handed over first: one of its configuration, handed over late, closes a popup that is open.
        juce::Desktop::getMousePosition(); // a round trip: every event sent before its reply comes in
        // Has to stand between the round trip, which brings the events in, and the click, which
        // opens the popup they could close.
        WaitingXEvents::dispatchWaiting();
        click (box);
        ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << "the box did not open";
        auto* menu = findPopupMenuWindow();
        // The item the box shows is lit as it opens; with none, the first Down lights the first.
        const auto lit = box.getSelectedItemIndex();
        // The sign gives the direction. From lit item 5 to item 2 it is -3, three times Up; from 0
        // to 3 it is three times Down; with nothing lit, item 0 takes 0 + 1 = 1 Down. This counts
        // one key per item, so a disabled item in between, which the keys pass over, would upset
        // it.
        const auto steps = lit < 0 ? wanted + 1 : wanted - lit;
        for (int i = 0; i < std::abs (steps); ++i)
            menu->keyPressed (juce::KeyPress (steps > 0 ? juce::KeyPress::downKey : juce::KeyPress::upKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Waits for the menu to close as well as for the text, since the text alone would already
        // match when the item wanted is the one showing. The menu pointer is not used after this.
        ASSERT_TRUE (pumpUntil ([&] { return findPopupMenuWindow() == nullptr && box.getText() == text; }))
            << box.getText();
        flushMessages(); // the box tells of its change asynchronously
    }

    // As a member of the derived class it is built after main but before SetUp() shows the window,
    // and it is destroyed before main.
    ScopedApplicationLook look;
};

// The order is that of the toolbar from left to right, with Panic last. The tests rely on it: one
// pairs the buttons with its table by index and compares each with its left neighbour. The
// pointers are valid as long as the toolbar is.
std::vector<juce::TextButton*> toolbarButtons (MainToolbar& t)
{
    return { &t.getModulesButton(), &t.getInstrumentsButton(), &t.getEffectsButton(),   &t.getQwertyButton(),
             &t.getMixerButton(),   &t.getPresetsButton(),     &t.getModMatrixButton(), &t.getPanicButton() };
}
} // namespace

// Compares each button with a row of the table, then checks where the buttons stand relative to
// each other.
TEST_F (MainWindowToolbarTest, EveryControlHasItsGlyphTextTooltipAndAccessibleNames)
{
    struct Case
    {
        juce::juce_wchar glyph;
        const char *text, *tooltip, *title, *description;
        int role;
    };

    // The three selectors keep the look and feel's standard role.
    const Case cases[] = {
        { 0xE871, " Modules", "Add Pattern, Generator, Rhythm, Sequencer, MIDI Input, or MIDI Output", "Add Module",
          "Opens menu to add source, I/O, or transformer modules", KalvoLookAndFeel::standard },
        { 0xE405, " Instruments", "Add internal or plugin instrument", "Add Instrument",
          "Opens menu to add an instrument plugin", KalvoLookAndFeel::standard },
        { 0xE429, " Effects", "Add audio effect", "Add Effect", "Opens menu to add an audio effect",
          KalvoLookAndFeel::standard },
        { 0xE312, " Qwerty", "Toggle QWERTY keyboard input", "QWERTY Keyboard",
          "Toggle computer keyboard as MIDI input", KalvoLookAndFeel::tab },
        { 0xE260, " Mixer", "Toggle mixer panel", "Toggle Mixer", "Shows or hides the mixer panel",
          KalvoLookAndFeel::tab },
        { 0xE2C8, " Presets", "Toggle preset browser", "Presets", "Opens the preset browser", KalvoLookAndFeel::tab },
        { 0xE3C9, " Mod Matrix", "Toggle modulation matrix panel", "", "", KalvoLookAndFeel::tab },
        { 0xE000, " Panic", "All notes off", "MIDI Panic", "Stops all playing notes", KalvoLookAndFeel::destructive },
    };

    const auto buttons = toolbarButtons (toolbar());
    // The two lists are paired by index, so a difference in length has to stop the test before
    // cases[i] could run past the end.
    ASSERT_EQ (buttons.size(), std::size (cases));

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const auto& c = cases[i];
        auto& b = *buttons[i];
        SCOPED_TRACE (c.text);
        // The glyph is one character and the label begins with a space, so two characters come
        // before the name itself.
        EXPECT_EQ (b.getButtonText(), juce::String::charToString (c.glyph) + c.text);
        EXPECT_EQ (b.getTooltip(), c.tooltip);
        EXPECT_EQ (b.getTitle(), c.title);
        EXPECT_EQ (b.getDescription(), c.description);
        EXPECT_EQ (KalvoLookAndFeel::getButtonRole (b), c.role);
        // If a click flipped the button by itself, its state could differ from what is really
        // open, for instance after a keyboard shortcut.
        EXPECT_FALSE (b.getClickingTogglesState()) << "the window sets what a switch shows";
        EXPECT_TRUE (b.isShowing());
    }

    // Left to right as the toolbar holds them, Panic at the right end beside the CPU readout.
    for (size_t i = 1; i + 1 < buttons.size(); ++i)
        EXPECT_LT (buttons[i - 1]->getRight(), buttons[i]->getX()) << buttons[i]->getButtonText();
    auto& panic = toolbar().getPanicButton();
    // Panic and the CPU label are placed from the right edge: in a toolbar 1400 wide, Panic ends
    // at 1392 and the label ends 4 pixels before Panic begins. The loop above leaves Panic out for
    // this reason.
    EXPECT_EQ (panic.getRight(), toolbar().getWidth() - 8);
    EXPECT_EQ (panic.getWidth(), MainToolbar::panicWidth);
    EXPECT_EQ (toolbar().getCpuLabel().getRight(), panic.getX() - 4);
}

// Each switch is turned on and off again and checked three ways: the thing it opens, its toggle
// state and its underline.
TEST_F (MainWindowToolbarTest, TheSwitchesOpenWhatTheyNameAndShowWhatIsOpen)
{
    struct Case
    {
        // A reference, so each row acts on the toolbar's own button; the function beside it asks
        // the window, not the button, whether the thing is open.
        juce::TextButton& button;
        std::function<bool()> isOpen;
    };

    auto& live = main->getLiveInput();
    const Case cases[] = {
        { toolbar().getQwertyButton(), [&] { return live.isQwertyInputOn() && live.isKeyboardStripShown(); } },
        { toolbar().getMixerButton(), [&] { return sides().getMixer().isShowing(); } },
        { toolbar().getPresetsButton(), [&] { return sides().getPresetBrowser().isShowing(); } },
        { toolbar().getModMatrixButton(), [&] { return sides().getModulationPanel().isShowing(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button.getButtonText());
        // Each case has to begin closed, since the click is expected to open. The second click
        // below leaves it closed again, which the part after the loop also needs.
        ASSERT_FALSE (c.isOpen());
        // The count from before the click is the measure for both checks, so accent pixels that
        // are there anyway do not matter.
        const auto offUnderline = accentPixelsAlongTheBottomOf (c.button);

        click (c.button);
        EXPECT_TRUE (c.isOpen());
        EXPECT_TRUE (c.button.getToggleState());
        // substring (2) drops the glyph and the space, leaving a name such as "Mixer" for the
        // picture.
        savePng (snapshotOf (toolbar()), "toolbar-switch-on-" + c.button.getButtonText().substring (2));
        // Half the button's width is less than one full row of underline: at 100 wide the row has
        // 84 pixels and the bound is 50.
        EXPECT_GT (accentPixelsAlongTheBottomOf (c.button), offUnderline + c.button.getWidth() / 2)
            << "the switch is drawn on";

        click (c.button);
        EXPECT_FALSE (c.isOpen());
        EXPECT_FALSE (c.button.getToggleState());
        // Has to return to exactly the earlier count, so not even part of the underline may
        // remain.
        EXPECT_EQ (accentPixelsAlongTheBottomOf (c.button), offUnderline);
    }

    // One bottom panel at a time: the Presets switch takes over from the Mixer's, and a key
    // turns a switch as its click does.
    click (toolbar().getMixerButton());
    // The Mixer is still open at this point; it is this second click that has to close it and turn
    // its switch off.
    click (toolbar().getPresetsButton());
    EXPECT_FALSE (toolbar().getMixerButton().getToggleState());
    EXPECT_TRUE (toolbar().getPresetsButton().getToggleState());
    EXPECT_FALSE (sides().getMixer().isVisible());
    // Sent through the window's peer and not to the button, so it shows that the switch follows
    // the state however that was changed.
    key ('k', juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE (toolbar().getQwertyButton().getToggleState());
    key ('k', juce::ModifierKeys::ctrlModifier);
    EXPECT_FALSE (toolbar().getQwertyButton().getToggleState());
}

TEST_F (MainWindowToolbarTest, PanicStopsTheTransportFromTheMouseAndIsDrawnInTheErrorColour)
{
    // Playback is started and confirmed first, as otherwise a stopped transport after the click
    // would say nothing about Panic.
    project().play();
    ASSERT_TRUE (project().isPlaying());

    auto& panic = toolbar().getPanicButton();
    click (panic);
    EXPECT_FALSE (project().isPlaying());
    EXPECT_EQ (main->getStatus(), "Panic  -  transport stopped, all notes off");

    const auto image = snapshotOf (panic);
    savePng (snapshotOf (toolbar()), "toolbar-panic");
    // The colour expected on screen is the error colour at 90 % laid over the surface. Smoothed
    // edges of the letters blend further into the background and do not match, so a low count of
    // 30 is enough.
    const auto text = KalvoTheme::surface().overlaidWith (KalvoTheme::error().withAlpha (0.9f));
    const auto inErrorColour = image.getWidth() * image.getHeight() - countPixelsUnlike (image, text);
    EXPECT_GT (inErrorColour, 30) << "its label is written in the theme's error colour";
}

TEST_F (MainWindowToolbarTest, ANarrowWindowMovesQwertyIntoTheOverflowMenuWhoseEntryPlaysAsTheButtonDoes)
{
    // 8 + the nine items (908) + 40 for the overflow button's room - Qwerty and the key pair (85 + 25 + 233)
    // + the CPU readout and Panic (129) + 8: room for the rest, not for Qwerty.
    main->setSize (850, 900);
    juce::StringArray overflow;
    for (const auto& entry : toolbar().getToolbarOverflow())
        overflow.add (entry.text);
    // What goes is not simply what stands furthest right: Qwerty leaves while Mod Matrix, to its
    // right, stays. The order matters, as the menu is picked from by position below.
    EXPECT_EQ (overflow.joinIntoString (","), "QWERTY,Key,Scale");
    EXPECT_FALSE (toolbar().getQwertyButton().isVisible());
    EXPECT_TRUE (toolbar().getModMatrixButton().isShowing());
    EXPECT_TRUE (toolbar().getPanicButton().isShowing());

    auto& more = toolbar().getOverflowButton();
    ASSERT_TRUE (more.isShowing());
    EXPECT_EQ (KalvoLookAndFeel::getButtonRole (more), KalvoLookAndFeel::ghost);
    click (more);
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << "no menu opened";
    // One menu item for each of the three entries listed above.
    EXPECT_EQ (countPopupMenuItems(), 3);
    auto* menu = findPopupMenuWindow();
    savePng (menu->createComponentSnapshot (menu->getLocalBounds()), "toolbar-overflow-menu");
    ASSERT_TRUE (pickPopupMenuItem (0));
    // The choice takes effect after the menu has closed, so it is waited for. Item 0 is "QWERTY",
    // the first overflow entry.
    ASSERT_TRUE (pumpUntil ([this] { return main->getLiveInput().isQwertyInputOn(); }));
    EXPECT_TRUE (main->getLiveInput().isKeyboardStripShown());
    // The button is hidden now, but its state has to be kept up to date so that it is right when
    // the window is widened again.
    EXPECT_TRUE (toolbar().getQwertyButton().getToggleState());

    // Wide again: every control is back, in toolbar order.
    main->setSize (1400, 900);
    // Read straight after setSize(), which lays the toolbar out before it returns.
    EXPECT_TRUE (toolbar().getToolbarOverflow().empty());
    for (auto* button : toolbarButtons (toolbar()))
        EXPECT_TRUE (button->isShowing()) << button->getButtonText();
}

// Makes the engine fail on purpose, then checks what a failed add leaves behind: a message and a
// track, but no node and no undo step.
TEST_F (MainWindowToolbarTest, AnInternalEffectThatCannotBeBuiltSaysSo)
{
    // The engine cannot make a reverb: its type builds nothing.
    struct NoReverb : engine::PluginManager::BuiltInTypeBase
    {
        // Registered under the reverb's own type name, so that a request for a reverb comes here
        // and gets a null pointer. The test depends on this type being the one the engine uses.
        NoReverb() : BuiltInTypeBase (engine::ReverbPlugin::xmlTypeName) {}
        engine::Plugin::Ptr create (const engine::PluginCreationInfo&) override { return {}; }
    };
    main->getEngineHost().getEngine().getPluginManager().addBuiltInType (std::make_unique<NoReverb>());

    // Nodes, history and tracks are recorded before the pick, since the checks below are about
    // what has changed.
    const auto nodes = project().getNodes().size();
    const auto steps = main->getUndo().getHistory().getNumSnapshots();
    const auto tracks = project().getEdit()->getAudioTracks();

    // Six below Chorus: Compressor, Delay, EQ, Multimode Filter, Phaser, Reverb.
    pickInternalEffect (6);
    // A fatal failure in the helper returns only from the helper; without this the test would wait
    // for a status that cannot come.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (pumpUntil ([this] { return main->getStatus() == "Failed to load internal effect"; }))
        << main->getStatus();
    EXPECT_EQ (project().getNodes().size(), nodes);
    EXPECT_EQ (main->getUndo().getHistory().getNumSnapshots(), steps) << "nothing to undo";

    // The track made for it stays in the edit, empty.
    juce::StringArray added;
    // Tracks are compared by pointer with the list from before, so just the new ones are named.
    // The joined text also shows that there is exactly one.
    for (auto* track : project().getEdit()->getAudioTracks())
        if (! tracks.contains (track))
            added.add (track->getName());
    EXPECT_EQ (added.joinIntoString (","), "Reverb");
}

namespace
{
/** A menu's top level as a person reads it: "[Header]", "---", "Submenu >" or the item's text. */
juce::String outline (const juce::PopupMenu& menu)
{
    juce::StringArray rows;
    // Without the second argument the iterator stays on the top level, so a submenu appears as a
    // single row.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The kinds are tested in turn and the first match wins; an ordinary item is what is left.
        // A header "I/O" gives "[I/O]" and a submenu "Pitch" gives "Pitch >".
        rows.add (item.isSeparator          ? juce::String ("---")
                  : item.isSectionHeader    ? "[" + item.text + "]"
                  : item.subMenu != nullptr ? item.text + " >"
                                            : item.text);
    }
    return rows.joinIntoString (", ");
}
} // namespace

TEST_F (MainWindowToolbarTest, TheModulesMenuListsTheCatalogueUnderHeadersAndAddsTheItemClicked)
{
    // The whole outline is compared as one text, so an item that is missing, renamed or out of
    // order fails here.
    EXPECT_EQ (outline (main->getNodePicker().buildSelectorMenu (MainToolbar::selectorModules)),
               "[Sources], Generator, Granular, LiveCode, Pattern, Rhythm, Sequencer, Slicer, Waveform, ---, "
               "[I/O], Audio Input, MIDI Input, MIDI Output, MIDI Splitter, MIDI CC Out, OSC Input, OSC Output, ---, "
               "[Transformers], Chance >, Filter/Scale >, Pitch >, Rhythm >");

    click (toolbar().getModulesButton());
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << "no menu opened";
    auto* menu = findPopupMenuWindow();
    // The count takes in headers and separators: 8 sources, 7 I/O items, 4 submenus, 3 headers and
    // 2 separators make 24.
    EXPECT_EQ (countPopupMenuItems(), 24);
    const auto image = menu->createComponentSnapshot (menu->getLocalBounds());
    savePng (image, "toolbar-modules-menu");
    // The first child of the menu window is its first row, here the "Sources" header.
    auto* header = menu->getChildComponent (0);
    const auto headerImage = image.getClippedImage (header->getBounds());
    // The pixel at the left edge of the header's last row serves as the background; what differs
    // from it is taken for the lettering.
    EXPECT_GT (countPixelsUnlike (headerImage, image.getPixelAt (1, header->getBottom() - 1)), 20)
        << "the \"Sources\" header is written";

    // The first item a person can pick is the first source, not a submenu of sources.
    ASSERT_TRUE (pickPopupMenuItem (0));
    // The node is added after the menu has closed. newestOfType() finds it by leaving out the ids
    // that SetUp() recorded.
    ASSERT_TRUE (pumpUntil ([this] { return newestOfType (NodeType::generator) != nullptr; }));
    EXPECT_EQ (main->getStatus(), "Added Generator");
}

TEST_F (MainWindowToolbarTest, WithNoPluginsTheInstrumentsMenuOffersTheScan)
{
    // The outline below holds only for an empty plug-in list, so that is established first.
    ASSERT_EQ (main->getEngineHost().getEngine().getPluginManager().knownPluginList.getNumTypes(), 0);
    EXPECT_EQ (outline (main->getNodePicker().buildSelectorMenu (MainToolbar::selectorInstruments)),
               "Internal >, ---, No instruments found - Scan for plugins, ---, Scan for Plugins...");

    int scans = 0;
    // Takes the place of the window's own handler, so the test counts the request and no plug-in
    // list opens.
    main->getNodeAdding().onScanForPlugins = [&scans] { ++scans; };
    click (toolbar().getInstrumentsButton());
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << "no menu opened";
    // Three items and two separators.
    EXPECT_EQ (countPopupMenuItems(), 5);
    auto* menu = findPopupMenuWindow();
    savePng (menu->createComponentSnapshot (menu->getLocalBounds()), "toolbar-instruments-menu");
    ASSERT_TRUE (pickPopupMenuItem (1)); // after "Internal"
    // The item picked is the "No instruments found" row, not the last one: the separator after
    // "Internal" takes no number. It has to lead to the scan as well.
    ASSERT_TRUE (pumpUntil ([&scans] { return scans == 1; })) << "the plug-in list opens to scan";
}

namespace
{
/** Every item of a menu and of its submenus, by its text. */
juce::StringArray itemTexts (const juce::PopupMenu& menu)
{
    // Submenus are walked through but not listed themselves, so a plug-in is found whichever
    // submenu it is sorted into.
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().subMenu == nullptr && ! it.getItem().isSeparator && ! it.getItem().isSectionHeader)
            texts.add (it.getItem().text);
    return texts;
}
} // namespace

// Lists four made-up plug-ins, then looks for each under two possible labels in both menus.
TEST_F (MainWindowToolbarTest, APluginWithoutAudioIsAMidiEffectOnlyWhenItsCategorySaysSo)
{
    struct Case
    {
        const char *name, *category;
        bool instrument;
        // A null pointer means that the plug-in may not appear in that menu under either label.
        const char *asInstrument, *asEffect; // the item in each menu, or none
    };

    // "midi tools" in small letters shows that case does not matter in the category. "Null" has no
    // audio outputs either, but its category does not mention MIDI, so it stays an effect and
    // nothing more.
    const Case cases[] = {
        { "Arp", "Fx|MIDI", false, "Arp (MIDI Effect)", "Arp" },
        { "Chords", "midi tools", false, "Chords (MIDI Effect)", "Chords" },
        { "Null", "Fx", false, nullptr, "Null" },
        { "Keys", "Instrument", true, "Keys", nullptr },
    };

    // This local hides the fixture's own member of the same name, the set of node ids, for the
    // rest of the test.
    auto& known = main->getEngineHost().getEngine().getPluginManager().knownPluginList;
    for (const auto& c : cases)
    {
        juce::PluginDescription d;
        d.name = c.name;
        d.category = c.category;
        d.isInstrument = c.instrument;
        // Only the instrument gets audio outputs; the other three have none, which is the case the
        // test is about.
        d.numOutputChannels = c.instrument ? 2 : 0;
        d.manufacturerName = "Acme";
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/plugins/" + juce::String (c.name) + ".vst3";
        // The id is derived from the path, so the four differ; addType() returns false for a
        // description it already has.
        d.uniqueId = d.deprecatedUid = (int) d.fileOrIdentifier.hashCode();
        ASSERT_TRUE (known.addType (d)) << c.name;
    }

    // Built after the plug-ins are listed, as the menus take their items from that list.
    const auto instruments = itemTexts (main->getNodePicker().buildSelectorMenu (MainToolbar::selectorInstruments));
    const auto effects = itemTexts (main->getNodePicker().buildSelectorMenu (MainToolbar::selectorEffects));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& label : { juce::String (c.name), juce::String (c.name) + " (MIDI Effect)" })
        {
            // Checks absence as well as presence. In the instruments menu "Arp (MIDI Effect)" has
            // to be there and plain "Arp" must not be; in the effects menu it is the other way
            // round.
            EXPECT_EQ (instruments.contains (label), c.asInstrument != nullptr && label == c.asInstrument) << label;
            EXPECT_EQ (effects.contains (label), c.asEffect != nullptr && label == c.asEffect) << label;
        }
    }
}

// The header depends on the selection: a plug-in node is named, while a Pattern or an empty
// selection gives a menu without a header.
TEST_F (MainWindowToolbarTest, TheEffectsMenuNamesThePluginNodeItIsFor)
{
    auto* synth = add (NodeCatalogue::firstInstrument);
    ASSERT_NE (synth, nullptr);
    auto* pattern = add (NodeCatalogue::pattern);
    ASSERT_NE (pattern, nullptr);

    struct Case
    {
        CompositionNode* selected;
        juce::String outline;
    };
    const Case cases[] = {
        { synth, "[Add Effect for: " + synth->name + "], Internal >, ---, Scan for Plugins..." },
        { pattern, "Internal >, ---, Scan for Plugins..." },
        { nullptr, "Internal >, ---, Scan for Plugins..." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.outline);
        // The selection is set before each menu is built, because the menu is made for what is
        // selected at that moment.
        if (c.selected != nullptr)
            canvas().selectOnly (canvas().findNodeComponent (c.selected));
        else
            canvas().clearSelection();
        EXPECT_EQ (outline (main->getNodePicker().buildSelectorMenu (MainToolbar::selectorEffects)), c.outline);
    }

    // As it opens from the toolbar with the instrument selected: the header above the effects.
    canvas().selectOnly (canvas().findNodeComponent (synth));
    // The click on the toolbar must not clear the canvas selection, or the header would be missing
    // from the count below.
    click (toolbar().getEffectsButton());
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << "no menu opened";
    // The header, "Internal", the separator and "Scan for Plugins..." make four.
    EXPECT_EQ (countPopupMenuItems(), 4);
    auto* menu = findPopupMenuWindow();
    const auto image = menu->createComponentSnapshot (menu->getLocalBounds());
    savePng (image, "toolbar-effects-menu-for-instrument");
    auto* header = menu->getChildComponent (0);
    // As in the Modules menu, a corner pixel of the header row stands for the background.
    EXPECT_GT (
        countPixelsUnlike (image.getClippedImage (header->getBounds()), image.getPixelAt (1, header->getBottom() - 1)),
        40)
        << "the header is written";
}

// Adds a Delay three times, each time with another node selected, and expects it to be wired in
// only after the instrument.
TEST_F (MainWindowToolbarTest, AnEffectFromTheMenuGoesAfterTheSelectedInstrumentAndAfterNoOtherNode)
{
    auto* pattern = add (NodeCatalogue::pattern);
    auto* synth = add (NodeCatalogue::firstInstrument);
    auto* wave = add (NodeCatalogue::waveform);
    ASSERT_NE (pattern, nullptr);
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (wave, nullptr);
    // The instrument was cabled to the Mixer when it was added; the sample source is cabled here.
    // Both then feed the Mixer, on inputs 0 and 1, so a difference in the outcome is not due to a
    // missing cable.
    main->getGraph().connectToMixer (wave);
    ASSERT_TRUE (connected (*synth, 0, mixer(), 0));
    ASSERT_TRUE (connected (*wave, 0, mixer(), 1));

    struct Case
    {
        const char* name;
        CompositionNode* selected;
        bool wiredAfter; // the effect's audio comes from the selected node
    };
    const Case cases[] = {
        { "Pattern", pattern, false },
        { "instrument", synth, true },
        { "sample source", wave, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Selected as a click on its card selects it; the effects added before may lie over the card.
        canvas().selectOnly (canvas().findNodeComponent (c.selected));
        // The effect is placed by the selection, so it is confirmed before the menu opens.
        ASSERT_EQ (canvas().getPrimarySelection(), canvas().findNodeComponent (c.selected));

        pickInternalEffect (2); // Delay
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (pumpUntil ([this] { return main->getStatus().startsWith ("Added effect: Delay"); }))
            << main->getStatus();
        auto* delay = newestOfType (NodeType::plugin);
        ASSERT_NE (delay, nullptr);
        // Marks this Delay as seen. Otherwise newestOfType() would still count it as new in the
        // next round.
        known.insert (delay->getId().toString());

        // connected() reads the connection lists of both nodes and hasCable() the cables drawn on
        // the canvas, so the two have to agree.
        EXPECT_EQ (connected (*c.selected, 0, *delay, 0), c.wiredAfter);
        EXPECT_EQ (hasCable (*c.selected, 0, *delay, 0), c.wiredAfter);
        if (c.wiredAfter)
        {
            // Between the source and the Mixer, which it fed.
            EXPECT_TRUE (std::any_of (delay->outputConnections.begin(), delay->outputConnections.end(),
                                      [this] (const Connection& k) { return k.targetId == mixer().getId(); }));
            // The direct cable has to go when the effect is put in between, or the instrument
            // would reach the Mixer twice, once past the effect.
            EXPECT_FALSE (std::any_of (c.selected->outputConnections.begin(), c.selected->outputConnections.end(),
                                       [this] (const Connection& k) { return k.targetId == mixer().getId(); }));
        }
        else
        {
            // Nothing the canvas would refuse is saved: no cable into the effect at all.
            EXPECT_TRUE (delay->inputConnections.empty());
            // The check above sees only the effect's side. This one looks in the selected node's
            // saved state, where a connection recorded on that side alone would show up.
            EXPECT_FALSE (c.selected->saveState().toXmlString().contains (delay->getId().toString()));
        }
    }
}

TEST_F (MainWindowToolbarTest, AScaleTheBoxDoesNotOfferShowsAsTheProjectsAndARootChangeKeepsIt)
{
    // A project in D Chromatic, as the randomiser may make one.
    juce::TemporaryFile saved (".klv");
    const auto file = saved.getFile();
    // Roots count in semitones from C: 2 is D, and the E picked at the end is 4.
    project().setMasterKey (2, "Chromatic");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (file));

    // Meanwhile C Minor from the toolbar: the box shows "Minor".
    auto& root = toolbar().getKeyRootBox();
    auto& scale = toolbar().getKeyScaleBox();
    // Picked through the box as a person would, so the boxes hold a real selection of their own
    // before the other project is loaded.
    pickFromBox (root, "C");
    if (HasFatalFailure())
        return;
    pickFromBox (scale, "Minor");
    if (HasFatalFailure())
        return;
    ASSERT_EQ (project().getMasterKeyScale(), "Minor");
    // The reference for the comparison of pixels below, taken while the box certainly shows
    // "Minor".
    const auto minor = snapshotOf (scale);

    // Loading has to replace what the boxes show, although the scale box has no item for the scale
    // that comes in.
    ASSERT_TRUE (main->getProjectFiles().loadProject (file));
    ASSERT_EQ (project().getMasterKeyScale(), "Chromatic");
    EXPECT_EQ (root.getText(), "D");
    EXPECT_EQ (scale.getText(), "Chromatic") << "the box shows the project's scale";
    EXPECT_TRUE (scale.isEnabled());
    for (int i = 0; i < scale.getNumItems(); ++i)
        EXPECT_NE (scale.getItemText (i), "Chromatic") << "nor is it offered";

    // As drawn: other writing than "Minor" in the box.
    const auto chromatic = snapshotOf (scale);
    savePng (snapshotOf (toolbar()), "toolbar-key-chromatic");
    int differing = 0;
    // Compares the pictures point by point. Both are of the same box in a window of unchanged
    // size, so the same coordinates fit both.
    for (int y = 0; y < chromatic.getHeight(); ++y)
        for (int x = 0; x < chromatic.getWidth(); ++x)
            differing += chromatic.getPixelAt (x, y) != minor.getPixelAt (x, y) ? 1 : 0;
    // getText() could be right while the old text is still on screen; more than 30 changed pixels
    // show that the box was drawn anew.
    EXPECT_GT (differing, 30) << "the box still shows \"Minor\"";

    pickFromBox (root, "E");
    if (HasFatalFailure())
        return;
    EXPECT_EQ (project().getMasterKeyRoot(), 4);
    // The box has no "Chromatic" item to select, so the scale has to be kept from the project when
    // only the root changes.
    EXPECT_EQ (project().getMasterKeyScale(), "Chromatic") << "the root change kept the project's scale";
    EXPECT_EQ (scale.getText(), "Chromatic");
}
