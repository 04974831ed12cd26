/*
 * Runs the preset browser panel against a real PresetManager over a temporary folder, checking
 * what the panel shows, the files on disk and, in a few tests, the painted pixels. The fixture
 * writes five small presets, scans them and builds the panel on that manager; the tests then drive
 * it through its buttons, chips and rows as a person would. Button clicks, search text and prompts
 * take effect through the message queue, so a test flushes or pumps messages before it looks at
 * the result. Files put into the folder by hand show up after a rescan and a refresh, or after a
 * change the manager itself reports. Tests that open prompts need a display and are skipped
 * without one.
 */
#include "UiTestHelpers.h"

#include "composition/patterns/Pattern.h"
#include "core/presets/PresetManager.h"
#include "support/MouseEvents.h"
#include "support/PresetTestHelpers.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/panels/PresetBrowserPanel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{

// The five presets are the baseline that later counts build on: 5 names shown, 6 after one import,
// 5006 after the mass test adds 5001. Adding a preset or tag here shifts those numbers and the
// chip lists.
struct PresetBrowserFixture : public ::testing::Test
{
    // The files have to be on disk before scanPresets, and the scan done before the panel is
    // built, so that the panel starts with a filled list. The panel is left hidden; tests that
    // need it shown call setVisible themselves.
    PresetBrowserFixture()
    {
        writePreset ("a.klp", "Airy Pad", "Pattern", "tags=\"soft,wide\" description=\"A slow swell\" author=\"Ann\"");
        writePreset ("b.klp", "Bright Lead", "Pattern", "tags=\"bright\" favorite=\"1\"");
        writePreset ("c.klp", "Deep Bass", "Quadrel", "tags=\"soft,wide,dark\"");
        writePreset ("d.klp", "Plain", "Quadrel", "description=\"no tags at all\"");
        writePreset ("e.klp", "Factory Groove", "Rhythm", "isFactory=\"1\"");
        manager.scanPresets();
        panel = std::make_unique<PresetBrowserPanel> (manager);
        panel->setLookAndFeel (&lookAndFeel);
        panel->setSize (900, 300);
    }

    // A test that stops at a failed ASSERT can leave its prompt open, so leftovers are deleted
    // until findAlert gives null for each title. After that the panel lets go of the look and feel
    // and is destroyed while the manager still exists, and the folder goes last.
    ~PresetBrowserFixture() override
    {
        for (auto* title : { "Delete Preset", "Save Preset" })
            while (auto* alert = findAlert (title))
                delete alert;

        panel->setLookAndFeel (nullptr);
        panel.reset();
        root.deleteRecursively();
    }

    juce::File writePreset (const juce::String& path, const juce::String& name, const juce::String& category,
                            const juce::String& extra = {})
    {
        return test::writeMetadataPreset (folder, path, name, category, extra);
    }

    // Names in the order of the rows, after filtering. The index in this array is therefore also
    // the row number and the index into getShownPresets().
    juce::StringArray shownNames() const
    {
        juce::StringArray names;
        for (const auto& p : panel->getShownPresets())
            names.add (p.name);
        return names;
    }

    juce::StringArray chipTexts() const
    {
        juce::StringArray texts;
        for (auto* chip : panel->getTagChips())
            texts.add (chip->getButtonText());
        return texts;
    }

    // Gives -1 for a name that is not shown, and the first row if two presets share a name. Look
    // the row up again after each change to the list, and make sure the name is there before
    // casting the result to size_t as an index.
    int rowOf (const juce::String& name) const { return shownNames().indexOf (name); }

    /** A click on a row of the list at x (negative: from the right edge). */
    void clickRow (int row, float x, int clicks = 1)
    {
        // The row's component is fetched once, so for a double click both presses go to the same
        // component. A missing row fails the test but returns only from this helper; the calling
        // test goes on.
        auto& list = panel->getList();
        auto* component = listRowComponent (list, row);
        ASSERT_NE (component, nullptr);
        // With x = -10 on a row 800 wide, the click lands at 790, inside the 28 pixels on the
        // right where the star is drawn. With x = 20 it lands on the row's left part and selects
        // the preset.
        const juce::Point<float> at { x >= 0.0f ? x : (float) component->getWidth() + x, 10.0f };
        for (int i = 0; i < clicks; ++i)
        {
            // The double click event follows the second press and release, the order in which JUCE
            // delivers a real one: down, up, down, up, double click.
            auto down = mouseEventOn (*component, at, at);
            component->mouseDown (down);
            component->mouseUp (down);
            if (clicks == 2 && i == 1)
                component->mouseDoubleClick (down);
        }
    }

