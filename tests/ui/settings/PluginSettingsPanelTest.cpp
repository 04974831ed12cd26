/*
 * Checks the plug-in settings panel, which edits the folders to scan for each plug-in format and
 * stores them in a properties file. The fixture registers a format with two default folders, one
 * with none and JUCE's VST3 format, and replaces the folder chooser with a function that answers
 * at once. Tests seed the stored value or click a section's buttons, then compare the section's
 * lists with what a fresh read of the file finds. One test follows an added folder into a JUCE
 * scan, and the last looks at layout and drawing.
 */
#include "UiTestHelpers.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/settings/PluginSettingsPanel.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{

/** A plug-in format that only has a name and default folders. */
class FolderFormat : public juce::AudioPluginFormat
{
public:
    FolderFormat (juce::String n, juce::StringArray folders) : name (std::move (n)), defaults (std::move (folders)) {}

    juce::String getName() const override { return name; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String&) override { return false; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return false; }
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }

    // Keeps the given order. A format made with no folders returns an empty path, which is the
    // case where the panel shows no section.
    juce::FileSearchPath getDefaultLocationsToSearch() override
    {
        juce::FileSearchPath path;
        for (const auto& f : defaults)
            path.add (juce::File (f));
        return path;
    }

    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }
    // Answers through the callback at once, with no instance and an error text, so a caller is not
    // left waiting.
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        callback (nullptr, "not a real format");
    }

private:
    juce::String name;
    juce::StringArray defaults;
};

struct PluginSettingsFixture : public ::testing::Test
{
    PluginSettingsFixture()
    {
        folder.createDirectory();
        // On a case-sensitive file system "mine" and "Mine" are two folders, and the steps below
        // expect the panel to keep both.
        for (auto* sub : { "defaultA", "defaultB", "mine", "Mine", "more", "extra" })
            folder.getChildFile (sub).createDirectory();
        // The format manager takes ownership of the formats added to it, so they are not deleted
        // here.
        formats.addFormat (new FolderFormat ("Folders", { path ("defaultA"), path ("defaultB") }));
        formats.addFormat (new FolderFormat ("Folderless", {}));
        formats.addFormat (new juce::VST3PluginFormat());
    }

    ~PluginSettingsFixture() override
    {
        // A properties file saves pending changes when it is destroyed, so it has to go while its
        // folder still exists.
        properties.reset();
        folder.deleteRecursively();
    }

    juce::String path (const char* sub) const { return folder.getChildFile (sub).getFullPathName(); }

    std::unique_ptr<PluginSettingsPanel> makePanel()
    {
        auto panel = std::make_unique<PluginSettingsPanel> (formats, *properties);
        panel->setLookAndFeel (&lookAndFeel);
        // Stands in for the folder dialog: it notes the title and hands over nextChoice before
        // returning, so a test sets nextChoice before it clicks Add. It captures the fixture, so
        // the panel must not outlive it.
        panel->chooseFolder = [this] (const juce::String& title, std::function<void (const juce::File&)> chosen)
        {
            titles.add (title);
            chosen (nextChoice);
        };
        return panel;
    }

    static std::unique_ptr<juce::PropertiesFile> openProperties (const juce::File& file)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    /** What the settings file on disk holds for a format, as a fresh read finds it. */
    juce::String storedOnDisk (const juce::String& formatName) const
    {
        // A new object reads the file itself, not the values held in memory by properties. JUCE's
        // default options delay the saving of a changed value, so finding it here right after a
        // click shows that the panel saved it itself.
        return openProperties (settingsFile)->getValue ("lastPluginScanPath_" + formatName);
    }

    void release (std::unique_ptr<PluginSettingsPanel>& panel)
    {
        panel->setLookAndFeel (nullptr);
        panel.reset();
    }

