/*
 * Checks what a project change leaves behind in the window and what it brings in, by saving real
 * files into a temporary folder and loading them again. One test gives a project a controller
 * binding, an armed node and an open mixer, then picks New from the menu and looks for remains in
 * the window and in a newly saved file. The other loads a project without details and one with
 * them, and reads the message box the second one raises. Pictures are examined as well as values,
 * so that a list or box that holds its text but draws nothing fails too.
 */
#include "MainWindowTestSupport.h"

#include "core/control/ControlInputs.h"
#include "core/control/MidiCCBindingManager.h"
#include "ui/KalvoMenuModel.h"
#include "ui/commands/MenuContents.h"
#include "ui/panels/MixerPanel.h"
#include "ui/panels/TransportPanel.h"
#include "ui/settings/MidiSettingsPanel.h"
#include "ui/window/SidePanels.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A new project and a loaded one, as the File menu gives them. */
class ProjectFilesMainWindowTest : public MainWindowOnDesktopTest
{
public:
    void TearDown() override
    {
        // Each deletion takes a window off the desktop, so the search moves on to the next one and
        // the loop ends when none is left, also after a test that stopped halfway.
        for (auto* title : { "MIDI Settings" })
            while (auto* window = findDialog (title))
                delete window;
        folder.deleteRecursively();
    }

    MidiCCBindingManager& bindings() { return main->getControlInputs().getCCBindings(); }

    /** The rows MIDI Settings lists, and its list as the user sees it. */
    int listedBindings (const juce::String& pictureName)
    {
        EXPECT_TRUE (main->getCommands().runCommand ("midiSettings"));
        auto* window = findDialog ("MIDI Settings");
        auto* panel = window != nullptr ? dynamic_cast<MidiSettingsPanel*> (window->getContentComponent()) : nullptr;
        // -1 cannot be mistaken for a list that is there but empty, which gives 0.
        if (panel == nullptr)
            return -1;

        auto& list = panel->getBindingList();
        const auto image = list.createComponentSnapshot (list.getLocalBounds());
        savePng (image, pictureName);
        const auto rows = list.getModel()->getNumRows();
        const auto firstRow = image.getClippedImage ({ 0, 0, image.getWidth(), list.getRowHeight() });
        // Compares two truths: with no rows the strip may hold at most 20 pixels unlike the
        // background, with one or more rows it must hold more than 20.
        EXPECT_EQ (countPixelsUnlike (firstRow, list.findColour (juce::ListBox::backgroundColourId)) > 20, rows > 0)
            << "the first row is written exactly when there is one";
        // Deleted after the rows were counted, so that the next call opens a new window instead of
        // finding this one with its old list.
        delete window;
        return rows;
    }

    // This only makes up an unused name; nothing exists on disk until a test creates the
    // directory.
    juce::File folder = juce::File::createTempFile ("kalvo_project_files");
};
} // namespace

// File > New lets go of what belonged to the project before: the controller
// bindings it was saved with, the record arming and the open side panel.
TEST_F (ProjectFilesMainWindowTest, ANewProjectKeepsNoBindingArmingOrPanelOfTheOneBefore)
{
    ASSERT_TRUE (folder.createDirectory());
    auto* pattern = add (NodeCatalogue::pattern);
    ASSERT_NE (pattern, nullptr);
    const auto patternName = pattern->name; // the load makes the node anew
    // Learning leaves the target pending; the controller message on the next line completes it
    // into a binding.
    bindings().startLearn ({ -1, 0, "macro_knob", juce::Uuid().toString(), "Macro 1", {} });
    ASSERT_TRUE (bindings().handleControllerMessage (20, 64, 1));
    const auto file = folder.getChildFile ("Bound.klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (file));
    // Emptied before the load, so that the single row listed afterwards can only come from the
    // file.
    bindings().clearBindings();
    ASSERT_TRUE (main->getProjectFiles().loadProject (file));
    ASSERT_EQ (listedBindings ("project-files-bindings-loaded"), 1) << "the project brought its binding";

    main->getLiveInput().armNoteRecord (findByName (patternName));
    ASSERT_TRUE (main->getLiveInput().isNoteRecordArmed());
    ASSERT_TRUE (main->getCommands().runCommand ("toggleMixer"));
    ASSERT_TRUE (main->getSidePanels().getMixer().isVisible());

    // Goes through the menu model, the way a user's choice arrives, and not straight to the
    // project files.
    main->getMenuModel()->menuItemSelected (MenuContents::newProject, 0);
    flushMessages();
    ASSERT_EQ (main->getStatus(), "New project created");

    EXPECT_EQ (listedBindings ("project-files-bindings-after-new"), 0);
    EXPECT_FALSE (main->getLiveInput().isNoteRecordArmed());
    EXPECT_FALSE (main->getSidePanels().isMixerPanelShown());
    EXPECT_FALSE (main->getSidePanels().getMixer().isVisible());
    EXPECT_EQ (canvas().getBottom(), main->getSidePanels().getTransport().getY())
        << "the canvas reaches down to the transport bar";
    savePng (main->createComponentSnapshot (main->getLocalBounds()), "project-files-after-new");

    const auto saved = folder.getChildFile ("New.klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (saved));
    // Looks for the display name that was given to the binding when learning started.
    EXPECT_FALSE (saved.loadFileAsString().contains ("Macro 1")) << "the new file holds no old binding";
}

// A project whose author wrote about it says so when it is opened: a message
// box titled with its name, holding the text, with an OK button.
TEST_F (ProjectFilesMainWindowTest, AProjectWithDetailsShowsThemWhenItIsLoaded)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto plain = folder.getChildFile ("Plain.klv");
    // Saved before the details are set, so both files come from the same project and differ in the
    // text under test.
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (plain));
    project().projectDetails = "Verse in D minor.\nThe bass waits for bar 9.";
    const auto described = folder.getChildFile ("Night Drive.klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (described));

    ASSERT_TRUE (main->getProjectFiles().loadProject (plain));
    // A box that must not appear cannot be waited for; running the queued messages gives a wrong
    // one its chance to show up.
    flushMessages();
    EXPECT_EQ (findAlert ("Plain"), nullptr) << "no details, no box";

    ASSERT_TRUE (main->getProjectFiles().loadProject (described));
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Night Drive") != nullptr; }));
    auto* alert = findAlert ("Night Drive");
    // The description joins the title and the message with a full stop and a space, so one
    // comparison covers both.
    EXPECT_EQ (alert->getDescription(), "Night Drive. Verse in D minor.\nThe bass waits for bar 9.");
    EXPECT_EQ (buttonTexts (*alert), juce::StringArray { "OK" });

    const auto image = alert->createComponentSnapshot (alert->getLocalBounds());
    savePng (image, "project-details-on-load");
    auto* ok = findButton (*alert, "OK");
    ASSERT_NE (ok, nullptr);
    // From the top down to the button, less 12 pixels on each side, which keeps the button and the
    // frame out of the count. With a width of 300 and the button at 120 this is 276 by 96.
    const auto textArea = juce::Rectangle<int> (0, 0, alert->getWidth(), ok->getY()).reduced (12);
    EXPECT_GT (
        countPixelsUnlike (image.getClippedImage (textArea), alert->findColour (juce::AlertWindow::backgroundColourId)),
        100)
        << "the title and the details are written";

    // The click is delivered through the message queue, so the box is still open when this returns
    // and its closing has to be waited for.
    ok->triggerClick();
    EXPECT_TRUE (pumpUntil ([] { return findAlert ("Night Drive") == nullptr; }));
}
