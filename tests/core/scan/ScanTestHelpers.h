#pragma once

#include "base/Logger.h"
#include "core/scan/KalvoPluginScanner.h"
#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::test
{

inline juce::File getTestVst3Bundle (const juce::String& name)
{
    return juce::File (KALVO_TEST_PLUGIN_DIR).getChildFile ("vst3").getChildFile (name + ".vst3");
}

inline juce::File getTestInstrumentVst3() { return juce::File (KALVO_TEST_VST3_INSTRUMENT); }

/** The module inside a bundle: what changes when the plug-in is replaced. */
inline juce::File getBundleModule (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents")
        .getChildFile ("x86_64-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

inline juce::String sessionLog()
{
    Logger::instance().flush();
    return readLogs (Logger::getLogDirectory());
}

/** How often a text occurs in the session log. */
inline int countInSessionLog (const juce::String& text)
{
    const auto log = sessionLog();
    int count = 0;

    for (auto at = log.indexOf (text); at >= 0; at = log.indexOf (at + 1, text))
        ++count;

    return count;
}

/** Scanner options with the built application as the worker and short waits. */
inline KalvoPluginScanner::Options fastScannerOptions (std::shared_ptr<ScanFailureList> failures = {})
{
    KalvoPluginScanner::Options options;
    options.workerExecutable = getBinary ("Kalvo");
    options.firstReplyTimeoutMs = 2000;
    options.retryReplyTimeoutMs = 1000;
    options.readyTimeoutMs = 5000;
    // Also how long a message waits for a worker that never connected.
    options.connectionTimeoutMs = 3000;
    options.failures = std::move (failures);
    return options;
}

/** Scans one file into the list as a scan pass of its own does. */
inline juce::OwnedArray<juce::PluginDescription> scanFile (juce::KnownPluginList& list, juce::AudioPluginFormat& format,
                                                           const juce::File& file)
{
    juce::OwnedArray<juce::PluginDescription> found;
    list.scanAndAddFile (file.getFullPathName(), true, found, format);
    list.scanFinished();
    return found;
}

} // namespace kalvo::test