    void click (juce::Button& b)
    {
        // triggerClick only posts the click, so without the flush the button's handler would not
        // have run when the caller checks its effect.
        b.triggerClick();
        flushMessages();
    }

    /** Answers the "Save Preset" prompt as a person does: a name, tags, "Save". The name it offered. */
    static juce::String answerSavePrompt (const juce::String& name, const juce::String& tags = {})
    {
        juce::AlertWindow* prompt = nullptr;
        // The condition both stores the prompt and tests it, so the pointer is set as soon as the
        // pump succeeds. If no prompt comes, the text returned below makes a caller's comparison
        // with the offered name fail readably.
        if (! pumpUntil ([&] { return (prompt = findAlert ("Save Preset")) != nullptr; }))
            return "(no prompt)";

        // Read before setText overwrites it, since the offered name is what the caller compares.
        const auto offered = prompt->getTextEditorContents ("name");
        prompt->getTextEditor ("name")->setText (name);
        prompt->getTextEditor ("tags")->setText (tags);
        findButton (*prompt, "Save")->triggerClick();
        // Waits until the prompt is gone, so the save it triggers has had its messages handled
        // before the caller looks at the list or the statuses.
        EXPECT_TRUE (pumpUntil ([] { return findAlert ("Save Preset") == nullptr; }));
        return offered;
    }

    // The order of these members matters: folder is made from root, manager from folder, and the
    // panel refers to the manager and the look and feel. Members are destroyed in reverse, so the
    // panel would go first even without the reset in the destructor.
    juce::File root = juce::File::createTempFile ("kalvo_preset_browser");
    juce::File folder = root.getChildFile ("Presets");
    PresetManager manager { folder };
    KalvoLookAndFeel lookAndFeel;
    std::unique_ptr<PresetBrowserPanel> panel;
};

/** Root reads every file whatever its mode: while this lives, the calling thread reads as the
    files' owner does, without the capabilities that pass over a file's mode. */
class ScopedFileModesApply
{
public:
    // Only the effective set is reduced. The permitted set stays as it was, which is what allows
    // the destructor to raise the same capabilities again.
    ScopedFileModesApply()
    {
        // Remembers whether the old state was read. If capget fails, kept holds nothing real, so
        // neither the constructor nor the destructor writes it back.
        held = ::syscall (SYS_capget, &header, kept) == 0;
        if (! held)
            return;

        __user_cap_data_struct less[2] = { kept[0], kept[1] };
        // Version 3 of the interface splits 64 capabilities over two 32-bit words. Both of these
        // have numbers below 32, so their bits are in the first word and the second is passed on
        // unchanged.
        less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall (SYS_capset, &header, less);
    }

    ~ScopedFileModesApply()
    {
        if (held)
            ::syscall (SYS_capset, &header, kept);
    }

private:
    // A pid of 0 stands for the calling thread, so the object has to be destroyed on the thread
    // that made it.
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct kept[2] {};
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedFileModesApply)
};

} // namespace

