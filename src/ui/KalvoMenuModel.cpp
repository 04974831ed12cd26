/*
 * Joins JUCE's menu bar to the controllers of the main component. When a menu is opened, its
 * contents are built from the menu state the commands report at that moment. A chosen id travels
 * the other way: it is decoded against the menu state again, then goes to a recent file, a demo
 * project or runFixedItem. The model keeps no menu contents between calls, so what is shown cannot
 * go stale here.
 */
#include "ui/KalvoMenuModel.h"

#include "ui/MainComponent.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/window/AppDialogs.h"
#include "ui/window/AppearanceActions.h"
#include "ui/window/ClipboardActions.h"
#include "ui/window/CommandActions.h"
#include "ui/window/GroupActions.h"
#include "ui/window/LiveInput.h"
#include "ui/window/NodeDeletion.h"
#include "ui/window/PatchImport.h"
#include "ui/window/PreferencesController.h"
#include "ui/window/ProjectFiles.h"
#include "ui/window/TuningActions.h"
#include "ui/window/UndoController.h"
#include "ui/commands/MenuContents.h"
#include "ui/widgets/InstrumentPortraitPreferences.h"

namespace kalvo
{

// The owner is only stored. MainComponent creates this model after its controllers, which the
// other methods reach through the owner without testing for null.
KalvoMenuModel::KalvoMenuModel (MainComponent& o) : owner (o), portraits (InstrumentPortraitPreferences::instance()) {}

KalvoMenuModel::~KalvoMenuModel() = default;

juce::StringArray KalvoMenuModel::getMenuBarNames() { return MenuContents::getBarNames(); }

// The index alone picks the menu and the name JUCE passes is ignored, so the order of
// getMenuBarNames has to agree with the indices buildMenu understands.
juce::PopupMenu KalvoMenuModel::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    return MenuContents::toPopupMenu (MenuContents::buildMenu (topLevelMenuIndex, owner.getCommands().getMenuState()),
                                      &owner.getKeyboardShortcuts());
}

void KalvoMenuModel::menuItemSelected (int menuItemID, int)
{
    // Decoding needs the present number of demo projects as well as the id. The state is fetched
    // anew here, not kept from when the menu was built.
    const auto choice = MenuContents::decode (menuItemID, owner.getCommands().getMenuState().demoProjects.size());

    switch (choice.kind)
    {
        // Fixed items pass on the raw id, because runFixedItem compares it with the named ids. The
        // two list kinds pass the decoded index into their list instead.
        case MenuContents::Choice::Kind::fixed: runFixedItem (menuItemID); break;
        case MenuContents::Choice::Kind::recentFile: owner.getProjectFiles().openRecentFile (choice.index); break;
        case MenuContents::Choice::Kind::demoProject: owner.getProjectFiles().loadDemoProject (choice.index); break;
        case MenuContents::Choice::Kind::none: break;
    }
}

