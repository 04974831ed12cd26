#include "ui/window/TuningActions.h"

#include "core/project/KalvoProject.h"
#include "platform/MTSManager.h"
#include "ui/dialogs/ViewActionRules.h"
#include "ui/window/StatusSink.h"

namespace kalvo
{

TuningActions::TuningActions (KalvoProject& p, StatusSink& s) : project (p), status (s) {}

juce::PopupMenu TuningActions::createTuningMenu() const
{
    using namespace ViewActionRules;
    juce::PopupMenu menu;

    const auto mode = project.getMtsMode();
    menu.addItem (tuningOff, "Off", true, mode == 0);
    menu.addItem (tuningClient, "Client (use external master)", true, mode == 1);
    menu.addItem (tuningMaster, "Master (load .scl/.kbm files)", true, mode == 2);
    menu.addSeparator();
    menu.addItem (tuningLoadScale, "Load Scale (.scl)...", mode == 2);
    menu.addItem (tuningLoadKeyboardMap, "Load Keyboard Map (.kbm)...", mode == 2);
    menu.addItem (tuningReset, "Reset to 12-TET", mode == 2);
    menu.addSeparator();
    menu.addItem (tuningScaleName, "Scale: " + project.getMtsScaleName(), false);

    if (mode == 2)
        menu.addItem (tuningClients, "Clients: " + juce::String (MTSManager::instance().getNumClients()), false);

    return menu;
}

void TuningActions::setTuningMode (int mode)
{
    project.setMtsMode (mode);

    if (const auto text = ViewActionRules::tuningModeStatus (mode, project.getMtsMode() == 2, project.isMtsConnected(),
                                                             project.getMtsScaleName(),
                                                             ! MTSManager::instance().isLibraryAvailable()))
        status.setStatus (*text);
}

void TuningActions::loadMTSSCLFile() { launchTuningFileChooser (true); }

void TuningActions::loadMTSKBMFile() { launchTuningFileChooser (false); }

void TuningActions::launchTuningFileChooser (bool scaleFile)
{
    tuningFileChooser =
        std::make_shared<juce::FileChooser> (scaleFile ? "Load Scala Scale File" : "Load Keyboard Mapping File",
                                             juce::File(), scaleFile ? "*.scl" : "*.kbm");
    tuningFileChooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safe = juce::WeakReference<TuningActions> (this), scaleFile] (const juce::FileChooser& chooser)
        {
            if (safe != nullptr)
                safe->applyChosenTuningFile (chooser.getResult(), scaleFile);
        });
}

void TuningActions::applyChosenTuningFile (const juce::File& file, bool scaleFile)
{
    if (! file.existsAsFile())
        return;

    const auto loaded = scaleFile ? project.loadMtsSclFile (file) : project.loadMtsKbmFile (file);

    if (loaded)
        status.setStatus (ViewActionRules::masterStatus (project.getMtsScaleName()));
    else
        status.setStatus (scaleFile ? "MTS-ESP: Failed to load scale" : "MTS-ESP: Failed to load keyboard mapping");
}

void TuningActions::resetTuningTo12Tet()
{
    project.resetMtsTuning();
    status.setStatus (ViewActionRules::masterStatus ("12-TET"));
}

} // namespace kalvo
