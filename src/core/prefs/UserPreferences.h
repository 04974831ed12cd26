#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>

namespace kalvo
{

/** The user's interface preferences as "preferences.xml" holds them: every
    value an attribute of the root "KalvoPreferences", booleans as 1 and 0.
    Reading takes a default for every missing attribute and clamps the ranged
    ones; the root's name is not compared. A plain value; any thread. */
struct UserPreferences
{
    static constexpr int minModPanelWidth = 320, maxModPanelWidth = 700, startModPanelWidth = 520;
    static constexpr int maxOpenGLMode = 2;
    static constexpr int numThemes = 3;
    /** Saved sizes at or below these are ignored. */
    static constexpr int minRestoredWidth = 400, minRestoredHeight = 300;
    /** Saved window coordinates and sizes are read within plus or minus this. */
    static constexpr int maxWindowCoordinate = 1 << 24;
    static constexpr float uiScaleTolerance = 0.01f;

    bool modPanelVisible = false;
    int modPanelWidth = startModPanelWidth;
    float uiScaleFactor = 1.0f;
    bool uiScaleUserSet = false;
    bool tooltipsEnabled = true;
    bool welcomeShown = false;
    bool countInEnabled = false;
    bool checkForUpdatesOnLaunch = true;
    bool askToSendCrashReports = true;
    int openGLMode = 0;
    int themeId = 0;

    /** The window's bounds when they were saved and are worth restoring. */
    std::optional<juce::Rectangle<int>> windowBounds;

    /** The shortcut map's "KeyboardShortcuts" element; null without custom bindings. */
    std::shared_ptr<const juce::XmlElement> keyboardShortcuts;

    /** True when a scale read from the file differs enough from 1 to be applied. */
    bool hasScaleToApply() const noexcept { return std::abs (uiScaleFactor - 1.0f) > uiScaleTolerance; }

    /** Reads a root element over the given values (their mod panel width and UI
        scale are the defaults of a missing attribute). */
    static UserPreferences fromXml (const juce::XmlElement& root, const UserPreferences& current);
    static UserPreferences fromXml (const juce::XmlElement& root);

    /** The root element, attributes in their fixed order. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    /** 0..numThemes-1; out-of-range ids and the retired id 3 become 0. */
    static int sanitiseThemeId (int themeId) noexcept;
};

} // namespace kalvo
