/*
 * Remembers which plug-in files failed to scan, keyed by path, and tells whether such a file is
 * still the one that failed. Recording stores the file's modification time and size beside the
 * reason; a later query describes the file afresh and compares the two. The constructor loads the
 * stored list, and each change writes the whole list back. The public methods take the lock, while
 * load and save do not: load runs in the constructor, and save relies on its caller holding the
 * lock.
 */
#include "core/scan/ScanFailureList.h"

#include "base/BoundedXml.h"
#include "base/FolderScan.h"
#include "base/Logger.h"

namespace kalvo
{

ScanFailureList::ScanFailureList (const juce::File& storageFile) : storage (storageFile) { load(); }

ScanFailureList::Failure ScanFailureList::describeFile (const juce::String& fileOrIdentifier,
                                                        const juce::String& reason)
{
    Failure f;
    f.reason = reason;

    // A VST3 bundle is a folder: its module inside tells when it changed.
    const juce::File file (fileOrIdentifier);
    auto probe = file;

    // The first module found stands for the whole bundle; a folder without one is described by
    // itself.
    if (file.isDirectory())
    {
        // A bundle is a folder from outside: a link loop inside must not hang this.
        const auto modules = FolderScan::findFiles (file, "*.so", true).files;
        probe = modules.isEmpty() ? file : modules.getFirst();
    }

    // A path that does not exist keeps time and size at 0. An entry whose file was deleted
    // therefore counts as changed, while one recorded as missing stays unchanged until something
    // appears there.
    if (probe.exists())
    {
        f.modificationTimeMs = probe.getLastModificationTime().toMilliseconds();
        f.sizeBytes = probe.getSize();
    }

    return f;
}

bool ScanFailureList::sameFileState (const Failure& a, const Failure& b)
{
    // The reason is left out, so callers can compare with a description made without one. Any
    // difference counts, an older time too: 500 bytes against 501 is a change even at the same
    // time.
    return a.modificationTimeMs == b.modificationTimeMs && a.sizeBytes == b.sizeBytes;
}

juce::String ScanFailureList::findUnchangedFailure (const juce::String& fileOrIdentifier) const
{
    const juce::ScopedLock sl (lock);
    auto it = failures.find (fileOrIdentifier);

    // Empty also stands for "no failure", so an entry recorded with an empty reason looks like
    // none.
    if (it == failures.end() || ! sameFileState (it->second, describeFile (fileOrIdentifier, {})))
        return {};

    return it->second.reason;
}

// Answers from memory without looking at the disk, so the reason is given even when the file has
// changed since.
juce::String ScanFailureList::findReason (const juce::String& fileOrIdentifier) const
{
    const juce::ScopedLock sl (lock);
    const auto it = failures.find (fileOrIdentifier);
    return it != failures.end() ? it->second.reason : juce::String();
}

juce::StringArray ScanFailureList::getFiles() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray files;

    for (const auto& entry : failures)
        files.add (entry.first);

    return files;
}

void ScanFailureList::recordFailure (const juce::String& fileOrIdentifier, const juce::String& reason)
{
    const juce::ScopedLock sl (lock);
    failures[fileOrIdentifier] = describeFile (fileOrIdentifier, reason);
    save();
}

void ScanFailureList::forget (const juce::String& fileOrIdentifier)
{
    const juce::ScopedLock sl (lock);

    if (failures.erase (fileOrIdentifier) > 0)
        save();
}

int ScanFailureList::size() const
{
    const juce::ScopedLock sl (lock);
    return (int) failures.size();
}

void ScanFailureList::releaseChangedFiles (juce::KnownPluginList& list)
{
    const juce::ScopedLock sl (lock);
    auto changed = false;

    for (auto it = failures.begin(); it != failures.end();)
    {
        if (sameFileState (it->second, describeFile (it->first, {})))
        {
            ++it;
            continue;
        }

        // Must come before the erase, which destroys the key that is passed here. The erase
        // returns the next entry, so the loop goes on without a step of its own.
        list.removeFromBlacklist (it->first);
        it = failures.erase (it);
        changed = true;
    }

    if (changed)
        save();
}

void ScanFailureList::load()
{
    if (storage == juce::File() || ! storage.existsAsFile())
        return;

    juce::String reason;
    const auto xml = BoundedXml::parseFile (storage, {}, reason);

    if (xml == nullptr)
        KALVO_LOG_WARN ("[scan] the stored scan failures in %s are not read: %s", storage.getFullPathName().toRawUTF8(),
                        reason.toRawUTF8());

    if (xml != nullptr && xml->hasTagName ("ScanFailures"))
    {
        for (auto* e : xml->getChildWithTagNameIterator ("File"))
        {
            Failure f;
            f.reason = e->getStringAttribute ("reason");
            // Kept as text because a time in milliseconds, such as 1,700,000,000,000, does not fit
            // a 32-bit integer attribute. A missing attribute reads as 0.
            f.modificationTimeMs = e->getStringAttribute ("time").getLargeIntValue();
            f.sizeBytes = e->getStringAttribute ("size").getLargeIntValue();
            failures[e->getStringAttribute ("path")] = f;
        }
    }
}

void ScanFailureList::save() const
{
    if (storage == juce::File())
        return;

    juce::XmlElement xml ("ScanFailures");

    for (auto& [path, f] : failures)
    {
        auto* e = xml.createNewChildElement ("File");
        e->setAttribute ("path", path);
        e->setAttribute ("reason", f.reason);
        e->setAttribute ("time", juce::String (f.modificationTimeMs));
        e->setAttribute ("size", juce::String (f.sizeBytes));
    }

    // On a first run the folder may not exist yet, and the file could not be written without it.
    storage.getParentDirectory().createDirectory();
    xml.writeTo (storage);
}

} // namespace kalvo
