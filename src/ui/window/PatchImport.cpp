#include "ui/window/PatchImport.h"

#include "base/BoundedXml.h"
#include "base/Logger.h"
#include "core/project/KalvoProject.h"
#include "ui/FileDialogs.h"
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

    std::map<juce::String, juce::String> idMap;
    const auto created = adding.createNodesFromXml (nodes, &idMap);

    if (created.empty())
    {
        status.setStatus ("Patch import failed");
        return 0;
    }

    importPatchModulation (patch.getChildWithName ("Modulation"), idMap);
    undo.pushUndoSnapshot();
    status.setStatus ("Imported " + juce::String ((int) created.size()) + " nodes from patch");
    return (int) created.size();
}

void PatchImport::importPatchModulation (const juce::ValueTree& modulation,
                                         const std::map<juce::String, juce::String>& nodeIds)
{
    auto& matrix = project.getModulation().getMatrix();
    const auto before = matrix.toValueTree();
    const auto merged = PatchModulationMerge::merge (before, modulation, nodeIds);

    if (merged != before)
        matrix.fromValueTree (merged);
}

} // namespace kalvo
