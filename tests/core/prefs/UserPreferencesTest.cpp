/*
 * Checks how preferences are read from XML, written back and kept on disk. The first half works in
 * memory: a helper parses a text and hands its root to the reader, and tables of attributes pin
 * down limits, fallbacks and attribute order. The second half uses a real file in a temporary
 * folder that is removed after each test. It covers the load outcomes missing, loaded and damaged,
 * and a save made to fail midway, after which the earlier file must still load.
 */
#include "core/prefs/PreferencesFile.h"
#include "base/AtomicFileWrite.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// EXPECT_NE does not stop a test, so a text that fails to parse is reported with its content and
// plain defaults are returned instead of dereferencing a null root.
UserPreferences read (const juce::String& xml, const UserPreferences& current = {})
{
    const auto root = juce::parseXML (xml);
    EXPECT_NE (root, nullptr) << xml;
    return root != nullptr ? UserPreferences::fromXml (*root, current) : UserPreferences();
}
} // namespace

TEST (UserPreferences, RangedValuesAreClampedOnReading)
{
    struct Case
    {
        const char* attributes;
        int modPanelWidth, openGLMode, themeId;
    };

    // Out-of-range values are treated in two ways. Width and openGLMode go to the nearest end: 100
    // becomes 320, 900 becomes 700, 5 becomes 2 and -3 becomes 0. An unknown themeId falls back to
    // 0 instead, so 3 does not become 2.
    const Case cases[] = {
        { "", 520, 0, 0 },
        { "modPanelWidth=\"100\"", 320, 0, 0 },
        { "modPanelWidth=\"900\"", 700, 0, 0 },
        { "modPanelWidth=\"450\"", 450, 0, 0 },
        { "openGLMode=\"5\"", 520, 2, 0 },
        { "openGLMode=\"-3\"", 520, 0, 0 },
        { "themeId=\"1\"", 520, 0, 1 },
        { "themeId=\"2\"", 520, 0, 2 },
        { "themeId=\"3\"", 520, 0, 0 },
        { "themeId=\"7\"", 520, 0, 0 },
        { "themeId=\"-1\"", 520, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto p = read (juce::String ("<KalvoPreferences ") + c.attributes + "/>");
        EXPECT_EQ (p.modPanelWidth, c.modPanelWidth);
        EXPECT_EQ (p.openGLMode, c.openGLMode);
        EXPECT_EQ (p.themeId, c.themeId);
    }
}

TEST (UserPreferences, AMissingWidthKeepsTheCurrentOneAndAMissingScaleTheCurrentScale)
{
    UserPreferences current;
    current.modPanelWidth = 610;
    current.uiScaleFactor = 1.5f;
    const auto p = read ("<KalvoPreferences/>", current);
    EXPECT_EQ (p.modPanelWidth, 610);
    EXPECT_FLOAT_EQ (p.uiScaleFactor, 1.5f);
    EXPECT_TRUE (p.tooltipsEnabled);
    EXPECT_TRUE (p.checkForUpdatesOnLaunch);
    EXPECT_TRUE (p.askToSendCrashReports);
    EXPECT_FALSE (p.welcomeShown);
}

TEST (UserPreferences, AScaleNearOneIsNotUserSetAndALargerOneIsApplied)
{
    struct Case
    {
        const char* attributes;
        float scale;
        bool userSet, applied;
    };

    // A scale very close to 1 is read as exactly 1 and leaves the stored flag as written, while
    // 1.25 turns the flag on even though the text says 0. The second row is user set yet has
    // nothing to apply, so the two answers must stay separate. NaN needs its own handling, since
    // comparisons with it are false.
    const Case cases[] = {
        { "uiScaleFactor=\"1.005\" uiScaleUserSet=\"0\"", 1.0f, false, false },
        { "uiScaleFactor=\"1.005\" uiScaleUserSet=\"1\"", 1.0f, true, false },
        { "uiScaleFactor=\"1.25\" uiScaleUserSet=\"0\"", 1.25f, true, true },
        { "uiScaleFactor=\"nan\"", 1.0f, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto p = read (juce::String ("<KalvoPreferences ") + c.attributes + "/>");
        EXPECT_FLOAT_EQ (p.uiScaleFactor, c.scale);
        EXPECT_EQ (p.uiScaleUserSet, c.userSet);
        EXPECT_EQ (p.hasScaleToApply(), c.applied);
    }
}

TEST (UserPreferences, WindowBoundsNeedAWidthAndASizeAboveTheMinimum)
{
    struct Case
    {
        const char* attributes;
        bool restored;
    };

    // Both sides must be large enough: 800 by 250 fails on its height and 400 by 600 on its width.
    // Bounds that fail are dropped, not enlarged.
    const Case cases[] = {
        { "windowX=\"10\" windowY=\"20\"", false },
        { "windowX=\"10\" windowY=\"20\" windowW=\"800\" windowH=\"250\"", false },
        { "windowX=\"10\" windowY=\"20\" windowW=\"400\" windowH=\"600\"", false },
        { "windowX=\"10\" windowY=\"20\" windowW=\"800\" windowH=\"600\"", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto p = read (juce::String ("<KalvoPreferences ") + c.attributes + "/>");
        EXPECT_EQ (p.windowBounds.has_value(), c.restored);
    }

    // The root's tag name does not matter here, and a missing position reads as -1 without
    // stopping the size from being restored.
    EXPECT_EQ (read ("<Other windowW=\"801\" windowH=\"601\"/>").windowBounds, juce::Rectangle<int> (-1, -1, 801, 601));

    // Values no int holds are read within the bound, not wrapped round.
    constexpr int most = UserPreferences::maxWindowCoordinate;
    // 4294968096 is 2^32 + 800, so cutting it to 32 bits would give a believable width of 800. The
    // bound is expected instead, with the sign kept for x.
    EXPECT_EQ (read ("<KalvoPreferences windowX=\"-99999999999\" windowY=\"5\" windowW=\"4294968096\" "
                     "windowH=\"99999999999\"/>")
                   .windowBounds,
               juce::Rectangle<int> (-most, 5, most, most));
}

TEST (UserPreferences, EveryValueAndTheShortcutsSurviveAWriteAndARead)
{
    UserPreferences p;
    p.modPanelVisible = true;
    p.modPanelWidth = 333;
    p.uiScaleFactor = 1.75f;
    p.uiScaleUserSet = true;
    p.tooltipsEnabled = false;
    p.welcomeShown = true;
    p.countInEnabled = true;
    p.checkForUpdatesOnLaunch = false;
    p.askToSendCrashReports = false;
    p.openGLMode = 1;
    p.themeId = 2;
    p.windowBounds = juce::Rectangle<int> (-1200, 40, 900, 700);
    auto shortcuts = std::make_shared<juce::XmlElement> ("KeyboardShortcuts");
    shortcuts->createNewChildElement ("Binding")->setAttribute ("command", "playStop");
    p.keyboardShortcuts = shortcuts;

    const auto xml = p.toXml();
    EXPECT_EQ (xml->getTagName(), "KalvoPreferences");
    EXPECT_EQ (xml->getStringAttribute ("modPanelVisible"), "1");
    // Attribute positions are part of the check: adding or moving one before themeId shifts index
    // 10.
    EXPECT_EQ (xml->getAttributeName (0), "modPanelVisible");
    EXPECT_EQ (xml->getAttributeName (10), "themeId");

    const auto back = UserPreferences::fromXml (*xml);
    EXPECT_EQ (back.modPanelVisible, true);
    EXPECT_EQ (back.modPanelWidth, 333);
    EXPECT_FLOAT_EQ (back.uiScaleFactor, 1.75f);
    EXPECT_TRUE (back.uiScaleUserSet);
    EXPECT_FALSE (back.tooltipsEnabled);
    EXPECT_TRUE (back.welcomeShown);
    EXPECT_TRUE (back.countInEnabled);
    EXPECT_FALSE (back.checkForUpdatesOnLaunch);
    EXPECT_FALSE (back.askToSendCrashReports);
    EXPECT_EQ (back.openGLMode, 1);
    EXPECT_EQ (back.themeId, 2);
    EXPECT_EQ (back.windowBounds, p.windowBounds);
    ASSERT_NE (back.keyboardShortcuts, nullptr);
    // The false argument makes the order of attributes count in the comparison.
    EXPECT_TRUE (back.keyboardShortcuts->isEquivalentTo (shortcuts.get(), false));

    // Unset shortcuts and bounds are left out of the XML altogether, so no placeholder has to be
    // told apart from a real value on reading.
    EXPECT_EQ (UserPreferences().toXml()->getChildByName ("KeyboardShortcuts"), nullptr);
    EXPECT_FALSE (UserPreferences().toXml()->hasAttribute ("windowW"));
}

//==============================================================================
class PreferencesFileTest : public ::testing::Test
{
protected:
    // TemporaryFile picks a free name without creating anything, so the folder is absent until a
    // test or a save makes it. Members are initialised from top to bottom and each of these uses
    // the one above, so their order matters.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File file = folder.getChildFile (PreferencesFile::fileName);

    void TearDown() override { folder.deleteRecursively(); }
};

TEST_F (PreferencesFileTest, AMissingFileKeepsTheDefaultsSilently)
{
    const auto result = PreferencesFile::load (file);
    EXPECT_EQ (result.outcome, PreferencesFile::Outcome::missing);
    EXPECT_TRUE (result.message.isEmpty());
    EXPECT_EQ (result.preferences.themeId, 0);
}

TEST_F (PreferencesFileTest, SavedPreferencesLoadBackIntoAFolderItCreates)
{
    UserPreferences p;
    p.themeId = 1;
    p.countInEnabled = true;
    ASSERT_TRUE (PreferencesFile::save (file, p));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));

    const auto result = PreferencesFile::load (file);
    EXPECT_EQ (result.outcome, PreferencesFile::Outcome::loaded);
    EXPECT_EQ (result.preferences.themeId, 1);
    EXPECT_TRUE (result.preferences.countInEnabled);
}

TEST_F (PreferencesFileTest, ADamagedFileGivesDefaultsAClearMessageAndIsKeptAside)
{
    const auto copy = folder.getChildFile (juce::String (PreferencesFile::fileName) + PreferencesFile::damagedSuffix);
    // Two of these hold a complete themeId of 1, the cut-off text and the one with a DOCTYPE, yet
    // 0 is expected below: nothing is salvaged from a damaged file. The third is a declaration
    // without a root element. In the second, the space after \x02 also ends the hex escape.
    const char* const damagedTexts[] = {
        "<KalvoPreferences themeId=\"1\" tooltipsEnabled=\"0", // cut off inside a value
        "\x01\x02 not XML at all",
        "<?xml version=\"1.0\"?>",
        "<!DOCTYPE x [<!ENTITY e \"e\">]><KalvoPreferences themeId=\"1\"/>",
    };

    for (const auto* damaged : damagedTexts)
    {
        SCOPED_TRACE (damaged);
        folder.createDirectory();
        file.replaceWithText (damaged);
        // Removes the copy left by the previous round, so the text compared at the end belongs to
        // this one.
        copy.deleteFile();

        const auto result = PreferencesFile::load (file);
        EXPECT_EQ (result.outcome, PreferencesFile::Outcome::damaged);
        EXPECT_TRUE (result.preferences.tooltipsEnabled);
        EXPECT_EQ (result.preferences.themeId, 0);
        EXPECT_TRUE (result.message.contains ("is damaged")) << result.message;
        EXPECT_TRUE (result.message.contains (file.getFullPathName()));
        EXPECT_TRUE (result.message.contains (copy.getFullPathName())) << result.message;
        EXPECT_EQ (file.loadFileAsString(), damaged); // reading changes nothing

        // The next deliberate save replaces the file; the damaged copy stays.
        ASSERT_TRUE (PreferencesFile::save (file, result.preferences));
        EXPECT_EQ (PreferencesFile::load (file).outcome, PreferencesFile::Outcome::loaded);
        EXPECT_EQ (copy.loadFileAsString(), damaged);
    }
}

TEST_F (PreferencesFileTest, AFailedSaveKeepsThePreviousFile)
{
    UserPreferences p;
    p.themeId = 2;
    ASSERT_TRUE (PreferencesFile::save (file, p));

    // A different theme from the saved one shows which version is on disk afterwards.
    p.themeId = 1;
    {
        // The inner block ends the fault before the file is loaded again.
        ScopedAtomicWriteFault fault (AtomicWriteStep::writeContent);
        EXPECT_FALSE (PreferencesFile::save (file, p));
    }
    EXPECT_EQ (PreferencesFile::load (file).preferences.themeId, 2);
}
