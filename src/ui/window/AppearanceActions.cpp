/*
 * Applies a colour theme or a UI scale to the running windows, then has the preferences saved
 * through the settings' onChanged if the user made the choice. Restoring a stored value takes the
 * same path without the save.
 */
#include "ui/window/AppearanceActions.h"

#include "ui/dialogs/DialogScale.h"
#include "ui/dialogs/AppDialogSettings.h"
#include "ui/dialogs/ViewActionRules.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

AppearanceActions::AppearanceActions (juce::Component& w, AppDialogSettings& s) : window (w), settings (s) {}

void AppearanceActions::setTheme (int themeId)
{
    applyTheme (themeId);

    if (settings.onChanged)
        settings.onChanged();
}

void AppearanceActions::applyTheme (int themeId)
{
    // The theme changes first, because the look and the windows told below take their colours from
    // it.
    KalvoTheme::setTheme (themeId);

    if (auto* look = dynamic_cast<KalvoLookAndFeel*> (&window.getLookAndFeel()))
        look->applyThemeColours();

    auto& desktop = juce::Desktop::getInstance();
    // Counts down, so a window that closes during the walk does not make it skip another.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* w = desktop.getComponent (i))
            w->sendLookAndFeelChange();

    if (onThemeApplied)
        onThemeApplied();

    window.repaint();
}

void AppearanceActions::setUiScale (float scale, bool setByUser)
{
    const auto s = ViewActionRules::clampUiScale (scale);
    uiScale = s;
    currentUiScale = s;
    window.getProperties().set (uiScaleProperty(), (double) s);
    window.setTransform (ViewActionRules::isIdentityScale (s) ? juce::AffineTransform()
                                                              : juce::AffineTransform::scale (s));

    for (auto* parent = window.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        auto* resizable = dynamic_cast<juce::ResizableWindow*> (parent);
        if (resizable == nullptr || ! resizable->isResizable())
            continue;

        // The content is laid out in unscaled units: an area of 1200 x 800 at scale 1.5 gives 800
        // x 533, which the transform enlarges to fill the window again.
        const auto area = resizable->getContentComponentBorder().subtractedFrom (resizable->getLocalBounds());
        window.setSize ((int) ((float) area.getWidth() / s), (int) ((float) area.getHeight() / s));
        break;
    }

    if (setByUser)
    {
        // Set before onChanged, so the save includes it.
        settings.uiScaleSetByUser = true;
        if (settings.onChanged)
            settings.onChanged();
    }
}

} // namespace kalvo
