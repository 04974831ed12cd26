/*
 * Fetches the manifest text, takes the version out of it and ranks it against the running version.
 * checkAsync puts runCheck on a worker thread; runCheck blocks in fetchResult, which passes the
 * text to resultFromBody, and then posts the Result to the message thread. Failures travel as an
 * error text inside the Result, so the callback hears of them the same way as of a success.
 */
#include "core/host/UpdateChecker.h"

#include "base/Logger.h"
#include "base/RegularFile.h"
#include "platform/HttpsFetch.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace kalvo
{

namespace
{
/** A manifest named by a file path (a test setting) is read up to this size. */
constexpr juce::int64 maxLocalManifestBytes = 1024 * 1024;
} // namespace

juce::String UpdateChecker::getManifestLocation()
{
    if (const char* value = std::getenv ("KALVO_UPDATE_MANIFEST_URL"))
        return juce::String::fromUTF8 (value);

    return juce::String (manifestHost) + manifestPath;
}

UpdateChecker::Result UpdateChecker::fetchResult()
{
    const auto location = getManifestLocation();
    const juce::URL url (location);

    juce::String body, refusal;

    // A local manifest that cannot be read becomes an empty body, so resultFromBody reports it
    // with the same text as a server that gave no response.
    if (! url.isLocalFile())
        body = HttpsFetch::fetchText (location, fetchTimeoutMs);
    else if (! RegularFile::readText (url.getLocalFile(), maxLocalManifestBytes, body, refusal))
        body = {};
    return resultFromBody (body, location);
}

UpdateChecker::Result UpdateChecker::resultFromBody (const juce::String& body, const juce::String& location)
{
    Result result;

    if (body.isEmpty())
    {
        result.errorMessage = couldNotReachServer;
        KALVO_LOG_WARN ("Update check failed: no response from %s", location.toRawUTF8());
        return result;
    }

    const auto manifest = juce::JSON::parse (body);
    // Malformed JSON, JSON that is not an object and an object without the property all end as an
    // empty text, so one test below covers them.
    const auto version = manifest.isObject() ? manifest.getProperty ("version", {}).toString() : juce::String();

    if (version.isEmpty())
    {
        result.errorMessage = couldNotReadManifest;
        return result;
    }

    result.latestVersion = version;
    // A version text that does not parse compares as 0: no update is offered and no error is set,
    // though latestVersion still carries the text.
    result.updateAvailable = compareVersions (version, currentVersion()) > 0;
    KALVO_LOG_INFO ("Update check: latest %s, current %s%s", version.toRawUTF8(), currentVersion().toRawUTF8(),
                    result.updateAvailable ? " - update available" : "");
    return result;
}

void UpdateChecker::runCheck (Callback callback)
{
    auto result = fetchResult();
    // The lambda holds its own copy of the result, because it runs after this function may have
    // returned on the worker thread.
    juce::MessageManager::callAsync (
        [callback = std::move (callback), result]
        {
            if (callback)
                callback (result);
        });
}

void UpdateChecker::checkAsync (OwnedThreads& threads, Callback callback)
{
    threads.launch ([callback = std::move (callback)]() mutable { runCheck (std::move (callback)); });
}

int UpdateChecker::compareVersions (const juce::String& a, const juce::String& b)
{
    const auto va = parseVersion (a), vb = parseVersion (b);

    if (! va.valid || ! vb.valid)
        return 0;

    // The stage comes before its number: 1.4.0-beta.2 is {1, 4, 0, 1, 2}, older than the release
    // {1, 4, 0, 2, 0} but newer than 1.4.0-alpha.9, {1, 4, 0, 0, 9}.
    const int left[] = { va.major, va.minor, va.patch, va.stage, va.stageNumber };
    const int right[] = { vb.major, vb.minor, vb.patch, vb.stage, vb.stageNumber };

    for (size_t i = 0; i < std::size (left); ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;

    return 0;
}

UpdateChecker::Version UpdateChecker::parseVersion (const juce::String& input)
{
    auto text = input.trim();

    if (text.startsWithIgnoreCase ("v"))
        text = text.substring (1);

    auto core = text;
    juce::String suffix;

    // The dash is tried first, so "1.4.0-beta 2" splits into "1.4.0" and "beta 2" and not at the
    // blank.
    for (auto* separator : { "-", " " })
    {
        if (text.contains (separator))
        {
            core = text.upToFirstOccurrenceOf (separator, false, false).trim();
            suffix = text.fromFirstOccurrenceOf (separator, false, false).trim();
            break;
        }
    }

    juce::StringArray pieces;
    // Empty tokens are kept, so "1..2" gives three pieces and is rejected below for its empty
    // middle one.
    pieces.addTokens (core, ".", "");

    if (pieces.size() < 2 || pieces.size() > 3)
        return {};

    for (auto& piece : pieces)
        if (piece.isEmpty() || ! piece.containsOnly ("0123456789"))
            return {};

    Version v;
    v.major = pieces[0].getIntValue();
    v.minor = pieces[1].getIntValue();
    v.patch = pieces.size() == 3 ? pieces[2].getIntValue() : 0;

    if (suffix.isNotEmpty())
    {
        // "beta.2" is split at the dot and "beta 2" at the blank. A bare "beta" has no number,
        // which reads as 0 and so ranks before beta.1.
        const auto separator = suffix.contains (".") ? "." : " ";
        const auto label =
            suffix.contains (separator) ? suffix.upToFirstOccurrenceOf (separator, false, false).trim() : suffix;
        const auto number = suffix.contains (separator) ? suffix.fromFirstOccurrenceOf (separator, false, false).trim()
                                                        : juce::String();

        if (label.equalsIgnoreCase ("alpha"))
            v.stage = 0;
        else if (label.equalsIgnoreCase ("beta"))
            v.stage = 1;
        else
            return v; // the numbers read so far, not valid

        v.stageNumber = number.initialSectionContainingOnly ("0123456789").getIntValue();
    }

    v.valid = true;
    return v;
}

} // namespace kalvo
