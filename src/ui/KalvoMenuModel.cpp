#include "ui/KalvoMenuModel.h"

#include "ui/MainComponent.h"
#include "ui/commands/MenuContents.h"
#include "ui/commands/MenuTooltipWindow.h"
#include "ui/widgets/InstrumentPortraitPreferences.h"

namespace kalvo
{

KalvoMenuModel::KalvoMenuModel (MainComponent& o)
    : owner (o), portraits (InstrumentPortraitPreferences::instance()),
      menuTooltips (std::make_unique<MenuTooltipWindow>())
{
}

KalvoMenuModel::~KalvoMenuModel() = default;

juce::StringArray KalvoMenuModel::getMenuBarNames() { return MenuContents::getBarNames(); }

juce::PopupMenu KalvoMenuModel::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    return MenuContents::toPopupMenu (MenuContents::buildMenu (topLevelMenuIndex, owner.getMenuState()),
                                      &owner.getKeyboardShortcuts());
}

void KalvoMenuModel::menuItemSelected (int menuItemID, int)
{
    const auto choice = MenuContents::decode (menuItemID, owner.getMenuState().demoProjects.size());

    switch (choice.kind)
    {
        case MenuContents::Choice::Kind::fixed: runFixedItem (menuItemID); break;
        case MenuContents::Choice::Kind::recentFile: owner.openRecentFile (choice.index); break;
        case MenuContents::Choice::Kind::demoProject: owner.loadDemoProject (choice.index); break;
        case MenuContents::Choice::Kind::none: break;
    }
}

void KalvoMenuModel::runFixedItem (int id)
{
    using M = MenuContents;

    for (const auto& choice : M::getScaleChoices())
        if (choice.id == id)
            return owner.setUiScale (choice.scale, true);

    for (const auto& choice : M::getPortraitChoices())
        if (choice.id == id)
            return portraits->setVisible (choice.instrumentId, ! portraits->isVisible (choice.instrumentId));

    switch (id)
    {
        case M::newProject: owner.newProject(); break;
        case M::openProject: owner.openProject(); break;
        case M::clearRecentFiles: owner.clearRecentFiles(); break;
        case M::saveProject: owner.saveProject(); break;
        case M::saveProjectAs: owner.saveProjectWithChooser(); break;
        case M::exportAudio: owner.exportAudio(); break;
        case M::projectDetails: owner.showProjectDetailsDialog(); break;
        case M::randomizeProject: owner.randomizeProject(); break;
        case M::songStructure: owner.showSongStructureDialog(); break;
        case M::countIn: owner.toggleCountIn(); break;
        case M::audioSettings: owner.openAudioSettings(); break;
        case M::midiSettings: owner.showMidiSettings(); break;
        case M::oscSettings: owner.showOscSettings(); break;
        case M::tuningOff: owner.setMtsMode (0); break;
        case M::tuningClient: owner.setMtsMode (1); break;
        case M::tuningMaster: owner.setMtsMode (2); break;
        case M::loadScale: owner.loadMTSSCLFile(); break;
        case M::loadKeyboardMap: owner.loadMTSKBMFile(); break;
        case M::resetTuning: owner.resetMtsTuning(); break;
        case M::pluginSettings: owner.showPluginSettings(); break;
        case M::shortcutSettings: owner.showShortcutSettings(); break;
        case M::quit: owner.quitApplication(); break;

        case M::undo: owner.undo(); break;
        case M::redo: owner.redo(); break;
        case M::cut: owner.cutSelection(); break;
        case M::copy: owner.copySelection(); break;
        case M::paste: owner.pasteFromClipboard(); break;
        case M::deleteSelection: owner.deleteSelectedNodes(); break;
        case M::exportSelection: owner.exportSelection(); break;
        case M::importPatch: owner.importPatch(); break;
        case M::groupSelection: owner.groupSelection(); break;
        case M::ungroup: owner.ungroupSelection(); break;

        case M::toggleModulation: owner.toggleModulationPanel(); break;
        case M::toggleTooltips: owner.toggleTooltips(); break;
        case M::toggleMinimap: owner.getCanvas().toggleMinimap(); break;
        case M::performanceView: owner.togglePerformanceView(); break;
        case M::arrangementView: owner.toggleArrangementView(); break;
        case M::zoomIn: owner.zoomInAroundCentre(); break;
        case M::zoomOut: owner.zoomOutAroundCentre(); break;
        case M::zoomToFit: owner.zoomCanvasToFit(); break;
        case M::themeDark: owner.setTheme (0); break;
        case M::themeLight: owner.setTheme (1); break;
        case M::themeHighContrast: owner.setTheme (2); break;

        case M::documentation: owner.showDocumentation(); break;
        case M::about: owner.showAboutDialog(); break;
        case M::downloadUpdate: owner.openDownloadPage(); break;
        case M::checkForUpdates: owner.startUpdateCheck (true); break;
        case M::checkUpdatesAtStartup: owner.toggleCheckForUpdatesOnLaunch(); break;
        case M::askToSendCrashReports: owner.toggleAskToSendCrashReports(); break;
        case M::showLogsFolder: owner.showLogsFolder(); break;
        default: break;
    }
}

} // namespace kalvo
