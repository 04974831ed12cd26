#include "base/MessageThread.h"
#include "support/ChildProcessHelpers.h"
#include "support/HangWatch.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>

namespace
{
/** A new folder of the test process's own under TMPDIR (or /tmp); never one a run before left. */
std::string makeScratchFolder()
{
    const char* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kalvo-tests-XXXXXX";

    if (::mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("kalvo tests: cannot make a scratch folder");
        std::exit (2);
    }

    return pattern;
}

void setFolder (const char* variable, const std::string& folder)
{
    juce::File (folder).createDirectory();
    ::setenv (variable, folder.c_str(), 1);
}

void useSettingsFoldersIn (const std::string& folder)
{
    setFolder ("HOME", folder + "/Home");
    setFolder ("XDG_CONFIG_HOME", folder + "/Config");
    setFolder ("XDG_DATA_HOME", folder + "/Data");
    setFolder ("XDG_CACHE_HOME", folder + "/Cache");
}

/** Under ctest with the JACK pool (scripts/test.sh), a test that opens the audio device
    was given a server of the pool to itself: CTEST_RESOURCE_GROUP_<n> is "jack" and
    CTEST_RESOURCE_GROUP_<n>_JACK is "id:<server name>,slots:1". That server becomes the
    JACK_DEFAULT_SERVER of this process and of every process it starts. The variables
    are taken away, so that a run of this executable that a test starts keeps the
    server the test gave it (none, for some). */
void useTheJackServerCtestGave()
{
    const char* count = std::getenv ("CTEST_RESOURCE_GROUP_COUNT");
    const int groups = count != nullptr ? std::atoi (count) : 0;
    std::string server;

    for (int group = 0; group < groups; ++group)
    {
        const auto typesVariable = "CTEST_RESOURCE_GROUP_" + std::to_string (group);
        const auto jackVariable = typesVariable + "_JACK";
        const char* types = std::getenv (typesVariable.c_str());
        const char* allocation = std::getenv (jackVariable.c_str());

        if (types != nullptr && allocation != nullptr && std::string (types) == "jack")
        {
            const std::string text (allocation), idField ("id:");
            const auto end = text.find (',');

            if (text.rfind (idField, 0) != 0 || end == std::string::npos || end <= idField.size())
            {
                std::fprintf (stderr, "kalvo tests: cannot read the JACK server ctest gave (%s)\n", allocation);
                std::exit (2);
            }

            server = text.substr (idField.size(), end - idField.size());
        }

        ::unsetenv (typesVariable.c_str());
        ::unsetenv (jackVariable.c_str());
    }

    ::unsetenv ("CTEST_RESOURCE_GROUP_COUNT");

    if (server.empty())
        return;

    ::setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
    std::printf ("JACK server of this test: %s\n", server.c_str());
}

/** Every test starts with no settings, as when it runs alone: run with the others in
    one process, it would otherwise read what the tests before it saved (preferences,
    shortcuts, recent files). The folders stay until the end, since what a test left
    running may still write there. */
class FreshSettingsForEachTest : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshSettingsForEachTest (std::string folder) : root (std::move (folder)) {}

    void OnTestStart (const ::testing::TestInfo&) override
    {
        useSettingsFoldersIn (root + "/" + std::to_string (++tests));
    }

private:
    const std::string root;
    int tests = 0;
};
}

// Every test executable gets a JUCE message manager on the main thread and a
// scratch folder of its own, which stands in for everything a test could
// otherwise share with the user or with the tests running beside it: the home
// and settings folders (the engine's known plug-ins, the preferences, recent and
// recovery files, the second-launch socket; fresh for every test), the session
// log and crash reports, and the temporary folder, so that a file a test names
// there is its own.
int main (int argc, char** argv)
{
    const auto started = std::chrono::steady_clock::now();
    useTheJackServerCtestGave();
    ::testing::InitGoogleTest (&argc, argv);

    // Shortly before ctest's time limit, time enough for gdb to read the threads.
    constexpr std::chrono::seconds hangWatchMargin { 30 };
    ::testing::UnitTest::GetInstance()->listeners().Append (
        kalvo::test::HangWatch::install (started, std::chrono::seconds (KALVO_TEST_TIMEOUT_SECONDS) - hangWatchMargin));

    // A call that its header keeps to the message thread fails the test that made it elsewhere.
    kalvo::setMessageThreadViolationHandler ([] (const char* function)
                                             { ADD_FAILURE() << function << " was called off the message thread"; });

    const auto scratch = makeScratchFolder();
    useSettingsFoldersIn (scratch + "/Process");
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshSettingsForEachTest (scratch + "/Tests"));
    setFolder ("TMPDIR", scratch + "/Temp");
    ::setenv ("KALVO_LOG_DIR", (scratch + "/Logs").c_str(), 1);
    ::setenv ("KALVO_CRASH_REPORT_DIR", (scratch + "/Crashes").c_str(), 1);

    // Settings of the user's that would point a test at their own files.
    for (auto* variable : { "KALVO_RESOURCES_DIR", "KALVO_SAMPLE_STORE_DIR", "CLAP_PATH" })
        ::unsetenv (variable);

    // The update check at start-up reads a manifest that is not there, never the network.
    ::setenv ("KALVO_UPDATE_MANIFEST_URL", ("file://" + scratch + "/no-update-manifest.json").c_str(), 1);

    // Without a display JUCE would open ":0.0", which may be another session's;
    // a name without a colon is no display at all.
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        ::setenv ("DISPLAY", kalvo::test::noDisplayName, 1);

    // An application installs JUCE's lenient X error handlers; a test binary is none,
    // and Xlib's default handler would end it on the first harmless error (such as
    // JUCE asking for a window-manager property on a bare virtual display).
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (scratch).deleteRecursively();
    return result;
}
