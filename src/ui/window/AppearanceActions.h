#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

struct AppDialogSettings;

/** The window's colour theme and UI scale: a theme applies to every window
    at once; the scale (0.5 to 2.0) transforms the whole content, which then
    fills its window at the scaled size. What the user sets is saved with the
    preferences (through the dialog settings' onChanged). Message thread. */
class AppearanceActions
{
public:
    /** window: the content that is scaled. Neither is owned; both outlive this. */
    AppearanceActions (juce::Component& window, AppDialogSettings& settings);

    /** After a theme was applied (the toolbar takes its colours again). */
    std::function<void()> onThemeApplied;

    /** Applies a colour theme to every window and saves the preferences. */
    void setTheme (int themeId);
    /** The same without saving (a theme the preferences restore). */
    void applyTheme (int themeId);
    /** Clamps to 0.5..2.0 and scales the whole content; saves when set by the user. */
    void setUiScale (float scale, bool setByUser);
    /** The factor by which the main window divides its size when laying the content out. */
    float getUiScale() const noexcept { return uiScale; }

private:
    juce::Component& window;
    AppDialogSettings& settings;
    float uiScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppearanceActions)
};

} // namespace kalvo