// Scale and portrait items come from tables, so those are searched before the switch. A match
// returns at once and never reaches the cases below, which means a table id must not equal one of
// the named ids.
void KalvoMenuModel::runFixedItem (int id)
{
    using M = MenuContents;

    // A new scale needs just a new table entry, as the id and the scale it stands for travel
    // together.
    for (const auto& choice : M::getScaleChoices())
        if (choice.id == id)
            return owner.getAppearance().setUiScale (choice.scale, true);

    // A portrait item is a switch: the present visibility is read and its opposite set. The change
    // goes to the shared preferences directly, not through the owner.
    for (const auto& choice : M::getPortraitChoices())
        if (choice.id == id)
            return portraits->setVisible (choice.instrumentId, ! portraits->isVisible (choice.instrumentId));

    auto& files = owner.getProjectFiles();
    auto& commands = owner.getCommands();

    // A fixed item outside the two tables needs a case here besides its place in the menu.
    switch (id)
    {
        case M::newProject: files.newProject(); break;
        case M::openProject: files.openProject(); break;
        case M::clearRecentFiles: files.clearRecentFiles(); break;
        case M::saveProject: files.saveProject(); break;
        case M::saveProjectAs: files.saveProjectWithChooser(); break;
        case M::exportAudio: commands.exportAudio(); break;
        case M::projectDetails: owner.getDialogs().showProjectDetailsDialog(); break;
        case M::randomizeProject: files.randomizeProject(); break;
        case M::songStructure: commands.showSongStructureDialog(); break;
        case M::countIn: owner.getLiveInput().toggleCountIn(); break;
        case M::audioSettings: commands.openAudioSettings(); break;
        case M::midiSettings: commands.showMidiSettings(); break;
        case M::oscSettings: commands.showOscSettings(); break;
        // The three tuning items are one choice, passed as a number: 0 for off, 1 for client, 2
        // for master. The numbers must stay in step with what setTuningMode expects.
        case M::tuningOff: owner.getTuning().setTuningMode (0); break;
        case M::tuningClient: owner.getTuning().setTuningMode (1); break;
        case M::tuningMaster: owner.getTuning().setTuningMode (2); break;
        case M::loadScale: owner.getTuning().loadMTSSCLFile(); break;
        case M::loadKeyboardMap: owner.getTuning().loadMTSKBMFile(); break;
        case M::resetTuning: owner.getTuning().resetTuningTo12Tet(); break;
        case M::pluginSettings: commands.showPluginSettings(); break;
        case M::shortcutSettings: commands.showShortcutSettings(); break;
        case M::quit: commands.quitApplication(); break;

        case M::undo: owner.getUndo().undo(); break;
        case M::redo: owner.getUndo().redo(); break;
        case M::cut: owner.getClipboard().cutSelection(); break;
        case M::copy: owner.getClipboard().copySelection(); break;
        case M::paste: owner.getClipboard().pasteFromClipboard(); break;
        case M::deleteSelection: owner.getNodeDeletion().deleteSelectedNodes(); break;
        case M::exportSelection: commands.exportSelection(); break;
        case M::importPatch: owner.getPatchImport().importPatch(); break;
        case M::groupSelection: owner.getGroups().groupSelection(); break;
        case M::ungroup: owner.getGroups().ungroupSelection(); break;

        // The toggle items pass no wanted state, so the called controller has to know what is
        // shown now.
        case M::toggleModulation: commands.toggleModulationPanel(); break;
        case M::toggleMixer: commands.toggleMixerPanel(); break;
        case M::togglePresets: commands.togglePresetBrowser(); break;
        case M::toggleTooltips: owner.getPreferences().toggleTooltips(); break;
        case M::toggleMinimap: owner.getCanvas().toggleMinimap(); break;
        case M::performanceView: commands.togglePerformanceView(); break;
        case M::arrangementView: commands.toggleArrangementView(); break;
        case M::zoomIn: commands.zoomInAroundCentre(); break;
        case M::zoomOut: commands.zoomOutAroundCentre(); break;
        case M::zoomToFit: commands.zoomCanvasToFit(); break;
        // The themes work the same way: 0 is dark, 1 is light and 2 is high contrast.
        case M::themeDark: owner.getAppearance().setTheme (0); break;
        case M::themeLight: owner.getAppearance().setTheme (1); break;
        case M::themeHighContrast: owner.getAppearance().setTheme (2); break;

        case M::documentation: owner.getDialogs().showDocumentation(); break;
        case M::about: owner.getDialogs().showAboutDialog(); break;
        case M::downloadUpdate: owner.getDialogs().openDownloadPage(); break;
        case M::checkForUpdates: owner.getDialogs().startUpdateCheck (true); break;
        case M::checkUpdatesAtStartup: commands.toggleCheckForUpdatesOnLaunch(); break;
        case M::askToSendCrashReports: commands.toggleAskToSendCrashReports(); break;
        case M::showLogsFolder: commands.showLogsFolder(); break;
        // An id without a case does nothing and reports nothing, so a forgotten case shows up as a
        // dead menu item.
        default: break;
    }
}

} // namespace kalvo
