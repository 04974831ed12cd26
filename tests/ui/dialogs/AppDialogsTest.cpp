/*
 * Opens the dialogs and menus of a real main window and checks what they show, what they save and
 * what they send. The fixture builds the window, then replaces the browser, the update check, the
 * crash report list and the log folder with lambdas that read the fixture's own members, so a test
 * steers an outcome by setting a member before it acts. Most steps then wait with pumpUntil for a
 * window or a status text, because button clicks and dialogs complete through the message loop.
 * Theme, UI scale and the tuning manager are shared by the whole process, so tests must put them
 * back. The plain TEST cases build a WelcomeDialog without a main window.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "ui/dialogs/DialogScale.h"
#include "core/project/KalvoProject.h"
#include "support/FakeMTSLibrary.h"
#include "support/LocalHttpServer.h"
#include "support/SessionLogSince.h"
#include "ui/FileDialogs.h"
#include "ui/KalvoMenuModel.h"
#include "ui/commands/MenuContents.h"
#include "platform/MTSManager.h"
#include "ui/dialogs/AboutContent.h"
#include "ui/dialogs/CrashReportContent.h"
#include "ui/dialogs/DocContentComponent.h"
#include "ui/dialogs/WelcomeDialog.h"
#include "ui/look/KalvoTheme.h"

#include <cstdlib>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** Whether some pixel of the area is within a small distance of the colour. */
bool hasPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // Clipping first keeps getPixelAt inside the image. An area wholly outside becomes empty, so
    // the loops do not run and the answer is false.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The distance is the sum of the three channel differences, with alpha ignored.
            // Differences of 10, 10 and 19 give 39 and match; 20, 10 and 10 give 40 and do not.
            // The tolerance lets smoothed text edges count as the text colour.
            if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                    + std::abs (p.getBlue() - colour.getBlue())
                < 40)
                return true;
        }
    return false;
}

// At scale 1 one image pixel is one unit of the component, so tests can use component coordinates
// directly as pixel positions.
juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f); }
} // namespace

/** A real main window with its dialog services pointed at the test's own doubles. */
class AppDialogsMainWindowTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        // The skip returns from SetUp before the base class sets anything up. TearDown still runs
        // after a skip, so it has to cope with an empty main and a folder that was not created.
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

        ignoreXErrorsAsTheApplicationDoes();
        MainWindowTest::SetUp();
        ::unsetenv ("KALVO_CRASH_REPORT_URL");
        folder.createDirectory();

        // This is a reference to the window's live settings, so the assignments below take effect
        // at once. The lambdas capture this and read the members when called, which lets a test
        // change an answer after SetUp.
        auto& settings = main->getDialogs().getDialogSettings();
        settings.onChanged = [this] { ++savedPreferences; };
        settings.openUrl = [this] (const juce::URL& url, BrowserLauncher::Result done)
        {
            // The address is recorded without its query parameters, and before the result is
            // reported, so a test that sees the fallback can rely on the entry being there.
            openedUrls.add (url.toString (false));
            done (browserOpens);
        };
        // The result is delivered inside the call itself, with no thread or network in between.
        settings.checkForUpdates = [this] (UpdateChecker::Callback callback) { callback (nextUpdateResult); };
        settings.previousCrashReports = [this] { return crashReports; };
        settings.logsFolder = [this] { return folder; };
        settings.currentLogFile = [this] { return folder.getChildFile ("kalvo_running.log"); };
        // A fixed home folder makes the path scrubbing predictable: the crash texts below contain
        // this path and are expected to show ~ in its place.
        settings.homeFolder = "/home/ann";
        settings.crashReportEndpoint = server.urlFor ("/crash");
    }

    void TearDown() override
    {
        // The window goes first. It belongs to the base class, so otherwise it would outlive this
        // class's members, which the lambdas in its settings still refer to.
        main.reset();
        // Theme and scale are global and a test may have changed them, so the next test must find
        // the dark theme at scale 1 again.
        KalvoTheme::setTheme (KalvoTheme::dark);
        currentUiScale = 1.0f;
        folder.deleteRecursively();
    }

    /** Three reports, the newest naming a file in the home folder, and the crashed run's log. */
    void writeCrashFiles()
    {
        const auto now = juce::Time::getCurrentTime();
        // The files are dated now, 10 minutes ago and 20 minutes ago, and are added newest first,
        // so crashReports[0] is the report that gets offered.
        for (int i = 0; i < 3; ++i)
        {
            auto report = folder.getChildFile ("crash_" + juce::String (i) + ".txt");
            report.replaceWithText (i == 0 ? "Signal 11 while saving /home/ann/Music/song.klv" : "older");
            report.setLastModificationTime (now - juce::RelativeTime::minutes (10.0 * i));
            crashReports.add (report);
        }

        // The log is dated 2 seconds before the newest report, which ties it to the crashed run.
        // The upper-case home path and the blank lines at the end check that scrubbing ignores
        // case and that the tail is trimmed.
        auto log = folder.getChildFile ("kalvo_crashed.log");
        log.replaceWithText ("opened /HOME/ANN/Music/song.klv\nsaving\n\n");
        log.setLastModificationTime (now - juce::RelativeTime::seconds (2));
        // This log belongs to the session now running. Its text must not turn up in the offer,
        // although it is the most recently written log.
        folder.getChildFile ("kalvo_running.log").replaceWithText ("this run");
    }

    // Returns null when no offer window appeared or its content is of another type. Tests use null
    // as the sign of "no offer", so this flushes the queue once instead of waiting for a window
    // that may rightly not come.
    CrashReportContent* openCrashOffer()
    {
        main->getDialogs().offerToSendCrashReport();
        flushMessages();
        auto* window = findDialog ("Crash Report");
        return window != nullptr ? dynamic_cast<CrashReportContent*> (window->getContentComponent()) : nullptr;
    }

    // createTempFile only picks an unused name; SetUp turns it into a directory and TearDown
    // deletes it with everything in it.
    juce::File folder = juce::File::createTempFile ("kalvo_dialogs");
    juce::Array<juce::File> crashReports;
    LocalHttpServer server;
    // Handed to the callback of each update check. The tests fill it as found flag, version and
    // error text.
    UpdateChecker::Result nextUpdateResult;
    juce::StringArray openedUrls;
    // False by default, so opening an address counts as failed unless a test says otherwise.
    bool browserOpens = false;
    // Counts onChanged calls, so a test can tell one save from none or from several.
    int savedPreferences = 0;
};

