#pragma once

#include "core/DialogOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

class ControlInputs;
class KalvoEngine;
class KalvoProject;
class NodeCanvas;

/** The main window's content. Built on the message thread; it owns the engine
    host, the project and every panel (added as those parts arrive). */
class MainComponent : public juce::Component, public juce::KeyListener, public DialogOwner, private juce::Timer
{
public:
    static constexpr int timerHz = 2;
    static constexpr float minUiScale = 0.5f, maxUiScale = 2.0f;

    /** launchFile: the project the application opens right after (may be none);
        when it exists, the fresh-session defaults are skipped. */
    explicit MainComponent (const juce::File& launchFile);
    ~MainComponent() override;

    /** Asks about unsaved changes, then loads the file; reports failures itself. */
    void openProjectFile (const juce::File& file);

    /** Runs continuation (at most once) when the current project may be let go. */
    void promptToSaveIfDirty (std::function<void()> continuation);

    void updateWindowTitle();

    /** The factor by which the main window divides its size when laying this out. */
    float getUiScale() const noexcept { return uiScale; }

    /** True when construction found a launch project and skipped the fresh-session defaults. */
    bool startedForLaunchFile() const noexcept { return openingLaunchFile; }

    /** The one project of the window; it lives as long as this component. */
    KalvoProject& getProject() noexcept { return *project; }
    KalvoEngine& getEngineHost() noexcept { return *engineHost; }
    NodeCanvas& getCanvas() noexcept { return *canvas; }
    /** MIDI input devices, the computer keyboard, CC bindings and OSC, joined to the project. */
    ControlInputs& getControlInputs() noexcept { return *controlInputs; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

private:
    void timerCallback() override;
    void applyFreshSessionDefaults();

    // Created in this order and released in reverse: the project uses the engine.
    std::unique_ptr<KalvoEngine> engineHost;
    std::unique_ptr<KalvoProject> project;
    std::unique_ptr<ControlInputs> controlInputs; // uses the project; goes before it
    std::unique_ptr<NodeCanvas> canvas; // shows the project's nodes; goes before the project

    float uiScale = 1.0f;
    bool openingLaunchFile = false;
    juce::File currentProjectFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace kalvo
