/*
 * Builds the tuning menu from the project's MTS state and carries out its actions: changing the
 * mode, loading a scale or keyboard map, and resetting. Changes go to the project first, and the
 * status text is then made from what the project reports.
 */
#include "ui/window/TuningActions.h"

#include "core/project/KalvoProject.h"
#include "platform/MTSManager.h"
#include "ui/FileDialogs.h"
#include "ui/dialogs/ViewActionRules.h"
#include "ui/window/StatusSink.h"

namespace kalvo
{

TuningActions::TuningActions (KalvoProject& p, StatusSink& s) : project (p), status (s) {}

juce::PopupMenu TuningActions::createTuningMenu() const
{
    using namespace ViewActionRules;
    juce::PopupMenu menu;

    // The modes are 0 for off, 1 for client and 2 for master. The current one is ticked, and
    // loading and resetting are enabled only in mode 2.
    const auto mode = project.getMtsMode();
    menu.addItem (tuningOff, "Off", true, mode == 0);
    menu.addItem (tuningClient, "Client (use external master)", true, mode == 1);
    menu.addItem (tuningMaster, "Master (load .scl/.kbm files)", true, mode == 2);
    menu.addSeparator();
    menu.addItem (tuningLoadScale, "Load Scale (.scl)...", mode == 2);
    menu.addItem (tuningLoadKeyboardMap, "Load Keyboard Map (.kbm)...", mode == 2);
    menu.addItem (tuningReset, "Reset to 12-TET", mode == 2);
    menu.addSeparator();
    // Disabled items serve as plain information lines.
    menu.addItem (tuningScaleName, "Scale: " + project.getMtsScaleName(), false);

    if (mode == 2)
        menu.addItem (tuningClients, "Clients: " + juce::String (MTSManager::instance().getNumClients()), false);

    return menu;
}

void TuningActions::setTuningMode (int mode)
{
    project.setMtsMode (mode);

    // Whether the master is on is read back from the project, not taken from the argument. When
    // the rules give no text, the old status stays.
    if (const auto text = ViewActionRules::tuningModeStatus (mode, project.getMtsMode() == 2, project.isMtsConnected(),
                                                             project.getMtsScaleName(), isLibraryMissing()))
        status.setStatus (*text);
}

bool TuningActions::isLibraryMissing() { return ! MTSManager::instance().isLibraryAvailable(); }

void TuningActions::loadMTSSCLFile() { launchTuningFileChooser (true); }

void TuningActions::loadMTSKBMFile() { launchTuningFileChooser (false); }

void TuningActions::launchTuningFileChooser (bool scaleFile)
{
    dialogs::launchOpenDialog (
        scaleFile ? "Load Scala Scale File" : "Load Keyboard Mapping File", {}, scaleFile ? "*.scl" : "*.kbm",
        [safe = juce::WeakReference<TuningActions> (this), scaleFile] (const dialogs::PickedFile& picked)
        {
            if (safe != nullptr)
                safe->applyChosenTuningFile (picked.file, scaleFile);
        });
}

void TuningActions::applyChosenTuningFile (const juce::File& file, bool scaleFile)
{
    // A path that is not an existing file ends here, with tuning and status unchanged.
    if (! file.existsAsFile())
        return;

    const auto loaded = scaleFile ? project.loadMtsSclFile (file) : project.loadMtsKbmFile (file);

    // The scale name is read after the load, so the text names the scale now in use.
    if (loaded)
        status.setStatus (ViewActionRules::masterStatus (project.getMtsScaleName(), isLibraryMissing()));
    else
        status.setStatus (scaleFile ? "MTS-ESP: Failed to load scale" : "MTS-ESP: Failed to load keyboard mapping");
}

void TuningActions::resetTuningTo12Tet()
{
    project.resetMtsTuning();
    status.setStatus (ViewActionRules::masterStatus ("12-TET", isLibraryMissing()));
}

} // namespace kalvo