TEST_F (AppDialogsMainWindowTest, AboutShowsTheIconNameAndVersionOnTheSurface)
{
    main->getDialogs().showAboutDialog();
    ASSERT_TRUE (pumpUntil ([] { return findDialog ("About Kalvo") != nullptr; }));

    auto* window = findDialog ("About Kalvo");
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->isResizable());
    auto* about = dynamic_cast<AboutContent*> (window->getContentComponent());
    ASSERT_NE (about, nullptr);
    // Measured on a separate instance, so this is the size the constructor sets and not one
    // applied by the window.
    EXPECT_EQ (AboutContent().getBounds(), juce::Rectangle<int> (380, 300));
    ASSERT_TRUE (about->getIcon().isValid());
    EXPECT_EQ (about->getLabels()[0]->getText(), "Kalvo");
    EXPECT_EQ (about->getLabels()[1]->getText(), "Version 1.3.2");

    const auto image = snapshot (*about);
    savePng (image, "about-dialog");
    // Alpha is forced to opaque on both sides so that only the colour itself is compared.
    EXPECT_EQ (image.getPixelAt (10, 10).withAlpha (1.0f), KalvoTheme::surface().withAlpha (1.0f));
    // The icon area is centred: 130 + 120 + 130 = 380, the content's width. One pixel that differs
    // from the background is enough to show that something was painted there.
    EXPECT_GT (countPixelsUnlike (image.getClippedImage ({ 130, 24, 120, 120 }), KalvoTheme::surface()), 0);
    EXPECT_TRUE (hasPixelNear (image, { 24, 156, 332, 36 }, KalvoTheme::text()));
    EXPECT_TRUE (hasPixelNear (image, { 24, 196, 332, 24 }, KalvoTheme::textDim()));

    // Owned by the main window: it goes with it.
    juce::Component::SafePointer<juce::Component> safeWindow (window);
    main.reset();
    EXPECT_EQ (safeWindow.getComponent(), nullptr);
}

TEST_F (AppDialogsMainWindowTest, AThemeSwitchRecoloursOpenWindowsAndIsSaved)
{
    main->getDialogs().showAboutDialog();
    ASSERT_TRUE (pumpUntil ([] { return findDialog ("About Kalvo") != nullptr; }));
    auto* window = findDialog ("About Kalvo");
    ASSERT_NE (window, nullptr);
    // Taken before the switch, because surface() answers for whichever theme is current.
    const auto darkSurface = KalvoTheme::surface();

    main->getAppearance().setTheme (KalvoTheme::highContrast);
    EXPECT_EQ (KalvoTheme::getThemeId(), KalvoTheme::highContrast);
    EXPECT_EQ (savedPreferences, 1);
    // Guards the pixel checks below: if both themes had the same surface colour, a window that was
    // not repainted would pass too.
    ASSERT_NE (KalvoTheme::surface(), darkSurface);

    // The window is the one opened before the switch, so its new colours come from the switch and
    // not from being built again.
    const auto image = snapshot (*window->getContentComponent());
    savePng (image, "about-dialog-high-contrast");
    EXPECT_EQ (image.getPixelAt (10, 10).withAlpha (1.0f), KalvoTheme::surface().withAlpha (1.0f));
    EXPECT_TRUE (hasPixelNear (image, { 24, 196, 332, 24 }, KalvoTheme::textDim()));
}

