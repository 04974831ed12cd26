/*
 * Finds CLAP modules in the search folders, lists the plug-ins inside them and makes instances on
 * request. The search yields full paths, which findAllTypesForFile turns into descriptions; a
 * description later selects the plug-in to create by the hash of its id. Listing and creation
 * apply the same file test first and reach the module's factory through DLLHandleCache. Creation
 * hands over an instance only after queryPluginExtensions has succeeded, and otherwise returns
 * null with an error text.
 */
#include "hosting/CLAPPluginFormat.h"

#include "hosting/CLAPPluginInstance.h"
#include "hosting/ClapDescriptions.h"
#include "hosting/DLLHandleCache.h"
#include "hosting/DescriptionLister.h"

namespace juce
{

using namespace juce_clap_helpers;

bool CLAPPluginFormat::fileMightContainThisPluginType (const String& fileOrIdentifier)
{
    const File file (fileOrIdentifier);
    return file.hasFileExtension (".clap") && file.existsAsFile();
}

bool CLAPPluginFormat::pluginNeedsRescanning (const PluginDescription& d)
{
    // Any difference counts, so a module replaced by an older build is rescanned too.
    return File (d.fileOrIdentifier).getLastModificationTime() != d.lastFileModTime;
}

bool CLAPPluginFormat::doesPluginStillExist (const PluginDescription& d) { return File (d.fileOrIdentifier).exists(); }

FileSearchPath CLAPPluginFormat::getSearchPathFrom (const String& clapPathVariable)
{
    FileSearchPath path;

    // "/a: :/b" gives /a and /b, since a token of blanks trims to nothing.
    for (auto& entry : StringArray::fromTokens (clapPathVariable, ":", ""))
        if (entry.trim().isNotEmpty())
            path.add (File (entry.trim()));

    path.add (File::getSpecialLocation (File::userHomeDirectory).getChildFile (".clap"));
    path.add (File ("/usr/lib/clap"));
    return path;
}

FileSearchPath CLAPPluginFormat::getDefaultLocationsToSearch()
{
    return getSearchPathFrom (SystemStats::getEnvironmentVariable ("CLAP_PATH", {}));
}

StringArray CLAPPluginFormat::searchPathsForPlugins (const FileSearchPath& directories, bool recursive, bool)
{
    StringArray results;

    for (int i = 0; i < directories.getNumPaths(); ++i)
        searchDirectoryForPlugins (results, directories[i], recursive);

    return results;
}

void CLAPPluginFormat::searchDirectoryForPlugins (StringArray& results, const File& directory, bool recursive)
{
    // The iterator stays in one folder; the recursion below does the descending. A folder whose
    // name ends in .clap fails the file test, so a recursive search enters it like any other.
    for (const auto& entry : RangedDirectoryIterator (directory, false, "*", File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();

        if (fileMightContainThisPluginType (f.getFullPathName()))
            results.add (f.getFullPathName());
        else if (recursive && f.isDirectory())
            searchDirectoryForPlugins (results, f, true);
    }
}

void CLAPPluginFormat::findAllTypesForFile (OwnedArray<PluginDescription>& results, const String& fileOrIdentifier)
{
    if (! fileMightContainThisPluginType (fileOrIdentifier))
        return;

    if (! MessageManager::existsAndIsCurrentThread() && MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        // The captured references stay valid because this call waits. With no message manager at
        // all, listing goes ahead on the calling thread.
        callOnMessageThreadAndWait ([&] { findAllTypesForFile (results, fileOrIdentifier); });
        return;
    }

    try
    {
        const File file (fileOrIdentifier);

        if (auto* factory = DLLHandleCache::getInstance()->findOrCreateHandle (file).getPluginFactory())
        {
            DescriptionLister lister (factory);
            lister.listDescriptions (file); // a failed walk keeps what it found
            results.addCopiesOf (lister.list);
        }
    }
    catch (...)
    {
    }
}

std::unique_ptr<AudioPluginInstance> CLAPPluginFormat::createInstanceForDescription (const PluginDescription& d,
                                                                                     String& error)
{
    // Set before the first return so that each failure below carries a reason; only success clears
    // it.
    error = TRANS ("Unable to load XXX plug-in file").replace ("XXX", "CLAP");

    if (! fileMightContainThisPluginType (d.fileOrIdentifier))
        return {};

    const File file (d.fileOrIdentifier);
    auto* factory = DLLHandleCache::getInstance()->findOrCreateHandle (file).getPluginFactory();

    if (factory == nullptr)
        return {};

    const auto count = jmin (factory->get_plugin_count (factory), maxDescriptorsPerModule);

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* descriptor = factory->get_plugin_descriptor (factory, i);

        if (! isUsableDescriptor (descriptor) || clapIdHash (descriptor->id) != d.uniqueId)
            continue;

        auto instance = std::make_unique<CLAPPluginInstance> (factory, String::fromUTF8 (descriptor->id), file);

        // An instance that fails here is destroyed at the end of this pass, and the loop moves on
        // to the next matching descriptor.
        if (instance->queryPluginExtensions())
        {
            error.clear();
            return instance;
        }
    }

    return {};
}

void CLAPPluginFormat::createPluginInstance (const PluginDescription& d, double, int, PluginCreationCallback callback)
{
    // The rate and block size are not needed yet: activation waits for prepareToPlay. The callback
    // runs before this method returns.
    String error;
    auto instance = createInstanceForDescription (d, error);
    callback (std::move (instance), error);
}

} // namespace juce
