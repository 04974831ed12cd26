/*
 * Turns file paths into text that starts with a folder macro, and back again. One table of folder
 * and macro pairs serves both directions, so a path written with one set of folders expands under
 * another set to the same relative place.
 */
#include "core/prefs/PortablePaths.h"

#include "base/AppDataDirectory.h"

#include <array>
#include <cstring>

namespace kalvo
{

namespace
{
// In the order they are tried.
std::array<std::pair<const juce::File*, const char*>, 3> macroRoots (const PortablePaths::Folders& f)
{
    return { { { &f.productDocuments, PortablePaths::kalvoDocsMacro },
               { &f.documents, PortablePaths::docsMacro },
               { &f.appData, PortablePaths::kalvoDataMacro } } };
}
} // namespace

PortablePaths::Folders PortablePaths::systemFolders()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return { documents, documents.getChildFile (applicationDisplayName), getAppDataDirectory() };
}

PortablePaths::PortablePaths (Folders f) : folders (std::move (f)) {}

PortablePaths::PortablePaths() : PortablePaths (systemFolders()) {}

juce::String PortablePaths::makePortable (const juce::File& file) const
{
    if (file == juce::File())
        return {};

    // The product's folder first: it lies inside the documents folder.
    const auto roots = macroRoots (folders);
    // The order matters: a project inside the product's folder also lies inside documents, and
    // would get "$DOCS/" if that were tried first. An unset folder is skipped, and a root folder
    // itself, being no child, keeps its absolute path.
    for (const auto& [folder, macro] : roots)
        if (*folder != juce::File() && file.isAChildOf (*folder))
            return juce::String (macro) + file.getRelativePathFrom (*folder);

    return file.getFullPathName();
}

juce::File PortablePaths::expand (const juce::String& text) const
{
    if (text.isEmpty())
        return {};

    const auto roots = macroRoots (folders);
    for (const auto& [folder, macro] : roots)
        if (text.startsWith (macro))
            return folder->getChildFile (text.substring ((int) std::strlen (macro)));

    // Relative text without a macro gives an empty file.
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}

} // namespace kalvo