TEST_F (AppDialogsMainWindowTest, TheCrashOfferShowsTheScrubbedReportAndSendsWhatItShowedWithTheNote)
{
    writeCrashFiles();
    server.setResponse ("/crash", { 200, "ok" });
    auto* offer = openCrashOffer();
    ASSERT_NE (offer, nullptr);

    // The field joins the newest report and the log tail with a separator line. Both spellings of
    // the home path have become ~, and the blank lines at the end of the log are gone.
    EXPECT_EQ (offer->getReportField().getText(),
               "Signal 11 while saving ~/Music/song.klv\n--- End of that session's log ---\nopened ~/Music/song.klv"
               "\nsaving");
    // Three reports were written and the newest is on show, which leaves 2 to mention.
    EXPECT_TRUE (offer->getDescriptionLabel().getText().endsWith (" (2 older reports stay in the Logs folder.)"));
    EXPECT_EQ (CrashReportContent ({}, 0).getBounds(), juce::Rectangle<int> (560, 470));
    EXPECT_FALSE (offer->getDontAskToggle().getToggleState());

    const auto image = snapshot (*offer);
    savePng (image, "crash-report-offer");
    EXPECT_EQ (image.getPixelAt (4, 4).withAlpha (1.0f), KalvoTheme::surface().withAlpha (1.0f));
    EXPECT_TRUE (hasPixelNear (image, offer->getDescriptionLabel().getBounds(), KalvoTheme::textDim()));
    // The button sits in the bottom right corner with a margin of 16. At the default size of 560
    // by 470 that puts it at x = 560 - 16 - 130 = 414 and y = 470 - 16 - 30 = 424.
    EXPECT_EQ (offer->getSendButton().getBounds(),
               juce::Rectangle<int> (offer->getWidth() - 16 - 130, offer->getHeight() - 16 - 30, 130, 30));
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (offer->getSendButton().getBounds()), KalvoTheme::surface()),
               0);

    // The spaces around the note are there to be trimmed; the request is expected to hold "saving
    // a song".
    offer->getNoteField().setText ("  saving a song  ");
    offer->getSendButton().triggerClick();
    // The click is handled later and the reply has to come back from the server, so the status
    // text is the signal that the request can be examined.
    ASSERT_TRUE (pumpUntil ([this] { return main->getStatus() == "Crash report sent - thank you."; }));
    EXPECT_EQ (findDialog ("Crash Report"), nullptr);

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/crash");
    EXPECT_TRUE (requests[0].headers.contains ("Content-Type: application/json"));
    EXPECT_TRUE (requests[0].headers.contains ("x-kalvo-client: kalvo/1.3.2"));
    // Searches the whole body without regard to case, so the /HOME/ANN form from the log would be
    // caught as well as the plain one.
    EXPECT_FALSE (requests[0].body.containsIgnoreCase ("/home/ann"));

    // The report and the log tail were shown as one text but travel as separate fields, without
    // the separator line.
    const auto body = juce::JSON::parse (requests[0].body);
    EXPECT_EQ (body["version"].toString(), "1.3.2");
    EXPECT_TRUE (body["os"].toString().isNotEmpty());
    EXPECT_EQ (body["report"].toString(), "Signal 11 while saving ~/Music/song.klv");
    EXPECT_EQ (body["logTail"].toString(), "opened ~/Music/song.klv\nsaving");
    EXPECT_EQ (body["note"].toString(), "saving a song");
    // Sending with the toggle untouched is not a change of preference: the offer stays on and
    // nothing is saved.
    EXPECT_TRUE (main->getDialogs().getDialogSettings().askToSendCrashReports);
    EXPECT_EQ (savedPreferences, 0);
}

TEST_F (AppDialogsMainWindowTest, DeclineWithDontAskAgainSwitchesTheOfferOffAndSendsNothing)
{
    writeCrashFiles();
    auto* offer = openCrashOffer();
    ASSERT_NE (offer, nullptr);

    // The toggle is set without a notification, so its state has to be read when a button is
    // pressed.
    offer->getDontAskToggle().setToggleState (true, juce::dontSendNotification);
    offer->getDontSendButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return findDialog ("Crash Report") == nullptr; }));

    EXPECT_FALSE (main->getDialogs().getDialogSettings().askToSendCrashReports);
    EXPECT_EQ (savedPreferences, 1);
    // Lets messages still in the queue run first, so that a send triggered late would show up in
    // the check.
    flushMessages();
    EXPECT_TRUE (server.getRequests().empty());

    // Switched off: a later start offers nothing.
    EXPECT_EQ (openCrashOffer(), nullptr);
}

TEST_F (AppDialogsMainWindowTest, ClosingTheOfferWindowAnswersNothing)
{
    writeCrashFiles();
    auto* offer = openCrashOffer();
    ASSERT_NE (offer, nullptr);
    // Ticked on purpose: closing the window is not an answer, so this choice must be dropped along
    // with it.
    offer->getDontAskToggle().setToggleState (true, juce::dontSendNotification);

    auto* window = findDialog ("Crash Report");
    window->closeButtonPressed();
    ASSERT_TRUE (pumpUntil ([] { return findDialog ("Crash Report") == nullptr; }));
    flushMessages();

    EXPECT_TRUE (server.getRequests().empty());
    EXPECT_TRUE (main->getDialogs().getDialogSettings().askToSendCrashReports);
    EXPECT_EQ (savedPreferences, 0);
}

TEST_F (AppDialogsMainWindowTest, AFailedSendSaysTheReportIsKept)
{
    writeCrashFiles();
    // The server is reachable but replies with an error status, which must count as a failed send
    // just like no reply.
    server.setResponse ("/crash", { 500, "broken" });
    auto* offer = openCrashOffer();
    ASSERT_NE (offer, nullptr);

    offer->getSendButton().triggerClick();
    ASSERT_TRUE (pumpUntil (
        [this] { return main->getStatus() == "Could not send the crash report. It is kept in the Logs folder."; }));
    // The newest report is the one that was offered, so its file must survive the failed attempt.
    EXPECT_TRUE (crashReports[0].existsAsFile());
}

