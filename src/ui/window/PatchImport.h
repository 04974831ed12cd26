#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>

namespace kalvo
{

class KalvoProject;
class NodeAdding;
class StatusSink;
class UndoController;

/** Imports ".klpatch" files: their nodes as copies with new ids and the
    connections among them, and their modulation re-pointed at the imported
    nodes, as one undo step. Patches come from outside and are read within the
    bounds of every outside document. Message thread only. */
class PatchImport
{
public:
    /** None is owned; all outlive this. */
    PatchImport (KalvoProject& project, NodeAdding& adding, UndoController& undo, StatusSink& status);

    /** Asks for a ".klpatch" file and imports it. */
    void importPatch();
    /** The number of nodes added, 0 on refusal (the status says why). */
    int importPatchFile (const juce::File& file);
    /** Merges a patch's "Modulation" tree into the matrix, re-pointed at the imported nodes. */
    void importPatchModulation (const juce::ValueTree& modulation, const std::map<juce::String, juce::String>& nodeIds);

    /** After a patch brought modulation sources or routes into the matrix. */
    std::function<void()> onModulationImported;

private:
    KalvoProject& project;
    NodeAdding& adding;
    UndoController& undo;
    StatusSink& status;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PatchImport)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchImport)
};

} // namespace kalvo
