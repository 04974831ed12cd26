/*
 * Checks that the choice to show or hide an instrument's portrait survives in a small XML file,
 * and that the portrait component obeys it. The preference tests write a file or let the
 * preferences write one, then read visibility back, with visible as the answer whenever the file
 * is absent or unusable. The component tests connect a portrait to such preferences and follow a
 * click on its close button from the stored value to the hidden component.
 */
#include "support/ChildProcessHelpers.h"
#include "support/HostileXml.h"
#include "support/MessageLoopWaits.h"
#include "ui/widgets/InstrumentPortrait.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// Gives each test its own path in a directory that does not exist yet, so a test starts without a
// stored file.
struct PortraitFixture : public ::testing::Test
{
    juce::TemporaryFile temp;
    // The temporary path serves as a directory here. This member must stay below temp, because its
    // initializer uses it.
    juce::File file = temp.getFile().getChildFile (InstrumentPortraitPreferences::fileName);

    // Removes the directory with its contents, as TemporaryFile's own cleanup does not delete a
    // directory tree.
    void TearDown() override { temp.getFile().deleteRecursively(); }

    juce::String fileText() const { return file.loadFileAsString(); }
};
} // namespace

TEST_F (PortraitFixture, WithoutAFileEveryPortraitIsVisibleAndHidingOneWritesIt)
{
    InstrumentPortraitPreferences prefs (file);

    for (const auto& id : InstrumentPortraitPreferences::getInstrumentIds())
        EXPECT_TRUE (prefs.isVisible (id)) << id;

    prefs.setVisible ("quadrel", false);
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("InstrumentPortraits"));
    // Just the changed id is written; the others stay out of the file and go on using the visible
    // default.
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getStringAttribute ("quadrel"), "0");
    EXPECT_FALSE (prefs.isVisible ("quadrel"));
    // A second object can know the value only from disk, so this shows that setVisible saved it at
    // once.
    EXPECT_FALSE (InstrumentPortraitPreferences (file).isVisible ("quadrel"));
}

TEST_F (PortraitFixture, OnlyTheFiveIdsInTheirOwnCaseAreStored)
{
    InstrumentPortraitPreferences prefs (file);
    prefs.setVisible ("Quadrel", false);
    prefs.setVisible ("mixer", false);
    // An unknown id must not even create the file. "Quadrel" differs from a real id by case alone
    // and must not change it either.
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (prefs.isVisible ("quadrel"));
}

TEST_F (PortraitFixture, AFileWithAnotherRootIsIgnoredAndReplacedOnTheNextWrite)
{
    // The fixture merely picks a path, so the directory has to exist before the test writes the
    // file itself.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<Other quadrel=\"0\"/>");
    InstrumentPortraitPreferences prefs (file);
    EXPECT_TRUE (prefs.isVisible ("quadrel"));

    prefs.setVisible ("tabora", false);
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("InstrumentPortraits"));
    // The old quadrel value must not be carried over from the ignored root into the new file.
    EXPECT_FALSE (xml->hasAttribute ("quadrel"));
}

TEST_F (PortraitFixture, AFileTheXmlParserCannotSafelyReadIsIgnored)
{
    file.getParentDirectory().createDirectory();

    for (const auto& document : test::hostileXmlDocuments ("InstrumentPortraits", "quadrel=\"0\""))
    {
        SCOPED_TRACE (document.name);
        ASSERT_TRUE (file.replaceWithText (document.text));
        // Starts as false so that true can come only from a finished read that fell back to the
        // default; each document asks for quadrel to be hidden. The lambda holds its own copy of
        // the file and a share of the result, so both stay valid if it is still running when the
        // wait ends.
        auto visible = std::make_shared<bool> (false);
        ASSERT_TRUE (test::returnsWithin (test::childProcessWaitMs, [f = file, visible]
                                          { *visible = InstrumentPortraitPreferences (f).isVisible ("quadrel"); }));
        EXPECT_TRUE (*visible);
    }
}

TEST_F (PortraitFixture, ValuesStartingWithYesOrTrueReadAsVisible)
{
    file.getParentDirectory().createDirectory();
    // The space before yes and the single capital T still read as true, while 0 and no read as
    // false.
    file.replaceWithText ("<InstrumentPortraits lirune=\" yes\" dromko=\"T\" marzel=\"0\" tabora=\"no\"/>");
    InstrumentPortraitPreferences prefs (file);
    EXPECT_TRUE (prefs.isVisible ("lirune"));
    EXPECT_TRUE (prefs.isVisible ("dromko"));
    EXPECT_FALSE (prefs.isVisible ("marzel"));
    EXPECT_FALSE (prefs.isVisible ("tabora"));
}

TEST_F (PortraitFixture, APortraitShowsOnlyInAParentAtLeast640Wide)
{
    InstrumentPortraitPreferences prefs (file);
    juce::Component panel;
    panel.setSize (639, 400);
    InstrumentPortrait portrait ("lirune", &prefs);
    // Added without being made visible, so the portrait is hidden until updateVisibility decides
    // otherwise. It is declared after the panel and the preferences, and so is destroyed before
    // both.
    panel.addChildComponent (portrait);
    EXPECT_FALSE (portrait.isVisible());

    portrait.updateVisibility();
    EXPECT_FALSE (portrait.isVisible());

    panel.setSize (640, 400);
    portrait.updateVisibility();
    EXPECT_TRUE (portrait.isVisible());

    // triggerClick delivers the click later through the message loop, hence the pumping before the
    // results are checked.
    portrait.getCloseButton().triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return ! portrait.isVisible(); })) << "the broadcast hides it";
    EXPECT_FALSE (prefs.isVisible ("lirune"));
    // A hidden portrait gives up its bounds as well, so it holds no space in the parent.
    EXPECT_TRUE (portrait.getBounds().isEmpty());
}

TEST_F (PortraitFixture, TheCloseButtonIsNamedAndTipped)
{
    InstrumentPortraitPreferences prefs (file);
    InstrumentPortrait portrait ("marzel", &prefs);
    portrait.setSize (300, 200);
    EXPECT_EQ (portrait.getCloseButton().getName(), "Hide marzel portrait");
    // 24 px square and 4 px from the top and right edges: 300 - 24 - 4 = 272.
    EXPECT_EQ (portrait.getCloseButton().getBounds(), juce::Rectangle<int> (272, 4, 24, 24));
    EXPECT_EQ (portrait.getCloseButton().getTooltip(),
               "Hide this portrait. Restore it from View > Instrument portraits.");
}