TEST_F (AppDialogsMainWindowTest, NoOfferWithoutAReportOrWhenSwitchedOff)
{
    // Each reason is tested alone: here the setting is still on but there are no reports, and
    // further down there are reports but the setting is off.
    EXPECT_EQ (openCrashOffer(), nullptr);

    writeCrashFiles();
    main->getDialogs().getDialogSettings().askToSendCrashReports = false;
    EXPECT_EQ (openCrashOffer(), nullptr);
}

TEST_F (AppDialogsMainWindowTest, AnUpdateFoundInteractivelyOffersTheDownloadPage)
{
    nextUpdateResult = { true, "1.4.0", {} };
    // The argument marks a check asked for by the user. With true the result is shown in an alert;
    // with false it stays in the status line.
    main->getDialogs().startUpdateCheck (true);
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Update Available") != nullptr; }));

    EXPECT_EQ (main->getStatus(), "Update available: Kalvo 1.4.0  -  see the Help menu");
    EXPECT_EQ (main->getDialogs().getAvailableUpdateVersion(), "1.4.0");
    auto* alert = findAlert ("Update Available");
    ASSERT_NE (alert, nullptr);
    savePng (snapshot (*alert), "update-available");

    auto* open = findButton (*alert, "Open Download Page");
    ASSERT_NE (open, nullptr);
    ASSERT_NE (findButton (*alert, "Later"), nullptr);
    open->triggerClick();
    // The click is delivered through the message loop, so the test waits until the opener has
    // recorded an address.
    ASSERT_TRUE (pumpUntil ([this] { return ! openedUrls.isEmpty(); }));
    EXPECT_EQ (openedUrls[0], main->getDialogs().getDialogSettings().downloadUrl);
}

TEST_F (AppDialogsMainWindowTest, LaterAndSilentChecksLeaveOnlyTheStatusAndTheOffer)
{
    nextUpdateResult = { true, "1.4.0", {} };
    main->getDialogs().startUpdateCheck (false);
    ASSERT_TRUE (
        pumpUntil ([this] { return main->getStatus() == "Update available: Kalvo 1.4.0  -  see the Help menu"; }));
    // Absence can only be checked after pending messages have run, otherwise an alert about to
    // open would be overlooked.
    flushMessages();
    EXPECT_EQ (findAlert ("Update Available"), nullptr);
    EXPECT_EQ (main->getDialogs().getAvailableUpdateVersion(), "1.4.0");

    // The same result once more, now asked for by the user. "Later" closes the alert without
    // opening a page, and the found version stays available.
    main->getDialogs().startUpdateCheck (true);
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Update Available") != nullptr; }));
    auto* alert = findAlert ("Update Available");
    ASSERT_NE (alert, nullptr);
    findButton (*alert, "Later")->triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Update Available") == nullptr; }));
    EXPECT_TRUE (openedUrls.isEmpty());
    EXPECT_EQ (main->getDialogs().getAvailableUpdateVersion(), "1.4.0");

    // A known text to compare with: a silent check that fails must leave it as it is, while the
    // interactive one below clears it.
    main->getStatusStrip().setStatus ("Ready");
    nextUpdateResult = { false, {}, "Could not reach the update server" };
    main->getDialogs().startUpdateCheck (false);
    flushMessages();
    EXPECT_EQ (main->getStatus(), "Ready");
    EXPECT_EQ (findAlert ("Check for Updates"), nullptr);

    main->getDialogs().startUpdateCheck (true);
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Check for Updates") != nullptr; }));
    EXPECT_EQ (main->getStatus(), "");
    auto* failed = findAlert ("Check for Updates");
    ASSERT_NE (failed, nullptr);
    // Ends the modal alert here so that it is not still open when the window is torn down.
    failed->exitModalState (0);
}

TEST_F (AppDialogsMainWindowTest, DocumentationFallsBackToTheBuiltInManual)
{
    // With a working browser the online address is opened and no built-in window may appear.
    browserOpens = true;
    main->getDialogs().showDocumentation();
    ASSERT_TRUE (pumpUntil ([this] { return ! openedUrls.isEmpty(); }));
    flushMessages();
    EXPECT_EQ (openedUrls, juce::StringArray (main->getDialogs().getDialogSettings().documentationUrl));
    EXPECT_EQ (findDialog ("Kalvo Documentation"), nullptr);

    // The same call with a browser that reports failure. openedUrls still holds the first address,
    // so the wait has to be for the window this time.
    browserOpens = false;
    main->getDialogs().showDocumentation();
    ASSERT_TRUE (pumpUntil ([] { return findDialog ("Kalvo Documentation") != nullptr; }));
    auto* window = findDialog ("Kalvo Documentation");
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isResizable());
    auto* docs = dynamic_cast<DocContentComponent*> (window->getContentComponent());
    ASSERT_NE (docs, nullptr);
    EXPECT_GT (docs->getNumRows(), 0);
    EXPECT_EQ (docs->getSectionList().getSelectedRow(), 0);
    ASSERT_FALSE (docs->getViewer().getBlocks().empty());
    // The text is exactly as wide as the visible part of the viewport, so it needs no sideways
    // scrolling.
    EXPECT_EQ (docs->getViewer().getWidth(), docs->getViewport().getMaximumVisibleWidth());

    const auto image = snapshot (*docs);
    savePng (image, "documentation");
    // The strip covers the top of the section list, where the first section's name is drawn.
    EXPECT_TRUE (hasPixelNear (image, { 0, 0, 180, 28 }, KalvoTheme::text()));

    // Narrower: the text wraps into more lines.
    const auto wideHeight = docs->getViewer().getBlocks().front().height;
    docs->setSize (400, 650);
    EXPECT_GT (docs->getViewer().getBlocks().front().height, wideHeight);
}

