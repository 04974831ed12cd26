/*
 * Carries out the view and tuning commands: theme, interface scale and the project's MTS tuning.
 * Theme and scale each have a way to change without notifying dialogSettings, which the
 * preferences loader uses. The tuning commands act on the project and report through the status
 * line, and they do nothing while there is no project. Scale and keyboard-map files share one
 * asynchronous chooser.
 */
#include "ui/MainComponent.h"

#include "ui/dialogs/DialogScale.h"
#include "core/project/KalvoProject.h"
#include "platform/MTSManager.h"
#include "ui/dialogs/ViewActionRules.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

// The notifying form of applyTheme: onChanged fires only after the new theme is in place.
void MainComponent::setTheme (int themeId)
{
    applyTheme (themeId);

    if (dialogSettings.onChanged)
        dialogSettings.onChanged();
}

void MainComponent::applyTheme (int themeId)
{
    // The theme is switched first, because the look-and-feel and the toolbar take their colours
    // from it; the windows are told once both are ready.
    KalvoTheme::setTheme (themeId);

    if (auto* look = dynamic_cast<KalvoLookAndFeel*> (&getLookAndFeel()))
        look->applyThemeColours();

    auto& desktop = juce::Desktop::getInstance();
    // Runs backwards with a null check, as a window may close in response to the change while the
    // loop is still going.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i))
            window->sendLookAndFeelChange();

    applyToolbarThemeColours();
    repaint();
}

// Clamps the scale, stores it, sets the transform and then refits the component to its window.
void MainComponent::setUiScale (float scale, bool setByUser)
{
    const auto s = ViewActionRules::clampUiScale (scale);
    uiScale = s;
    currentUiScale = s;
    getProperties().set (uiScaleProperty(), (double) s);
    setTransform (ViewActionRules::isIdentityScale (s) ? juce::AffineTransform() : juce::AffineTransform::scale (s));

    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        auto* window = dynamic_cast<juce::ResizableWindow*> (parent);
        if (window == nullptr || ! window->isResizable())
            continue;

        // The component's own size is the window's inner area divided by the scale, and the
        // transform enlarges it again. At 1.5 an inner area of 1200 x 900 gives a component of 800
        // x 600, which fills the window exactly. Only the nearest resizable window counts.
        const auto area = window->getContentComponentBorder().subtractedFrom (window->getLocalBounds());
        setSize ((int) ((float) area.getWidth() / s), (int) ((float) area.getHeight() / s));
        break;
    }

    if (setByUser)
    {
        dialogSettings.uiScaleSetByUser = true;
        if (dialogSettings.onChanged)
            dialogSettings.onChanged();
    }
}

juce::PopupMenu MainComponent::createTuningMenu() const
{
    using namespace ViewActionRules;
    juce::PopupMenu menu;

    if (project == nullptr)
        return menu;

    // Mode 2 is master; loading files and resetting are enabled only then, and only then is the
    // client count listed.
    const auto mode = project->getMtsMode();
    menu.addItem (tuningOff, "Off", true, mode == 0);
    menu.addItem (tuningClient, "Client (use external master)", true, mode == 1);
    menu.addItem (tuningMaster, "Master (load .scl/.kbm files)", true, mode == 2);
    menu.addSeparator();
    menu.addItem (tuningLoadScale, "Load Scale (.scl)...", mode == 2);
    menu.addItem (tuningLoadKeyboardMap, "Load Keyboard Map (.kbm)...", mode == 2);
    menu.addItem (tuningReset, "Reset to 12-TET", mode == 2);
    menu.addSeparator();
    menu.addItem (tuningScaleName, "Scale: " + project->getMtsScaleName(), false);

    if (mode == 2)
        menu.addItem (tuningClients, "Clients: " + juce::String (MTSManager::instance().getNumClients()), false);

    return menu;
}

void MainComponent::setTuningMode (int mode)
{
    if (project == nullptr)
        return;

    // The mode is read back after being set, so the status text can tell a request for master from
    // a project that really is in mode 2. An empty result leaves the status line as it was.
    project->setMtsMode (mode);

    if (const auto status = ViewActionRules::tuningModeStatus (mode, project->getMtsMode() == 2,
                                                               project->isMtsConnected(), project->getMtsScaleName()))
        setStatus (*status);
}

void MainComponent::loadMTSSCLFile() { launchTuningFileChooser (true); }

void MainComponent::loadMTSKBMFile() { launchTuningFileChooser (false); }

void MainComponent::launchTuningFileChooser (bool scaleFile)
{
    if (project == nullptr)
        return;

    // Held in a member because the chooser must outlive this call until its callback has run.
    tuningFileChooser =
        std::make_shared<juce::FileChooser> (scaleFile ? "Load Scala Scale File" : "Load Keyboard Mapping File",
                                             juce::File(), scaleFile ? "*.scl" : "*.kbm");
    tuningFileChooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safe = juce::WeakReference<MainComponent> (this), scaleFile] (const juce::FileChooser& chooser)
        {
            if (safe != nullptr)
                safe->applyChosenTuningFile (chooser.getResult(), scaleFile);
        });
}

void MainComponent::applyChosenTuningFile (const juce::File& file, bool scaleFile)
{
    // A cancelled chooser returns an empty file, which ends here without a message. The project is
    // checked again because time has passed since the launch.
    if (project == nullptr || ! file.existsAsFile())
        return;

    const auto loaded = scaleFile ? project->loadMtsSclFile (file) : project->loadMtsKbmFile (file);

    if (loaded)
        setStatus (ViewActionRules::masterStatus (project->getMtsScaleName()));
    else
        setStatus (scaleFile ? "MTS-ESP: Failed to load scale" : "MTS-ESP: Failed to load keyboard mapping");
}

void MainComponent::resetTuningTo12Tet()
{
    if (project == nullptr)
        return;

    project->resetMtsTuning();
    setStatus (ViewActionRules::masterStatus ("12-TET"));
}

} // namespace kalvo
