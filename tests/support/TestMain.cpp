#include "base/MessageThread.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// Every test executable gets a JUCE message manager on the main thread, and
// its session log and crash reports go to a folder of its own.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // A call that its header keeps to the message thread fails the test that made it elsewhere.
    kalvo::setMessageThreadViolationHandler ([] (const char* function)
                                             { ADD_FAILURE() << function << " was called off the message thread"; });

    const std::string scratch = "/tmp/kalvo-tests-" + std::to_string (::getpid());
    ::setenv ("KALVO_LOG_DIR", (scratch + "/Logs").c_str(), 0);
    ::setenv ("KALVO_CRASH_REPORT_DIR", (scratch + "/Crashes").c_str(), 0);
    // Settings (the engine's known plug-ins, the preferences, recent and recovery
    // files) stay out of the user's folder and out of the other tests' way. JUCE
    // finds the application data folder through the home folder.
    ::setenv ("XDG_CONFIG_HOME", (scratch + "/Config").c_str(), 0);
    juce::File (scratch + "/Home").createDirectory();
    ::setenv ("HOME", (scratch + "/Home").c_str(), 1);
    // The update check at start-up reads a manifest that is not there, never the network.
    ::setenv ("KALVO_UPDATE_MANIFEST_URL", ("file://" + scratch + "/no-update-manifest.json").c_str(), 0);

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
