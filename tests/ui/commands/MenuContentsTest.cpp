/*
 * Builds the application's menus as plain data from a MenuState and compares them with the
 * expected items. Most comparisons go through a text form of the menu, in which ids, labels,
 * ticks, disabled items and command names can be read side by side. The rest pick out single items
 * by id, since the ids are what a chosen item is later decoded from. Only the last test turns the
 * data into a JUCE popup menu, where the current key of each command is added from the keyboard
 * shortcuts.
 */
#include "ui/commands/KeyboardShortcuts.h"
#include "ui/commands/MenuContents.h"
#include "support/KeyEvents.h"

#include <gtest/gtest.h>

namespace kalvo::test
{
namespace
{
/** The menu as lines: "id text [off] [ticked] {command}", "---" for separators, "> title" for submenus. */
juce::StringArray describe (const MenuItems& items, const juce::String& indent = {})
{
    juce::StringArray lines;

    for (const auto& m : items)
    {
        // A separator has no id, text or marks to show, so it takes a short way out.
        if (m.kind == MenuItem::Kind::separator)
        {
            lines.add (indent + "---");
            continue;
        }

        // Submenus are written without an id, because it is their children that are chosen.
        auto line = indent + (m.kind == MenuItem::Kind::submenu ? "> " : juce::String (m.id) + " ") + m.text;
        if (! m.enabled)
            line << " [off]";
        if (m.ticked)
            line << " [ticked]";
        if (m.command.isNotEmpty())
            line << " {" << m.command << "}";
        lines.add (line);
        // Children follow their parent, two spaces further in: "> Theme" is followed by "  50 Dark
        // [ticked]". For an item without children this adds nothing.
        lines.addArray (describe (m.children, indent + "  "));
    }

    return lines;
}

const MenuItem& itemOf (const MenuItems& items, int id)
{
    // The search goes into submenus as well: 702 is found from the top of the View menu although
    // it sits under UI Scale. The result points into the given list, so callers keep that list in
    // a variable.
    const auto* found = findMenuItem (items, id);
    EXPECT_NE (found, nullptr) << id;
    // Static, so that the reference stays valid after the return. A missing id is recorded as a
    // failure and the test can go on with this blank item.
    static const MenuItem none;
    return found != nullptr ? *found : none;
}
} // namespace

TEST (MenuContents, AnEmptyProjectShowsEveryMenuInOrder)
{
    // Left at its defaults: no selection, no recent files and no demo projects.
    MenuState state;
    EXPECT_EQ (MenuContents::getBarNames(), juce::StringArray ({ "File", "Edit", "View", "Help" }));

    // Without recent files Open Recent is disabled, but an empty Demo Projects stays enabled. The
    // scale line has two spaces before its mark because the scale name between them is empty. With
    // tuning off, the items that load or reset a scale are disabled.
    const juce::StringArray file {
        "1 New Project {newProject}",
        "2 Open... {openProject}",
        "> Open Recent [off]",
        "---",
        "3 Save {saveProject}",
        "4 Save As... {saveProjectAs}",
        "5 Export Audio... {exportAudio}",
        "---",
        "61 Project Details...",
        "62 Randomize Project",
        "60 Generate Song Structure...",
        "63 Count-in before recording",
        "> Demo Projects",
        "---",
        "6 Audio Settings... {audioSettings}",
        "31 MIDI Settings... {midiSettings}",
        "44 OSC Settings... {oscSettings}",
        "> Microtuning Settings",
        "  35 Off [ticked]",
        "  36 Client (use external master)",
        "  37 Master (load .scl/.kbm files)",
        "  ---",
        "  38 Load Scale (.scl)... [off]",
        "  39 Load Keyboard Map (.kbm)... [off]",
        "  40 Reset to 12-TET [off]",
        "  ---",
        "  100 Scale:  [off]",
        "46 Plugin Settings...",
        "43 Keyboard Shortcuts...",
        "---",
        "7 Quit Kalvo {quit}",
    };
    // Joined into one string, so a failure prints both menus whole and a moved line can be seen in
    // its place.
    EXPECT_EQ (describe (MenuContents::buildMenu (0, state)).joinIntoString ("\n"), file.joinIntoString ("\n"));

    // Paste and Import Patch need no selection, so they are the two items enabled here.
    const juce::StringArray edit {
        "10 Undo [off] {undo}",
        "11 Redo [off] {redo}",
        "---",
        "12 Cut [off] {cut}",
        "13 Copy [off] {copy}",
        "14 Paste {paste}",
        "15 Delete [off] {deleteNode}",
        "---",
        "16 Export Selection... [off]",
        "17 Import Patch...",
        "---",
        "18 Group Selection [off] {groupNodes}",
        "19 Ungroup [off] {ungroupNode}",
    };
    EXPECT_EQ (describe (MenuContents::buildMenu (1, state)).joinIntoString ("\n"), edit.joinIntoString ("\n"));

    // Show and Hide items are worded as what a click will do: tooltips are on by default, hence
    // "Hide Tooltips", while the minimap is off, hence "Show Minimap". The scale ids run from 695
    // to 704 but leave out 699.
    const juce::StringArray view {
        "30 Show Modulation Matrix {toggleModPanel}",
        "48 Show Mixer {toggleMixer}",
        "49 Show Preset Browser {togglePresets}",
        "41 Hide Tooltips {toggleTooltips}",
        "42 Show Minimap {toggleMinimap}",
        "45 Performance View {togglePerformance}",
        "47 Arrangement View {toggleArrangement}",
        "---",
        "32 Zoom In {zoomIn}",
        "33 Zoom Out {zoomOut}",
        "34 Fit to Window {zoomToFit}",
        "---",
        "> Theme",
        "  50 Dark [ticked]",
        "  51 Light",
        "  52 High Contrast",
        "> UI Scale",
        "  695 50%",
        "  696 67%",
        "  697 75%",
        "  698 85%",
        "  700 100% [ticked]",
        "  701 125%",
        "  702 150%",
        "  703 175%",
        "  704 200%",
        "> Instrument portraits",
        "  730 Lirune [ticked]",
        "  731 Quadrel [ticked]",
        "  732 Dromko [ticked]",
        "  733 Marzel [ticked]",
        "  734 Tabora [ticked]",
    };
    EXPECT_EQ (describe (MenuContents::buildMenu (2, state)).joinIntoString ("\n"), view.joinIntoString ("\n"));

    const juce::StringArray help {
        "300 Documentation {showDocs}",
        "301 About Kalvo",
        "---",
        "302 Check for Updates...",
        "303 Check for Updates at Startup [ticked]",
        "---",
        "306 Ask to Send Crash Reports [ticked]",
        "307 Show Logs Folder",
    };
    EXPECT_EQ (describe (MenuContents::buildMenu (3, state)).joinIntoString ("\n"), help.joinIntoString ("\n"));
    // The index counts along the bar names, 0 to 3. One past the last gives an empty menu.
    EXPECT_TRUE (MenuContents::buildMenu (4, state).empty());
}

TEST (MenuContents, AWorkingSessionShowsItsRecentFilesDemosStatesAndUpdate)
{
    MenuState state;
    // The number is the entry's index in the list of recent files and is added to 200. Entry 2
    // becomes 202 although it is shown second, so a gap doesn't shift the ids.
    state.recentFiles = { { 0, "Latest.klv" }, { 2, "Older.klv" } }; // entry 1 no longer exists
    state.demoProjects = { "MyFirstSong", "Ambient" };
    state.countInEnabled = true;
    // Mode 2 ticks item 37, two after the "Off" item 35, and enables the loading and reset items
    // that are disabled when tuning is off.
    state.tuningMode = 2;
    state.scaleName = "Pelog";
    state.tuningClients = 3;
    state.canUndo = true;
    state.modulationPanelVisible = true;
    state.mixerVisible = true;
    state.presetBrowserVisible = true;
    state.tooltipsEnabled = false;
    state.minimapVisible = true;
    state.theme = 2;
    state.uiScale = 1.5f;
    // The flags follow the ids from 730 on, so the second and the fifth clear the ticks of 731 and
    // 734.
    state.portraitsVisible = { true, false, true, true, false };
    // A version name here adds the download item 304, placed before the regular check for updates.
    state.newerVersion = "1.4.0";
    state.checkForUpdatesOnLaunch = false;
    state.askToSendCrashReports = false;

    const auto file = MenuContents::buildFileMenu (state);
    const auto* recent = findSubmenu (file, "Open Recent");
    // recent is dereferenced below, so a missing submenu has to end the test here.
    ASSERT_NE (recent, nullptr);
    EXPECT_EQ (describe (recent->children),
               juce::StringArray ({ "200 Latest.klv", "202 Older.klv", "---", "199 Clear Recent Files" }));
    EXPECT_TRUE (recent->enabled);
    EXPECT_EQ (describe (findSubmenu (file, "Demo Projects")->children),
               juce::StringArray ({ "210 My First Song", "211 Ambient" }));
    EXPECT_TRUE (itemOf (file, 63).ticked);
    // The row with the client count appears here, with three clients, and is absent from the
    // default menu. Like the scale name it is for information only, hence disabled.
    EXPECT_EQ (
        describe (findSubmenu (file, "Microtuning Settings")->children),
        juce::StringArray ({ "35 Off", "36 Client (use external master)", "37 Master (load .scl/.kbm files) [ticked]",
                             "---", "38 Load Scale (.scl)...", "39 Load Keyboard Map (.kbm)...", "40 Reset to 12-TET",
                             "---", "100 Scale: Pelog [off]", "101 Clients: 3 [off]" }));

    const auto edit = MenuContents::buildEditMenu (state);
    EXPECT_TRUE (itemOf (edit, 10).enabled);
    // Undo and redo are separate flags, and only canUndo was set.
    EXPECT_FALSE (itemOf (edit, 11).enabled);

    const auto view = MenuContents::buildViewMenu (state);
    EXPECT_EQ (itemOf (view, 30).text, "Hide Modulation Matrix");
    EXPECT_EQ (itemOf (view, 48).text, "Hide Mixer");
    EXPECT_EQ (itemOf (view, 49).text, "Hide Preset Browser");
    EXPECT_EQ (itemOf (view, 41).text, "Show Tooltips");
    EXPECT_EQ (itemOf (view, 42).text, "Hide Minimap");
    EXPECT_EQ (describe (findSubmenu (view, "Theme")->children),
               juce::StringArray ({ "50 Dark", "51 Light", "52 High Contrast [ticked]" }));
    EXPECT_TRUE (itemOf (view, 702).ticked);
    EXPECT_FALSE (itemOf (view, 731).ticked);
    EXPECT_FALSE (itemOf (view, 734).ticked);
    EXPECT_TRUE (itemOf (view, 730).ticked);

    EXPECT_EQ (
        describe (MenuContents::buildHelpMenu (state)),
        juce::StringArray ({ "300 Documentation {showDocs}", "301 About Kalvo", "---", "304 Download Kalvo 1.4.0...",
                             "302 Check for Updates...", "303 Check for Updates at Startup", "---",
                             "306 Ask to Send Crash Reports", "307 Show Logs Folder" }));
}

TEST (MenuContents, TheSelectionDecidesWhichEditItemsWork)
{
    using T = NodeType;

    struct Case
    {
        const char* name;
        std::vector<NodeType::Code> selection;
        bool primaryIsGroup;
        // The first flag covers cut, copy, delete and export, which need at least one selected
        // node other than the Mixer.
        bool cutCopyDelete, group, ungroup;
    };

    // Grouping takes at least two nodes that are neither the Mixer nor a group, so a pattern
    // beside a group isn't enough, but two patterns beside one are. Ungrouping follows the primary
    // node alone: with two patterns and a group selected it is off, because the primary isn't the
    // group.
    const Case cases[] = {
        { "nothing", {}, false, false, false, false },
        { "the Mixer alone", { T::mixer }, false, false, false, false },
        { "one pattern", { T::pattern }, false, true, false, false },
        { "the Mixer and a pattern", { T::mixer, T::pattern }, false, true, false, false },
        { "a pattern and a group", { T::pattern, T::group }, true, true, false, true },
        { "two patterns and a group", { T::pattern, T::group, T::generator }, false, true, true, false },
        { "two groups", { T::group, T::group }, true, true, false, true },
        { "two plug-ins", { T::plugin, T::plugin }, false, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MenuState state;
        state.selection = c.selection;
        state.primaryIsGroup = c.primaryIsGroup;
        const auto edit = MenuContents::buildEditMenu (state);

        for (auto id : { 12, 13, 15, 16 })
            EXPECT_EQ (itemOf (edit, id).enabled, c.cutCopyDelete) << id;
        EXPECT_TRUE (itemOf (edit, 14).enabled);
        EXPECT_TRUE (itemOf (edit, 17).enabled);
        EXPECT_EQ (itemOf (edit, 18).enabled, c.group);
        EXPECT_EQ (itemOf (edit, 19).enabled, c.ungroup);
    }
}

TEST (MenuContents, AtMostOneScaleIsTickedAndOnlyNearItsValue)
{
    struct Case
    {
        float scale;
        int tickedId; // 0: none
    };

    // 1.03 is close enough to 100% to tick it, but 1.07 isn't. 0.8 lies 0.05 from both 75% and 85%
    // and ticks neither, so the tolerance is narrower than the gaps between the entries.
    const Case cases[] = { { 1.0f, 700 }, { 1.03f, 700 }, { 1.07f, 0 }, { 0.8f, 0 },
                           { 0.5f, 695 }, { 0.67f, 696 }, { 0.6f, 0 },  { 2.0f, 704 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        MenuState state;
        state.uiScale = c.scale;
        const auto view = MenuContents::buildViewMenu (state);
        const auto* scales = findSubmenu (view, "UI Scale");
        ASSERT_NE (scales, nullptr);

        // Holds the id of the ticked item. Its 0 means none so far, so a second tick shows up as a
        // value that is no longer 0.
        int ticked = 0;
        for (const auto& m : scales->children)
            if (m.ticked)
            {
                EXPECT_EQ (ticked, 0) << "a second tick at " << m.id;
                ticked = m.id;
            }
        EXPECT_EQ (ticked, c.tickedId);
    }
}

TEST (MenuContents, ChosenIdsMeanFixedItemsRecentFilesOrDemos)
{
    using K = MenuContents::Choice::Kind;

    struct Case
    {
        // The number of demos decides where their ids end, so decoding needs it along with the id.
        int id, demoCount;
        K kind;
        int index;
    };

    // Demos take the ids from 210 up to their count, and other ids in the 200 range count as
    // recent files by their distance from 200. So 211 is demo 1 when there are two, 212 is recent
    // entry 12, and 210 is recent entry 10 when there are none. Fixed items win over both: 300
    // stays fixed even with 200 demos. 699 belongs to no scale and falls to the recent files as
    // 499, while 8 and ids below 1 mean nothing.
    const Case cases[] = {
        { 1, 2, K::fixed, 0 },         { 199, 2, K::fixed, 0 },        { 200, 2, K::recentFile, 0 },
        { 209, 2, K::recentFile, 9 },  { 210, 2, K::demoProject, 0 },  { 211, 2, K::demoProject, 1 },
        { 212, 2, K::recentFile, 12 }, { 210, 0, K::recentFile, 10 },  { 300, 200, K::fixed, 0 },
        { 700, 2, K::fixed, 0 },       { 699, 2, K::recentFile, 499 }, { 734, 2, K::fixed, 0 },
        { 8, 2, K::none, 0 },          { 0, 2, K::none, 0 },           { -1, 2, K::none, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto choice = MenuContents::decode (c.id, c.demoCount);
        EXPECT_EQ (choice.kind, c.kind);
        EXPECT_EQ (choice.index, c.index);
    }
}

TEST (MenuContents, DemoNamesGetASpaceBeforeEachCapital)
{
    // The first letter gets no space before it. Capitals in a row are parted one by one, so "ABC"
    // becomes "A B C", and an empty name stays empty.
    const std::pair<const char*, const char*> cases[] = {
        { "MyFirstSong", "My First Song" }, { "ambient", "ambient" }, { "Dub", "Dub" }, { "ABC", "A B C" }, { "", "" }
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (MenuContents::spaceOutName (name), expected);
}

TEST (MenuContents, ThePopupMenuShowsEachCommandsCurrentKey)
{
    KeyboardShortcuts shortcuts;
    // One command without a key and one with a changed key, so that the popup can't pass by
    // showing the defaults.
    shortcuts.setKeyForCommand ("redo", {});
    shortcuts.setKeyForCommand ("undo", { 'y', juce::ModifierKeys::commandModifier, 0 });

    MenuState state;
    state.canUndo = true;
    const auto popup = MenuContents::toPopupMenu (MenuContents::buildEditMenu (state), &shortcuts);

    // Items are looked up by id below. Separators are counted apart, as they have no id to tell
    // them by.
    std::map<int, juce::PopupMenu::Item> byId;
    int separators = 0;
    for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
    {
        const auto& entry = it.getItem();
        if (entry.isSeparator)
            ++separators;
        else
            byId[entry.itemID] = entry;
    }

    // As many as there are "---" lines in the Edit menu above.
    EXPECT_EQ (separators, 3);
    // The key text is expected in the form the x11Key helper gives for Ctrl+Y, the changed
    // binding, and not for the default Ctrl+Z.
    EXPECT_EQ (byId[10].shortcutKeyDescription,
               test::x11Key ('y', juce::ModifierKeys::commandModifier).getTextDescription());
    EXPECT_TRUE (byId[10].isEnabled);
    EXPECT_EQ (byId[11].shortcutKeyDescription, "");
    EXPECT_FALSE (byId[11].isEnabled);
    // Cut was not rebound, so it shows its default key.
    EXPECT_EQ (byId[12].shortcutKeyDescription,
               test::x11Key ('x', juce::ModifierKeys::commandModifier).getTextDescription());
    // Export Selection names no command, so there is no key to show.
    EXPECT_EQ (byId[16].shortcutKeyDescription, "");
}

} // namespace kalvo::test
