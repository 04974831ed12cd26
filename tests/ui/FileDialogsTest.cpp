/*
 * Tests how a picked item becomes a file to use, what is shown when that fails, and where a dialog
 * starts. A file on disk goes straight through handlePickedItem(), while an HTTP server run by the
 * test stands for items that have only a URL. The tests that bring up a box need a display; they
 * pump the message loop until a window with the expected title exists, then delete it.
 */
#include "UiTestHelpers.h"

#include "support/LocalHttpServer.h"
#include "ui/FileDialogs.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct Inbox
{
    Inbox() { folder.createDirectory(); }
    ~Inbox() { folder.deleteRecursively(); }
    // createTempFile only picks an unused name, so the constructor makes the folder. The
    // destructor removes it even when an assertion ends the test early.
    juce::File folder = juce::File::createTempFile ("kalvo_inbox_test");
};

juce::Component* findTopLevelWindowNamed (const juce::String& name)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = juce::TopLevelWindow::getTopLevelWindow (i); w != nullptr && w->getName() == name)
            return w;

    return nullptr;
}
} // namespace

TEST (FileDialogs, ALocalFileIsUsedAsItIs)
{
    juce::TemporaryFile picked (".mid");
    picked.getFile().replaceWithText ("MThd");
    bool called = false;

    dialogs::handlePickedItem (juce::URL (picked.getFile()),
                               [&] (const dialogs::PickedFile& result)
                               {
                                   called = true;
                                   EXPECT_EQ (result.file, picked.getFile());
                                   EXPECT_FALSE (result.isInboxCopy);
                                   EXPECT_EQ (result.displayName, picked.getFile().getFileName());
                               });
    // Checked without running the message loop: a local file must be reported before
    // handlePickedItem() returns. It also catches a callback that never ran, whose expectations
    // would go unnoticed.
    EXPECT_TRUE (called);
}

TEST (FileDialogs, AnItemReachableOnlyAsAUrlIsCopiedIntoTheInboxWithoutOverwriting)
{
    LocalHttpServer server;
    server.setResponse ("/loops/beat.wav", { 200, "RIFF....WAVE" });
    // A successful answer with no content, so the failure comes from the empty body and not from
    // an HTTP error.
    server.setResponse ("/empty.wav", { 200, "" });
    Inbox inbox;

    const auto first = dialogs::copyToInbox (juce::URL (server.urlFor ("/loops/beat.wav")), inbox.folder);
    // The same URL again: the name is taken, so the copy becomes beat(2).wav and the first stays
    // as it was.
    const auto second = dialogs::copyToInbox (juce::URL (server.urlFor ("/loops/beat.wav")), inbox.folder);
    EXPECT_EQ (first, inbox.folder.getChildFile ("beat.wav"));
    EXPECT_EQ (second, inbox.folder.getChildFile ("beat(2).wav"));
    EXPECT_EQ (first.loadFileAsString(), "RIFF....WAVE");
    EXPECT_EQ (second.loadFileAsString(), "RIFF....WAVE");

    // Nothing to copy: no file is left behind.
    EXPECT_EQ (dialogs::copyToInbox (juce::URL (server.urlFor ("/empty.wav")), inbox.folder), juce::File());
    // Just the two beats; a leftover empty.wav would make it 3.
    EXPECT_EQ (inbox.folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (FileDialogs, AnItemThatCannotBeReadShowsTheBoxAndCallsNothing)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    LocalHttpServer server;
    server.setResponse ("/empty.klv", { 200, "" });
    bool called = false;

    dialogs::handlePickedItem (juce::URL (server.urlFor ("/empty.klv")),
                               [&] (const dialogs::PickedFile&) { called = true; });
    pumpUntil ([&] { return findTopLevelWindowNamed ("Couldn't open file") != nullptr; });
    // Comes after the pumping, so a callback made from the message loop would count too.
    EXPECT_FALSE (called);

    auto* box = findTopLevelWindowNamed ("Couldn't open file");
    ASSERT_NE (box, nullptr);
    // Nobody clicks the box away, and left open it could be found by a later search for the same
    // title.
    delete box;

    // The wording is checked on the options, since the box is only identified by its title.
    const auto options = dialogs::makeCouldNotOpenOptions ("empty.klv");
    EXPECT_EQ (options.getMessage(), "Kalvo couldn't read \"empty.klv\". If it lives in iCloud Drive or another app, "
                                     "make sure it has finished downloading, then try again.");
}

TEST (FileDialogs, AnImportErrorNamesTheFile)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    dialogs::showImportError ("song.mid", "It has no tracks.");
    pumpUntil ([&] { return findTopLevelWindowNamed ("Couldn't import song.mid") != nullptr; });
    auto* box = findTopLevelWindowNamed ("Couldn't import song.mid");
    ASSERT_NE (box, nullptr);
    delete box;
}

TEST (FileDialogs, TheDialogStartsOnTheDesktopWithoutAnInitialFolder)
{
    // Compared with JUCE's own answer, because the home folder differs between runs.
    EXPECT_EQ (dialogs::startFolderFor ({}), juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
    EXPECT_EQ (dialogs::startFolderFor (juce::File ("/tmp")), juce::File ("/tmp"));
    // Only the folder's name is fixed here, not where it lies.
    EXPECT_EQ (dialogs::getInboxFolder().getFileName(), "kalvo_inbox");
}
