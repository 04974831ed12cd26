/*
 * Drives a real main window through its commands, canvas selection and buttons, and checks which
 * panel then fills the area between the canvas and the transport bar. Two things are compared
 * after a step: the side panel mode held by the workspace toggles, and what the components show,
 * by visibility, shared edges and pixels of a snapshot. The node editor, the preset browser and
 * the mixer take turns in that area, so a test that opens one also looks at whether another gave
 * way. Button clicks made with triggerClick arrive as messages, so their results are checked after
 * the message queue has been pumped.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "composition/patterns/Pattern.h"
#include "core/host/KalvoEngine.h"
#include "core/presets/PresetManager.h"
#include "support/ChildProcessHelpers.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/NodeEditorPanel.h"
#include "ui/keys/ComputerKeyboardStrip.h"
#include "ui/look/KalvoTheme.h"
#include "ui/panels/MixerPanel.h"
#include "ui/panels/PresetBrowserPanel.h"
#include "ui/panels/TransportPanel.h"
#include "ui/window/EditorPanelHost.h"
#include "ui/window/SidePanels.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** The window with its own home folder, so presets saved here stay here. */
struct ScratchHome
{
    // Declaration order matters in this struct: the folder's path is taken from this name, and
    // HOME from the folder, so each member must be initialised before the next one reads it.
    juce::TemporaryFile scratchName;
    juce::File scratch = scratchName.getFile();
    ScopedEnvironmentVariable home { "HOME", scratch.getFullPathName() };
    // TemporaryFile only picks an unused name, so the folder itself has to be made here.
    ScratchHome() { scratch.createDirectory(); }
    // The presets saved by a test make this a folder with content, which a plain file delete would
    // not remove.
    ~ScratchHome() { scratch.deleteRecursively(); }
};

// Bases are constructed in the order written, so HOME already points at the scratch folder when
// MainWindowTest is built and its SetUp runs. They are destroyed in reverse, so the folder
// outlasts the window fixture. Swapping the two bases would break both.
class MainWindowSidePanelsTest : private ScratchHome, public MainWindowTest
{
public:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A fixed size, set after the base has made the window, gives each test the same layout:
        // the transport bar must end at 900 and be 1400 wide while nothing sits below it.
        main->setSize (1400, 900);
    }

    SidePanels& sides() { return main->getSidePanels(); }
    TransportPanel& transport() { return sides().getTransport(); }
    PresetBrowserPanel& browser() { return sides().getPresetBrowser(); }
    EditorPanelHost& host() { return main->getEditorPanelHost(); }
    // The mode is the workspace's own record of the open side panel. The tests compare it as well
    // as isVisible(), since a panel could be shown or hidden without the record following.
    WorkspaceToggles::SidePanel mode() { return main->getWorkspace().getToggles().getSidePanel(); }
};
} // namespace

TEST_F (MainWindowSidePanelsTest, TheTransportBarRunsAlongTheBottomUnderTheCanvasAndPlays)
{
    EXPECT_TRUE (transport().isVisible());
    EXPECT_EQ (transport().getBounds(), juce::Rectangle<int> (0, main->getHeight() - SidePanels::transportHeight,
                                                              main->getWidth(), SidePanels::transportHeight));
    // Equal edges mean there is neither a gap nor an overlap. With no side panel open, the canvas
    // must reach right down to the bar.
    EXPECT_EQ (canvas().getBottom(), transport().getY());

    // An open editor panel sits above the bar; the computer keyboard below it.
    canvas().selectOnly (canvas().findNodeComponent (add (NodeCatalogue::pattern)));
    // Selecting the node is what opens its editor, so a null panel here means the selection did
    // not get through and the edge check below would measure nothing useful.
    ASSERT_NE (host().getPanel(), nullptr);
    EXPECT_EQ (host().getViewport().getBottom(), transport().getY());
    main->getLiveInput().toggleQwertyKeyboard();
    // Asserted, not just expected, because the next check dereferences the strip.
    ASSERT_TRUE (main->getLiveInput().isKeyboardStripShown());
    EXPECT_EQ (transport().getBottom(), main->getLiveInput().getKeyboardStrip()->getY());
    // The second toggle takes the keyboard away again before the snapshot is made.
    main->getLiveInput().toggleQwertyKeyboard();

    // Its play button is the project's.
    transport().getPlayButton().triggerClick();
    // triggerClick posts a message and returns at once, so the project is not playing yet on this
    // line; the queue has to run first. The stop button below needs the same wait.
    ASSERT_TRUE (pumpUntil ([this] { return project().isPlaying(); }));
    transport().getStopButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return ! project().isPlaying(); }));

    // As a person sees it: the bar drawn over the window's background, its tempo written.
    const ScopedApplicationLook look;
    // The snapshot is taken at scale 1 from the window's own origin, so window coordinates can be
    // used directly as pixel coordinates in the image.
    const auto image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "main-window-transport-bar");
    const auto& tempo = transport().getTempoLabel();
    const auto tempoArea = main->getLocalArea (&tempo, tempo.getLocalBounds());
    // The label's top left pixel serves as the background colour, whatever the theme makes it. An
    // empty label would be uniform and count 0; more than 20 differing pixels show that something
    // is written there.
    EXPECT_GT (
        countPixelsUnlike (image.getClippedImage (tempoArea), image.getPixelAt (tempoArea.getX(), tempoArea.getY())),
        20);
}

