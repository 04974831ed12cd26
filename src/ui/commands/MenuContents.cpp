/*
 * Builds the main window's menus as plain item lists from a state snapshot, turns such a list into
 * a JUCE popup, and maps the id the user picks back to a meaning. The build functions only read
 * the state they are given, so a changed setting shows up once the menu is built again. Ids are
 * the link between the two directions: the builders add an index to a base id for recent files and
 * demo projects, and decode subtracts it again. The scale and portrait tables serve both sides, so
 * a row added there is shown and recognised together. Other new ids have to be entered in decode's
 * own list as well.
 */
#include "ui/commands/MenuContents.h"

#include "ui/commands/KeyboardShortcuts.h"

#include <algorithm>

namespace kalvo
{

namespace
{
// The nearest two scale choices are 0.08 apart; within half of that, at most one is ticked.
constexpr float scaleTickTolerance = 0.04f;

// The defaults give an enabled, unticked item without a shortcut, so callers that need only a
// later argument pass {} for the command.
MenuItem item (int id, const juce::String& text, const juce::String& command = {}, bool enabled = true,
               bool ticked = false)
{
    MenuItem m;
    m.id = id;
    m.text = text;
    m.command = command;
    m.enabled = enabled;
    m.ticked = ticked;
    return m;
}

// Takes the children by value so that callers can move a finished list in. The id stays 0, as a
// submenu is opened rather than chosen.
MenuItem submenu (const juce::String& title, MenuItems children, bool enabled = true)
{
    MenuItem m;
    m.kind = MenuItem::Kind::submenu;
    m.text = title;
    m.enabled = enabled;
    m.children = std::move (children);
    return m;
}

/** Never at the top of a menu, never right after another separator. */
void addSeparator (MenuItems& items)
{
    // The empty test has to come first, because back() on an empty vector is undefined. A
    // separator at the end of a menu is not prevented here, so callers add one only when an item
    // follows.
    if (items.empty() || items.back().kind == MenuItem::Kind::separator)
        return;

    MenuItem m;
    m.kind = MenuItem::Kind::separator;
    items.push_back (m);
}

// Neither a mixer nor a group: the nodes that count towards "Group Selection".
bool isPlainNode (NodeType::Code type) { return type != NodeType::mixer && type != NodeType::group; }
} // namespace

const std::array<MenuContents::ScaleChoice, 9>& MenuContents::getScaleChoices()
{
    // The ids skip 699, so decode looks them up in this table instead of testing a range. The
    // order of the rows is the order in the menu. If two scales are ever put closer together than
    // 0.08, scaleTickTolerance must shrink with them, or two rows could be ticked at once.
    static const std::array<ScaleChoice, 9> choices { {
        { 695, "50%", 0.5f },
        { 696, "67%", 0.67f },
        { 697, "75%", 0.75f },
        { 698, "85%", 0.85f },
        { 700, "100%", 1.0f },
        { 701, "125%", 1.25f },
        { 702, "150%", 1.5f },
        { 703, "175%", 1.75f },
        { 704, "200%", 2.0f },
    } };
    return choices;
}

const std::array<MenuContents::PortraitChoice, 5>& MenuContents::getPortraitChoices()
{
    // The position of a row matters: buildViewMenu uses it as the index into the state's
    // portraitsVisible, so reordering rows here means reordering those flags too.
    static const std::array<PortraitChoice, 5> choices { {
        { 730, "Lirune", "lirune" },
        { 731, "Quadrel", "quadrel" },
        { 732, "Dromko", "dromko" },
        { 733, "Marzel", "marzel" },
        { 734, "Tabora", "tabora" },
    } };
    return choices;
}

bool MenuContents::isScaleTicked (float currentScale, float choiceScale) noexcept
{
    // A factor of 0.7 is 0.03 from 0.67 and 0.05 from 0.75, so only "67%" is ticked. A factor of
    // 0.6 is too far from both neighbours and ticks nothing.
    return std::abs (currentScale - choiceScale) < scaleTickTolerance;
}

juce::StringArray MenuContents::getBarNames() { return { "File", "Edit", "View", "Help" }; }

MenuItems MenuContents::buildMenu (int barIndex, const MenuState& state)
{
    // The case numbers are positions in getBarNames, so the two must be changed together.
    switch (barIndex)
    {
        case 0: return buildFileMenu (state);
        case 1: return buildEditMenu (state);
        case 2: return buildViewMenu (state);
        case 3: return buildHelpMenu (state);
        default: return {};
    }
}

juce::String MenuContents::spaceOutName (const juce::String& name)
{
    juce::String result;

    for (int i = 0; i < name.length(); ++i)
    {
        const auto c = name[i];
        // Looks at one character at a time, so a run of capitals is split too: "DJSet" becomes "D
        // J Set". The i > 0 test keeps a leading space out.
        if (i > 0 && juce::CharacterFunctions::isUpperCase (c))
            result << ' ';
        result << juce::String::charToString (c);
    }

    return result;
}

MenuItems MenuContents::buildFileMenu (const MenuState& state)
{
    MenuItems menu;
    menu.push_back (item (newProject, "New Project", "newProject"));
    menu.push_back (item (openProject, "Open...", "openProject"));

    // The id comes from the file's own index, not from its place in this list, so decode returns
    // that same index even if the list has gaps. The index must stay below 10, since 200 + 10 is
    // already the first demo project's id.
    MenuItems recent;
    for (const auto& file : state.recentFiles)
        recent.push_back (item (firstRecentFile + file.index, file.name));
    // With no recent files the list stays completely empty, without a lone "Clear Recent Files",
    // and that emptiness is what disables the submenu below.
    if (! recent.empty())
    {
        addSeparator (recent);
        recent.push_back (item (clearRecentFiles, "Clear Recent Files"));
    }
    // Read before the call, because the list is moved from there and the order in which arguments
    // are evaluated is not fixed.
    const auto hasRecent = ! recent.empty();
    menu.push_back (submenu ("Open Recent", std::move (recent), hasRecent));

    addSeparator (menu);
    menu.push_back (item (saveProject, "Save", "saveProject"));
    menu.push_back (item (saveProjectAs, "Save As...", "saveProjectAs"));
    menu.push_back (item (exportAudio, "Export Audio...", "exportAudio"));
    addSeparator (menu);
    menu.push_back (item (projectDetails, "Project Details..."));
    menu.push_back (item (randomizeProject, "Randomize Project"));
    menu.push_back (item (songStructure, "Generate Song Structure..."));
    menu.push_back (item (countIn, "Count-in before recording", {}, true, state.countInEnabled));

    // Here the id does carry the position: the third demo gets 212, which decode turns back into
    // index 2. The list must therefore keep its order between building the menu and handling the
    // choice. Only the shown text is spaced out.
    MenuItems demos;
    for (int i = 0; i < state.demoProjects.size(); ++i)
        demos.push_back (item (firstDemoProject + i, spaceOutName (state.demoProjects[i])));
    menu.push_back (submenu ("Demo Projects", std::move (demos)));

    addSeparator (menu);
    menu.push_back (item (audioSettings, "Audio Settings...", "audioSettings"));
    menu.push_back (item (midiSettings, "MIDI Settings...", "midiSettings"));
    menu.push_back (item (oscSettings, "OSC Settings...", "oscSettings"));
    menu.push_back (submenu ("Microtuning Settings", buildMicrotuningMenu (state)));
    menu.push_back (item (pluginSettings, "Plugin Settings..."));
    menu.push_back (item (shortcutSettings, "Keyboard Shortcuts..."));
    addSeparator (menu);
    menu.push_back (item (quit, "Quit Kalvo", "quit"));
    return menu;
}

MenuItems MenuContents::buildMicrotuningMenu (const MenuState& state)
{
    // Mode 2 both ticks "Master" and enables the loading and reset items. A mode other than 0, 1
    // or 2 ticks none of the three.
    const auto master = state.tuningMode == 2;
    MenuItems menu;
    menu.push_back (item (tuningOff, "Off", {}, true, state.tuningMode == 0));
    menu.push_back (item (tuningClient, "Client (use external master)", {}, true, state.tuningMode == 1));
    menu.push_back (item (tuningMaster, "Master (load .scl/.kbm files)", {}, true, master));
    addSeparator (menu);
    menu.push_back (item (loadScale, "Load Scale (.scl)...", {}, master));
    menu.push_back (item (loadKeyboardMap, "Load Keyboard Map (.kbm)...", {}, master));
    menu.push_back (item (resetTuning, "Reset to 12-TET", {}, master));
    addSeparator (menu);
    // Disabled rows that only show information. Their ids are left out of decode's list, so they
    // decode to none.
    menu.push_back (item (scaleInfo, "Scale: " + state.scaleName, {}, false));
    if (master)
        menu.push_back (item (clientsInfo, "Clients: " + juce::String (state.tuningClients), {}, false));
    return menu;
}

MenuItems MenuContents::buildEditMenu (const MenuState& state)
{
    const auto& selection = state.selection;
    // False for an empty selection as well as for one of mixers only, so cut, copy, delete and
    // export are disabled in both cases. One other node among mixers is enough to enable them.
    const auto anyNonMixer =
        std::any_of (selection.begin(), selection.end(), [] (NodeType::Code t) { return t != NodeType::mixer; });
    // Groups are left out here although they count above: a group and one plain node can be
    // copied, but give a count of 1 and cannot be grouped.
    const auto plainCount = std::count_if (selection.begin(), selection.end(), isPlainNode);

    MenuItems menu;
    menu.push_back (item (undo, "Undo", "undo", state.canUndo));
    menu.push_back (item (redo, "Redo", "redo", state.canRedo));
    addSeparator (menu);
    menu.push_back (item (cut, "Cut", "cut", anyNonMixer));
    menu.push_back (item (copy, "Copy", "copy", anyNonMixer));
    menu.push_back (item (paste, "Paste", "paste"));
    menu.push_back (item (deleteSelection, "Delete", "deleteNode", anyNonMixer));
    addSeparator (menu);
    menu.push_back (item (exportSelection, "Export Selection...", {}, anyNonMixer));
    menu.push_back (item (importPatch, "Import Patch..."));
    addSeparator (menu);
    menu.push_back (item (groupSelection, "Group Selection", "groupNodes", plainCount > 1));
    // Depends on the primary node alone, whatever else is selected.
    menu.push_back (item (ungroup, "Ungroup", "ungroupNode", state.primaryIsGroup));
    return menu;
}

MenuItems MenuContents::buildViewMenu (const MenuState& state)
{
    MenuItems menu;
    // The panel items name what choosing them will do instead of carrying a tick. The command
    // string is the key into the shortcut map and need not match the id's name.
    menu.push_back (item (toggleModulation,
                          state.modulationPanelVisible ? "Hide Modulation Matrix" : "Show Modulation Matrix",
                          "toggleModPanel"));
    menu.push_back (item (toggleMixer, state.mixerVisible ? "Hide Mixer" : "Show Mixer", "toggleMixer"));
    menu.push_back (item (togglePresets, state.presetBrowserVisible ? "Hide Preset Browser" : "Show Preset Browser",
                          "togglePresets"));
    menu.push_back (item (toggleTooltips, state.tooltipsEnabled ? "Hide Tooltips" : "Show Tooltips", "toggleTooltips"));
    menu.push_back (item (toggleMinimap, state.minimapVisible ? "Hide Minimap" : "Show Minimap", "toggleMinimap"));
    menu.push_back (item (performanceView, "Performance View", "togglePerformance"));
    menu.push_back (item (arrangementView, "Arrangement View", "toggleArrangement"));
    addSeparator (menu);
    menu.push_back (item (zoomIn, "Zoom In", "zoomIn"));
    menu.push_back (item (zoomOut, "Zoom Out", "zoomOut"));
    menu.push_back (item (zoomToFit, "Fit to Window", "zoomToFit"));
    addSeparator (menu);

    // Themes, scales and portraits use ticks. The themes exclude one another, while portraits are
    // ticked independently.
    MenuItems themes;
    themes.push_back (item (themeDark, "Dark", {}, true, state.theme == 0));
    themes.push_back (item (themeLight, "Light", {}, true, state.theme == 1));
    themes.push_back (item (themeHighContrast, "High Contrast", {}, true, state.theme == 2));
    menu.push_back (submenu ("Theme", std::move (themes)));

    MenuItems scales;
    for (const auto& choice : getScaleChoices())
        scales.push_back (item (choice.id, choice.text, {}, true, isScaleTicked (state.uiScale, choice.scale)));
    menu.push_back (submenu ("UI Scale", std::move (scales)));

    MenuItems portraits;
    for (size_t i = 0; i < getPortraitChoices().size(); ++i)
    {
        // The same i picks the row and its visibility flag, which is why the loop counts instead
        // of iterating over the table.
        const auto& choice = getPortraitChoices()[i];
        portraits.push_back (item (choice.id, choice.text, {}, true, state.portraitsVisible[i]));
    }
    menu.push_back (submenu ("Instrument portraits", std::move (portraits)));
    return menu;
}

MenuItems MenuContents::buildHelpMenu (const MenuState& state)
{
    MenuItems menu;
    menu.push_back (item (documentation, "Documentation", "showDocs"));
    menu.push_back (item (about, "About " + state.applicationName));
    addSeparator (menu);
    // Offered only once a newer version is known; decode accepts its id either way.
    if (state.newerVersion.isNotEmpty())
        menu.push_back (item (downloadUpdate, "Download Kalvo " + state.newerVersion + "..."));
    menu.push_back (item (checkForUpdates, "Check for Updates..."));
    menu.push_back (
        item (checkUpdatesAtStartup, "Check for Updates at Startup", {}, true, state.checkForUpdatesOnLaunch));
    addSeparator (menu);
    menu.push_back (item (askToSendCrashReports, "Ask to Send Crash Reports", {}, true, state.askToSendCrashReports));
    menu.push_back (item (showLogsFolder, "Show Logs Folder"));
    return menu;
}

MenuContents::Choice MenuContents::decode (int itemId, int demoProjectCount)
{
    // An id below 200 that is missing from this list decodes to none, and a larger one may be
    // taken for a file or demo, so a new fixed item needs an entry here.
    static const int fixedIds[] = { newProject,
                                    openProject,
                                    saveProject,
                                    saveProjectAs,
                                    exportAudio,
                                    audioSettings,
                                    quit,
                                    undo,
                                    redo,
                                    cut,
                                    copy,
                                    paste,
                                    deleteSelection,
                                    exportSelection,
                                    importPatch,
                                    groupSelection,
                                    ungroup,
                                    toggleModulation,
                                    toggleMixer,
                                    togglePresets,
                                    midiSettings,
                                    zoomIn,
                                    zoomOut,
                                    zoomToFit,
                                    tuningOff,
                                    tuningClient,
                                    tuningMaster,
                                    loadScale,
                                    loadKeyboardMap,
                                    resetTuning,
                                    toggleTooltips,
                                    toggleMinimap,
                                    shortcutSettings,
                                    oscSettings,
                                    performanceView,
                                    pluginSettings,
                                    arrangementView,
                                    themeDark,
                                    themeLight,
                                    themeHighContrast,
                                    songStructure,
                                    projectDetails,
                                    randomizeProject,
                                    countIn,
                                    clearRecentFiles,
                                    documentation,
                                    about,
                                    checkForUpdates,
                                    checkUpdatesAtStartup,
                                    downloadUpdate,
                                    askToSendCrashReports,
                                    showLogsFolder };

    // Has to run before the range tests: the ids from 300 up also lie above firstDemoProject, and
    // 700 ("100%") would otherwise come out as recent file 500.
    const auto isFixed = std::find (std::begin (fixedIds), std::end (fixedIds), itemId) != std::end (fixedIds)
                         || std::any_of (getScaleChoices().begin(), getScaleChoices().end(),
                                         [itemId] (const ScaleChoice& c) { return c.id == itemId; })
                         || std::any_of (getPortraitChoices().begin(), getPortraitChoices().end(),
                                         [itemId] (const PortraitChoice& c) { return c.id == itemId; });

    if (isFixed)
        return { Choice::Kind::fixed, 0 };

    if (itemId >= firstRecentFile && itemId < firstDemoProject)
        return { Choice::Kind::recentFile, itemId - firstRecentFile };

    // The count must be the size of the list the menu was built from. With 3 demos, 210 to 212
    // match and 213 falls through.
    if (itemId >= firstDemoProject && itemId < firstDemoProject + demoProjectCount)
        return { Choice::Kind::demoProject, itemId - firstDemoProject };

    // With 3 demos, id 215 gives recent index 15, beyond the ten slots, so the receiver must check
    // the index before using it.
    if (itemId >= firstDemoProject)
        return { Choice::Kind::recentFile, itemId - firstRecentFile };

    // Reached by ids below 200 that are not fixed, such as the 0 JUCE reports when a popup is
    // dismissed.
    return {};
}

juce::PopupMenu MenuContents::toPopupMenu (const MenuItems& items, const KeyboardShortcuts* shortcuts)
{
    juce::PopupMenu menu;

    for (const auto& m : items)
    {
        if (m.kind == MenuItem::Kind::separator)
        {
            menu.addSeparator();
        }
        else if (m.kind == MenuItem::Kind::submenu)
        {
            // Recurses with the same shortcut map, so nested items can show keys at any depth.
            menu.addSubMenu (m.text, toPopupMenu (m.children, shortcuts), m.enabled);
        }
        else
        {
            juce::PopupMenu::Item entry (m.text);
            entry.itemID = m.id;
            entry.isEnabled = m.enabled;
            entry.isTicked = m.ticked;
            // Without a map the items simply show no key. The text is read now, so a rebound key
            // appears when the popup is next built; it is display only and does not make the key
            // work.
            if (shortcuts != nullptr && m.command.isNotEmpty())
                entry.shortcutKeyDescription = shortcuts->getKeyDescriptionForCommand (m.command);
            menu.addItem (std::move (entry));
        }
    }

    return menu;
}

} // namespace kalvo