    juce::File folder = juce::File::createTempFile ("kalvo_plugin_settings");
    juce::File settingsFile = folder.getChildFile ("Settings.xml");
    // Opened before the constructor's body creates the folder, so it starts without stored values.
    // It needs settingsFile, which needs folder, so these three must stay in this order.
    std::unique_ptr<juce::PropertiesFile> properties = openProperties (settingsFile);
    juce::AudioPluginFormatManager formats;
    KalvoLookAndFeel lookAndFeel;
    juce::File nextChoice;
    juce::StringArray titles;
};

} // namespace

TEST_F (PluginSettingsFixture, AFormatWithoutDefaultFoldersGetsNoSectionAndStoredDefaultsShowOnce)
{
    // Stored before the panel is built, with defaults and custom folders mixed: defaultA, more,
    // defaultB, extra. The panel has to take out the two defaults and keep more and extra, in that
    // order.
    properties->setValue ("lastPluginScanPath_Folders",
                          path ("defaultA") + ";" + path ("more") + ";" + path ("defaultB") + ";" + path ("extra"));
    auto panel = makePanel();
    EXPECT_EQ (panel->getWidth(), 500);
    EXPECT_EQ (panel->getHeight(), 520);
    EXPECT_NE (panel->findSection ("Folders"), nullptr);
    EXPECT_NE (panel->findSection ("VST3"), nullptr);
    EXPECT_EQ (panel->findSection ("Folderless"), nullptr);

    auto& s = *panel->findSection ("Folders");
    EXPECT_EQ (s.defaultFolders, juce::StringArray (path ("defaultA"), path ("defaultB")));
    EXPECT_EQ (s.customFolders, juce::StringArray (path ("more"), path ("extra"))) << "in stored order";
    EXPECT_EQ (s.defaultsLabel.getText(), "Default paths:\n  " + path ("defaultA") + "\n  " + path ("defaultB"));
    release (panel);
}

TEST_F (PluginSettingsFixture, AddedAndRemovedFoldersAreStoredAtOnce)
{
    auto panel = makePanel();
    auto& s = *panel->findSection ("Folders");

    // One click and the custom folders expected after it. A step starts from what the step before
    // it left, so their order matters.
    struct Step
    {
        const char* name;
        juce::String choice; // empty: remove the selected row
        // Used only by the Remove steps; -1 stands for no selection.
        int selectRow;
        juce::StringArray expectedCustom;
    };

    // Adding mine again or adding a default leaves the list as it was. From mine, Mine, more,
    // removing row 1 leaves mine and more; removing row 0 then leaves more, and removing row 0
    // again leaves none.
    const Step steps[] = {
        { "a folder", path ("mine"), -1, { path ("mine") } },
        { "the same folder again", path ("mine"), -1, { path ("mine") } },
        { "a default folder", path ("defaultB"), -1, { path ("mine") } },
        { "the same folder in other letters", path ("Mine"), -1, { path ("mine"), path ("Mine") } },
        { "a third", path ("more"), -1, { path ("mine"), path ("Mine"), path ("more") } },
        { "Remove without a selection", {}, -1, { path ("mine"), path ("Mine"), path ("more") } },
        { "Remove the second", {}, 1, { path ("mine"), path ("more") } },
        { "Remove the first", {}, 0, { path ("more") } },
        { "Remove the last", {}, 0, {} },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);

        if (step.choice.isNotEmpty())
        {
            nextChoice = juce::File (step.choice);
            s.addButton.triggerClick();
        }
        else
        {
            // The selection is set or cleared explicitly, so that none left over from an earlier
            // step decides what Remove does.
            if (step.selectRow >= 0)
                s.list.selectRow (step.selectRow);
            else
                s.list.deselectAllRows();
            s.removeButton.triggerClick();
        }

        flushMessages();
        EXPECT_EQ (s.customFolders, step.expectedCustom);

        // The defaults are stored even when no custom folder is left, so the value is then
        // "defaultA;defaultB" with full paths.
        juce::StringArray stored { path ("defaultA"), path ("defaultB") };
        stored.addArray (step.expectedCustom);
        EXPECT_EQ (storedOnDisk ("Folders"), stored.joinIntoString (";")) << "the defaults, then the custom folders";

        // The frame holds up to two folders and scrolls from three on.
        const auto frame = s.list.getHeight() + 2;
        // The list is 2 pixels lower than its frame: 70 for up to two folders, 94 from three on.
        EXPECT_EQ (frame, step.expectedCustom.size() >= 3 ? 96 : 72);
    }

    // The chooser notes one title for each click on Add, so the first comes from the first step.
    EXPECT_EQ (titles[0], "Choose a Folders plugin folder...");
    EXPECT_EQ (s.addButton.getTooltip(), "Add a folder to scan for Folders plugins");
    release (panel);
}

