#pragma once

#include "base/OwnedThreads.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace kalvo
{

/** Finds out whether a newer release exists: reads a small JSON manifest (its
    "version") over HTTPS, or from a "file:" URL, and compares it with the running
    version. The check runs on a thread of the caller's; its result reaches the
    caller on the message thread. Several checks may run at once; none keeps state. */
class UpdateChecker
{
public:
    struct Result
    {
        bool updateAvailable = false;
        juce::String latestVersion;
        /** Empty on success, else couldNotReachServer or couldNotReadManifest. */
        juce::String errorMessage;
    };

    struct Version
    {
        int major = 0, minor = 0, patch = 0;
        /** 0 alpha, 1 beta, 2 release. */
        int stage = 2;
        int stageNumber = 0;
        bool valid = false;
    };

    using Callback = std::function<void (Result)>;

    /** Starts a check on a new thread of threads' and returns at once; the callback
        runs exactly once, on the message thread, unless the message loop has ended. */
    static void checkAsync (OwnedThreads& threads, Callback);

    /** The job body (blocking): fetches, parses and posts the result. */
    static void runCheck (Callback);

    /** The blocking part of runCheck: the result, without posting it. */
    static Result fetchResult();

    /** What a manifest body (empty when nothing arrived) says, fetched from location. */
    static Result resultFromBody (const juce::String& body, const juce::String& location);

    static juce::String currentVersion() { return "1.3.2"; }

    /** 0 when either text is not a valid version, else -1, 0 or 1 as a is older
        than, equal to or newer than b. */
    static int compareVersions (const juce::String& a, const juce::String& b);

    /** "1.4.0", "V1.4", "1.4.0-beta.2", "1.4.0 beta 2", "1.4.0-alpha"; others are not valid. */
    static Version parseVersion (const juce::String& text);

    /** KALVO_UPDATE_MANIFEST_URL whenever it is set (also empty), else the built-in address. */
    static juce::String getManifestLocation();

    static constexpr const char* manifestHost = "https://downloads.quillforge.audio";
    static constexpr const char* manifestPath = "/alpha/kalvo/version.json";
    static constexpr int fetchTimeoutMs = 10000;
    static constexpr const char* couldNotReachServer = "Could not reach the update server";
    static constexpr const char* couldNotReadManifest = "The update information could not be read";
};

} // namespace kalvo