// Goes through the filters singly and combined. A preset is shown only if it passes all of them,
// and the chips offered follow the presets that are left.
TEST_F (PresetBrowserFixture, SearchCategoryFavouritesAndTagsNarrowTheListTogether)
{
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Airy Pad", "Bright Lead", "Deep Bass", "Plain", "Factory Groove" }));
    EXPECT_EQ (chipTexts(), juce::StringArray ({ "bright", "dark", "soft", "wide" })) << "sorted, each once";

    struct Case
    {
        const char* name;
        const char* search;
        const char* category; // empty: "All Categories"
        bool favourites;
        // Clicked in this order and compared in this order: the selection keeps the order of the
        // clicks, so "soft", "dark" is not sorted to "dark", "soft".
        juce::StringArray tags;
        juce::StringArray expected;
    };

    // The expected names follow from the fixture. "SWELL" is found in the description of Airy Pad,
    // "quad" in the category Quadrel. "soft" is on Airy Pad and Deep Bass but "dark" on Deep Bass
    // alone, so asking for both leaves Deep Bass.
    const Case cases[] = {
        { "search in upper case finds lower case", "SWELL", "", false, {}, { "Airy Pad" } },
        { "search finds a category", "quad", "", false, {}, { "Deep Bass", "Plain" } },
        { "search finds a tag", "DARK", "", false, {}, { "Deep Bass" } },
        { "category", "", "Quadrel", false, {}, { "Deep Bass", "Plain" } },
        { "favourites", "", "", true, {}, { "Bright Lead" } },
        { "two tags: both needed", "", "", false, { "soft", "dark" }, { "Deep Bass" } },
        { "one tag", "", "", false, { "wide" }, { "Airy Pad", "Deep Bass" } },
        { "tags and category", "", "Pattern", false, { "wide" }, { "Airy Pad" } },
        { "no tags selected: untagged pass", "", "Quadrel", false, {}, { "Deep Bass", "Plain" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from nothing selected. This matters for the favourites toggle above
        // all: clicking it flips it, so one left on by an earlier case would be switched off by
        // the next click.
        panel->resetFilters();
        panel->getSearchField().setText (c.search, true);
        flushMessages(); // the field reports its text asynchronously

        if (juce::String (c.category).isNotEmpty())
            panel->selectCategory (c.category);

        if (c.favourites)
            click (panel->getFavouritesToggle());

        // Tags are picked on their chips, as the person sees them.
        for (const auto& tag : c.tags)
        {
            juce::ToggleButton* chip = nullptr;
            // The chips are fetched anew for each tag, because the click before may have changed
            // which chips there are.
            for (auto* candidate : panel->getTagChips())
                if (candidate->getButtonText() == tag)
                    chip = candidate;
            ASSERT_NE (chip, nullptr) << tag;
            click (*chip);
        }

        EXPECT_EQ (shownNames(), c.expected);
        EXPECT_EQ (panel->getSelectedTags(), c.tags);
    }

    // Nothing passes the search: no chips, but the chosen tags stay until the filters are reset.
    panel->resetFilters();
    for (auto* chip : panel->getTagChips())
        if (chip->getButtonText() == "wide")
        {
            // Leaves the loop right after the click, as the click can change the very chips the
            // loop is walking over.
            click (*chip);
            break;
        }
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Airy Pad", "Deep Bass" }));
    panel->getSearchField().setText ("zzz", true);
    flushMessages();
    EXPECT_TRUE (shownNames().isEmpty());
    EXPECT_TRUE (chipTexts().isEmpty());
    EXPECT_EQ (panel->getSelectedTags(), juce::StringArray ({ "wide" }));
    panel->resetFilters();
    EXPECT_TRUE (panel->getSelectedTags().isEmpty());
    EXPECT_EQ (shownNames().size(), 5);
}

// Covers a selected category whose last preset disappears: the panel must not stay on a filter
// that no longer exists and show an empty list.
TEST_F (PresetBrowserFixture, ACategoryThatARescanRemovesFallsBackToAll)
{
    panel->selectCategory ("Rhythm");
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Factory Groove" }));
    panel->selectCategory ("No such category");
    EXPECT_EQ (panel->getCategoryBox().getText(), "Rhythm") << "an unknown category changes nothing";

    // Deleting the file tells the panel nothing. The import two lines on is what makes the library
    // report a change, and by then Rhythm has no preset left.
    folder.getChildFile ("e.klp").deleteFile();
    writePreset ("f.klp", "Arp One", "Transformer/Arpeggiator");
    manager.importPreset (folder.getChildFile ("f.klp")); // a change the library reports

    EXPECT_EQ (panel->getCategoryBox().getText(), "All Categories");
    EXPECT_TRUE (shownNames().contains ("Arp One"));
    EXPECT_FALSE (shownNames().contains ("Factory Groove"));
}

// The favourites toggle keeps its 24 pixels and still shows its star: dim while off,
// in the accent once it is on.
TEST_F (PresetBrowserFixture, TheFavouritesToggleShowsItsStarInItsTwentyFourPixels)
{
    auto& toggle = panel->getFavouritesToggle();
    EXPECT_EQ (toggle.getWidth(), 24);

    // Counts the toggle's pixels close to the wanted colour, with the three channel differences
    // added up and kept below 40. A pixel off by 10 in each channel gives 30 and counts; one off
    // by 15 in each gives 45 and does not. The toggle's position is used directly in the image,
    // which fits because getX and getY are relative to its parent, the panel.
    const auto starPixels = [&] (juce::Colour wanted)
    {
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
        // The picture is named after the toggle's state, so the second call does not overwrite the
        // first.
        savePng (image, toggle.getToggleState() ? "preset-browser-favourites-on" : "preset-browser-favourites-off");
        int seen = 0;
        for (int y = toggle.getY(); y < toggle.getBottom(); ++y)
            for (int x = toggle.getX(); x < toggle.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                seen += std::abs (p.getRed() - wanted.getRed()) + std::abs (p.getGreen() - wanted.getGreen())
                            + std::abs (p.getBlue() - wanted.getBlue())
                        < 40;
            }
        return seen;
    };

    EXPECT_EQ (starPixels (KalvoTheme::accent()), 0) << "off: no accent";
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_GT (starPixels (KalvoTheme::accent()), 40) << "on: the star in the accent";
}

// The right end of a row flips the favourite, the rest of it selects, and only the Load button or
// a double click hands the preset over.
TEST_F (PresetBrowserFixture, TheStarFlipsTheFavouriteAndLoadAndDoubleClickHandTheChosenPresetOver)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    juce::StringArray loaded;
    panel->onLoadPreset = [&] (const PresetInfo& p) { loaded.add (p.name); };

    // Plain starts without a favorite attribute, so one click must turn it on. The file is read
    // back separately from the panel's list, since either could be updated without the other.
    clickRow (rowOf ("Plain"), -10.0f);
    EXPECT_TRUE (PresetManager::readPresetInfo (folder.getChildFile ("d.klp")).favorite) << "the file says so";
    EXPECT_TRUE (panel->getShownPresets()[(size_t) rowOf ("Plain")].favorite);

    // What a person sees: the filled star in the accent on that row, in the shown panel.
    panel->setVisible (true);
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    savePng (image, "preset-browser");
    auto* row = listRowComponent (panel->getList(), rowOf ("Plain"));
    ASSERT_NE (row, nullptr);
    // The row's area is converted to the panel's coordinates, as the image is of the whole panel.
    // removeFromRight returns the strip cut off, here the 28 pixels that hold the star.
    const auto star = panel->getLocalArea (row, row->getLocalBounds()).removeFromRight (28);
    bool accentSeen = false;
    const auto a = KalvoTheme::accent();
    for (int y = star.getY(); y < star.getBottom(); ++y)
        for (int x = star.getX(); x < star.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // One pixel near the accent is enough. The limit is 60 instead of the 40 used for the
            // toggle, so somewhat blended edge pixels count as well.
            accentSeen |= std::abs (p.getRed() - a.getRed()) + std::abs (p.getGreen() - a.getGreen())
                              + std::abs (p.getBlue() - a.getBlue())
                          < 60;
        }
    EXPECT_TRUE (accentSeen);

    clickRow (rowOf ("Airy Pad"), 20.0f);
    EXPECT_EQ (panel->getList().getSelectedRow(), rowOf ("Airy Pad"));
    EXPECT_EQ (panel->getInfoLabel().getText(), "A slow swell  -  Ann");
    click (panel->getLoadButton());
    clickRow (rowOf ("Deep Bass"), 20.0f, 2);
    // Exactly two entries: the star click and the single click on Airy Pad have loaded nothing.
    EXPECT_EQ (loaded, juce::StringArray ({ "Airy Pad", "Deep Bass" }));
    EXPECT_EQ (panel->getInfoLabel().getText(), "") << "no description, no author";
}

TEST_F (PresetBrowserFixture, DeleteAsksFirstAndSparesFactoryPresets)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    ignoreXErrorsAsTheApplicationDoes();
    panel->getList().selectRow (rowOf ("Factory Groove"));
    click (panel->getDeleteButton());
    EXPECT_EQ (findAlert ("Delete Preset"), nullptr) << "a factory preset is not offered for deletion";

    // "Cancel" has to come first: it must leave c.klp in place, and the second round then deletes
    // that same file.
    for (const auto answer : { "Cancel", "Delete" })
    {
        SCOPED_TRACE (answer);
        panel->getList().selectRow (rowOf ("Deep Bass"));
        click (panel->getDeleteButton());
        // The alert has to be there before the next lines dereference what findAlert returns,
        // hence an ASSERT and not an EXPECT.
        ASSERT_TRUE (pumpUntil ([] { return findAlert ("Delete Preset") != nullptr; }));
        EXPECT_EQ (buttonTexts (*findAlert ("Delete Preset")), juce::StringArray ("Delete", "Cancel"));
        findButton (*findAlert ("Delete Preset"), answer)->triggerClick();
        ASSERT_TRUE (pumpUntil ([] { return findAlert ("Delete Preset") == nullptr; }));
        // Both sides are truth values: after "Cancel" the file exists and the right side is true,
        // after "Delete" both are false.
        EXPECT_EQ (folder.getChildFile ("c.klp").existsAsFile(), juce::String (answer) == "Cancel");
    }

    EXPECT_FALSE (shownNames().contains ("Deep Bass")) << "the list follows the library";
}

