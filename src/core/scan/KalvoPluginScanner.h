#pragma once

#include "core/scan/ScanCoordinator.h"
#include "core/scan/ScanFailureList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace kalvo
{

/** The known-plug-in list's scanner: VST3 and CLAP files are scanned in a separate
    worker process, so that a plug-in that crashes or hangs while it is scanned
    never takes Kalvo down. A crash blacklists the file; a worker that never came
    up is an environmental fault and blacklists nothing. LV2 (and VST3 "WaveShell"
    files, when asked) are scanned in this process.

    A file that crashed or hung the worker, or offered no plug-in, is skipped with
    its reason by later scans until the file changes (ScanFailureList).

    Threads: any scanning thread (the list's scan); files go through one worker at
    a time. The abort flag may be raised from any thread.
*/
class KalvoPluginScanner : public juce::KnownPluginList::CustomScanner
{
public:
    struct Options
    {
        /** Scan VST3 "WaveShell" containers in this process (the interactive scanners). */
        bool routeWaveShellInProcess = true;
        /** What to start as the worker; empty: the running executable. */
        juce::File workerExecutable;
        int firstReplyTimeoutMs = 30000;
        int retryReplyTimeoutMs = 60000;
        int connectionTimeoutMs = 30000;
        /** A worker that has not said "READY" this long after its launch counts as lost. */
        int readyTimeoutMs = 15000;
        /** Where failed files are remembered; null: nowhere. */
        std::shared_ptr<ScanFailureList> failures;
    };

    explicit KalvoPluginScanner (bool routeWaveShellInProcess);
    explicit KalvoPluginScanner (Options);
    ~KalvoPluginScanner() override;

    /** False only when the worker crashed on this file (the list then blacklists it);
        true with no types when none were found or the scan did not complete. */
    bool findPluginTypesFor (juce::AudioPluginFormat&, juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override;

    /** The end of a pass: clears the pass's flags and ends the worker. */
    void scanFinished() override;

    bool scanOutOfProcess (juce::AudioPluginFormat&, const juce::String& fileOrIdentifier,
                           juce::OwnedArray<juce::PluginDescription>& result);
    bool scanLv2InProcess (juce::AudioPluginFormat&, const juce::String& fileOrIdentifier,
                           juce::OwnedArray<juce::PluginDescription>& result);
    void logLaunchProbe();

    /** Raised by the engine's scan-abort callback. */
    std::atomic<bool> abortRequested { false };

    const Options& getOptions() const noexcept { return options; }

private:
    bool scanWaveShellInProcess (juce::AudioPluginFormat&, const juce::String& path,
                                 juce::OwnedArray<juce::PluginDescription>& result);
    enum class Outcome
    {
        answered,
        crashed,
        hung,
        notCompleted
    };

    Outcome scanWithWorker (juce::AudioPluginFormat&, const juce::String& fileOrIdentifier,
                            juce::OwnedArray<juce::PluginDescription>& result);
    void recordFailure (const juce::String& file, const juce::String& reason);

    Options options;
    std::unique_ptr<ScanCoordinator> coordinator;
    std::mutex workerLock;
    std::atomic<bool> lv2LocationsLogged { false }, workerUnavailable { false }, workerUnavailableLogged { false },
        launchProbeLogged { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoPluginScanner)
};

/** Marks as instruments the descriptions that are: by an "Instrument" or
    "Generator" category, or by having no inputs and some outputs (category then
    "Instrument"). */
void setPluginCategoryFromType (juce::OwnedArray<juce::PluginDescription>&);

} // namespace kalvo
