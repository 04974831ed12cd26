/*
 * Most of these tests hold the built-in guide against the program it describes: its pictures
 * against the shipped images, its File menu line against the real menu, its wording against what
 * is built. The parsing tests come first and use small literal texts. The rest follow one path:
 * load the text, parse it into parallel lists of titles and bodies, then split a body into text
 * and image pieces. A change to the guide, the menu, the shipped images or the README can
 * therefore fail here without any parser change.
 */
#include "base/FactoryResources.h"
#include "ui/dialogs/DocManual.h"
#include "ui/commands/MenuContents.h"
#include "ui/dialogs/DocViewer.h"

#include <gtest/gtest.h>

#include <map>

using namespace kalvo;

TEST (DocManual, SectionsRunFromTheirTitleLineToTheNextTitleTrimmed)
{
    // Text before the first title is dropped. Marks in the middle of a line do not start a
    // section, and a title that ends the text without a line break still gets an empty body, which
    // keeps titles and bodies the same length.
    const auto manual = DocManual::parse ("preamble\n===  First  ===\n\n  body one\nmore\n\n=== Second ===\n"
                                          "body two with === marks === inside\n=== Third ===");

    ASSERT_EQ (manual.titles.size(), 3);
    EXPECT_EQ (manual.titles, juce::StringArray ({ "First", "Second", "Third" }));
    EXPECT_EQ (manual.bodies[0], "body one\nmore");
    EXPECT_EQ (manual.bodies[1], "body two with === marks === inside");
    EXPECT_EQ (manual.bodies[2], "");
}

TEST (DocManual, TextWithoutACompleteTitleHasNoSections)
{
    // The last text has an opening mark but no closing one, so it counts as plain text.
    for (const auto* text : { "", "plain text", "=== open title without end" })
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (DocManual::parse (text).titles.isEmpty());
    }
}

TEST (DocManual, TheBuiltInManualHasSections)
{
    const auto manual = DocManual::parse (DocManual::loadBuiltInText());
    EXPECT_FALSE (manual.titles.isEmpty());
    EXPECT_EQ (manual.titles.size(), manual.bodies.size());
}