TEST_F (MainWindowSidePanelsTest, PresetsOpensTheBrowserInTheBottomAreaAndClosesIt)
{
    auto* pattern = add (NodeCatalogue::pattern);
    canvas().selectOnly (canvas().findNodeComponent (pattern));
    ASSERT_TRUE (host().getViewport().isVisible());

    ASSERT_TRUE (main->getCommands().runCommand ("togglePresets"));
    EXPECT_FALSE (main->getStatus().contains ("not available yet"));
    EXPECT_EQ (mode(), WorkspaceToggles::presetBrowser);
    EXPECT_TRUE (browser().isVisible());
    EXPECT_FALSE (host().getViewport().isVisible()) << "one bottom panel at a time";
    EXPECT_EQ (browser().getHeight(), SidePanels::defaultPresetBrowserHeight);
    EXPECT_EQ (browser().getBottom(), transport().getY());
    // Together with the line before, this fixes the whole stack from top to bottom: canvas,
    // browser, transport bar, each starting where the one above ends.
    EXPECT_EQ (canvas().getBottom(), browser().getY());

    const ScopedApplicationLook look;
    const auto image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "main-window-preset-browser");
    const auto& search = browser().getSearchField();
    const auto searchArea = main->getLocalArea (&search, search.getLocalBounds());
    // The limit is the field's width in pixels, so one horizontal line across it, such as a
    // border's edge, is not enough to pass.
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (searchArea), KalvoTheme::background()), searchArea.getWidth())
        << "the search field is drawn where the canvas was";

    // The same command closes it; the canvas takes the room back.
    ASSERT_TRUE (main->getCommands().runCommand ("togglePresets"));
    // Closing the browser leaves no side panel at all: the Pattern's editor, open before it, does
    // not return by itself, and the canvas edge checked below confirms that.
    EXPECT_EQ (mode(), WorkspaceToggles::none);
    EXPECT_FALSE (browser().isVisible());
    EXPECT_EQ (canvas().getBottom(), transport().getY());

    // Open again, then a node selected: its editor replaces the browser.
    ASSERT_TRUE (main->getCommands().runCommand ("togglePresets"));
    auto* rhythm = add (NodeCatalogue::rhythm);
    canvas().selectOnly (canvas().findNodeComponent (rhythm));
    EXPECT_EQ (mode(), WorkspaceToggles::editorPanel);
    EXPECT_FALSE (browser().isVisible());
    EXPECT_TRUE (host().getViewport().isVisible());
}

TEST_F (MainWindowSidePanelsTest, BrowsePresetsShowsTheNodesKindAndLoadingGoesBackToItsEditor)
{
    auto* pattern = add (NodeCatalogue::pattern);
    // Saved before the browser is opened, so that the library holds at least one preset of this
    // kind to list and load.
    main->getPresetActions().saveNodeAsPreset (*pattern);
    canvas().selectOnly (canvas().findNodeComponent (pattern));
    auto* panel = host().getPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->actions, nullptr);

    // Unlike the togglePresets command, this request carries a node's id, and the browser picks
    // its category from that node's kind.
    panel->actions->browsePresets (pattern->getId());
    EXPECT_EQ (mode(), WorkspaceToggles::presetBrowser);
    EXPECT_TRUE (browser().isVisible());
    EXPECT_FALSE (host().getViewport().isVisible());
    const auto kind = PresetManager::getNodeTypeName (pattern);
    EXPECT_EQ (browser().getCategoryBox().getText(), kind);
    // The loop below would pass without checking anything on an empty list, and row 0 is selected
    // further down, so there must be a preset.
    ASSERT_FALSE (browser().getShownPresets().empty());
    for (const auto& p : browser().getShownPresets())
        EXPECT_EQ (p.category, kind);

    // Any row would do, because the loop above has shown that the listed presets are all of the
    // Pattern's kind.
    browser().getList().selectRow (0);
    browser().getLoadButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return mode() == WorkspaceToggles::editorPanel; }));
    EXPECT_TRUE (main->getStatus().startsWith ("Loaded preset: ")) << main->getStatus();
    EXPECT_FALSE (browser().isVisible());
    EXPECT_TRUE (host().getViewport().isVisible());
}