// Follows one preset out of the library and back in, then saves a node as a new preset.
TEST_F (PresetBrowserFixture, ExportImportAndSaveAsWriteIntoTheLibrary)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    ignoreXErrorsAsTheApplicationDoes();
    const auto outside = root.getChildFile ("outside");
    outside.createDirectory();
    juce::StringArray suggested;
    // Stands in for the file dialog and answers at once with a file in the outside folder. The
    // callbacks set in this test hold references to its local variables while the panel lives
    // longer than they do, so nothing may trigger them after the test body has ended.
    panel->chooseExportTarget = [&] (const juce::String& name, std::function<void (const juce::File&)> chosen)
    {
        suggested.add (name);
        chosen (outside.getChildFile (name));
    };
    // Picks the file exported just before, so the import works only if the export has been done.
    panel->chooseImportFile = [&] (std::function<void (const juce::File&)> chosen)
    { chosen (outside.getChildFile ("Bright Lead.klp")); };

    click (panel->getExportButton()); // nothing selected: nothing asked
    EXPECT_TRUE (suggested.isEmpty());

    panel->getList().selectRow (rowOf ("Bright Lead"));
    click (panel->getExportButton());
    EXPECT_EQ (suggested, juce::StringArray ("Bright Lead.klp"));
    ASSERT_TRUE (outside.getChildFile ("Bright Lead.klp").existsAsFile());

    click (panel->getImportButton());
    // The original stays in b.klp and the copy goes into a folder named after its category, so
    // five presets become six and Bright Lead is listed twice.
    EXPECT_EQ (shownNames().size(), 6) << "the imported copy joins the list";
    EXPECT_TRUE (folder.getChildFile ("Pattern/Bright Lead.klp").existsAsFile());

    // "Save As..." goes to the owner, which hands a node to saveNodeAsPreset; the person names it.
    Pattern node;
    node.displayName = "Hook";
    int asked = 0;
    juce::StringArray statuses;
    panel->onSaveAs = [&] { ++asked; };
    // Answers for this node's id alone and gives null for any other, as a lookup does for a node
    // that is gone.
    panel->findNode = [&node] (const juce::Uuid& id) -> CompositionNode*
    { return id == node.getId() ? &node : nullptr; };
    panel->onStatus = [&] (const juce::String& s) { statuses.add (s); };
    click (panel->getSaveAsButton());
    EXPECT_EQ (asked, 1);

    panel->saveNodeAsPreset (&node);
    // The prompt offers the node's displayName, "Hook", and the person replaces it. The space
    // after the comma in the tags must not end up in the second tag, as the check below shows.
    EXPECT_EQ (answerSavePrompt ("Hook Line", "catchy, short"), "Hook");
    EXPECT_EQ (statuses, juce::StringArray ("Saved preset: Hook Line"));
    ASSERT_TRUE (shownNames().contains ("Hook Line"));
    const auto saved = panel->getShownPresets()[(size_t) rowOf ("Hook Line")];
    EXPECT_EQ (saved.category, "Pattern");
    EXPECT_EQ (saved.tags, juce::StringArray ({ "catchy", "short" }));

    // Without a node there is nothing to save. The flush gives a prompt the chance to appear
    // before its absence is checked.
    panel->saveNodeAsPreset (nullptr);
    flushMessages();
    EXPECT_EQ (findAlert ("Save Preset"), nullptr);
}

