#include "core/scan/ScanFailureList.h"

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

    if (file.isDirectory())
    {
        const auto modules = file.findChildFiles (juce::File::findFiles, true, "*.so");
        probe = modules.isEmpty() ? file : modules.getFirst();
    }

    if (probe.exists())
    {
        f.modificationTimeMs = probe.getLastModificationTime().toMilliseconds();
        f.sizeBytes = probe.getSize();
    }

    return f;
}

bool ScanFailureList::sameFileState (const Failure& a, const Failure& b)
{
    return a.modificationTimeMs == b.modificationTimeMs && a.sizeBytes == b.sizeBytes;
}

juce::String ScanFailureList::findUnchangedFailure (const juce::String& fileOrIdentifier) const
{
    const juce::ScopedLock sl (lock);
    auto it = failures.find (fileOrIdentifier);

    if (it == failures.end() || ! sameFileState (it->second, describeFile (fileOrIdentifier, {})))
        return {};

    return it->second.reason;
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

        list.removeFromBlacklist (it->first);
        it = failures.erase (it);
        changed = true;
    }

    if (changed)
        save();
}

void ScanFailureList::load()
{
    if (storage == juce::File())
        return;

    if (auto xml = juce::parseXMLIfTagMatches (storage, "ScanFailures"))
    {
        for (auto* e : xml->getChildWithTagNameIterator ("File"))
        {
            Failure f;
            f.reason = e->getStringAttribute ("reason");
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

    storage.getParentDirectory().createDirectory();
    xml.writeTo (storage);
}

} // namespace kalvo
