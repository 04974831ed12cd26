/*
 * Keeps the user's preferences, the recent-files list and the bundled demo projects for the main
 * component. `preferences` is the stored record and `dialogSettings` mirrors four of its flags; a
 * change to the mirror comes back through dialogSettingsChanged, which saves. Loading updates the
 * members at once but posts the scale, the window bounds and the theme as messages, in that order.
 * Saving works the other way and reads scale, theme and bounds from the live objects. The recent
 * list is written to disk after every change made here.
 */
#include "ui/MainComponent.h"

#include "base/AppDataDirectory.h"
#include "base/AtomicFileWrite.h"
#include "base/FactoryResources.h"
#include "base/Logger.h"
#include "core/prefs/PreferencesFile.h"
#include "core/prefs/WindowPlacement.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
constexpr int tooltipDelayMs = 500;

juce::DocumentWindow* findDocumentWindow (juce::Component* c)
{
    return c != nullptr ? c->findParentComponentOfClass<juce::DocumentWindow>() : nullptr;
}

// "NeonNights" is shown as "Neon Nights".
juce::String spacedName (const juce::String& name)
{
    // A run of capitals is split letter by letter, so "MyABC" becomes "My A B C"; a capital in
    // first place gets no space before it.
    juce::String spaced;
    for (int i = 0; i < name.length(); ++i)
    {
        if (i > 0 && juce::CharacterFunctions::isUpperCase (name[i]))
            spaced << ' ';
        spaced << juce::String::charToString (name[i]);
    }
    return spaced;
}
} // namespace

juce::File MainComponent::getPreferencesFolder() const { return getAppDataDirectory(); }