// Dragging up makes the panel taller, dragging down makes it lower, and the height kept for the
// person stays within 150 to 800.
TEST_F (PresetBrowserFixture, DraggingTheTopEdgeStopsAt150And800)
{
    juce::Component parent;
    parent.setSize (900, 1200);
    parent.addAndMakeVisible (*panel);
    panel->setBounds (0, 700, 900, 300);

    // The panel is 300 high in each round, as nothing here lays it out again. Moving up 2000 would
    // give 2300 and is held at 800, moving down 2000 is held at 150. Moving up 50 gives 300 + 50 =
    // 350, not 200, so a drag starts from the panel's actual height and not from the height the
    // last drag left.
    for (const auto& [dy, expected] : { std::pair { -2000, 800 }, std::pair { 2000, 150 }, std::pair { -50, 350 } })
    {
        // Two pixels below the top, which is inside the strip that takes hold of the edge.
        const juce::Point<float> grip { 450.0f, 2.0f };
        panel->mouseDown (mouseEventOn (*panel, grip, grip));
        panel->mouseDrag (mouseEventOn (*panel, grip.translated (0.0f, (float) dy), grip));
        panel->mouseUp (mouseEventOn (*panel, grip.translated (0.0f, (float) dy), grip));
        EXPECT_EQ (panel->getUserHeight(), expected) << dy;
    }

    // The panel belongs to the fixture and outlives this local parent, so it is taken out before
    // the parent goes away.
    parent.removeChildComponent (panel.get());
}