TEST (DocManual, BodiesSplitIntoTextsAndImagesAndDropAnUnterminatedMarker)
{
    struct Case
    {
        const char* body;
        std::vector<std::pair<bool, const char*>> pieces;
    };

    // Each expected piece is an image flag with its text. In the first case the second marker has
    // no closing bracket, so it and all the text after it vanish, leaving three pieces. White
    // space around and between markers makes no piece of its own, as the two adjacent images show.
    const Case cases[] = {
        { "Intro\n[IMG:a.png]\nmiddle\n[IMG:b.png and the rest",
          { { false, "Intro" }, { true, "a.png" }, { false, "middle" } } },
        { "no marker here", { { false, "no marker here" } } },
        { "", {} },
        { "  [IMG:a.png][IMG:c.png]  ", { { true, "a.png" }, { true, "c.png" } } },
        { "[IMG:a.png] tail ", { { true, "a.png" }, { false, "tail" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        const auto pieces = DocManual::splitBody (c.body);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ ((size_t) pieces.size(), c.pieces.size());

        for (size_t i = 0; i < c.pieces.size(); ++i)
        {
            EXPECT_EQ (pieces[(int) i].isImage, c.pieces[i].first);
            EXPECT_EQ (pieces[(int) i].text, c.pieces[i].second);
        }
    }
}

TEST (DocManual, TheBuiltInGuideHasItsSectionsAndEveryPictureItNamesShips)
{
    const auto manual = DocManual::parse (DocManual::loadBuiltInText());
    // The exact count has to be changed together with the guide whenever a section is added or
    // removed.
    ASSERT_EQ (manual.titles.size(), 35);
    EXPECT_EQ (manual.titles[0], "Quick Start Guide");

    juce::StringArray named;
    for (int i = 0; i < manual.titles.size(); ++i)
    {
        SCOPED_TRACE (manual.titles[i]);
        // The search returns the first match, so a repeated title at index 5 that also stands at 2
        // would give 2 and fail.
        EXPECT_EQ (manual.titles.indexOf (manual.titles[i]), i) << "titles are unique";
        EXPECT_GT (manual.bodies[i].length(), 200) << "every section says something";

        for (const auto& piece : DocManual::splitBody (manual.bodies[i]))
            if (piece.isImage)
            {
                // Collected over all sections for the reverse check below; a picture may be shown
                // in several sections but is listed once.
                named.addIfNotAlreadyThere (piece.text);
                EXPECT_TRUE (resources::loadImage (resources::Kind::docImages, piece.text).isValid()) << piece.text;
            }
    }

    // Every picture the factory content ships is one the guide shows.
    const auto& shipped = resources::listFiles (resources::Kind::docImages);
    // Without this an empty listing would let the loop below pass with nothing checked.
    EXPECT_FALSE (shipped.empty());
    for (const auto& file : shipped)
        EXPECT_TRUE (named.contains (file.fileName)) << file.fileName << " is shown nowhere";
}

TEST (DocViewer, TheQuickStartShowsTheCanvasPictureAtItsOwnSizeOrSmaller)
{
    const auto manual = DocManual::parse (DocManual::loadBuiltInText());
    DocViewer viewer;
    // The width is set before the content, since the layout depends on it. The height of 100 is
    // just a start that the viewer replaces.
    viewer.setSize (720, 100);
    viewer.setContent (manual.bodies[0]);

    const DocViewer::Block* picture = nullptr;
    for (const auto& block : viewer.getBlocks())
        if (block.isImage && picture == nullptr)
            picture = &block;

    ASSERT_NE (picture, nullptr);
    ASSERT_TRUE (picture->image.isValid());
    // The limit is the smaller of the picture's own width and 720 - 32 = 688: a picture 1000 wide
    // may take 688 at most, one 500 wide stays within 500 and is not enlarged.
    EXPECT_LE (viewer.getImageWidth (*picture), (float) juce::jmin (picture->image.getWidth(), 720 - 32));
    EXPECT_GT (viewer.getHeight(), (int) picture->height) << "the viewer grows to hold its blocks";
}

namespace
{
/** The guide's one-line summary of a menu ("- File: new, open, ..."). */
juce::String menuSummary (const juce::String& menu)
{
    // The colon and space belong to the match, so a line that merely begins with the menu's name
    // is passed over. With no match the result is empty, which the caller has to check.
    for (const auto& line : juce::StringArray::fromLines (DocManual::loadBuiltInText()))
        if (line.startsWith ("- " + menu + ": "))
            return line;
    return {};
}
} // namespace

TEST (DocManual, TheFileMenuSummaryNamesEveryItemOfTheFileMenu)
{
    // The words the summary uses for each item of the menu.
    const std::map<juce::String, juce::String> words {
        { "New Project", "new" },
        { "Open...", "open" },
        { "Open Recent", "open recent" },
        { "Save", "save" },
        { "Save As...", "save as" },
        { "Export Audio...", "export audio" },
        { "Project Details...", "project details" },
        { "Randomize Project", "the randomiser" },
        { "Generate Song Structure...", "the song-structure generator" },
        { "Count-in before recording", "the count-in switch" },
        { "Demo Projects", "the example projects" },
        { "Audio Settings...", "the audio, MIDI and OSC settings" },
        { "MIDI Settings...", "the audio, MIDI and OSC settings" },
        { "OSC Settings...", "the audio, MIDI and OSC settings" },
        { "Microtuning Settings", "the microtuning settings" },
        { "Plugin Settings...", "the plug-in list" },
        { "Keyboard Shortcuts...", "the keyboard shortcuts" },
        { "Quit Kalvo", "quit" },
    };

    const auto summary = menuSummary ("File");
    ASSERT_TRUE (summary.isNotEmpty()) << "the guide has no File menu summary";

    for (const auto& item : MenuContents::buildFileMenu ({}))
    {
        // Separators have no words to look up.
        if (item.kind == MenuItem::Kind::separator)
            continue;
        SCOPED_TRACE (item.text);
        const auto found = words.find (item.text);
        // Must be fatal, since the next line reads through the iterator. A new menu item therefore
        // needs an entry in the table as well as its words in the guide. Several items may share
        // one phrase, as the three settings dialogs do.
        ASSERT_NE (found, words.end()) << "a File menu item the summary does not name";
        EXPECT_TRUE (summary.contains (found->second)) << summary;
    }
}

TEST (DocManual, TheGuideAndTheReadmeSpeakOfNothingAsNotBuiltThatIsBuilt)
{
    const auto guide = DocManual::loadBuiltInText();
    // Read from the source tree, so the test needs that folder to be present when it runs.
    const auto readme = juce::File (KALVO_TEST_SOURCE_DIR).getChildFile ("README.md").loadFileAsString();

    // Wording that puts something off to later, wherever it stands: what the guide and
    // the README describe is built, and what is not is said once, as not done.
    for (const auto& [name, text] : { std::pair { "guide", guide }, std::pair { "README", readme } })
        for (const auto& line : juce::StringArray::fromLines (text))
            for (const auto* later : { "for now", "will come", "until then", "not yet", "still to come", "to come",
                                       "comes with the", "cannot be edited yet", "wait for the song views",
                                       "not built yet", "will have its own", "will also hold" })
                EXPECT_FALSE (line.containsIgnoreCase (later)) << name << ": \"" << later << "\" in: " << line;

    // Cuts out one README section, up to the next second-level heading or the end of the file.
    // Third-level headings stay inside, because "\n### " does not match "\n## ". If the heading is
    // renamed the result is empty, and the assertion below reports it.
    const auto notDone = readme.fromFirstOccurrenceOf ("## What Kalvo does not do", false, false)
                             .upToFirstOccurrenceOf ("\n## ", false, false);
    ASSERT_TRUE (notDone.isNotEmpty());
    // Each of these exists: the song views, Record to Song, the sample and instrument panels, the mastering graphs.
    for (const auto* built : { "song view", "Record to Song", "editor panel's header", "no graphs", "not built yet",
                               "Automation sources have no card" })
        EXPECT_FALSE (notDone.contains (built)) << built;
    EXPECT_TRUE (notDone.contains ("\"YT\" button")) << "the Waveform panel's download button is off";
}