TEST_F (PluginSettingsFixture, AnAddedFolderIsWhereTheNextScanLooks)
{
    const juce::File bundle (KALVO_TEST_VST3_INSTRUMENT);
    // Stops here when the test plug-in is not in place, which would otherwise show only as a scan
    // that finds nothing.
    ASSERT_TRUE (bundle.exists()) << bundle.getFullPathName();

    auto panel = makePanel();
    auto* vst3 = panel->findSection ("VST3");
    ASSERT_NE (vst3, nullptr);
    nextChoice = bundle.getParentDirectory();
    vst3->addButton.triggerClick();
    flushMessages();
    release (panel);

    // The plug-in list's scan reads the stored folders, as JUCE's list window does when it scans.
    auto reread = openProperties (settingsFile);
    juce::VST3PluginFormat format;
    // Reads the key that storedOnDisk() uses, made from the format's name, so it returns what the
    // panel stored for VST3.
    const auto searchPath = juce::PluginListComponent::getLastSearchPath (*reread, format);
    bool listed = false;
    for (int i = 0; i < searchPath.getNumPaths(); ++i)
        listed = listed || searchPath[i] == bundle.getParentDirectory();
    EXPECT_TRUE (listed);

    juce::KnownPluginList known;
    // The scan goes into subfolders. The last argument is the file where JUCE notes the plug-in
    // being tried, so that a crash can be recognised later; here it lies in the temporary folder
    // and is deleted with it.
    juce::PluginDirectoryScanner scanner (known, format, searchPath, true, folder.getChildFile ("pedal"));
    juce::String name;
    // Each call scans one file and returns false when none are left, so the loop needs no body.
    while (scanner.scanNextFile (true, name))
    {
    }

    juce::StringArray found;
    for (const auto& type : known.getTypes())
        found.add (type.name);
    // Looks for one name and does not compare the whole list, because the path can also hold the
    // default VST3 folders and whatever is installed there.
    EXPECT_TRUE (found.contains ("KalvoTestInstrument")) << found.joinIntoString (", ");
}

TEST_F (PluginSettingsFixture, TheSectionsStackWithTheirListsFramed)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    properties->setValue ("lastPluginScanPath_Folders", path ("defaultA") + ";" + path ("mine"));
    auto panel = makePanel();
    const auto& sections = panel->getSections();
    ASSERT_GE (sections.size(), 2u);

    for (size_t i = 1; i < sections.size(); ++i)
        EXPECT_EQ (sections[i]->titleLabel.getY(), sections[i - 1]->addButton.getBottom() + 20);

    // The drawing check needs the section with the stored custom folder, so it relies on sections
    // following the order in which the formats were added.
    const auto& first = *sections[0];
    EXPECT_EQ (first.defaultsLabel.getY(), first.titleLabel.getY() + 22);
    EXPECT_EQ (first.removeButton.getRight(), first.addButton.getX() - 8);
    EXPECT_EQ (panel->getContent().getHeight(), sections.back()->addButton.getBottom());

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    savePng (image, "plugin-settings");
    // The list's bounds are relative to the scrolled content, while the snapshot is of the whole
    // panel, so they are converted before the image is cropped.
    const auto list = panel->getLocalArea (&panel->getContent(), first.list.getBounds());
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (list), KalvoTheme::inputBackground()), 50)
        << "the custom folder is drawn in its framed list";
    release (panel);
}