// A text editor listens to the whole desktop's mouse, which keeps the desktop asking
// where the pointer is: a browser not yet shown holds none. Shown, its search field
// sits first, where it always was, and filters as before.
TEST_F (PresetBrowserFixture, TheSearchFieldIsMadeWhenTheBrowserIsFirstShown)
{
    // Counts among the panel's direct children without calling getSearchField, which also gives a
    // field on a panel that was never shown and so would create the thing being counted.
    const auto countEditors = [this]
    {
        int n = 0;
        for (auto* child : panel->getChildren())
            n += dynamic_cast<juce::TextEditor*> (child) != nullptr ? 1 : 0;
        return n;
    };

    ASSERT_FALSE (panel->isVisible());
    EXPECT_EQ (countEditors(), 0);
    EXPECT_EQ (shownNames().size(), 5) << "no query while there is no field";

    panel->setVisible (true);
    ASSERT_EQ (countEditors(), 1);
    auto& search = panel->getSearchField();
    EXPECT_EQ (panel->getChildComponent (0), &search);
    EXPECT_TRUE (search.isVisible());
    EXPECT_GT (search.getWidth(), 0);
    EXPECT_EQ (search.getRight(), panel->getCategoryBox().getX() - 8);

    search.setText ("bass", true);
    flushMessages(); // the field reports its text asynchronously
    EXPECT_EQ (shownNames(), juce::StringArray ("Deep Bass"));

    // Hiding and showing again must keep the same field with its text, and not add a second one.
    panel->setVisible (false);
    panel->setVisible (true);
    EXPECT_EQ (countEditors(), 1) << "made once";
    EXPECT_EQ (search.getText(), "bass");
}

// Checks that the panel limits its chips when the library is large, picks them by use, and counts
// the tags it leaves out.
TEST_F (PresetBrowserFixture, ThousandsOfPresetsAndTagsShowTheMostUsedTagsAsChipsAndAClickNarrowsTheList)
{
    // 5,000 presets tagged "all", one of 50 groups and a tag of their own, and one of 100,000 tags.
    for (int i = 0; i < 5000; ++i)
        writePreset ("many/" + juce::String (i) + ".klp", "Preset " + juce::String (i), "Pattern",
                     "tags=\"all,group" + juce::String (i % 50) + ",own" + juce::String (i) + "\"");

    // Far more tags than one preset may carry. The library keeps the first
    // PresetManager::maxTagsPerPreset of them, so "flood0" is still at the front.
    juce::StringArray flood;
    for (int i = 0; i < 100000; ++i)
        flood.add ("flood" + juce::String (i));
    writePreset ("flood.klp", "Flood", "Pattern", "tags=\"" + flood.joinIntoString (",") + "\"");

    manager.scanPresets();
    panel->refresh();
    // 5000 generated presets, the one with the flood of tags and the fixture's five.
    ASSERT_EQ (panel->getShownPresets().size(), 5006u);

    const auto& flooded = panel->getShownPresets()[(size_t) rowOf ("Flood")];
    EXPECT_EQ (flooded.tags.size(), PresetManager::maxTagsPerPreset);
    EXPECT_EQ (flooded.tags[0], "flood0");

    // The tags most presets carry; the rest are counted. Sorted as ever.
    const auto chips = chipTexts();
    EXPECT_EQ (chips.size(), PresetBrowserPanel::maxTagChips);
    EXPECT_TRUE (chips.contains ("all"));
    // "all" is on 5000 presets and each group on 5000 / 50 = 100, against at most 2 for the
    // fixture's tags and 1 for the "own" and "flood" ones. The groups therefore come ahead of the
    // single-use tags when the chips are chosen.
    EXPECT_TRUE (chips.contains ("group49"));
    auto sorted = chips;
    sorted.sort (true);
    EXPECT_EQ (chips, sorted);
    // Adds "all", the 50 groups, the 5000 "own" tags, the flood tags that were kept, and bright,
    // dark, soft and wide. The label must show this total less the chips on display.
    const auto distinct = 1 + 50 + 5000 + PresetManager::maxTagsPerPreset + 4; // and the fixture's own
    EXPECT_TRUE (panel->getMoreTagsLabel().isVisible());
    EXPECT_EQ (panel->getMoreTagsLabel().getText(),
               "+" + juce::String (distinct - PresetBrowserPanel::maxTagChips) + " more tags");

    // Painting builds nothing: the same chips before and after.
    const auto before = panel->getTagChips();
    savePng (panel->createComponentSnapshot (panel->getLocalBounds()), "preset-browser-5000-presets");
    // Compares pointers, so chips rebuilt with the same texts would fail here too.
    EXPECT_EQ (panel->getTagChips(), before);

    // A click on a chip narrows the list to its group, whose chip stays.
    juce::ToggleButton* group40 = nullptr;
    for (auto* chip : before)
        if (chip->getButtonText() == "group40")
            group40 = chip;
    ASSERT_NE (group40, nullptr);
    click (*group40);

    // The presets 40, 90, 140 and so on up to 4990. Together they carry "all", "group40" and 100
    // "own" tags, so 102 tags are still enough to fill the chips as long as the maximum is no
    // higher than that.
    EXPECT_EQ (panel->getShownPresets().size(), 100u);
    EXPECT_EQ (panel->getSelectedTags(), juce::StringArray ("group40"));
    EXPECT_TRUE (chipTexts().contains ("group40"));
    EXPECT_EQ (chipTexts().size(), PresetBrowserPanel::maxTagChips);
}