TEST_F (MainWindowSidePanelsTest, APresetFiledUnderItsKindInOtherLettersIsOfferedAndLoads)
{
    // A Pattern preset from elsewhere, its kind written in small letters, imported into the library.
    Pattern source;
    // This one note is the mark followed through the test: saved with pitch 72, imported, loaded
    // into a Pattern with no notes, and found there again at the end.
    Note high;
    high.pitch = 72;
    source.getActiveStateData().notes.push_back (high);
    const auto outside = juce::File::createTempFile ("kalvo_presets_elsewhere");
    // A failing ASSERT returns from the test at once; the guard still removes the folder on that
    // way out.
    const juce::ScopeGuard removeOutside { [outside] { outside.deleteRecursively(); } };
    // A second manager with its own folder, so that saving does not put the preset into the
    // window's library. It gets there through importPreset alone.
    PresetManager elsewhere (outside);
    PresetInfo meta;
    meta.name = "High Note";
    juce::File made;
    ASSERT_TRUE (elsewhere.savePreset (source, meta, &made).wasOk());
    auto xml = juce::parseXML (made);
    ASSERT_NE (xml, nullptr);
    auto* metadata = xml->getChildByName ("Metadata");
    ASSERT_NE (metadata, nullptr);
    // The category is altered in the saved file and written back before the import, so the
    // window's library reads the small-letter spelling from disk.
    metadata->setAttribute ("category", "pattern");
    ASSERT_TRUE (xml->writeTo (made));
    ASSERT_TRUE (main->getEngineHost().getPresetManager().importPreset (made));

    auto* pattern = dynamic_cast<Pattern*> (add (NodeCatalogue::pattern));
    ASSERT_NE (pattern, nullptr);
    // With its notes cleared, the Pattern can have a note at the end only if the preset was
    // applied.
    pattern->getActiveStateData().notes.clear();
    canvas().selectOnly (canvas().findNodeComponent (pattern));
    auto* panel = host().getPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->actions, nullptr);

    panel->actions->browsePresets (pattern->getId());
    // The box shows the spelling found in the preset, not the one from getNodeTypeName, so the
    // node's kind has been matched without regard to case.
    EXPECT_EQ (browser().getCategoryBox().getText(), "pattern");
    ASSERT_EQ (browser().getShownPresets().size(), 1u);
    EXPECT_EQ (browser().getShownPresets().front().name, "High Note");

    browser().getList().selectRow (0);
    // Waiting for any change of status, and not for the success text, lets a refused load end the
    // wait too; the comparison after it then prints the reason.
    const auto before = main->getStatus();
    browser().getLoadButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return main->getStatus() != before; }));
    EXPECT_EQ (main->getStatus(), "Loaded preset: High Note");
    ASSERT_EQ (pattern->getActiveStateData().notes.size(), 1u);
    EXPECT_EQ (pattern->getActiveStateData().notes.front().pitch, 72);
}