TEST_F (AppDialogsMainWindowTest, F1WithoutAWorkingBrowserOpensTheBuiltInManualAndLeavesNoChildBehind)
{
    // A machine where the usual opener is missing and the next one fails.
    auto launcher = std::make_shared<BrowserLauncher> (
        std::vector<BrowserLauncher::Opener> { { "/nonexistent/kalvo-browser" }, { "sh", "-c", "exit 3", "sh" } });
    // Replaces the recording opener with a real launcher that starts processes. The lambda shares
    // ownership, so the launcher lives as long as the setting does and the test can still query
    // it. In the failing command, the last "sh" fills $0 and the shell exits with code 3.
    main->getDialogs().getDialogSettings().openUrl = [launcher] (const juce::URL& url, BrowserLauncher::Result done)
    { launcher->open (url.toString (true), std::move (done)); };

    // The key is looked up by command name and then pressed on the window, so the test covers both
    // the binding and its effect.
    const auto f1 = main->getKeyboardShortcuts().getKeyForCommand ("showDocs");
    EXPECT_EQ (f1, juce::KeyPress (juce::KeyPress::F1Key));
    EXPECT_TRUE (main->keyPressed (f1));

    // The wait limit is given explicitly because real processes have to be tried and fail before
    // the manual opens.
    ASSERT_TRUE (pumpUntil ([] { return findDialog ("Kalvo Documentation") != nullptr; }, 60000));
    // A child that has exited stays in the process table until its parent collects it, so the
    // count must be back to zero.
    EXPECT_EQ (launcher->getNumUnreapedChildren(), 0);
    savePng (snapshot (*findDialog ("Kalvo Documentation")->getContentComponent()), "documentation-without-browser");
}

TEST_F (AppDialogsMainWindowTest, ProjectDetailsAreSavedAsOneUndoStepAndCancelLeavesThemAlone)
{
    project().projectDetails = "first";
    // Records "first" as a state of its own, so the undo at the end has something to return to.
    main->getUndo().pushUndoSnapshot();

    // Cancel runs first because it must leave "first" in place, which the Save pass then expects
    // to find in the editor.
    for (const bool save : { false, true })
    {
        SCOPED_TRACE (save ? "Save" : "Cancel");
        const auto changes = project().getChangeCount();
        main->getDialogs().showProjectDetailsDialog();
        ASSERT_TRUE (pumpUntil ([] { return findAlert ("Project Details") != nullptr; }));
        auto* alert = findAlert ("Project Details");
        ASSERT_NE (alert, nullptr);

        juce::TextEditor* editor = nullptr;
        // Searches the alert's children at every depth. The lambda calls itself, which is why it
        // is held in a std::function. If there were several editors, the last one visited would
        // win.
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* e = dynamic_cast<juce::TextEditor*> (child))
                    editor = e;
                find (*child);
            }
        };
        find (*alert);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getText(), "first");
        EXPECT_TRUE (editor->isMultiLine());
        editor->setText ("second take");

        findButton (*alert, save ? "Save" : "Cancel")->triggerClick();
        ASSERT_TRUE (pumpUntil ([] { return findAlert ("Project Details") == nullptr; }));
        EXPECT_EQ (project().projectDetails, save ? "second take" : "first");
        // Saving adds exactly one change and cancelling adds none, so a single undo is enough
        // below.
        EXPECT_EQ (project().getChangeCount(), save ? changes + 1 : changes);
    }

    main->getUndo().undo();
    EXPECT_EQ (project().projectDetails, "first");
}

