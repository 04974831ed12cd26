#pragma once

#include "engine/Plugin.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** A hosted plug-in's editor in a desktop window of its own, owned by the plug-in's
    window state (which remembers its position and opens and closes it).

    Around the editor: a pin that keeps the window on top, a per-plug-in DPI
    choice, windows that are hidden instead of destroyed for plug-ins whose
    editors must stay alive ("shielded"), and JUCE's generic editor when a
    plug-in's editor throws. Message thread only.
*/
class PluginWindow : public juce::DocumentWindow
{
public:
    /** The window of a plug-in, shown; empty when none is made (an external plug-in
        that did not load, no content, or a failure, which is logged). */
    static std::unique_ptr<PluginWindow> create (engine::Plugin&);

    /** The window factory and editor rebuild the engine's UI behaviour calls. */
    static std::unique_ptr<juce::Component> createForWindowState (engine::PluginWindowState&);
    static void recreateEditorOf (engine::Plugin&);

    /** Plug-ins whose editor must stay alive: a manufacturer name with "u-he", or a
        name or manufacturer holding a comma-separated piece of KALVO_KEEPALIVE_PLUGINS. */
    static bool shouldKeepEditorAlive (const juce::PluginDescription&);

    ~PluginWindow() override;

    /** Rebuilds the editor 50 ms from now (shielded windows keep theirs). */
    void recreateEditorAsync();

    bool isShielded() const noexcept { return keepAlive; }
    juce::Component* getContent() const noexcept { return content.get(); }
    juce::TextButton& getPinButton() noexcept { return pinButton; }
    juce::TextButton& getDpiButton() noexcept { return dpiButton; }

    void visibilityChanged() override {}
    void userTriedToCloseWindow() override;
    float getDesktopScaleFactor() const override { return 1.0f; }
    void resized() override;
    void moved() override;
    void closeButtonPressed() override;

    static constexpr int recreateDelayMs = 50, dpiReopenDelayMs = 100;
    static inline const juce::String pinSymbol = juce::String::charToString ((juce::juce_wchar) 0xe55f);

private:
    explicit PluginWindow (engine::Plugin&);

    void createContent();
    void setContent (std::unique_ptr<juce::Component>);
    void closeWindow();
    void toggleDpi();
    void colourButtons();

    std::unique_ptr<juce::Component> content;
    engine::Plugin& plugin;
    engine::PluginWindowState& windowState;
    bool initialised = false;
    bool keepAlive = false;
    juce::TextButton pinButton, dpiButton;
    juce::ComponentBoundsConstrainer windowConstrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};

} // namespace kalvo
