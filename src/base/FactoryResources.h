#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace kalvo
{

namespace resources
{

/** The kinds of factory content, each a sub-folder of the content folder. */
enum class Kind : int
{
    waves = 0,
    drumKitSamples = 1,
    demoProjects = 2,
    patternMidi = 3,
    drumMidi = 4,
    docImages = 5
};

/** The file the content folder must hold to count as factory content. */
inline constexpr const char* probeFilePath = "waves/01.wav";

/** One factory file. */
struct FactoryFile
{
    juce::String name; // without extension
    juce::String fileName; // with extension
    juce::File file;
    const void* builtInData = nullptr; // used when the file is missing; not owned
    int builtInSize = 0;

    /** The file's bytes; the built-in bytes when the file is gone; empty when neither. */
    juce::MemoryBlock loadData() const;
};

/** Sub-folder and extension (with its dot) of a kind. */
juce::String getSubFolder (Kind kind);
juce::String getExtension (Kind kind);

/** The kind's files, sorted by file name; empty when no content folder was found.
    A copy: a folder choice on the message thread drops the cached listing while
    another thread may be reading it. Any thread. */
std::vector<FactoryFile> listFiles (Kind kind);

/** Counts the times the listings were dropped (a folder choice, a reset): a cache built
    from them is out of date once it changes. Any thread. */
std::uint64_t getListingGeneration();

/** The first file of the kind whose name (without extension) matches exactly, or an empty record. */
FactoryFile findFile (Kind kind, const juce::String& name);

/** Decodes the kind's file of that exact file name; a null image when missing or unreadable. */
juce::Image loadImage (Kind kind, const juce::String& fileNameWithExtension);

/** Tells the user once per process, asynchronously, when no content folder was found,
    and offers to choose one. Message thread. */
void reportMissingOnce (juce::Component* parent);

/** "resourcesDir.txt" in the application folder: a content folder the user chose. */
juce::File getRememberedDirectoryFile();

/** The content folder found by the search (empty when none); resolves on first use. */
juce::File getContentDirectory();

/** The candidate folders the last search tried, in order. */
juce::StringArray getProbedPaths();

/** Takes a folder the user picked: remembers it when it holds the probe file
    and makes the next lookup search again. Returns false (and logs why) otherwise. */
bool chooseContentFolder (const juce::File& folder);

/** The search's candidate folders in order, without empty or repeated entries:
    the chosen folder, KALVO_RESOURCES_DIR, the remembered folder and the folder
    beside the executable. */
juce::Array<juce::File> collectCandidates (const juce::File& chosenDirectory);

/** Forgets the search, the listings and the chosen folder. For tests. */
void resetForTesting();

} // namespace resources
} // namespace kalvo
