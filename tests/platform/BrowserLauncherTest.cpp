/*
 * Drives BrowserLauncher with small shell scripts in place of browsers, so that a run leaves
 * traces a test can read. Most of the scripts append a mark to the file whose path is passed as
 * the address, and the content of that file then tells which openers ran and in what order.
 * Results arrive through the message loop, so the tests pump it until a condition holds before
 * they check. At the end waitpid confirms that the process has no child left, so another child
 * running at that moment would make these tests fail.
 */
#include "platform/BrowserLauncher.h"
#include "support/ChildProcessHelpers.h"
#include "support/MessageLoopWaits.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sys/wait.h>

using kalvo::BrowserLauncher;

namespace
{
/** An opener that appends its mark to the file named by the address, then ends as told. */
BrowserLauncher::Opener scriptOpener (const juce::String& mark, const juce::String& ending)
{
    // With sh -c, the word after the script becomes $0, so the final "sh" is a placeholder that
    // makes the address following it $1.
    return { "sh", "-c", "echo " + mark + " >> \"$1\"; " + ending, "sh" };
}

bool pumpUntil (const std::function<bool()>& condition)
{
    return kalvo::test::pumpUntil (condition, kalvo::test::childProcessWaitMs);
}

/** No child of this process is left, exited or not. */
bool noChildrenLeft()
{
    // WNOHANG keeps the call from blocking. It returns 0 while a child still runs and a process id
    // if one had exited unreaped; only -1 with ECHILD means there is none.
    int status = 0;
    return ::waitpid (-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

struct Folder
{
    // TemporaryFile only picks an unused path; the folder is made in the constructor. It has to be
    // declared before dir, which is initialised from it.
    juce::TemporaryFile temporary;
    juce::File dir = temporary.getFile();
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
};
} // namespace

TEST (BrowserLauncher, TriesEachOpenerUntilOneTakesTheAddressAndReapsEveryChild)
{
    struct Case
    {
        const char* name;
        std::vector<BrowserLauncher::Opener> openers;
        bool opened;
        const char* marks; // what the openers that ran wrote, in order
    };

    // In the fall-through case the missing program leaves no mark, "a" writes and exits 4, "b"
    // writes and exits 0, and "c" must not run: the marks are "a" and "b".
    const Case cases[] = {
        { "no opener", {}, false, "" },
        { "not installed", { { "/nonexistent/kalvo-opener" } }, false, "" },
        { "exits 0", { scriptOpener ("a", "exit 0") }, true, "a\n" },
        { "exits with an error", { scriptOpener ("a", "exit 3") }, false, "a\n" },
        { "killed", { scriptOpener ("a", "kill -9 $$") }, false, "a\n" },
        { "falls through to one that works",
          { { "/nonexistent/kalvo-opener" },
            scriptOpener ("a", "exit 4"),
            scriptOpener ("b", "exit 0"),
            scriptOpener ("c", "exit 0") },
          true,
          "a\nb\n" },
        { "all fail", { scriptOpener ("a", "exit 1"), scriptOpener ("b", "exit 127") }, false, "a\nb\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Folder folder;
        // Blanks and shell characters reach the opener as one argument.
        const auto address = folder.dir.getChildFile ("page one; $(touch x) 'q'.html");

        // The settle time of 60 s is far longer than any of these scripts takes, so each result
        // has to come from how the opener ended and not from the timer.
        BrowserLauncher launcher (c.openers, 60000);
        std::optional<bool> result;
        launcher.open (address.getFullPathName(), [&result] (bool opened) { result = opened; });
        EXPECT_FALSE (result.has_value()) << "the result comes from the message loop";

        ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }));
        EXPECT_EQ (*result, c.opened);
        // Had the path been split at its blanks, the marks would have gone to a file of another
        // name.
        EXPECT_EQ (address.loadFileAsString(), c.marks);
        EXPECT_FALSE (folder.dir.getChildFile ("x").exists());
        EXPECT_EQ (launcher.getNumUnreapedChildren(), 0);
        EXPECT_TRUE (noChildrenLeft());
    }
}

TEST (BrowserLauncher, AnOpenerStillRunningAfterTheSettleTimeHasOpenedTheAddressAndIsReapedWhenItEnds)
{
    Folder folder;
    const auto address = folder.dir.getChildFile ("page");
    // The script polls for its address with ".stop" added, so this name has to keep matching it.
    const auto stop = folder.dir.getChildFile ("page.stop");

    // A browser in the foreground: it runs until the test lets it go, then exits with an error.
    BrowserLauncher launcher ({ { "sh", "-c", "while [ ! -e \"$1.stop\" ]; do sleep 0.05; done; exit 9", "sh" },
                                scriptOpener ("never", "exit 0") },
                              100);
    int results = 0;
    bool opened = false;
    launcher.open (address.getFullPathName(), [&] (bool o) { ++results, opened = o; });

    ASSERT_TRUE (pumpUntil ([&] { return results > 0; }));
    EXPECT_TRUE (opened);
    // The result came after the settle time of 100 ms while the script was still looping, so the
    // launcher still has one child to reap.
    EXPECT_EQ (launcher.getNumUnreapedChildren(), 1);

    // Lets the script leave its loop and exit with 9, an error that now arrives too late to change
    // the result.
    ASSERT_TRUE (stop.create());
    ASSERT_TRUE (pumpUntil ([&] { return launcher.getNumUnreapedChildren() == 0; }));
    EXPECT_TRUE (noChildrenLeft());
    EXPECT_EQ (results, 1) << "one result, never taken back";
    EXPECT_FALSE (address.exists()) << "the next opener never ran";
}

TEST (BrowserLauncher, TwoAddressesOpenSideBySide)
{
    Folder folder;
    BrowserLauncher launcher ({ scriptOpener ("a", "exit 0") }, 60000);
    juce::StringArray finished;

    for (const auto* name : { "one", "two" })
        launcher.open (folder.dir.getChildFile (name).getFullPathName(), [&finished, name] (bool o)
                       { finished.add (juce::String (name) + (o ? " opened" : " failed")); });

    ASSERT_TRUE (pumpUntil ([&] { return finished.size() == 2; }));
    // The two openers run at the same time and may finish in either order, so the names are sorted
    // before they are compared.
    finished.sort (false);
    EXPECT_EQ (finished.joinIntoString (","), "one opened,two opened");
    EXPECT_TRUE (noChildrenLeft());
}