TEST_F (AppDialogsMainWindowTest, TheUiScaleIsClampedAndSizesTheContentToItsWindow)
{
    // The main window is placed as content in an outer window of known size, so its own size must
    // follow from that window and the scale. It is not owned, because the fixture still deletes
    // it.
    juce::DocumentWindow window ("Scale", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setResizable (true, false);
    window.setContentNonOwned (main.get(), false);
    window.setSize (1000, 800);
    const auto area = window.getContentComponentBorder().subtractedFrom (window.getLocalBounds());

    struct Case
    {
        float requested, applied;
        bool identity, byUser;
    };
    // 3.0 is cut to the upper limit 2.0 and 0.3 is raised to the lower limit 0.5. 1.005 is kept as
    // a value but is so close to 1 that no transform is applied.
    const Case cases[] = { { 3.0f, 2.0f, false, true }, { 0.3f, 0.5f, false, false }, { 1.005f, 1.005f, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        const auto saves = savedPreferences;
        // Cleared in each pass, so the value checked below comes from this call and not from an
        // earlier one.
        main->getDialogs().getDialogSettings().uiScaleSetByUser = false;
        main->getAppearance().setUiScale (c.requested, c.byUser);

        EXPECT_FLOAT_EQ (main->getAppearance().getUiScale(), c.applied);
        EXPECT_FLOAT_EQ (currentUiScale.load(), c.applied);
        EXPECT_FLOAT_EQ ((float) (double) main->getProperties()[uiScaleProperty()], c.applied);
        EXPECT_EQ (main->getTransform(),
                   c.identity ? juce::AffineTransform() : juce::AffineTransform::scale (c.applied));
        // The content is laid out in unscaled units and then scaled to fill the window. An area
        // 1000 wide gives 500 at scale 2, 2000 at 0.5 and 995 at 1.005, with the fraction cut off.
        EXPECT_EQ (main->getWidth(), (int) ((float) area.getWidth() / c.applied));
        EXPECT_EQ (main->getHeight(), (int) ((float) area.getHeight() / c.applied));
        EXPECT_EQ (main->getDialogs().getDialogSettings().uiScaleSetByUser, c.byUser);
        // A scale that the user did not choose is applied but not saved.
        EXPECT_EQ (savedPreferences, saves + (c.byUser ? 1 : 0));
    }

    // Detaches the main window before the outer one is destroyed at the end of the test, so
    // neither is left pointing at the other.
    window.clearContentComponent();
}

TEST_F (AppDialogsMainWindowTest, TheTuningMenuAndStatusFollowTheMtsMode)
{
    // Shared between the test and the fake library, so the test can still change the fake's
    // behaviour after the manager has taken ownership of it.
    auto calls = std::make_shared<FakeMTSLibrary::Calls>();
    auto& mts = MTSManager::instance();
    mts.setLibraryForTesting (std::make_unique<FakeMTSLibrary> (calls));

    // Builds a fresh menu on each call, because enabled and ticked states follow the current mode.
    // Each item ID maps to its text and then to the pair enabled, ticked.
    const auto items = [this]
    {
        std::map<int, std::pair<juce::String, std::pair<bool, bool>>> found;
        const auto menu = main->getTuning().createTuningMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                found[it.getItem().itemID] = { it.getItem().text, { it.getItem().isEnabled, it.getItem().isTicked } };
        return found;
    };

    // Mode 1 is client, 2 is master and 0 is off. A client follows someone else's tuning, so the
    // items for loading a scale are disabled.
    main->getTuning().setTuningMode (1);
    EXPECT_EQ (main->getStatus(), "MTS-ESP Client - No master detected");
    auto client = items();
    EXPECT_TRUE (client[36].second.second);
    EXPECT_FALSE (client[38].second.first);
    EXPECT_FALSE (client[40].second.first);
    EXPECT_EQ (client.count (101), 0u);

    main->getTuning().setTuningMode (2);
    EXPECT_EQ (main->getStatus(), "MTS-ESP Master - " + mts.getScaleName());
    auto master = items();
    EXPECT_TRUE (master[37].second.second);
    EXPECT_TRUE (master[38].second.first);
    EXPECT_EQ (master[100].first, "Scale: " + mts.getScaleName());
    EXPECT_FALSE (master[100].second.first);
    EXPECT_EQ (master[101].first, "Clients: " + juce::String (mts.getNumClients()));

    const auto scl = folder.getChildFile ("fifths.scl");
    // A scale of two steps per octave: a pure fifth, 3/2, and the octave, 2/1.
    scl.replaceWithText ("Two fifths\n2\n3/2\n2/1\n");
    main->getTuning().applyChosenTuningFile (scl, true);
    EXPECT_EQ (main->getStatus(), "MTS-ESP Master - " + mts.getScaleName());
    // The status check above compares with the manager's own name, so this one is needed to show
    // that the scale really changed.
    EXPECT_NE (mts.getScaleName(), "12-TET");

    const auto broken = folder.getChildFile ("broken.kbm");
    broken.replaceWithText ("not a mapping");
    main->getTuning().applyChosenTuningFile (broken, false);
    EXPECT_EQ (main->getStatus(), "MTS-ESP: Failed to load keyboard mapping");

    main->getStatusStrip().setStatus ("kept");
    // A file that does not exist is passed over silently: the status stays "kept" and shows no
    // error.
    main->getTuning().applyChosenTuningFile (folder.getChildFile ("missing.scl"), true);
    EXPECT_EQ (main->getStatus(), "kept");

    main->getTuning().resetTuningTo12Tet();
    EXPECT_EQ (main->getStatus(), "MTS-ESP Master - 12-TET");

    main->getTuning().setTuningMode (0);
    EXPECT_EQ (main->getStatus(), "MTS-ESP: Off");

    // Makes the fake report a master elsewhere, so entering master mode must fail and say so.
    calls->otherMasterPresent = true;
    main->getTuning().setTuningMode (2);
    EXPECT_EQ (main->getStatus(), "MTS-ESP: Failed to register as master");

    // Without the library a client has nothing to follow: the menu says so and tuning stays off.
    main->getTuning().setTuningMode (0);
    mts.setLibraryForTesting (MTSLibrary::createMissing());
    main->getStatusStrip().setStatus ("before");
    main->getTuning().setTuningMode (1);
    EXPECT_EQ (main->getStatus(), "MTS-ESP: libMTS.so is missing; tuning stays off");
    EXPECT_EQ (mts.getMode(), MTSManager::off);
    auto missing = items();
    EXPECT_TRUE (missing[35].second.second) << "Off stays ticked";
    EXPECT_FALSE (missing[38].second.first) << "no scale to load";
}

// Without the library a master is still entered from the menu: its scale files load
// through the shared open dialog (an item reachable only as a link from the inbox
// copy), Kalvo's own instruments follow the tuning, and the status line says that
// no other program sees it.
TEST_F (AppDialogsMainWindowTest, WithoutTheLibraryTheMasterMenuLoadsItsFilesAndSaysNoOtherProgramSeesThem)
{
    auto& mts = MTSManager::instance();
    mts.setLibraryForTesting (MTSLibrary::createMissing());
    const juce::String notPublished (" (libMTS.so is missing: other programs will not see this tuning)");

    // This local server hides the fixture's member of the same name; only the tuning download goes
    // through it.
    LocalHttpServer server;
    server.setResponse ("/tunings/fifths.scl", { 200, "Two fifths\n2\n3/2\n2/1\n" });
    const auto map = folder.getChildFile ("white.kbm");
    // A map of 12 keys that repeats from note 60, with note 69 at 440 Hz and scale step 2 as the
    // octave. White keys take steps 0 to 6 in turn and each x leaves a black key unmapped.
    ASSERT_TRUE (map.replaceWithText ("! white keys\n12\n0\n127\n60\n69\n440.0\n2\n"
                                      "0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n"));

    std::vector<dialogs::OpenDialogRequest> asked;
    juce::Array<juce::URL> answer;
    // Stands in for the file dialog: it records the request and replies at once, so the menu calls
    // below need no waiting. An empty answer means the user cancelled. It holds references to
    // locals, so it must be removed before the test ends.
    dialogs::setOpenDialogHandlerForTesting (
        [&] (const dialogs::OpenDialogRequest& request, auto reply)
        {
            asked.push_back (request);
            reply (answer);
        });

    auto* menu = main->getMenuModel();
    ASSERT_NE (menu, nullptr);
    // Created before the menu action, so that it covers what the action writes to the log.
    const SessionLogSince log;
    menu->menuItemSelected (MenuContents::tuningMaster, 2);
    EXPECT_EQ (mts.getMode(), MTSManager::master);
    EXPECT_EQ (main->getStatus(), "MTS-ESP Master - 12-TET" + notPublished);
    EXPECT_FALSE (mts.isConnected()) << "nothing is published";
    EXPECT_TRUE (log.contains ("MTS-ESP: libMTS.so is missing; the tuning retunes Kalvo's own instruments only, "
                               "other programs will not see it"));

    // A cancelled dialog changes nothing.
    menu->menuItemSelected (MenuContents::loadScale, 2);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].title, "Load Scala Scale File");
    EXPECT_EQ (asked[0].filePatterns, "*.scl");
    EXPECT_EQ (main->getStatus(), "MTS-ESP Master - 12-TET" + notPublished);

    answer = { juce::URL (server.urlFor ("/tunings/fifths.scl")) };
    menu->menuItemSelected (MenuContents::loadScale, 2);
    EXPECT_EQ (main->getStatus(), "MTS-ESP Master - Two fifths" + notPublished);
    // Note 61 is one scale step above note 60. The step is 7.01955 semitones, of which the key
    // itself already gives 1, so the retuning is 6.01955.
    EXPECT_NEAR (mts.getRetuningSemitones (61), 7.01955 - 1.0, 0.01) << "a pure fifth above note 60";
    // The scale was given as a link, so the path in use is that of the downloaded copy in the
    // inbox. The local mapping file further down is used where it lies.
    EXPECT_TRUE (mts.getSclFilePath().startsWith (dialogs::getInboxFolder().getFullPathName()));

    answer = { juce::URL (map) };
    menu->menuItemSelected (MenuContents::loadKeyboardMap, 2);
    ASSERT_EQ (asked.size(), 3u);
    EXPECT_EQ (asked[2].title, "Load Keyboard Mapping File");
    EXPECT_EQ (asked[2].filePatterns, "*.kbm");
    EXPECT_EQ (mts.getKbmFilePath(), map.getFullPathName());
    // Counted from note 60, note 61 is position 1 in the map, which holds an x.
    EXPECT_TRUE (mts.shouldFilterNote (61)) << "a black key the map leaves out";

    menu->menuItemSelected (MenuContents::resetTuning, 2);
    EXPECT_EQ (main->getStatus(), "MTS-ESP Master - 12-TET" + notPublished);
    EXPECT_NEAR (mts.getRetuningSemitones (61), 0.0, 1.0e-9);

    // The handler and the tuning manager outlive this test, so both are put back: the handler
    // refers to locals that are about to go, and master mode would carry over into later tests.
    dialogs::setOpenDialogHandlerForTesting (nullptr);
    mts.setMode (MTSManager::off);
}

