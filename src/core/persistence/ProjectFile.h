#pragma once

#include "engine/Edit.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace kalvo
{

class KalvoProject;

/** A project on disk, a ".klv" file: the project's tree with its edit
    embedded, written as JUCE's default XML text through writeFileAtomically,
    and read back through ProjectDocumentReader. A file that is refused leaves
    the open project as it was; a load that fails part-way leaves an empty
    project with a fresh edit.

    After a successful load the caller runs the project's
    reconnectNodesAfterLoad, which binds the plug-in nodes to the loaded edit.

    Threads: message thread.
*/
class ProjectFile
{
public:
    explicit ProjectFile (KalvoProject&);

    /** True when the project now holds the file's contents; false, with the
        reason, when it was refused (project unchanged) or failed part-way
        (project reset). */
    bool load (const juce::File& file, juce::String* failureReason = nullptr);

    /** Writes the project with its edit; false (the previous file intact) with the reason. */
    bool save (const juce::File& file, juce::String* failureReason = nullptr);

    /** A new edit from the tree's embedded edit, or null when it has none. */
    std::unique_ptr<engine::Edit> createEditFromProjectState (const juce::ValueTree& projectTree);

    static constexpr const char* fileExtension = ".klv";

private:
    bool loadDocument (const juce::File& file, const juce::ValueTree& tree);
    /** The edit an older file names in "editFile", or null. */
    std::unique_ptr<engine::Edit> loadNamedEditFile (const juce::ValueTree& tree, const juce::File& projectFile);

    KalvoProject& project;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectFile)
};

} // namespace kalvo
