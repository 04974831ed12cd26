/*
 * Places audio in a node's waves folder without overwriting a different file of the same name.
 * Both import paths pick the folder, then search for a name that is free or already holds the same
 * bytes, and write only when no file is there yet. Importing the same audio again under the same
 * name therefore reuses the earlier copy. Failures return an empty File, log a warning and set
 * error.
 */
#include "composition/sampling/SampleImport.h"

#include "base/ContentAddressedFile.h"
#include "base/Logger.h"
#include "base/RegularFile.h"
#include "base/SampleStateIO.h"
#include "composition/nodes/CompositionNode.h"
#include "composition/nodes/NodeTempFolder.h"
#include "engine/AudioFileDecoder.h"

namespace kalvo
{

namespace
{
constexpr int maxNameVariants = 1000;

// Only regular files are compared: a pipe of the same name would block the read.
bool holdsSameBytes (const juce::File& candidate, const juce::File& source)
{
    // The path comparison comes first, so a source that already lies in the folder matches itself
    // without its content being read.
    return candidate == source || ContentAddressedFile::holdsContentOf (candidate, source);
}

bool holdsSameBytes (const juce::File& candidate, const void* data, size_t numBytes)
{
    return ContentAddressedFile::holdsBytes (candidate, data, numBytes);
}

// Example: if kick.wav holds other audio and kick_2.wav does not exist, the loop rejects variant 1
// and returns kick_2.wav. The suffix starts at 2 because variant 1 is the plain name.
template <typename SameAsSource>
juce::File findFreeOrSame (const juce::File& folder, const juce::String& cleanedName, const juce::String& extension,
                           SameAsSource&& sameAsSource)
{
    for (int variant = 1; variant <= maxNameVariants; ++variant)
    {
        const auto name = variant == 1 ? cleanedName : cleanedName + "_" + juce::String (variant);
        const auto candidate = folder.getChildFile (name + extension);

        // A folder with the candidate's name exists but is not a file, so the name counts as taken
        // and the search moves on.
        if (! candidate.exists() || (candidate.existsAsFile() && sameAsSource (candidate)))
            return candidate;
    }

    // Reached only when all the variants are taken by other content; from here a name is chosen by
    // absence alone, with no comparison of bytes.
    return folder.getNonexistentChildFile (cleanedName, extension, false);
}
} // namespace

juce::File SampleImport::getWavesFolder (const CompositionNode& node)
{
    if (node.tempFolder != juce::File())
        return node.tempFolder;

    // A node built from a saved tree before anyone adopts it (a load, a song render).
    if (const auto building = getCurrentNodeTempFolder(); building != juce::File())
        return building;

    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvo_waves");
}

juce::String SampleImport::cleanName (const juce::String& name)
{
    // For example, "a#1&2" becomes "a_1_2". Different names can become equal this way; the search
    // for a free or identical file then keeps their contents apart.
    return name.replaceCharacter ('#', '_').replaceCharacter ('%', '_').replaceCharacter ('&', '_');
}

juce::File SampleImport::chooseDestination (const juce::File& folder, const juce::String& cleanedName,
                                            const juce::String& extension, const juce::File& source)
{
    return findFreeOrSame (folder, cleanedName, extension,
                           [&] (const juce::File& candidate) { return holdsSameBytes (candidate, source); });
}

juce::File SampleImport::importFile (const CompositionNode& node, const juce::File& source,
                                     const juce::String& logPrefix, juce::String& error)
{
    // A folder is no source either.
    if (! source.existsAsFile())
    {
        error = "The file does not exist: " + source.getFullPathName();
        KALVO_LOG_WARN ("%s: source does not exist: %s", logPrefix.toRawUTF8(), source.getFullPathName().toRawUTF8());
        return {};
    }

    // Checked before the folder is touched, so a refused file leaves no copy behind.
    if (const auto refusal = engine::AudioFileDecoder::checkFile (source); refusal.isNotEmpty())
    {
        error = refusal;
        KALVO_LOG_WARN ("%s: %s", logPrefix.toRawUTF8(), refusal.toRawUTF8());
        return {};
    }

    const auto folder = getWavesFolder (node);
    folder.createDirectory();
    const auto destination =
        chooseDestination (folder, cleanName (source.getFileNameWithoutExtension()), source.getFileExtension(), source);

    // The copy is skipped when the source is its own destination or when the destination exists,
    // since chooseDestination returns an existing file only if its bytes match. The copy is
    // bounded by maxImportBytes.
    if (juce::String reason; destination != source && ! destination.existsAsFile()
                             && ! RegularFile::copy (source, destination, SampleStateIO::maxImportBytes, reason))
    {
        error = "The file could not be read or copied: " + source.getFullPathName();
        KALVO_LOG_WARN ("%s: failed to read file data: %s", logPrefix.toRawUTF8(),
                        source.getFullPathName().toRawUTF8());
        return {};
    }

    return destination;
}

juce::File SampleImport::importData (const CompositionNode& node, const void* data, size_t numBytes,
                                     const juce::String& name, juce::String& error)
{
    const auto folder = getWavesFolder (node);
    folder.createDirectory();
    const auto destination = findFreeOrSame (
        folder, name, ".wav", [&] (const juce::File& candidate) { return holdsSameBytes (candidate, data, numBytes); });

    // An existing destination already holds these bytes, so only a new name is written.
    if (! destination.existsAsFile() && ! destination.replaceWithData (data, numBytes))
    {
        error = "The audio could not be written to " + destination.getFullPathName();
        KALVO_LOG_WARN ("loadAudioData: %s", error.toRawUTF8());
        return {};
    }

    return destination;
}

} // namespace kalvo
