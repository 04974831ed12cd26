/*
 * Converts the preferences to and from one XML element, with numbers and switches as attributes
 * and the keyboard shortcuts as a child element. Reading treats the XML as untrusted input:
 * numbers are clamped or replaced by fallbacks, so a hand-edited file still gives usable values.
 * Writing does no such checks and stores the fields as they are. Both directions share the
 * attribute names below.
 */
#include "core/prefs/UserPreferences.h"

namespace kalvo
{

namespace
{
namespace attr
{
// These names are the stored format: after a rename, values in existing files are no longer found
// and their fallbacks apply.
const char* const modPanelVisible = "modPanelVisible";
const char* const modPanelWidth = "modPanelWidth";
const char* const uiScaleFactor = "uiScaleFactor";
const char* const uiScaleUserSet = "uiScaleUserSet";
const char* const tooltipsEnabled = "tooltipsEnabled";
const char* const welcomeShown = "welcomeShown";
const char* const countInEnabled = "countInEnabled";
const char* const checkForUpdatesOnLaunch = "checkForUpdatesOnLaunch";
const char* const askToSendCrashReports = "askToSendCrashReports";
const char* const openGLMode = "openGLMode";
const char* const themeId = "themeId";
const char* const windowX = "windowX";
const char* const windowY = "windowY";
const char* const windowW = "windowW";
const char* const windowH = "windowH";
} // namespace attr

const char* const rootName = "KalvoPreferences";
const char* const shortcutsName = "KeyboardShortcuts";
} // namespace

int UserPreferences::sanitiseThemeId (int id) noexcept
{
    // Clamping to numThemes rather than numThemes - 1 lets every id that is too large land on one
    // value, which then becomes 0. Negative ids become 0 as well, so an unknown theme gives the
    // first one, not the last.
    const auto clamped = juce::jlimit (0, numThemes, id);
    return clamped == numThemes ? 0 : clamped;
}

UserPreferences UserPreferences::fromXml (const juce::XmlElement& root, const UserPreferences& current)
{
    // Starts from the defaults, not from current; only the panel width and the scale factor fall
    // back to current.
    UserPreferences p;
    p.checkForUpdatesOnLaunch = root.getBoolAttribute (attr::checkForUpdatesOnLaunch, true);
    p.askToSendCrashReports = root.getBoolAttribute (attr::askToSendCrashReports, true);
    p.openGLMode = juce::jlimit (0, maxOpenGLMode, root.getIntAttribute (attr::openGLMode, 0));

    p.modPanelVisible = root.getBoolAttribute (attr::modPanelVisible, false);
    p.modPanelWidth = juce::jlimit (minModPanelWidth, maxModPanelWidth,
                                    root.getIntAttribute (attr::modPanelWidth, current.modPanelWidth));

    // A scale that is not finite counts as 1.0. A factor within the tolerance of 1.0 is taken as
    // no stored choice, and current's factor is kept. Any other factor is used and also sets
    // uiScaleUserSet, even if the file lacks that flag.
    const auto scale = (float) root.getDoubleAttribute (attr::uiScaleFactor, 1.0);
    const auto finiteScale = std::isfinite (scale) ? scale : 1.0f;
    p.uiScaleUserSet =
        root.getBoolAttribute (attr::uiScaleUserSet, false) || std::abs (finiteScale - 1.0f) > uiScaleTolerance;
    p.uiScaleFactor = std::abs (finiteScale - 1.0f) > uiScaleTolerance ? finiteScale : current.uiScaleFactor;

    // The width attribute stands for the whole window entry; without it the position and height
    // are not read.
    if (root.hasAttribute (attr::windowW))
    {
        // Read wide, then kept within what any arithmetic on them holds; the displays fit them later.
        const auto read = [&root] (const char* name, int fallback)
        {
            // Parsed as 64 bits and clamped before narrowing, so a number too large for an int
            // ends at the limit instead of wrapping to an unrelated position.
            const auto value =
                root.hasAttribute (name) ? root.getStringAttribute (name).getLargeIntValue() : (juce::int64) fallback;
            return (int) juce::jlimit ((juce::int64) -maxWindowCoordinate, (juce::int64) maxWindowCoordinate, value);
        };
        const juce::Rectangle<int> bounds (read (attr::windowX, -1), read (attr::windowY, -1), read (attr::windowW, 0),
                                           read (attr::windowH, 0));
        // Both sizes must exceed their minimum, otherwise windowBounds stays empty, as if none had
        // been saved.
        if (bounds.getWidth() > minRestoredWidth && bounds.getHeight() > minRestoredHeight)
            p.windowBounds = bounds;
    }

    p.tooltipsEnabled = root.getBoolAttribute (attr::tooltipsEnabled, true);
    p.countInEnabled = root.getBoolAttribute (attr::countInEnabled, false);
    p.welcomeShown = root.getBoolAttribute (attr::welcomeShown, false);

    // A deep copy, because root belongs to the caller. It is const, so copies of the preferences
    // can share the one element.
    if (auto* shortcuts = root.getChildByName (shortcutsName))
        p.keyboardShortcuts = std::make_shared<const juce::XmlElement> (*shortcuts);

    p.themeId = sanitiseThemeId (root.getIntAttribute (attr::themeId, 0));
    return p;
}

UserPreferences UserPreferences::fromXml (const juce::XmlElement& root) { return fromXml (root, UserPreferences()); }

std::unique_ptr<juce::XmlElement> UserPreferences::toXml() const
{
    auto root = std::make_unique<juce::XmlElement> (rootName);
    root->setAttribute (attr::modPanelVisible, modPanelVisible ? 1 : 0);
    root->setAttribute (attr::modPanelWidth, modPanelWidth);
    root->setAttribute (attr::uiScaleFactor, (double) uiScaleFactor);
    root->setAttribute (attr::uiScaleUserSet, uiScaleUserSet ? 1 : 0);
    root->setAttribute (attr::tooltipsEnabled, tooltipsEnabled ? 1 : 0);
    root->setAttribute (attr::welcomeShown, welcomeShown ? 1 : 0);
    root->setAttribute (attr::countInEnabled, countInEnabled ? 1 : 0);
    root->setAttribute (attr::checkForUpdatesOnLaunch, checkForUpdatesOnLaunch ? 1 : 0);
    root->setAttribute (attr::askToSendCrashReports, askToSendCrashReports ? 1 : 0);
    root->setAttribute (attr::openGLMode, openGLMode);
    root->setAttribute (attr::themeId, themeId);

    // Without bounds no window attribute is written, so the next read finds no width and leaves
    // them unset too.
    if (windowBounds.has_value())
    {
        root->setAttribute (attr::windowX, windowBounds->getX());
        root->setAttribute (attr::windowY, windowBounds->getY());
        root->setAttribute (attr::windowW, windowBounds->getWidth());
        root->setAttribute (attr::windowH, windowBounds->getHeight());
    }

    // The parent takes ownership of the child and deletes it, so it gets its own copy and not the
    // shared element. The element keeps its own tag, which must be the KeyboardShortcuts name for
    // fromXml to find it again.
    if (keyboardShortcuts != nullptr)
        root->addChildElement (new juce::XmlElement (*keyboardShortcuts));

    return root;
}

} // namespace kalvo