// With nothing selected on the canvas (a click on empty canvas while the browser shows),
// the browser's "Load" and "Save As..." act on the node whose editor panel is open.
TEST_F (MainWindowSidePanelsTest, WithNothingSelectedTheBrowserLoadsOntoAndSavesTheEditedNode)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    auto* pattern = add (NodeCatalogue::pattern);
    main->getPresetActions().saveNodeAsPreset (*pattern);
    // Another node in the project makes the target a real choice: once the selection is cleared,
    // the open editor is what points to the Pattern.
    ASSERT_NE (add (NodeCatalogue::rhythm), nullptr);
    canvas().selectOnly (canvas().findNodeComponent (pattern));
    // The node is looked up by this id after the load, so the later checks do not rely on the old
    // pointer.
    const auto id = pattern->getId();
    ASSERT_NE (host().getPanel(), nullptr);

    ASSERT_TRUE (main->getCommands().runCommand ("togglePresets"));
    ASSERT_EQ (mode(), WorkspaceToggles::presetBrowser);
    canvas().clearSelection();
    ASSERT_EQ (canvas().getPrimarySelection(), nullptr);
    ASSERT_NE (host().getPanel(), nullptr) << "the editor stays behind the browser";
    ASSERT_EQ (host().getPanel()->getNodeId(), id);
    // Clearing the selection leaves the browser open, whereas the mixer shown by selecting its
    // card closes when the selection is cleared.
    EXPECT_EQ (mode(), WorkspaceToggles::presetBrowser);

    const auto kind = PresetManager::getNodeTypeName (project().findNode (id));
    // The list may hold other kinds here, so a row is searched for by category. The loop does not
    // stop at a match, so the last one wins: with matches at 1 and 3, row is 3. It stays -1 if
    // there is none, which the assertion below catches.
    int row = -1;
    for (size_t i = 0; i < browser().getShownPresets().size(); ++i)
        if (browser().getShownPresets()[i].category == kind)
            row = (int) i;
    ASSERT_GE (row, 0);
    browser().getList().selectRow (row);
    browser().getLoadButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return mode() == WorkspaceToggles::editorPanel; })) << main->getStatus();
    EXPECT_TRUE (main->getStatus().startsWith ("Loaded preset: ")) << main->getStatus();
    EXPECT_TRUE (host().getViewport().isVisible());

    // The load went back to the editor, so the browser must be opened again to reach its save
    // button.
    ASSERT_TRUE (main->getCommands().runCommand ("togglePresets"));
    browser().getSaveAsButton().triggerClick();
    juce::AlertWindow* prompt = nullptr;
    // The assignment inside the condition keeps the window that ended the wait, so prompt is not
    // null once this assertion has passed.
    ASSERT_TRUE (pumpUntil ([&] { return (prompt = findAlert ("Save Preset")) != nullptr; })) << main->getStatus();
    // The proposed name is the evidence that the save is aimed at the edited node although nothing
    // is selected.
    EXPECT_EQ (prompt->getTextEditorContents ("name"), project().findNode (id)->name);
    findButton (*prompt, "Cancel")->triggerClick();
    // The click on Cancel is handled later as a message, so the prompt is waited out here and does
    // not stay open beyond the test.
    EXPECT_TRUE (pumpUntil ([] { return findAlert ("Save Preset") == nullptr; }));
}

// A preset of another kind, or one that cannot be read, loads nothing: the browser stays
// open with its choice, and the status says why.
TEST_F (MainWindowSidePanelsTest, APresetThatIsNotAppliedLeavesTheBrowserAsItWas)
{
    auto* pattern = add (NodeCatalogue::pattern);
    auto* generator = add (NodeCatalogue::generator);
    main->getPresetActions().saveNodeAsPreset (*pattern);
    main->getPresetActions().saveNodeAsPreset (*generator);
    const auto patternKind = PresetManager::getNodeTypeName (pattern);
    const auto generatorKind = PresetManager::getNodeTypeName (generator);

    // One refused load: the kind of preset to pick, whether its file is overwritten first, and the
    // beginning of the status expected afterwards.
    struct Case
    {
        const char* label;
        juce::String presetKind;
        bool spoilTheFile;
        juce::String status;
    };
    const Case cases[] = {
        { "another kind", generatorKind, false, "Preset type mismatch  -  select a " + generatorKind + " node" },
        { "unreadable", patternKind, true, "Preset not applied: " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The Pattern's editor is open; the browser over it.
        canvas().selectOnly (canvas().findNodeComponent (pattern));
        ASSERT_NE (host().getPanel(), nullptr);
        // The command is a toggle. The first case leaves the browser open, so running the command
        // again without this check could close it for the second.
        if (mode() != WorkspaceToggles::presetBrowser)
        {
            ASSERT_TRUE (main->getCommands().runCommand ("togglePresets"));
        }
        ASSERT_EQ (mode(), WorkspaceToggles::presetBrowser);

        int row = -1;
        for (size_t i = 0; i < browser().getShownPresets().size(); ++i)
            if (browser().getShownPresets()[i].category == c.presetKind)
                row = (int) i;
        ASSERT_GE (row, 0);
        if (c.spoilTheFile)
        {
            // The file is overwritten after the list was built, so the row is still offered with
            // its kind and the load fails on reading the content, not on the kind.
            ASSERT_TRUE (browser().getShownPresets()[(size_t) row].file.replaceWithText ("not a preset"));
        }
        browser().getList().selectRow (row);
        // The undo position before the load; finding it unchanged afterwards shows that a refused
        // preset adds no undo step.
        const auto steps = main->getUndo().getHistory().getCurrentIndex();

        browser().getLoadButton().triggerClick();
        // Nearly everything checked here should stay as it was, so there is no change to wait for;
        // the queue is emptied once and the state compared.
        flushMessages();
        EXPECT_TRUE (main->getStatus().startsWith (c.status)) << main->getStatus();
        EXPECT_EQ (mode(), WorkspaceToggles::presetBrowser);
        EXPECT_TRUE (browser().isVisible());
        EXPECT_FALSE (host().getViewport().isVisible());
        EXPECT_EQ (browser().getList().getSelectedRow(), row);
        EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps);
    }
}