// A file the scan refuses must not vanish silently: the manager keeps it with a reason, and the
// panel's label names the first one and counts the others.
TEST_F (PresetBrowserFixture, PresetFilesTheLibraryCannotTakeAreSaidInTheLogAndTheInfoLabel)
{
    // Over the size limit (sparse: no room on the disk), nested too deeply, and a file name that is not UTF-8.
    const auto huge = writePreset ("Huge.klp", "Huge", "Pattern");
    // Grows the file to 65 MB, one above the limit. The added part is a hole that takes up no
    // blocks.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 65 * 1024 * 1024), 0);
    // Well-formed XML, so only its depth can be the reason: 200 nested elements inside the two
    // outer ones, against a limit of 128.
    folder.getChildFile ("Deep.klp")
        .replaceWithText ("<KalvoPreset><Metadata name=\"Deep\" category=\"Pattern\"/><NodeState>"
                          + juce::String::repeatedString ("<a>", 200) + juce::String::repeatedString ("</a>", 200)
                          + "</NodeState></KalvoPreset>");
    // Built as a std::string because the lone byte 0xff is not valid UTF-8 and has to reach the
    // system calls unchanged. The file is unlinked at the end through these same bytes.
    const auto notUtf8 = folder.getFullPathName().toStdString() + "/Pad\xff.klp";
    const auto fd = ::open (notUtf8.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE (fd, 0);
    const juce::String text ("<KalvoPreset><Metadata name=\"Pad\" category=\"Pattern\"/><NodeState/></KalvoPreset>");
    ASSERT_EQ (::write (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()), (ssize_t) text.getNumBytesAsUTF8());
    ::close (fd);

    manager.scanPresets();
    panel->refresh();

    EXPECT_EQ (shownNames().size(), 5) << "the fixture's presets alone";
    const auto& leftOut = manager.getLeftOut();
    ASSERT_EQ (leftOut.size(), 3u);
    // The list is in order of name, not of writing: Huge was written before Deep.
    EXPECT_EQ (leftOut[0].file.getFileName(), "Deep.klp");
    EXPECT_EQ (leftOut[0].reason, "its elements are nested deeper than 128 levels");
    EXPECT_EQ (leftOut[1].file.getFileName(), "Huge.klp");
    EXPECT_EQ (leftOut[1].reason, "the file is larger than 64.0 MB");
    // The bytes c3 bf are UTF-8 for the character U+00FF, so the bad byte 0xff is shown as the
    // character with the same number and the name can still be displayed.
    EXPECT_EQ (leftOut[2].file.getFileName(), juce::String::fromUTF8 ("Pad\xc3\xbf.klp"));
    EXPECT_EQ (leftOut[2].reason, "its name is not valid UTF-8");

    EXPECT_EQ (
        panel->getInfoLabel().getText(),
        "Left out Deep.klp: its elements are nested deeper than 128 levels (and 2 more files, named in the log)");

    // A chosen preset's description takes the label back.
    panel->getList().selectRow (rowOf ("Airy Pad"));
    EXPECT_EQ (panel->getInfoLabel().getText(), "A slow swell  -  Ann");
    ::unlink (notUtf8.c_str());
}

TEST_F (PresetBrowserFixture, EveryPresetFileTheScanCannotReadIsNamedWithWhy)
{
    struct Case
    {
        const char* fileName;
        // Creates the unreadable entry under the given name and returns whether that worked, so a
        // failed setup stops the test and is not mistaken for a failed scan.
        std::function<bool (const juce::File&)> make;
        const char* reason;
    };

    // Kept in order of file name, because the entries the manager left out are compared with this
    // table index by index.
    const Case cases[] = {
        { "Gone.klp", [] (const juce::File& f) { return juce::File ("/nowhere/at/all").createSymbolicLink (f, true); },
          "it cannot be opened (a link to nothing)" },
        { "Locked.klp",
          [this] (const juce::File& f)
          {
              writePreset (f.getFileName(), "Locked", "Pattern");
              return ::chmod (f.getFullPathName().toRawUTF8(), 0) == 0;
          },
          "the file cannot be read" },
        { "Loop.klp",
          [] (const juce::File& f)
          {
              // Makes both links, Loop.klp pointing to Loop2.klp and back. The entry for Loop2.klp
              // therefore has nothing left to create and is there for its expected reason.
              return f.getSiblingFile ("Loop2.klp").createSymbolicLink (f, true)
                     && f.createSymbolicLink (f.getSiblingFile ("Loop2.klp"), true);
          },
          "it cannot be opened (a loop of links)" },
        { "Loop2.klp", [] (const juce::File&) { return true; }, "it cannot be opened (a loop of links)" },
        { "Pipe.klp", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; },
          "the file is a named pipe, not a regular file" },
    };

    for (const auto& c : cases)
        ASSERT_TRUE (c.make (folder.getChildFile (c.fileName))) << c.fileName;

    {
        // Held for the scan alone. Without it a run as root would read Locked.klp in spite of its
        // mode 0, and one entry would be missing.
        const ScopedFileModesApply asTheOwner;
        manager.scanPresets();
    }
    panel->refresh();

    EXPECT_EQ (shownNames().size(), 5) << "the fixture's presets alone";
    const auto& leftOut = manager.getLeftOut();
    // An ASSERT, since the loop below uses the same index for both lists and must not run past the
    // end of the table.
    ASSERT_EQ (leftOut.size(), std::size (cases));
    for (size_t i = 0; i < leftOut.size(); ++i)
    {
        SCOPED_TRACE (cases[i].fileName);
        EXPECT_EQ (leftOut[i].file.getFileName(), cases[i].fileName);
        EXPECT_EQ (leftOut[i].reason, cases[i].reason);
    }

    EXPECT_EQ (panel->getInfoLabel().getText(),
               "Left out Gone.klp: it cannot be opened (a link to nothing) (and 4 more files, named in the log)");
}

