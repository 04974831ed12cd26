/*
 * Stores sample audio in a folder under the hash of its content, so that a state tree needs to
 * carry only hash, extension and names. Saving runs from writeSampleReference through
 * importSampleFile into the store. Restoring runs through materialiseSample, which takes the
 * stored file or else decodes audio embedded in the tree and stores it, and then copies it under a
 * readable name into a target folder. A cache shared by all callers, guarded by one lock, spares
 * unchanged source files a second hashing.
 */
#include "base/SampleStateIO.h"

#include "base/AppDataDirectory.h"
#include "base/AtomicFileWrite.h"
#include "base/ContentAddressedFile.h"
#include "base/EmbeddedData.h"
#include "base/Logger.h"
#include "base/RegularFile.h"

#include <map>

namespace kalvo
{

namespace
{
constexpr int hashDigits = 64;
constexpr int maxExtensionCharacters = 8;
constexpr const char* defaultExtension = ".wav";

struct ImportCacheEntry
{
    // The source's size and modification time at its import; when either differs, the entry is
    // ignored and the file is hashed again.
    juce::int64 size = 0, modifiedMs = 0;
    StoredSampleRef ref;
};

struct ImportCache
{
    // Must be re-entrant, as juce::CriticalSection is: importSampleFile holds it while
    // storedSampleFile calls getSampleStoreDirectory, which takes it again.
    juce::CriticalSection lock;
    std::map<juce::String, ImportCacheEntry> entries; // by full path
};

ImportCache& getImportCache()
{
    static ImportCache cache;
    return cache;
}

/** Copies through a temporary file beside the target and one rename. */
bool copyFileAtomically (const juce::File& source, const juce::File& target)
{
    juce::String reason;
    return target.getParentDirectory().createDirectory()
           && RegularFile::copy (source, target, SampleStateIO::maxImportBytes, reason);
}

/** The extension of a legacy file name: from its last dot when that dot comes
    after every folder separator. */
juce::String legacyExtensionOf (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');

    // A dot in a folder name does not count: "a.b/kick" gives ".wav", "a.b/kick.aif" gives ".aif".
    // Both separators are looked for, whichever platform this runs on.
    if (dot < 0 || dot < fileName.lastIndexOfChar ('/') || dot < fileName.lastIndexOfChar ('\\'))
        return defaultExtension;

    return fileName.substring (dot);
}

StoredSampleRef referenceOf (const juce::ValueTree& state)
{
    StoredSampleRef ref;
    const auto hash = state[SampleStateIO::sampleHash].toString();

    if (SampleStateIO::isValidHash (hash))
        ref = { hash, SampleStateIO::normaliseExtension (
                          state.getProperty (SampleStateIO::sampleExt, defaultExtension).toString()) };

    return ref;
}
}

namespace SampleStateIO
{
bool isValidHash (const juce::String& hash) noexcept
{
    // The hash becomes part of a file name, so the exact length and lower-case hex digits are
    // required; that rules out separators and dots.
    return hash.length() == hashDigits && hash.containsOnly ("0123456789abcdef");
}

juce::String normaliseExtension (const juce::String& extension)
{
    const auto lower = extension.toLowerCase();

    // Anything but a dot with 1 to 8 letters or digits after it becomes ".wav": ".AIFF" gives
    // ".aiff", while "wav", "." and ".tar.gz" all give ".wav".
    if (lower.length() < 2 || lower.length() > maxExtensionCharacters + 1 || ! lower.startsWithChar ('.')
        || ! lower.substring (1).containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789"))
        return defaultExtension;

    return lower;
}

juce::File getSampleStoreDirectory()
{
    const juce::ScopedLock sl (getImportCache().lock);

    // An absolute path in the variable is used as it stands; a relative one is resolved against
    // the working directory.
    const auto configured = juce::SystemStats::getEnvironmentVariable (storeFolderVariable, {});
    const auto folder = configured.isEmpty() ? getAppDataDirectory().getChildFile (storeFolderName)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile (configured);

    // A failure is only logged and the path is returned all the same, so callers notice it when a
    // file there is missing or cannot be written.
    if (! folder.isDirectory() && ! folder.createDirectory())
        KALVO_LOG_WARN ("Sample store: cannot create the folder %s", folder.getFullPathName().toRawUTF8());

    return folder;
}

juce::File storedSampleFile (const StoredSampleRef& ref)
{
    if (! isValidHash (ref.hash))
        return {};

    return getSampleStoreDirectory().getChildFile (ref.hash + normaliseExtension (ref.extension));
}

bool storeSampleBytes (const void* data, size_t numBytes, const juce::String& extension, StoredSampleRef& ref)
{
    if (data == nullptr || numBytes == 0)
        return false;

    const StoredSampleRef candidate { ContentAddressedFile::hashOf (data, numBytes), normaliseExtension (extension) };
    const auto file = storedSampleFile (candidate);

    if (file == juce::File())
        return false;

    if (! ContentAddressedFile::holdsBytes (file, data, numBytes) && ! writeFileAtomically (file, data, numBytes))
        return false;

    // Assigned only after the bytes are in the store, so a failure leaves the caller's reference
    // as it was.
    ref = candidate;
    return true;
}

bool importSampleFile (const juce::File& source, StoredSampleRef& ref)
{
    if (! source.exists())
        return false;

    if (const auto refusal = RegularFile::checkReadable (source, maxImportBytes); refusal.isNotEmpty())
    {
        KALVO_LOG_WARN ("Sample store: '%s' cannot be used: %s", source.getFileName().toRawUTF8(), refusal.toRawUTF8());
        return false;
    }

    // Both are taken before hashing. If the source is changed while it is being hashed, the cache
    // holds the older values, and a later import that sees a new size or time hashes it again.
    const auto size = source.getSize();
    const auto modified = source.getLastModificationTime().toMilliseconds();
    auto& cache = getImportCache();

    {
        const juce::ScopedLock sl (cache.lock);
        const auto found = cache.entries.find (source.getFullPathName());

        // An unchanged source is not enough: the stored file must still exist too, or the import
        // runs again and puts it back.
        if (found != cache.entries.end() && found->second.size == size && found->second.modifiedMs == modified
            && storedSampleFile (found->second.ref).existsAsFile())
        {
            ref = found->second.ref;
            return true;
        }
    }

    // Hashing and copying run outside the lock, so a long file does not hold up other threads. Two
    // threads importing the same new source may therefore both hash it.
    const StoredSampleRef candidate { ContentAddressedFile::hashOfFile (source),
                                      normaliseExtension (source.getFileExtension()) };

    if (candidate.hash.isEmpty())
        return false;

    const auto file = storedSampleFile (candidate);

    if (file == juce::File())
        return false;

    if (! ContentAddressedFile::holdsContentOf (file, source) && ! copyFileAtomically (source, file))
        return false;

    {
        const juce::ScopedLock sl (cache.lock);
        cache.entries[source.getFullPathName()] = { size, modified, candidate };
    }

    ref = candidate;
    return true;
}

void writeSampleReference (juce::ValueTree& state, const juce::File& source, const juce::String& displayName)
{
    StoredSampleRef ref;

    // On failure the state is left untouched, including any audio embedded in it.
    if (! importSampleFile (source, ref))
    {
        KALVO_LOG_WARN ("Sample store: could not import '%s'", source.getFullPathName().toRawUTF8());
        return;
    }

    state.setProperty (sampleHash, ref.hash, nullptr);
    state.setProperty (sampleExt, ref.extension, nullptr);
    state.setProperty (embeddedAudioName, displayName, nullptr);
    state.setProperty (embeddedAudioFileName, source.getFileName(), nullptr);
    // The embedded audio goes only now that the reference is in place; removed earlier, it would
    // be lost when an import fails.
    state.removeProperty (embeddedAudio, nullptr);
}

juce::String storedSampleName (const juce::ValueTree& state, const juce::String& extension)
{
    const auto fileName = state[embeddedAudioFileName].toString();

    // The source's own file name is preferred and already has its extension; the display name
    // below needs one added.
    if (fileName.isNotEmpty())
        return ContentAddressedFile::makePlainFileName (fileName);

    auto name = state[embeddedAudioName].toString();

    if (name.isEmpty())
        name = "restored";

    // A display name "Kick #1" with ".wav" goes to makePlainFileName as "Kick _1.wav".
    name = name.replaceCharacter ('#', '_').replaceCharacter ('%', '_').replaceCharacter ('&', '_');
    return ContentAddressedFile::makePlainFileName (name + normaliseExtension (extension));
}

juce::File materialiseReference (const StoredSampleRef& ref, const juce::String& fileName,
                                 const juce::File& targetFolder)
{
    const auto stored = storedSampleFile (ref);

    if (! stored.existsAsFile() || targetFolder == juce::File())
        return {};

    const auto target = ContentAddressedFile::folderFor (targetFolder, ref.hash)
                            .getChildFile (ContentAddressedFile::makePlainFileName (fileName));

    // The folder is named by the content: a file of the right size there is this content.
    if (target.existsAsFile() && target.getSize() == stored.getSize())
        return target;

    if (! copyFileAtomically (stored, target))
    {
        KALVO_LOG_WARN ("Sample store: could not materialise '%s'", target.getFullPathName().toRawUTF8());
        return {};
    }

    return target;
}

juce::File materialiseSample (const juce::ValueTree& state, const juce::File& targetFolder)
{
    auto ref = referenceOf (state);

    // The stored file comes first; embedded audio is tried only when the state has no valid hash
    // or the store lacks that file.
    if (ref.isEmpty() || ! storedSampleFile (ref).existsAsFile())
    {
        juce::MemoryBlock bytes;
        juce::String reason;
        const auto legacy = state[embeddedAudio].toString();

        if (legacy.isEmpty())
            return {};

        // Decoding can succeed and yield no bytes; reason may then be empty, and the log line says
        // "it is empty" instead.
        if (! EmbeddedData::decode (legacy, bytes, reason) || bytes.getSize() == 0)
        {
            KALVO_LOG_WARN ("Sample store: the embedded audio '%s' is not restored: %s",
                            state[embeddedAudioName].toString().toRawUTF8(),
                            reason.isNotEmpty() ? reason.toRawUTF8() : "it is empty");
            return {};
        }

        // Replaces ref with one made from the decoded bytes, so both ways end in the same copy
        // step. The state is not updated, so one without a hash is decoded again on each call.
        if (! storeSampleBytes (bytes.getData(), bytes.getSize(),
                                legacyExtensionOf (state[embeddedAudioFileName].toString()), ref))
            return {};
    }

    return materialiseReference (ref, storedSampleName (state, ref.extension), targetFolder);
}

} // namespace SampleStateIO

} // namespace kalvo
