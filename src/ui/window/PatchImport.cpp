#include "ui/window/PatchImport.h"

#include "base/BoundedXml.h"
#include "base/Logger.h"
#include "composition/plugins/PluginNode.h"
#include "core/persistence/ProjectDocumentReader.h"
#include "core/project/KalvoProject.h"
#include "ui/FileDialogs.h"
#include "ui/main/MainWindowTexts.h"
#include "ui/main/PatchModulationMerge.h"
#include "ui/window/NodeAdding.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

namespace kalvo
{

PatchImport::PatchImport (KalvoProject& p, NodeAdding& a, UndoController& u, StatusSink& s)
    : project (p), adding (a), undo (u), status (s)
{
}

void PatchImport::importPatch()
{
    dialogs::launchOpenDialog ("Import Patch", {}, "*.klpatch",
                               [safe = juce::WeakReference<PatchImport> (this)] (const dialogs::PickedFile& picked)
                               {
                                   if (safe != nullptr)
                                       safe->importPatchFile (picked.file);
                               });
}

int PatchImport::importPatchFile (const juce::File& file)
{
    // Patches come from outside: read within the bounds of every outside document.
    juce::String reason;
    const auto xml = BoundedXml::parseFile (file, {}, reason);

    if (xml == nullptr)
    {
        KALVO_LOG_WARN ("Invalid patch file %s: %s", file.getFullPathName().toRawUTF8(), reason.toRawUTF8());
        status.setStatus ("Invalid patch file");
        return 0;
    }

    const auto patch = juce::ValueTree::fromXml (*xml);

    if (! patch.hasType ("KalvoPatch"))
    {
        status.setStatus ("Not a valid Kalvo patch file");
        return 0;
    }

    const auto nodes = patch.getChildWithName ("Nodes");

    if (! nodes.isValid() || nodes.getNumChildren() == 0)
    {
        status.setStatus ("Patch contains no nodes");
        return 0;
    }

    // A project could not hold more, and one saved beyond its bounds would not open again.
    if (const auto tooLarge = ProjectDocumentReader::checkNodeCounts (nodes, (int) project.getNodes().size());
        tooLarge.isNotEmpty())
    {
        KALVO_LOG_WARN ("Refusing the patch %s: %s", file.getFullPathName().toRawUTF8(), tooLarge.toRawUTF8());
        status.setStatus ("Patch refused: " + tooLarge);
        return 0;
    }

    // Outside data: whatever it makes go wrong leaves the project as it was.
    const auto before = project.saveToStateWithEdit();
    std::map<juce::String, juce::String> idMap;
    std::vector<CompositionNode*> created;
    juce::String failure;

    try
    {
        created = adding.createNodesFromXml (nodes, &idMap);

        // Modulation only follows nodes that came in: a patch that brought none changes nothing.
        if (! created.empty())
            importPatchModulation (patch.getChildWithName ("Modulation"), idMap);
    }
    catch (const std::exception& e)
    {
        failure = e.what();
    }
    catch (...)
    {
        failure = "unknown error";
    }

    if (failure.isNotEmpty())
    {
        KALVO_LOG_ERROR ("Importing the patch %s failed (%s); the project stays as it was",
                         file.getFullPathName().toRawUTF8(), failure.toRawUTF8());
        undo.restoreSnapshot (before);
        status.setStatus ("Patch import failed: " + failure);
        return 0;
    }

    if (created.empty())
    {
        status.setStatus ("Patch import failed");
        return 0;
    }

    // A sample the patch holds but that could not be brought back is said, as when a project loads.
    int unrestoredSamples = 0;
    for (auto* node : created)
        if (auto* plugin = node != nullptr ? node->asPluginNode() : nullptr)
            unrestoredSamples += plugin->unrestoredCustomSamples;

    undo.pushUndoSnapshot();
    status.setStatus (MainWindowTexts::importedPatchStatus ((int) created.size(), unrestoredSamples));
    return (int) created.size();
}

void PatchImport::importPatchModulation (const juce::ValueTree& modulation,
                                         const std::map<juce::String, juce::String>& nodeIds)
{
    auto& matrix = project.getModulation().getMatrix();
    const auto before = matrix.toValueTree();
    const auto merged = PatchModulationMerge::merge (before, modulation, nodeIds);

    if (merged == before)
        return;

    matrix.fromValueTree (merged);
    if (onModulationImported)
        onModulationImported();
}

} // namespace kalvo