TEST_F (AppDialogsMainWindowTest, TheWelcomeToggleSavesAtOnceAndOpenDemoOpensTheChosenExample)
{
    std::vector<int> opened;
    // Records the index of the example to open instead of loading a project.
    main->getDialogs().getDialogSettings().loadDemoProject = [&opened] (int index) { opened.push_back (index); };
    main->getDialogs().showWelcomeIfNeeded();
    ASSERT_TRUE (pumpUntil ([] { return findDialog ("Welcome") != nullptr; }));
    auto* window = findDialog ("Welcome");
    ASSERT_NE (window, nullptr);
    auto* welcome = dynamic_cast<WelcomeDialog*> (window->getContentComponent());
    ASSERT_NE (welcome, nullptr);
    savePng (snapshot (*welcome), "welcome");
    EXPECT_TRUE (welcome->getShowOnStartupToggle().getToggleState());

    // Switching the toggle off stores welcomeShown as true, and switching it on again stores
    // false. Each click saves once, without waiting for the dialog to close.
    welcome->getShowOnStartupToggle().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return savedPreferences == 1; }));
    EXPECT_TRUE (main->getDialogs().getDialogSettings().welcomeShown);
    EXPECT_EQ (savedPreferences, 1);
    welcome->getShowOnStartupToggle().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return savedPreferences == 2; }));
    EXPECT_FALSE (main->getDialogs().getDialogSettings().welcomeShown);
    EXPECT_EQ (savedPreferences, 2);

    const auto numExamples = welcome->getExampleBox().getNumItems();
    // The number of examples can vary, so the test adapts to it. Item IDs start at 1 and example
    // indexes at 0, so choosing ID 2 must open index 1; with a single example it is index 0.
    if (numExamples > 1)
        welcome->getExampleBox().setSelectedId (2, juce::dontSendNotification);
    EXPECT_EQ (welcome->getOpenDemoButton().isEnabled(), numExamples > 0);
    if (numExamples > 0)
        welcome->getOpenDemoButton().triggerClick();
    else
        welcome->getStartEmptyButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return findDialog ("Welcome") == nullptr; }));
    flushMessages();
    if (numExamples > 0)
        EXPECT_EQ (opened, std::vector<int> { numExamples > 1 ? 1 : 0 });
    else
        EXPECT_TRUE (opened.empty());

    // With the flag set, the same call that opened the dialog at the start must do nothing.
    main->getDialogs().getDialogSettings().welcomeShown = true;
    main->getDialogs().showWelcomeIfNeeded();
    flushMessages();
    EXPECT_EQ (findDialog ("Welcome"), nullptr);
}