//==============================================================================
void MainComponent::loadUserPreferences()
{
    const auto file = getPreferencesFolder().getChildFile (PreferencesFile::fileName);
    // load() gets a copy carrying the scale in use now, not the one held in `preferences`, and the
    // member stays untouched until the outcome is known.
    auto current = preferences;
    current.uiScaleFactor = uiScale;
    const auto result = PreferencesFile::load (file, current);

    if (result.outcome == PreferencesFile::Outcome::damaged)
        setStatus ("Preferences were damaged - the defaults are used (the file was kept)");

    // With any outcome but `loaded` the member keeps its defaults, and no scale, bounds or theme
    // is applied. The dialog flags are still filled, so both records agree from the start.
    if (result.outcome != PreferencesFile::Outcome::loaded)
    {
        copyPreferencesToDialogSettings(); // the defaults
        return;
    }

    // Read before anything changes the theme, because the comparison further down needs the old
    // id.
    const auto previousTheme = KalvoTheme::getThemeId();
    preferences = result.preferences;
    applyPreferencesToComponents();
    copyPreferencesToDialogSettings();

    // The lambdas below run later on the message thread, when this component may already be
    // deleted; the weak reference is then null and they do nothing.
    const auto safe = juce::WeakReference<MainComponent> (this);

    // Posted before the window bounds, since messages run in posting order: the scale is in place
    // when the window gets its size. Passing false keeps a restored scale from being recorded as
    // the user's own choice.
    if (preferences.hasScaleToApply())
        juce::MessageManager::callAsync (
            [safe, scale = preferences.uiScaleFactor]
            {
                if (safe != nullptr)
                    safe->setUiScale (scale, false);
            });

    // The rectangle is captured by value, so a save that updates `preferences` before the message
    // runs does not alter what is restored.
    if (const auto bounds = preferences.windowBounds)
        juce::MessageManager::callAsync (
            [safe, b = *bounds]
            {
                if (safe != nullptr)
                    safe->restoreWindowBounds (b.getX(), b.getY(), b.getWidth(), b.getHeight());
            });

    if (preferences.themeId != previousTheme)
    {
        // The global theme and the default look-and-feel change at once, and the posted applyTheme
        // reaches the windows that exist when it runs. It is applyTheme and not setTheme, so a
        // mere load does not fire dialogSettings.onChanged.
        KalvoTheme::setTheme (preferences.themeId);
        if (auto* look = dynamic_cast<KalvoLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
            look->applyThemeColours();

        juce::MessageManager::callAsync (
            [safe, theme = preferences.themeId]
            {
                if (safe != nullptr)
                    safe->applyTheme (theme);
            });
    }
}

// The counterpart of dialogSettingsChanged. A flag added to one must be added to the other, or the
// next dialog change writes a stale value over the preference.
void MainComponent::copyPreferencesToDialogSettings()
{
    dialogSettings.askToSendCrashReports = preferences.askToSendCrashReports;
    dialogSettings.welcomeShown = preferences.welcomeShown;
    dialogSettings.uiScaleSetByUser = preferences.uiScaleUserSet;
    dialogSettings.checkForUpdatesOnLaunch = preferences.checkForUpdatesOnLaunch;
}

// Copies the flags back and saves. The components are not updated, because
// applyPreferencesToComponents reads none of these four flags.
void MainComponent::dialogSettingsChanged()
{
    preferences.askToSendCrashReports = dialogSettings.askToSendCrashReports;
    preferences.welcomeShown = dialogSettings.welcomeShown;
    preferences.uiScaleUserSet = dialogSettings.uiScaleSetByUser;
    preferences.checkForUpdatesOnLaunch = dialogSettings.checkForUpdatesOnLaunch;
    saveUserPreferences();
}

// Can be called repeatedly: a tooltip window that exists is kept while tooltips stay enabled, and
// deleted once they are disabled.
void MainComponent::applyPreferencesToComponents()
{
    if (preferences.tooltipsEnabled && tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
    else if (! preferences.tooltipsEnabled)
        tooltipWindow.reset();
}

void MainComponent::saveUserPreferences()
{
    // Dropped first, so that going back to the default bindings also removes the XML stored for
    // the earlier custom ones.
    preferences.keyboardShortcuts.reset();
    if (shortcuts.hasCustomBindings())
        preferences.keyboardShortcuts = std::shared_ptr<const juce::XmlElement> (shortcuts.saveToXml());

    // Scale and theme go into the copy only. The window bounds below go into both, so a later save
    // with the window maximised still has the last normal bounds to write.
    auto saved = preferences;
    saved.uiScaleFactor = uiScale;
    saved.themeId = KalvoTheme::getThemeId();

    // Maximised, or detached from its window while that closes: the last bounds known are kept.
    if (auto* window = findDocumentWindow (this); window != nullptr && ! window->isFullScreen())
        preferences.windowBounds = saved.windowBounds = window->getBounds();

    PreferencesFile::save (getPreferencesFolder().getChildFile (PreferencesFile::fileName), saved);
}

// Runs one edit on the record, then applies, mirrors and saves it. The mirror is refreshed as
// well, otherwise a later dialogSettingsChanged would put the old flags back. An empty function
// changes and saves nothing.
void MainComponent::changePreferences (const std::function<void (UserPreferences&)>& change)
{
    if (change == nullptr)
        return;

    change (preferences);
    applyPreferencesToComponents();
    copyPreferencesToDialogSettings();
    saveUserPreferences();
}

// Hands the stored rectangle and the displays present now to WindowPlacement and uses the bounds
// it returns. Without a parent window there is nothing to place.
void MainComponent::restoreWindowBounds (int x, int y, int width, int height)
{
    auto* window = findDocumentWindow (this);
    if (window == nullptr)
        return;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& display : displays.displays)
        areas.add (display.totalArea);

    // With no primary display, a rectangle of the window's own size at the origin stands in, so
    // place() gets an area in either case.
    const auto* primary = displays.getPrimaryDisplay();
    const auto centre = primary != nullptr ? primary->userArea : juce::Rectangle<int> (0, 0, width, height);
    const auto placement = WindowPlacement::place ({ x, y, width, height }, areas, centre);
    window->setBounds (placement.bounds);

    if (auto* peer = window->getPeer(); peer != nullptr && peer->getNativeHandle() != nullptr)
        window->setFullScreen (true);
}

//==============================================================================
void MainComponent::loadRecentFiles()
{
    // The folder is created before the list is read, so it is there for the saves that follow;
    // creating one that exists does no harm.
    const auto folder = getPreferencesFolder();
    folder.createDirectory();
    recentFiles.load (folder.getChildFile (RecentFilesList::fileName), portablePaths);
}

void MainComponent::saveRecentFiles()
{
    recentFiles.save (getPreferencesFolder().getChildFile (RecentFilesList::fileName), portablePaths);
}

void MainComponent::addToRecentFiles (const juce::File& file)
{
    recentFiles.add (file);
    saveRecentFiles();
}

// A file that has disappeared is taken off the list and the shorter list is saved, so the dead
// entry is not offered again.
void MainComponent::openRecentFile (const juce::File& file)
{
    if (file.existsAsFile())
    {
        openProjectFile (file);
        return;
    }

    recentFiles.remove (file);
    saveRecentFiles();
    setStatus ("File not found: " + file.getFileName());
}

void MainComponent::openRecentFile (int index)
{
    // An index outside the list is ignored: with three entries, 0 to 2 pass, while -1 and 3 do
    // nothing.
    if (juce::isPositiveAndBelow (index, recentFiles.size()))
        openRecentFile (recentFiles.getFiles()[index]);
}

void MainComponent::clearRecentFiles()
{
    recentFiles.clear();
    saveRecentFiles();
}

juce::String MainComponent::makePortablePath (const juce::File& file) const
{
    return portablePaths.makePortable (file);
}

juce::File MainComponent::expandPortablePath (const juce::String& text) const { return portablePaths.expand (text); }

//==============================================================================
juce::StringArray MainComponent::getExampleProjectNames() const
{
    // The names keep the order of listFiles, so a position in this array is the index that
    // loadDemoProject expects.
    juce::StringArray names;
    for (const auto& example : resources::listFiles (resources::Kind::demoProjects))
        names.add (spacedName (example.name));
    return names;
}

// Checks the index before asking about unsaved changes, so a bad one costs the user no question,
// and again in the callback, which may run later.
void MainComponent::loadDemoProject (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) resources::listFiles (resources::Kind::demoProjects).size()))
    {
        setStatus ("Demo project not found");
        return;
    }

    promptToSaveIfDirty (
        [this, index]
        {
            const auto& examples = resources::listFiles (resources::Kind::demoProjects);
            if (! juce::isPositiveAndBelow (index, (int) examples.size()))
            {
                setStatus ("Demo project not found");
                return;
            }

            const auto example = examples[(size_t) index];
            const auto data = example.loadData();
            if (data.getSize() == 0)
            {
                setStatus ("Failed to load demo project");
                return;
            }

            const auto displayName = spacedName (example.name);
            // loadProject reads from a file, so the bundled bytes go through a temporary copy
            // named after the demo.
            const auto temp =
                juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (example.name + ".klv");
            if (! writeFileAtomically (temp, data.getData(), data.getSize()))
            {
                setStatus ("Could not write the demo project to disk");
                return;
            }

            // The result is only kept here and tested after the clean-up, so the copy leaves the
            // recent list and the disk whether or not the load worked.
            const auto loaded = loadProject (temp);
            // The copy is gone in a moment; the menu must not list it.
            recentFiles.remove (temp);
            saveRecentFiles();
            temp.deleteFile();

            if (! loaded)
            {
                KALVO_LOG_ERROR ("Demo project %s did not load", example.fileName.toRawUTF8());
                setStatus ("Failed to load demo project: " + displayName);
                return;
            }

            // The demo is left without a project file, so nothing refers to the deleted copy. The
            // title is refreshed afterwards because it is made from this path.
            currentProjectFile = juce::File();
            updateWindowTitle();
            setStatus ("Demo: " + displayName);
        });
}

} // namespace kalvo
