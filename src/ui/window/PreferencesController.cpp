/*
 * Holds the user's preferences in memory and moves them between the preferences file, the dialogs'
 * settings and the window. Loading fills the in-memory copy, applies the tooltips at once and
 * queues the scale, bounds and theme. Later changes come in through changePreferences or through
 * the dialogs' onChanged callback, and both paths end in saveUserPreferences. Saving asks the live
 * sources (the key bindings, the modulation panel, the scale, the theme and the window) for their
 * present values, so the in-memory copy need not follow each of them.
 */
#include "ui/window/PreferencesController.h"

#include "base/AppDataDirectory.h"
#include "core/prefs/PreferencesFile.h"
#include "core/prefs/WindowPlacement.h"
#include "ui/commands/KeyboardShortcuts.h"
#include "ui/dialogs/AppDialogSettings.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/window/AppearanceActions.h"
#include "ui/window/HoverTooltips.h"
#include "ui/window/StatusSink.h"

namespace kalvo
{

namespace
{
// Null for a null component and for one that has no DocumentWindow above it, so both callers test
// the result.
juce::DocumentWindow* findDocumentWindow (juce::Component* c)
{
    return c != nullptr ? c->findParentComponentOfClass<juce::DocumentWindow>() : nullptr;
}
} // namespace

PreferencesController::PreferencesController (juce::Component& w, AppearanceActions& a, AppDialogSettings& d,
                                              KeyboardShortcuts& k, StatusSink& s)
    : window (w), appearance (a), dialogs (d), shortcuts (k), status (s)
{
    dialogs.onChanged = [this] { dialogSettingsChanged(); };
}

// The callback captures this, and the dialogs' settings outlive the controller, so it has to be
// taken out here.
PreferencesController::~PreferencesController() { dialogs.onChanged = nullptr; }

juce::File PreferencesController::getPreferencesFolder() { return getAppDataDirectory(); }

void PreferencesController::toggleTooltips()
{
    changePreferences ([] (UserPreferences& p) { p.tooltipsEnabled = ! p.tooltipsEnabled; });
}

//==============================================================================
void PreferencesController::loadUserPreferences()
{
    const auto file = getPreferencesFolder().getChildFile (PreferencesFile::fileName);
    // The in-memory scale is not updated when the user changes it, so the copy handed to load gets
    // the live one.
    auto current = preferences;
    current.uiScaleFactor = appearance.getUiScale();
    const auto result = PreferencesFile::load (file, current);

    if (result.outcome == PreferencesFile::Outcome::damaged)
        status.setStatus ("Preferences were damaged - the defaults are used (the file was kept)");

    const auto loaded = result.outcome == PreferencesFile::Outcome::loaded;
    if (loaded)
        preferences = result.preferences;

    // With no file or a damaged one the defaults show as a file's values would: the tooltips among them.
    applyPreferencesToComponents();
    copyPreferencesToDialogSettings();

    // The in-memory preferences stay as they were, and no scale, bounds or theme is queued.
    if (! loaded)
        return;

    // Read before setTheme below, so that a file naming the theme already in use costs no
    // restyling.
    const auto previousTheme = KalvoTheme::getThemeId();

    // The queued calls can run after this object is gone. Each one tests the weak reference first
    // and carries its own copy of the value.
    const auto safe = juce::WeakReference<PreferencesController> (this);

    if (preferences.hasScaleToApply())
        juce::MessageManager::callAsync (
            [safe, scale = preferences.uiScaleFactor]
            {
                if (safe != nullptr)
                    safe->appearance.setUiScale (scale, false);
            });

    if (const auto bounds = preferences.windowBounds)
        juce::MessageManager::callAsync (
            [safe, b = *bounds]
            {
                if (safe != nullptr)
                    safe->restoreWindowBounds (b.getX(), b.getY(), b.getWidth(), b.getHeight());
            });

    if (preferences.themeId != previousTheme)
    {
        // The theme and the look's colours change at once; applyTheme follows from the message
        // queue.
        KalvoTheme::setTheme (preferences.themeId);
        if (auto* look = dynamic_cast<KalvoLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
            look->applyThemeColours();

        juce::MessageManager::callAsync (
            [safe, theme = preferences.themeId]
            {
                if (safe != nullptr)
                    safe->appearance.applyTheme (theme);
            });
    }
}

void PreferencesController::copyPreferencesToDialogSettings()
{
    dialogs.askToSendCrashReports = preferences.askToSendCrashReports;
    dialogs.welcomeShown = preferences.welcomeShown;
    dialogs.uiScaleSetByUser = preferences.uiScaleUserSet;
    dialogs.checkForUpdatesOnLaunch = preferences.checkForUpdatesOnLaunch;
}

void PreferencesController::dialogSettingsChanged()
{
    // The opposite direction to copyPreferencesToDialogSettings. A fifth shared setting has to be
    // added to both methods, or one side would keep an old value.
    preferences.askToSendCrashReports = dialogs.askToSendCrashReports;
    preferences.welcomeShown = dialogs.welcomeShown;
    preferences.uiScaleUserSet = dialogs.uiScaleSetByUser;
    preferences.checkForUpdatesOnLaunch = dialogs.checkForUpdatesOnLaunch;
    saveUserPreferences();
}

void PreferencesController::applyPreferencesToComponents()
{
    // Can be called after each change: tooltips already showing are kept, not built again.
    if (preferences.tooltipsEnabled && tooltips == nullptr)
        tooltips = std::make_unique<HoverTooltips> (
            [this] { return std::make_unique<juce::TooltipWindow> (&window, tooltipDelayMs); }, tooltipDelayMs);
    else if (! preferences.tooltipsEnabled)
        tooltips.reset();
}

void PreferencesController::saveUserPreferences()
{
    // Dropped first, so that bindings returned to their defaults do not leave the old XML in the
    // file.
    preferences.keyboardShortcuts.reset();
    if (shortcuts.hasCustomBindings())
        preferences.keyboardShortcuts = std::shared_ptr<const juce::XmlElement> (shortcuts.saveToXml());

    if (getModulationPanelWidth)
        preferences.modPanelWidth = getModulationPanelWidth();
    if (isModulationPanelShown)
        preferences.modPanelVisible = isModulationPanelShown();
    // The live scale and theme go only into the copy that is written; the bounds go into both, as
    // the next save may have to fall back on them.
    auto saved = preferences;
    saved.uiScaleFactor = appearance.getUiScale();
    saved.themeId = KalvoTheme::getThemeId();

    // Maximised, or detached from its window while that closes: the last bounds known are kept.
    if (auto* documentWindow = findDocumentWindow (&window);
        documentWindow != nullptr && ! documentWindow->isFullScreen())
        preferences.windowBounds = saved.windowBounds = documentWindow->getBounds();

    PreferencesFile::save (getPreferencesFolder().getChildFile (PreferencesFile::fileName), saved);
}

void PreferencesController::changePreferences (const std::function<void (UserPreferences&)>& change)
{
    if (change == nullptr)
        return;

    // The dialogs' copy must be renewed after the change: otherwise the next dialogSettingsChanged
    // would write its old values over it.
    change (preferences);
    applyPreferencesToComponents();
    copyPreferencesToDialogSettings();
    saveUserPreferences();
}

void PreferencesController::restoreWindowBounds (int x, int y, int width, int height)
{
    auto* documentWindow = findDocumentWindow (&window);
    if (documentWindow == nullptr)
        return;

    // Fitted to the displays there are now: a window larger than they are could not even be drawn.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& display : displays.displays)
        areas.add (display.userArea);

    const auto* primary = displays.getPrimaryDisplay();
    // Without a primary display, a rectangle of the requested size at the origin takes its place.
    const auto centre = primary != nullptr ? primary->userArea : juce::Rectangle<int> (0, 0, width, height);
    documentWindow->setBounds (WindowPlacement::place ({ x, y, width, height }, areas, centre).bounds);
}

} // namespace kalvo
