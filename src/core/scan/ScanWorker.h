#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The scan worker's start (the application calls it before anything else).
    "--scan-worker-selftest": proves the binary starts, exit code 0.
    "PluginScan": becomes the connected scan worker and answers true (the
    application then builds nothing else); exits with code 1 when it cannot
    connect within 12,000 ms or under KALVO_SCAN_FAKE_NO_CONNECT.
    Anything else: false, nothing done. */
bool runScanWorkerIfRequested (const juce::String& commandLine);

/** Appends one entry to "scan-worker.log" in the log folder (restarted beyond
    262,144 bytes) and echoes it to the standard error stream. */
void appendScanWorkerLog (const juce::String& text);

/** The console scan diagnostic of one file or folder: scans it as every format
    that may hold it (VST3 and CLAP through a scan worker, LV2 here), prints what
    it found and the worker's log, and returns the exit code: 0 when a plug-in
    type was found, 1 when none was, 2 when nothing exists at the path.
    Message thread (it dispatches messages while it waits). */
int runScanFileDiagnostic (const juce::File& file);

inline constexpr int scanWorkerConnectTimeoutMs = 12000;
inline constexpr juce::int64 scanWorkerLogMaxBytes = 262144;

} // namespace kalvo