TEST_F (MainWindowSidePanelsTest, MixerShowsAStripPerConnectedSourceAndItsFaderIsTheChannels)
{
    // An instrument added from the catalogue is cabled into the Mixer.
    auto* synth = add (NodeCatalogue::firstInstrument);
    ASSERT_NE (synth, nullptr);
    ASSERT_EQ (mixer().inputConnections.size(), 1u);
    // The cable's target port is the channel's index, counted from 0. The strip's label counts
    // from 1, so channel 0 reads "1. " followed by the instrument's name.
    const auto channel = mixer().inputConnections.front().targetPort;

    ASSERT_TRUE (main->getCommands().runCommand ("toggleMixer"));
    EXPECT_FALSE (main->getStatus().contains ("not available yet"));
    auto& panel = sides().getMixer();
    EXPECT_EQ (mode(), WorkspaceToggles::mixerPanel);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getHeight(), SidePanels::defaultMixerHeight);
    EXPECT_EQ (panel.getBottom(), transport().getY());
    EXPECT_EQ (canvas().getBottom(), panel.getY());
    ASSERT_EQ (panel.getStrips().size(), 1u);
    auto& strip = *panel.getStrips()[0];
    EXPECT_EQ (strip.getChannel(), channel);
    EXPECT_EQ (strip.getNameLabel().getText(), juce::String (channel + 1) + ". " + synth->name);

    // A drag of the fader as a person makes it: the channel's stored volume follows, one undo step at its end.
    auto& fader = strip.getVolumeFader();
    const auto steps = main->getUndo().getHistory().getCurrentIndex();
    // The synchronous notification runs the fader's listeners before setValue returns, so the
    // volume can be read without pumping messages.
    fader.setValue (-12.0, juce::sendNotificationSync);
    // setValue does not end a drag, so the callback that closes the gesture is called by hand. It
    // is a std::function, and calling one that is empty would throw, hence the check.
    if (fader.onDragEnd)
        fader.onDragEnd();
    EXPECT_FLOAT_EQ (mixer().getChannelState (channel).volumeDb, -12.0f);
    // The value change and the end of the drag count as one step together: from index 3 the
    // history must stand at 4, not 5.
    EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps + 1);

    // A second source cabled in: the mixer follows at its next frame.
    ASSERT_NE (add (NodeCatalogue::firstInstrument), nullptr);
    ASSERT_EQ (mixer().inputConnections.size(), 2u);
    const auto secondChannel = mixer().inputConnections.back().targetPort;
    // Calling the frame by hand brings the strips up to date at once, without waiting for a timer.
    panel.frameTick();
    ASSERT_EQ (panel.getStrips().size(), 2u);
    ASSERT_NE (panel.findStrip (secondChannel), nullptr);

    const ScopedApplicationLook look;
    const auto image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "main-window-mixer");
    const auto& label = panel.findStrip (secondChannel)->getNameLabel();
    const auto labelArea = main->getLocalArea (&label, label.getLocalBounds());
    // The strip's name is compared with the surface colour, not the window background used for the
    // search field, so a bare strip does not count as text.
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (labelArea), KalvoTheme::surface()), 20)
        << "the strip's name is drawn";

    ASSERT_TRUE (main->getCommands().runCommand ("toggleMixer"));
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (canvas().getBottom(), transport().getY());
}