TEST (WelcomeDialog, ExampleNamesGetASpaceBeforeEachLaterCapital)
{
    // The first letter gets no space before it, and each later capital does, even directly after
    // another: "ABC" becomes "A B C".
    const std::pair<const char*, const char*> cases[] = {
        { "AmbientDrift", "Ambient Drift" }, { "ABC", "A B C" }, { "lower", "lower" }, { "", "" }, { "X", "X" }
    };
    for (const auto& [file, shown] : cases)
        EXPECT_EQ (WelcomeDialog::makeDisplayName (file), shown);
}

TEST (WelcomeDialog, WithoutExamplesOpenDemoIsOffAndOnlyCloses)
{
    WelcomeDialog welcome ({});
    bool called = false;
    welcome.onOpenExample = [&called] (int) { called = true; };
    EXPECT_EQ (welcome.getExampleBox().getNumItems(), 0);
    EXPECT_FALSE (welcome.getOpenDemoButton().isEnabled()) << "nothing to open";
    EXPECT_FALSE (welcome.getExampleBox().isEnabled());
    // A single example is enough to enable the button.
    EXPECT_TRUE (WelcomeDialog ({ "AmbientDrift" }).getOpenDemoButton().isEnabled());
    EXPECT_EQ (welcome.getWidth(), 420);
    EXPECT_EQ (welcome.getHeight(), 352);
    // Calls the handler directly, past the disabled state, to show that it does not report an
    // example even then.
    welcome.getOpenDemoButton().onClick();
    EXPECT_FALSE (called);
}

TEST_F (AppDialogsMainWindowTest, CanvasSyncDrawsNodesAndConnectionsMadeBehindItsBackOnce)
{
    const auto* kind = NodeCatalogue::findBuiltInKind (NodeCatalogue::pattern);
    ASSERT_NE (kind, nullptr);
    auto* first = project().addNode (main->getNodeAdding().makeBuiltInNode (*kind));
    auto* second = project().addNode (main->getNodeAdding().makeBuiltInNode (*kind));
    ASSERT_NE (second, nullptr);
    // Nodes and connection are made in the project alone, so the canvas has not heard of them; the
    // check below confirms that starting point.
    project().connectNodes (first, 0, &mixer(), 0);
    ASSERT_EQ (canvas().findNodeComponent (first), nullptr);

    const auto changes = project().getChangeCount();
    main->getGraph().syncCanvasWithProject();
    main->getUndo().pushUndoSnapshot();
    EXPECT_NE (canvas().findNodeComponent (first), nullptr);
    EXPECT_NE (canvas().findNodeComponent (second), nullptr);
    EXPECT_TRUE (hasCable (*first, 0, mixer(), 0));
    // The sync and the snapshot together count as one change, not one for each node or cable
    // drawn.
    EXPECT_EQ (project().getChangeCount(), changes + 1);

    const auto cables = canvas().getCables().size();
    const auto cards = canvas().getNodeComponents().size();
    // A second sync with nothing new must add no duplicates, so the numbers of cables and cards
    // stay the same.
    main->getGraph().syncCanvasWithProject();
    main->getUndo().pushUndoSnapshot();
    EXPECT_EQ (canvas().getCables().size(), cables);
    EXPECT_EQ (canvas().getNodeComponents().size(), cards);
}
