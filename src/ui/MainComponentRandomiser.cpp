#include "ui/MainComponent.h"

#include "composition/plugins/MixerNode.h"
#include "core/project/KalvoProject.h"
#include "core/project/ProjectRandomiser.h"

namespace kalvo
{

void MainComponent::randomizeProject()
{
    promptToSaveIfDirty (
        [safe = juce::WeakReference<MainComponent> (this)]
        {
            if (safe != nullptr)
                safe->buildRandomProject (juce::Random::getSystemRandom());
        });
}

void MainComponent::buildRandomProject (juce::Random& random)
{
    deleteRecoveryFile();
    clearProject();
    createMixerNode();

    if (mixerNode != nullptr)
    {
        ProjectRandomiser randomiser (*project, *mixerNode, random,
                                      [this] (const juce::String& typeName) { return makeUniqueNodeName (typeName); });
        randomiser.build();
    }

    // The canvas shows what the randomiser built: components, then cables; a
    // long chain that reached another card (the Mixer) moves clear of it.
    canvas->clear();
    rebuildCanvasFromProject();
    canvas->spreadOverlappingCards();
    restoreCanvasViewport (5);

    currentProjectFile = juce::File();
    history.clear();
    pushUndoSnapshot();
    history.markSaved();
    syncMasterKeyControls();
    updateWindowTitle();
    setStatus ("Randomized project loaded");
}

} // namespace kalvo