namespace
{
using MixerSelectionMainWindowTest = MainWindowOnDesktopTest;
}

// A click on the Mixer's card shows the mixer in the bottom area, its toolbar switch
// on; the editor open before waits behind it and comes back with its node. A click
// on empty canvas closes the mixer again.
TEST_F (MixerSelectionMainWindowTest, SelectingTheMixerShowsTheMixerAndClearingTheSelectionClosesIt)
{
    auto& sides = main->getSidePanels();
    auto& host = main->getEditorPanelHost();
    auto& mixerPanel = sides.getMixer();
    auto& mixerSwitch = main->getToolbar().getMixerButton();
    const auto& toggles = main->getWorkspace().getToggles();
    auto* pattern = add (NodeCatalogue::pattern, { 300.0f, 150.0f });
    ASSERT_NE (pattern, nullptr);
    // The clicks below go to the cards' places on screen, so both cards must be in view; the
    // messages are then flushed before the cards are looked up.
    ASSERT_TRUE (main->getCommands().runCommand ("zoomToFit"));
    flushMessages();
    auto& patternCard = *canvas().findNodeComponent (pattern);
    auto& mixerCard = *canvas().findNodeComponent (&mixer());

    click (patternCard);
    // Kept for a later comparison: when the Pattern is clicked again, the host must return this
    // same panel object, not a newly made one.
    auto* panel = host.getPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->getNodeId(), pattern->getId());

    click (mixerCard);
    EXPECT_EQ (main->getStatus(), "Selected: " + mixer().name);
    EXPECT_EQ (toggles.getSidePanel(), WorkspaceToggles::mixerPanel);
    EXPECT_TRUE (mixerPanel.isVisible());
    EXPECT_TRUE (mixerSwitch.getToggleState());
    EXPECT_FALSE (host.getViewport().isVisible());
    EXPECT_EQ (mixerPanel.getBottom(), sides.getTransport().getY());
    {
        // The inner block ends the application look before the clicks go on.
        const ScopedApplicationLook look;
        const auto image = main->createComponentSnapshot (main->getLocalBounds());
        savePng (image, "main-window-mixer-selected");
        const auto area = main->getLocalArea (&mixerPanel, mixerPanel.getLocalBounds());
        // More than four full pixel rows of the panel must differ from the background, so a border
        // line alone does not pass.
        EXPECT_GT (countPixelsUnlike (image.getClippedImage (area), KalvoTheme::background()), area.getWidth() * 4)
            << "the mixer is drawn in the bottom area";
    }

    click (patternCard);
    EXPECT_EQ (host.getPanel(), panel) << "the Pattern's editor comes back";
    EXPECT_TRUE (host.getViewport().isVisible());
    EXPECT_FALSE (mixerPanel.isVisible());
    EXPECT_FALSE (mixerSwitch.getToggleState());

    click (mixerCard);
    ASSERT_TRUE (mixerPanel.isVisible());
    // A point of the canvas with nothing on it.
    juce::Point<int> empty;
    // Tries points 20 pixels apart, row by row, until the deepest component under one is the
    // canvas itself, which means that no card lies there. The origin stands for "not found yet"
    // and stops both loops once it is replaced; the scan starts at 20, 20, so a found point is not
    // mistaken for it.
    for (int y = 20; y < canvas().getHeight() && empty.isOrigin(); y += 20)
        for (int x = 20; x < canvas().getWidth() && empty.isOrigin(); x += 20)
            if (const auto at = main->getLocalPoint (&canvas(), juce::Point<int> (x, y));
                main->getComponentAt (at) == &canvas())
                empty = at;
    ASSERT_FALSE (empty.isOrigin()) << "empty canvas somewhere";
    // A whole click in three events: the pointer arrives with no button, the left button goes
    // down, and it is released at the same place, so no drag is made.
    mouse (empty.toFloat(), {});
    mouse (empty.toFloat(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    mouse (empty.toFloat(), {});
    EXPECT_EQ (toggles.getSidePanel(), WorkspaceToggles::none);
    EXPECT_FALSE (mixerPanel.isVisible());
    EXPECT_FALSE (mixerSwitch.getToggleState());
    EXPECT_EQ (canvas().getBottom(), sides.getTransport().getY()) << "the canvas takes the room back";
}
