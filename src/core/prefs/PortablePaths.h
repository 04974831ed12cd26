#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Stored paths that survive a moved home folder: a file inside the product's
    documents folder is kept as "$KALVODOCS/" plus its relative path, one
    elsewhere in the documents folder as "$DOCS/...", one in the application's
    data folder as "$KALVODATA/..."; any other file keeps its absolute path.
    The folders are given, so a test can move them. Any thread. */
class PortablePaths
{
public:
    static constexpr const char* kalvoDocsMacro = "$KALVODOCS/";
    static constexpr const char* docsMacro = "$DOCS/";
    static constexpr const char* kalvoDataMacro = "$KALVODATA/";

    struct Folders
    {
        juce::File documents;
        /** The product's folder inside documents. */
        juce::File productDocuments;
        juce::File appData;
    };

    /** The user's documents folder, its "Kalvo" folder and the application's data folder. */
    static Folders systemFolders();

    explicit PortablePaths (Folders folders);
    PortablePaths();

    /** Empty for an empty file. */
    juce::String makePortable (const juce::File& file) const;
    /** An empty file for an empty text; text without a macro is an absolute path. */
    juce::File expand (const juce::String& text) const;

    const Folders& getFolders() const noexcept { return folders; }

private:
    Folders folders;
};

} // namespace kalvo
