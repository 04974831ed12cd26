#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace kalvo::engine
{

class Engine;

/** Owns a plug-in's (or rack's) editor window and remembers where it was. Message thread. */
class PluginWindowState
{
public:
    explicit PluginWindowState (Engine&);
    virtual ~PluginWindowState();

    Engine& engine;

    /** The window, created by the engine's UIBehaviour; null while closed. */
    std::unique_ptr<juce::Component> pluginWindow;

    /** Bounds the window had when last moved (set by the window itself). */
    std::optional<juce::Rectangle<int>> lastWindowBounds;

    /** The user closed the window; it is not reopened on its own. */
    bool wasExplicitlyClosed = false;

    bool isWindowShowing() const;

    /** Clears the closed mark and shows the window, creating it when needed. */
    void showWindowExplicitly();

    /** Deletes the window and records that the user closed it. */
    void closeWindowExplicitly();

    /** Deletes the window without marking it closed. */
    void deleteWindow();

    /** Where a first opening places the window. */
    juce::Point<int> getDefaultWindowPosition() const;
    juce::Point<int> getWindowPosition() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindowState)
};

} // namespace kalvo::engine
