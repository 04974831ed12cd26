#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace kalvo
{

/** Plug-in files whose scan failed (crashed or hung the scan worker, or offered
    no plug-in), with the reason and the file's state at the time. A scan skips
    such a file until the file changes. Kept in an XML file of its own (none:
    in memory only). Any thread: guarded by a lock. */
class ScanFailureList
{
public:
    /** storageFile: where the list is kept across runs; empty keeps it in memory. */
    explicit ScanFailureList (const juce::File& storageFile = {});

    /** The reason the file failed before when it has not changed since; empty otherwise. */
    juce::String findUnchangedFailure (const juce::String& fileOrIdentifier) const;

    void recordFailure (const juce::String& fileOrIdentifier, const juce::String& reason);
    void forget (const juce::String& fileOrIdentifier);

    /** Files on the list's blacklist or this list whose file changed since they
        failed are forgotten and leave the blacklist, so that the next scan tries
        them again. Message thread (it edits the known-plug-in list). */
    void releaseChangedFiles (juce::KnownPluginList&);

    int size() const;

private:
    struct Failure
    {
        juce::String reason;
        juce::int64 modificationTimeMs = 0, sizeBytes = 0;
    };

    static Failure describeFile (const juce::String& fileOrIdentifier, const juce::String& reason);
    static bool sameFileState (const Failure&, const Failure&);
    void load();
    void save() const;

    juce::File storage;
    std::map<juce::String, Failure> failures;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanFailureList)
};

} // namespace kalvo
