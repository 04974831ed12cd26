#pragma once

#include "core/prefs/UserPreferences.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

class AppearanceActions;
class HoverTooltips;
class KeyboardShortcuts;
class StatusSink;
struct AppDialogSettings;

/** The user's preferences in "preferences.xml" in the application's data
    folder: read at start (the scale, the window's bounds and the theme follow
    asynchronously, once the window exists), written whenever something the
    user set changes and when the window closes, with the key bindings and the
    window's bounds. The dialogs keep their own copy of four of them; this keeps
    the two in step. It also owns the tooltips the tooltips switch shows.

    Message thread only. */
class PreferencesController
{
public:
    static constexpr int tooltipDelayMs = 500;

    /** window: the main window's content (its tooltips and its bounds). None is owned; all outlive this. */
    PreferencesController (juce::Component& window, AppearanceActions& appearance, AppDialogSettings& dialogs,
                           KeyboardShortcuts& shortcuts, StatusSink& status);
    ~PreferencesController();

    /** Reads "preferences.xml" and applies it; the scale, window bounds and theme follow asynchronously. */
    void loadUserPreferences();
    /** Writes every preference (and the window's bounds, when in a window) to "preferences.xml". */
    void saveUserPreferences();
    const UserPreferences& getPreferences() const noexcept { return preferences; }
    /** Changes the preferences, applies what shows and saves them. */
    void changePreferences (const std::function<void (UserPreferences&)>& change);
    /** Puts the window at the saved bounds, fitted to the displays (centred when they lie on none). */
    void restoreWindowBounds (int x, int y, int width, int height);
    /** Where the preferences, recent-files and recovery files live; the application's data folder. */
    static juce::File getPreferencesFolder();

    /** Asked when saving: the modulation panel's width and whether it shows, as the user left them. */
    std::function<int()> getModulationPanelWidth;
    std::function<bool()> isModulationPanelShown;

    void toggleTooltips();
    bool areTooltipsShown() const noexcept { return tooltips != nullptr; }

private:
    void applyPreferencesToComponents();
    /** The dialogs keep their own copy of four preferences; these keep the two in step. */
    void copyPreferencesToDialogSettings();
    void dialogSettingsChanged();

    juce::Component& window;
    AppearanceActions& appearance;
    AppDialogSettings& dialogs;
    KeyboardShortcuts& shortcuts;
    StatusSink& status;
    UserPreferences preferences;
    std::unique_ptr<HoverTooltips> tooltips;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PreferencesController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesController)
};

} // namespace kalvo
