/*
 * Saves a project as one XML document with its edit inside, and loads it again. Saving checks the
 * finished text against the reader's limits before the target file is replaced. Loading reads and
 * checks the document first, then obtains an edit from the tree or from an edit file it names,
 * releases the current edit, installs the new one and restores the project from the tree. Once
 * loadDocument has begun, a failure leads to resetAfterFailedLoad, since the former edit may
 * already be gone.
 */
#include "core/persistence/ProjectFile.h"

#include "base/AtomicFileWrite.h"
#include "base/BoundedXml.h"
#include "base/Logger.h"
#include "core/persistence/EditEmbedding.h"
#include "core/project/KalvoProject.h"
#include "core/persistence/ProjectDocumentReader.h"
#include "engine/Engine.h"

#include <cstdlib>

namespace kalvo
{

namespace
{
const juce::Identifier editFileProperty ("editFile");

/** The path with every link followed; none when it does not resolve. */
juce::File realPathOf (const juce::File& file)
{
    // With a null buffer realpath allocates the result itself, so it has to be freed here, after
    // the text has been copied into the File.
    char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);

    if (resolved == nullptr)
        return {};

    const juce::File real (juce::String::fromUTF8 (resolved));
    std::free (resolved);
    return real;
}

bool isInsideFolder (const juce::File& file, const juce::File& folder)
{
    // The plain path is compared first, then the resolved ones: a link in the folder that points
    // to /other/x.xml passes the first test and fails the second.
    if (! file.isAChildOf (folder))
        return false;

    // The folder is resolved as well, because it may itself be reached through a link. With /a
    // linking to /b, the file resolves to /b/x.xml, which is not below the unresolved /a.
    const auto realFile = realPathOf (file), realFolder = realPathOf (folder);
    return realFile != juce::File() && realFolder != juce::File() && realFile.isAChildOf (realFolder);
}
} // namespace

ProjectFile::ProjectFile (KalvoProject& p) : project (p) {}

bool ProjectFile::save (const juce::File& file, juce::String* failureReason)
{
    const auto tree = project.saveToStateWithEdit();
    const auto xml = tree.createXml();

    if (xml == nullptr)
    {
        if (failureReason != nullptr)
            *failureReason = "Could not save " + file.getFullPathName() + ": the project cannot be written as XML";

        return false;
    }

    const auto text = xml->toString();

    // What the reader would refuse is not written: the file there stays as it was.
    if (const auto unreadable = ProjectDocumentReader::checkWritable (text, tree); unreadable.isNotEmpty())
    {
        if (failureReason != nullptr)
            *failureReason = "Could not save " + file.getFullPathName() + ": " + unreadable;

        return false;
    }

    // The byte count leaves out the terminating null, so the file ends with the XML text.
    if (! writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), failureReason))
        return false;

    KALVO_LOG_INFO ("Project saved: %s", file.getFullPathName().toRawUTF8());
    return true;
}

bool ProjectFile::load (const juce::File& file, juce::String* failureReason)
{
    juce::ValueTree tree;

    // A refused document returns before the project is touched, so the open project stays and no
    // reset is needed.
    if (! readProjectDocument (file, tree, failureReason))
        return false;

    try
    {
        if (loadDocument (file, tree))
            return true;
    }
    catch (const std::exception& e)
    {
        KALVO_LOG_ERROR ("Exception loading project \"%s\": %s", file.getFileName().toRawUTF8(), e.what());

        if (failureReason != nullptr)
            *failureReason = "Could not load " + file.getFileName() + ": " + e.what();
    }
    catch (...)
    {
        KALVO_LOG_ERROR ("Unknown exception loading project \"%s\"", file.getFileName().toRawUTF8());

        if (failureReason != nullptr)
            *failureReason = "Could not load " + file.getFileName();
    }

    // Reached after an exception as well as after a false result. The old edit may have been
    // released by then, so the project cannot simply go on with what it had.
    project.resetAfterFailedLoad();
    return false;
}

bool ProjectFile::loadDocument (const juce::File& file, const juce::ValueTree& tree)
{
    // The replacement is built while the current edit is still installed. A null edit is not a
    // failure: the edit file is tried next, and without that the project gets a default edit.
    auto edit = createEditFromProjectState (tree);

    if (edit == nullptr)
        edit = loadNamedEditFile (tree, file);

    project.releaseCurrentEdit (false);

    // The graph is built by the reconnection that follows every load: built
    // now, it would look for samples the reconnection has not restored yet.
    if (edit != nullptr)
        project.installEdit (std::move (edit), false);
    else
        project.createDefaultEdit();

    // The exception takes this failure into load's handler, which passes the text to the caller
    // and resets the project. The edit must be in place before this call, as it is already
    // installed above.
    if (! project.restoreFromState (tree))
        throw std::runtime_error ("the project tree could not be restored");

    KALVO_LOG_INFO ("Project loaded: %s", file.getFullPathName().toRawUTF8());
    return true;
}

std::unique_ptr<engine::Edit> ProjectFile::createEditFromProjectState (const juce::ValueTree& projectTree)
{
    return EditEmbedding::createEdit (project.getEngine(), projectTree, project.getTempFolder());
}

std::unique_ptr<engine::Edit> ProjectFile::loadNamedEditFile (const juce::ValueTree& tree,
                                                              const juce::File& projectFile)
{
    const auto path = tree[editFileProperty].toString();

    if (path.isEmpty())
        return {};

    const auto folder = projectFile.getParentDirectory();
    // getChildFile follows ".." and takes an absolute path as it stands, so the result can lie
    // outside the folder; isInsideFolder below decides on that.
    const auto editFile = folder.getChildFile (path);

    if (! editFile.existsAsFile())
        return {};

    // A file from outside names it: only a file inside the project's own folder
    // is read, also once every link on the way is followed.
    if (! isInsideFolder (editFile, folder))
    {
        KALVO_LOG_WARN ("The project's edit file %s lies outside the project's folder %s; it is not read",
                        editFile.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8());
        return {};
    }

    juce::String reason;
    const auto xml = BoundedXml::parseFile (editFile, {}, reason);

    if (xml == nullptr)
    {
        KALVO_LOG_WARN ("The project's edit file %s cannot be read: %s", editFile.getFullPathName().toRawUTF8(),
                        reason.toRawUTF8());
        return {};
    }

    // This tree was just parsed and belongs to this function, so it is changed in place, without
    // the copy that createEdit makes.
    auto state = juce::ValueTree::fromXml (*xml);
    EditEmbedding::restrictToKnownPlugins (state, project.getEngine().getPluginManager());
    // Relative media paths are resolved against the edit file's own folder first, which may be a
    // subfolder of the project's.
    const auto fallback = editFile.getParentDirectory();
    EditEmbedding::resolveMediaPaths (
        state, project.getTempFolder(),
        fallback.isDirectory() ? fallback : project.getEngine().getTemporaryFileManager().getTempDirectory());

    auto edit = engine::Edit::createFromState (project.getEngine(), state, reason);

    if (edit == nullptr)
        KALVO_LOG_WARN ("The project's edit file %s is not an edit: %s", editFile.getFullPathName().toRawUTF8(),
                        reason.toRawUTF8());

    return edit;
}

} // namespace kalvo
