/*
 * Runs UpdateResultText::describe over check results written out by hand, each with a flag for
 * whether the user asked for the check, and compares the status text, the offered version and the
 * message box. A found update sets the status either way, while a box appears only after a
 * request. The results are plain values, so no update check is run.
 */
#include "ui/dialogs/UpdateResultText.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (UpdateResultText, EachResultShowsItsStatusAndBoxOnlyWhenAskedFor)
{
    using Box = UpdateResultText::Box;

    struct Case
    {
        UpdateChecker::Result result;
        bool interactive;
        // No value and an empty string are separate outcomes: an unasked check that finds nothing
        // gives no value, an asked one gives an empty text.
        std::optional<juce::String> status;
        juce::String version;
        Box box;
        juce::String title, message;
    };

    const juce::String available ("Update available: Kalvo 1.4.0  -  see the Help menu");
    const juce::String upToDate ("You're up to date - Kalvo 1.3.2 is the latest version.");
    const juce::String offer ("Kalvo 1.4.0 is available (you have 1.3.2).\n\n"
                              "Open the download page to get the new version.");

    // The last row carries both an update and an error: the error wins, so version 9.9.9 is not
    // offered.
    const Case cases[] = {
        { { true, "1.4.0", {} }, true, available, "1.4.0", Box::updateAvailable, "Update Available", offer },
        { { true, "1.4.0", {} }, false, available, "1.4.0", Box::none, {}, {} },
        { { false, "1.3.2", {} }, true, juce::String(), {}, Box::upToDate, "Check for Updates", upToDate },
        { { false, "1.3.2", {} }, false, std::nullopt, {}, Box::none, {}, {} },
        { { false, {}, "Could not reach the update server" },
          true,
          juce::String(),
          {},
          Box::failed,
          "Check for Updates",
          "Could not reach the update server" },
        { { true, "9.9.9", "Could not reach the update server" }, false, std::nullopt, {}, Box::none, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result.latestVersion + " " + c.result.errorMessage + (c.interactive ? " asked" : " silent"));
        const auto shown = UpdateResultText::describe (c.result, c.interactive);
        EXPECT_EQ (shown.status, c.status);
        EXPECT_EQ (shown.availableVersion, c.version);
        EXPECT_EQ (shown.box, c.box);
        EXPECT_EQ (shown.title, c.title);
        EXPECT_EQ (shown.message, c.message);
    }

    const auto offerBox = UpdateResultText::describe ({ true, "1.4.0", {} }, true);
    EXPECT_EQ (offerBox.okButton, "Open Download Page");
    EXPECT_EQ (offerBox.cancelButton, "Later");
}
