/*
 * Creates an editor window on demand through the engine's UIBehaviour, and keeps its last bounds
 * and the closed mark after the window is gone.
 */
#include "engine/PluginWindowState.h"

#include "engine/Engine.h"

namespace kalvo::engine
{

PluginWindowState::PluginWindowState (Engine& e) : engine (e) {}

// Deleted here, while the other members still exist: the window was made with a reference to this
// object.
PluginWindowState::~PluginWindowState() { pluginWindow.reset(); }

bool PluginWindowState::isWindowShowing() const { return pluginWindow != nullptr && pluginWindow->isShowing(); }

void PluginWindowState::showWindowExplicitly()
{
    wasExplicitlyClosed = false;

    if (pluginWindow == nullptr)
        pluginWindow = engine.getUIBehaviour().createPluginWindow (*this);

    if (pluginWindow != nullptr)
    {
        pluginWindow->setVisible (true);
        // False raises the window without taking keyboard focus.
        pluginWindow->toFront (false);
    }
}

void PluginWindowState::closeWindowExplicitly()
{
    wasExplicitlyClosed = true;
    deleteWindow();
}

void PluginWindowState::deleteWindow() { pluginWindow.reset(); }

juce::Point<int> PluginWindowState::getDefaultWindowPosition() const
{
    // Null without a display. A 1920 x 1040 area at the origin gives (960, 520) - (200, 150) =
    // (760, 370).
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea.getCentre() - juce::Point<int> (200, 150);

    return { 100, 100 };
}

juce::Point<int> PluginWindowState::getWindowPosition() const
{
    return lastWindowBounds ? lastWindowBounds->getPosition() : getDefaultWindowPosition();
}

} // namespace kalvo::engine
