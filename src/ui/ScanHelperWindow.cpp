/*
 * Sets up a plug-in list window over an engine of its own: the constructor makes the engine, adds
 * the CLAP format and installs the scanner, then builds the list component on the engine's plug-in
 * manager. One failure list is shared by the scanner and the list's table model. The destructor
 * takes the list down before the engine.
 */
#include "ui/ScanHelperWindow.h"

#include "core/host/ExtendedUIBehaviour.h"
#include "core/host/KalvoEngine.h"
#include "core/host/KalvoPropertyStorage.h"
#include "ui/dialogs/ScanListTableModel.h"
#include "ui/look/KalvoTheme.h"
#include "hosting/CLAPPluginFormat.h"
#include "ui/PluginWindow.h"

namespace kalvo
{

ScanHelperWindow::ScanHelperWindow (const juce::File& workerExecutable)
    : juce::DocumentWindow ("Kalvo Plugin Scanner", KalvoTheme::background(), juce::DocumentWindow::allButtons, true)
{
    engine = std::make_unique<engine::Engine> (
        std::make_unique<KalvoPropertyStorage> ("Kalvo"),
        std::make_unique<ExtendedUIBehaviour> (ExtendedUIBehaviour::PluginWindowHooks {
            PluginWindow::createForWindowState, PluginWindow::recreateEditorOf }),
        std::make_unique<ScanHelperEngineBehaviour>());

    auto& plugins = engine->getPluginManager();
    plugins.pluginFormatManager.addFormat (new juce::CLAPPluginFormat());
    const auto failures = std::make_shared<ScanFailureList> (KalvoEngine::getScanFailuresFile (*engine));
    KalvoEngine::installPluginScanner (*engine, workerExecutable, failures);

    const auto pedal = KalvoEngine::getDeadMansPedalFile (*engine);
    // The list refers to the engine's format manager, known plug-ins and properties file, so the
    // engine must outlive it. The window owns it from setContentOwned on.
    auto* list = new juce::PluginListComponent (plugins.pluginFormatManager, plugins.knownPluginList, pedal,
                                                &engine->getPropertyStorage().getPropertiesFile(), true);
    list->setSize (width, height);
    ScanListTableModel::install (*list, plugins.knownPluginList, failures);

    setUsingNativeTitleBar (true);
    setResizable (true, true);
    setContentOwned (list, true);
    centreWithSize (width, height);
    setVisible (true);
}

ScanHelperWindow::~ScanHelperWindow()
{
    // The base class would delete the content only after the engine member is gone, so the list
    // goes first, by hand.
    clearContentComponent();
    engine.reset();
}

juce::PluginListComponent* ScanHelperWindow::getPluginList() const
{
    return dynamic_cast<juce::PluginListComponent*> (getContentComponent());
}

void ScanHelperWindow::closeButtonPressed() { juce::JUCEApplicationBase::quit(); }

} // namespace kalvo
