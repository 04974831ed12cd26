/*
 * Tests how update versions are parsed and compared, and how the manifest that names the latest
 * version is fetched. The first two tests run tables through the pure text functions. The others
 * set KALVO_UPDATE_MANIFEST_URL to a local server, a file or nothing, and look at the result of a
 * fetch. Their expectations rest on the running version being 1.3.2, so a new version number means
 * new table entries.
 */
#include "core/host/UpdateChecker.h"
#include "support/ChildProcessHelpers.h"
#include "support/MessageLoopWaits.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

using namespace kalvo;
using kalvo::test::LocalHttpServer;
using kalvo::test::ScopedEnvironmentVariable;

TEST (UpdateChecker, ParsesVersionTexts)
{
    struct Case
    {
        const char* text;
        // In the table below stage is 0 for alpha, 1 for beta and 2 for a plain release, so a
        // higher stage is a later version. stageNumber is the number after the stage word, or 0 if
        // there is none.
        int major, minor, patch, stage, stageNumber;
        bool valid;
    };

    // Spaces around the text and a leading V are accepted, and a missing patch reads as 0. A stage
    // number ends at its first non-digit, so "beta.7x" gives 7. An unknown stage word makes the
    // version invalid but keeps its numbers, while a wrong count of parts or an empty or
    // non-numeric part leaves them all at 0.
    const Case cases[] = {
        { "1.3.2", 1, 3, 2, 2, 0, true },        { " V1.4 ", 1, 4, 0, 2, 0, true },
        { "1.4.0-beta.2", 1, 4, 0, 1, 2, true }, { "1.4.0 beta 2", 1, 4, 0, 1, 2, true },
        { "1.4.0-alpha", 1, 4, 0, 0, 0, true },  { "1.4.0-beta.7x", 1, 4, 0, 1, 7, true },
        { "1.4.0-rc.1", 1, 4, 0, 2, 0, false },  { "1.4.0.1", 0, 0, 0, 2, 0, false },
        { "1", 0, 0, 0, 2, 0, false },           { "1..4", 0, 0, 0, 2, 0, false },
        { "1.a.2", 0, 0, 0, 2, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto v = UpdateChecker::parseVersion (c.text);
        EXPECT_EQ (v.valid, c.valid);
        EXPECT_EQ (v.major, c.major);
        EXPECT_EQ (v.minor, c.minor);
        EXPECT_EQ (v.patch, c.patch);
        EXPECT_EQ (v.stage, c.stage);
        EXPECT_EQ (v.stageNumber, c.stageNumber);
    }
}

TEST (UpdateChecker, ComparesNumbersNotText)
{
    struct Case
    {
        const char *a, *b;
        int expected;
    };

    // The numbers decide first, then the stage, then the stage number: beta.2 comes before beta.10
    // because 2 is less than 10, though as text it would sort after it. A version that cannot be
    // parsed compares as equal, so "1.4.0-RC1" is not offered as an update.
    const Case cases[] = {
        { "1.3.2", "1.3.2", 0 },
        { "1.3.3", "1.3.2", 1 },
        { "1.4", "1.3.2", 1 },
        { "V2.0.0", "1.3.2", 1 },
        { "1.3.2-beta.1", "1.3.2", -1 },
        { "1.3.1", "1.3.2", -1 },
        { "1.4.0-alpha.1", "1.4.0-beta.1", -1 },
        { "1.4.0-beta.2", "1.4.0-beta.10", -1 },
        { "1.4.0-RC1", "1.3.2", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST (UpdateChecker, ReadsTheManifestFromTheServer)
{
    LocalHttpServer server;
    server.setResponse ("/newer.json", { 200, "{\"version\": \"1.4.0\", \"notes\": \"x\"}" });
    server.setResponse ("/same.json", { 200, "{\"version\": \"1.3.2\"}" });
    server.setResponse ("/odd.json", { 200, "{\"version\": \"1.4.0-RC1\"}" });
    server.setResponse ("/html", { 200, "<html>hello</html>" });
    // The error replies carry a well-formed, much higher version, so a checker that ignored the
    // status would report an update.
    server.setResponse ("/missing.json", { 404, "{\"version\": \"9.9.9\"}" });
    server.setResponse ("/error.json", { 500, "{\"version\": \"9.9.9\"}" });
    server.setResponse ("/moved.json", { 301, "", { "Location: /newer.json" } });
    // The body breaks off inside the version string, and the table expects this to count as a
    // failed transfer and not as an unreadable manifest.
    server.setResponse ("/short.json", { 200, "{\"version\": \"9", {}, 500 });

    struct Case
    {
        const char* path;
        bool update;
        const char* latest;
        const char* error;
    };

    // A reply that arrives but is no manifest gives one error, and a failed request gives the
    // other. An odd version is no error: it is reported as the latest, without an update.
    const Case cases[] = {
        { "/newer.json", true, "1.4.0", "" },
        { "/same.json", false, "1.3.2", "" },
        { "/odd.json", false, "1.4.0-RC1", "" },
        { "/html", false, "", UpdateChecker::couldNotReadManifest },
        { "/missing.json", false, "", UpdateChecker::couldNotReachServer },
        { "/error.json", false, "", UpdateChecker::couldNotReachServer },
        { "/moved.json", true, "1.4.0", "" },
        { "/short.json", false, "", UpdateChecker::couldNotReachServer },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        ScopedEnvironmentVariable url ("KALVO_UPDATE_MANIFEST_URL", server.urlFor (c.path));
        const auto result = UpdateChecker::fetchResult();
        EXPECT_EQ (result.updateAvailable, c.update);
        EXPECT_EQ (result.latestVersion, c.latest);
        EXPECT_EQ (result.errorMessage, c.error);
    }
}

TEST (UpdateChecker, AFileManifestIsReadWithoutTheNetworkAndAnEmptyLocationFails)
{
    juce::TemporaryFile manifest (".json");
    manifest.getFile().replaceWithText ("{\"version\": \"1.3.3\"}");

    {
        // The false leaves out URL parameters, so the variable holds the plain file URL.
        ScopedEnvironmentVariable url ("KALVO_UPDATE_MANIFEST_URL", juce::URL (manifest.getFile()).toString (false));
        const auto result = UpdateChecker::fetchResult();
        EXPECT_TRUE (result.updateAvailable);
        EXPECT_EQ (result.latestVersion, "1.3.3");
    }

    ScopedEnvironmentVariable empty ("KALVO_UPDATE_MANIFEST_URL", "");
    EXPECT_EQ (UpdateChecker::fetchResult().errorMessage, UpdateChecker::couldNotReachServer);
}

TEST (UpdateChecker, TheCallbackRunsOnceOnTheMessageThread)
{
    LocalHttpServer server;
    server.setResponse ("/v.json", { 200, "{\"version\": \"2.0\"}" });
    ScopedEnvironmentVariable url ("KALVO_UPDATE_MANIFEST_URL", server.urlFor ("/v.json"));

    int calls = 0;
    bool onMessageThread = false;
    UpdateChecker::Result received;
    // Declared after the variables the callback captures by reference, so it is destroyed before
    // them.
    OwnedThreads threads;
    UpdateChecker::checkAsync (threads,
                               [&] (UpdateChecker::Result r)
                               {
                                   ++calls;
                                   onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                                   received = r;
                               });

    // The test itself runs on the message thread, so it has to pump messages for the callback to
    // arrive; a plain wait would block it.
    EXPECT_TRUE (test::pumpUntil ([&] { return calls > 0; }));
    test::flushMessages(); // a second call would come now
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (onMessageThread);
    EXPECT_TRUE (received.updateAvailable);
    EXPECT_EQ (UpdateChecker::currentVersion(), "1.3.2");
}
