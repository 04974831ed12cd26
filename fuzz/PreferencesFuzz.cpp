// Random bytes as "preferences.xml", as a damaged, hand-edited or hostile home
// folder brings it: the bounded parser, the preferences' reader, a write and a
// read back, and where the saved window goes on the displays there are.
// A crash, a sanitizer report, a hang or a broken promise below is a finding.

#include "base/BoundedXml.h"
#include "core/prefs/UserPreferences.h"
#include "core/prefs/WindowPlacement.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace kalvo;

namespace
{
void requireAt (bool condition, int line)
{
    if (condition)
        return;

    std::fprintf (stderr, "broken promise at PreferencesFuzz.cpp:%d\n", line);
    std::abort();
}

#define require(condition) requireAt ((condition), __LINE__)

void requireSame (const UserPreferences& a, const UserPreferences& b)
{
    require (a.modPanelVisible == b.modPanelVisible && a.modPanelWidth == b.modPanelWidth);
    require (a.tooltipsEnabled == b.tooltipsEnabled && a.welcomeShown == b.welcomeShown);
    require (a.countInEnabled == b.countInEnabled && a.checkForUpdatesOnLaunch == b.checkForUpdatesOnLaunch);
    require (a.askToSendCrashReports == b.askToSendCrashReports && a.openGLMode == b.openGLMode);
    require (a.themeId == b.themeId && a.windowBounds == b.windowBounds);
    require ((a.keyboardShortcuts == nullptr) == (b.keyboardShortcuts == nullptr));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    BoundedXml::Limits limits;
    limits.maxFileBytes = 4 * 1024 * 1024;
    juce::String reason;
    const auto xml = BoundedXml::parse (BoundedXml::textOf (data, size), limits, reason);

    if (xml == nullptr)
        return 0;

    const auto p = UserPreferences::fromXml (*xml);
    require (p.modPanelWidth >= UserPreferences::minModPanelWidth
             && p.modPanelWidth <= UserPreferences::maxModPanelWidth);
    require (p.openGLMode >= 0 && p.openGLMode <= UserPreferences::maxOpenGLMode);
    require (p.themeId >= 0 && p.themeId < UserPreferences::numThemes);
    require (std::isfinite (p.uiScaleFactor));

    // What it writes reads back the same.
    requireSame (p, UserPreferences::fromXml (*p.toXml()));

    if (! p.windowBounds.has_value())
        return 0;

    // Whatever was saved, the window is never larger than a display it is put on.
    const juce::Rectangle<int> primary (0, 0, 1920, 1080), left (-1280, 0, 1280, 1024);
    const juce::Array<juce::Rectangle<int>> layouts[] = { { primary }, { primary, left }, {} };

    for (const auto& displays : layouts)
    {
        const auto placed = WindowPlacement::place (*p.windowBounds, displays, primary);
        require (placed.bounds.getWidth() > 0 && placed.bounds.getHeight() > 0);

        if (placed.onSavedPosition)
        {
            bool onOne = false;
            for (const auto& area : displays)
                onOne = onOne || area.contains (placed.bounds);
            require (onOne);
        }
        else
        {
            require (primary.contains (placed.bounds));
        }
    }

    return 0;
}
