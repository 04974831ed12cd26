#pragma once

#include "ui/commands/MenuItem.h"
#include "ui/commands/MenuState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kalvo
{

class KeyboardShortcuts;

/** The main window's four menus ("File", "Edit", "View", "Help") as item lists
    built from a MenuState, and the meaning of a chosen id. Plain functions. */
class MenuContents
{
public:
    enum Ids
    {
        newProject = 1,
        openProject = 2,
        saveProject = 3,
        saveProjectAs = 4,
        exportAudio = 5,
        audioSettings = 6,
        quit = 7,
        undo = 10,
        redo = 11,
        cut = 12,
        copy = 13,
        paste = 14,
        deleteSelection = 15,
        exportSelection = 16,
        importPatch = 17,
        groupSelection = 18,
        ungroup = 19,
        toggleModulation = 30,
        midiSettings = 31,
        zoomIn = 32,
        zoomOut = 33,
        zoomToFit = 34,
        tuningOff = 35,
        tuningClient = 36,
        tuningMaster = 37,
        loadScale = 38,
        loadKeyboardMap = 39,
        resetTuning = 40,
        toggleTooltips = 41,
        toggleMinimap = 42,
        shortcutSettings = 43,
        oscSettings = 44,
        performanceView = 45,
        pluginSettings = 46,
        arrangementView = 47,
        toggleMixer = 48,
        togglePresets = 49,
        themeDark = 50,
        themeLight = 51,
        themeHighContrast = 52,
        songStructure = 60,
        projectDetails = 61,
        randomizeProject = 62,
        countIn = 63,
        scaleInfo = 100,
        clientsInfo = 101,
        clearRecentFiles = 199,
        firstRecentFile = 200,
        firstDemoProject = 210,
        documentation = 300,
        about = 301,
        checkForUpdates = 302,
        checkUpdatesAtStartup = 303,
        downloadUpdate = 304,
        askToSendCrashReports = 306,
        showLogsFolder = 307,
    };

    static constexpr int maxRecentFiles = 10;

    struct ScaleChoice
    {
        int id;
        const char* text;
        float scale;
    };

    struct PortraitChoice
    {
        int id;
        const char* text;
        const char* instrumentId;
    };

    static const std::array<ScaleChoice, 9>& getScaleChoices();
    static const std::array<PortraitChoice, 5>& getPortraitChoices();

    /** A scale item is ticked when the factor is within half the smallest gap of its value. */
    static bool isScaleTicked (float currentScale, float choiceScale) noexcept;

    static juce::StringArray getBarNames();
    /** The menu of a bar entry (0 to 3); empty for any other index. */
    static MenuItems buildMenu (int barIndex, const MenuState&);
    static MenuItems buildFileMenu (const MenuState&);
    static MenuItems buildMicrotuningMenu (const MenuState&);
    static MenuItems buildEditMenu (const MenuState&);
    static MenuItems buildViewMenu (const MenuState&);
    static MenuItems buildHelpMenu (const MenuState&);

    /** "MyFirstSong" -> "My First Song": a space before every upper-case letter but the first character. */
    static juce::String spaceOutName (const juce::String& name);

    /** What a chosen id stands for beyond the fixed ids. */
    struct Choice
    {
        enum class Kind
        {
            fixed,
            recentFile,
            demoProject,
            none
        };

        Kind kind = Kind::none;
        int index = 0;
    };

    /** Fixed ids first, then 200..209 recent files, then the demo projects from 210,
        and larger ids as recent files (which hold nothing). */
    static Choice decode (int itemId, int demoProjectCount);

    /** The popup menu of an item list; items naming a command show its current key. */
    static juce::PopupMenu toPopupMenu (const MenuItems&, const KeyboardShortcuts*);
};

} // namespace kalvo
