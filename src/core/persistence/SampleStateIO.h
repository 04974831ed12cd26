#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo
{

/** A sample kept in the sample store: the SHA-256 of its bytes (64 lower-case
    hexadecimal digits; empty for none) and its extension (lower case with its
    dot, such as ".wav"; empty stands for ".wav"). */
struct StoredSampleRef
{
    juce::String hash, extension;

    bool isEmpty() const noexcept { return hash.isEmpty(); }
};

/** The content-addressed sample store. Audio that belongs to a project is
    copied once into the store folder, named by its hash, and saved trees and
    undo snapshots refer to it by hash instead of embedding it. A stored file
    is never changed once written: every write goes through a temporary file
    and one rename.

    The store folder is KALVO_SAMPLE_STORE_DIR when set and not empty, else
    "SampleStore" in the application's data folder; it is looked up on every
    call.

    Materialised copies (a sample brought back into a node's scratch folder)
    lie in a sub-folder named after the content's hash (ContentAddressedFile),
    so a copy never stands for other content than its own, and a copy a
    plug-in is reading is never overwritten by other audio of the same name.

    Threads: any. A process-wide import cache (source path, size and time ->
    reference) and the folder lookup are guarded by one lock; hashing and
    copying run outside it.
*/
namespace SampleStateIO
{
/** The store folder, created when missing. */
juce::File getSampleStoreDirectory();

/** The stored file of a reference (an empty file for an empty or malformed hash). */
juce::File storedSampleFile (const StoredSampleRef& ref);

/** Stores bytes under their hash; false for no bytes or a failed write. */
bool storeSampleBytes (const void* data, size_t numBytes, const juce::String& extension, StoredSampleRef& ref);

/** Stores a file's content (once per path, size and modification time). */
bool importSampleFile (const juce::File& source, StoredSampleRef& ref);

/** Imports the source and writes "sampleHash", "sampleExt", "embeddedAudioName"
    and "embeddedAudioFileName" into the node state (dropping legacy
    "embeddedAudio"); a failed import logs a warning and leaves the state alone. */
void writeSampleReference (juce::ValueTree& state, const juce::File& source, const juce::String& displayName);

/** Brings the state's sample back as a file under the target folder (through
    the legacy "embeddedAudio" text when the stored file is gone); an empty file
    when there is none or it cannot be written. */
juce::File materialiseSample (const juce::ValueTree& state, const juce::File& targetFolder);

/** The same for a bare reference and the file name the copy should bear. */
juce::File materialiseReference (const StoredSampleRef& ref, const juce::String& fileName,
                                 const juce::File& targetFolder);

/** The file name of a materialised copy: "embeddedAudioFileName" made into one
    legal name, else "embeddedAudioName" (or "restored") with "#", "%" and "&"
    replaced by "_" and the extension appended. */
juce::String storedSampleName (const juce::ValueTree& state, const juce::String& extension);

/** Whether the text is 64 lower-case hexadecimal digits. */
bool isValidHash (const juce::String& hash) noexcept;

/** The extension in lower case when it is a dot and 1 to 8 letters or digits, else ".wav". */
juce::String normaliseExtension (const juce::String& extension);

inline const juce::Identifier sampleHash ("sampleHash");
inline const juce::Identifier sampleExt ("sampleExt");
inline const juce::Identifier embeddedAudioName ("embeddedAudioName");
inline const juce::Identifier embeddedAudioFileName ("embeddedAudioFileName");
inline const juce::Identifier embeddedAudio ("embeddedAudio");

inline constexpr const char* storeFolderName = "SampleStore";
inline constexpr const char* storeFolderVariable = "KALVO_SAMPLE_STORE_DIR";
} // namespace SampleStateIO

} // namespace kalvo