// The name typed by the person is kept as the preset's name, but must not decide where the file
// goes.
TEST_F (PresetBrowserFixture, APresetNamedLikeAPathIsSavedAsAVisibleFileInTheLibraryAndLoadsBack)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    ignoreXErrorsAsTheApplicationDoes();
    // The preset is applied to a second node, so a note found there can only have come from the
    // saved file.
    Pattern node, other;
    node.displayName = "Hook";
    Note note;
    note.pitch = 67;
    node.addNote (note);
    juce::StringArray statuses;
    panel->findNode = [&node] (const juce::Uuid& id) -> CompositionNode*
    { return id == node.getId() ? &node : nullptr; };
    panel->onStatus = [&] (const juce::String& s) { statuses.add (s); };

    const juce::String hostile ("../../outside/evil");
    panel->saveNodeAsPreset (&node);
    answerSavePrompt (hostile);
    EXPECT_EQ (statuses, juce::StringArray ("Saved preset: " + hostile));

    // One new file, under the library's folder, and none of its names hidden.
    const auto files = root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    juce::StringArray hidden;
    for (const auto& f : files)
        for (auto in = f; in != root; in = in.getParentDirectory())
            if (in.getFileName().startsWithChar ('.'))
                hidden.add (f.getRelativePathFrom (root));
    EXPECT_TRUE (hidden.isEmpty()) << hidden.joinIntoString (", ");
    EXPECT_EQ (files.size(), 6);

    // The browser lists it by its name, and Load hands over the file it was saved to.
    ASSERT_GE (rowOf (hostile), 0);
    const auto saved = panel->getShownPresets()[(size_t) rowOf (hostile)];
    // Needed besides the count of six: taken literally from a category subfolder,
    // "../../outside/evil" would land in root's own "outside" folder, still counted but no longer
    // in the library.
    EXPECT_TRUE (saved.file.isAChildOf (folder));
    EXPECT_TRUE (saved.file.existsAsFile());
    EXPECT_FALSE (saved.file.getFileName().startsWithChar ('.')) << saved.file.getFileName();

    std::vector<PresetInfo> loaded;
    panel->onLoadPreset = [&] (const PresetInfo& p) { loaded.push_back (p); };
    panel->getList().selectRow (rowOf (hostile));
    click (panel->getLoadButton());
    ASSERT_EQ (loaded.size(), 1u);
    // Compares the file and not only the name, as the two differ for a name like this one.
    EXPECT_EQ (loaded.front().file, saved.file);
    ASSERT_TRUE (manager.applyPresetToNode (loaded.front(), &other).wasOk());
    ASSERT_EQ (other.copyNotes().size(), 1u);
    EXPECT_EQ (other.copyNotes().front().pitch, 67);
}
