/*
 * Works the modulation panel through real window events: clicks, drags and key presses go to the
 * window's peer, and the results are read from the modulation matrix, the panel's cards and the
 * undo position. Sources are added from menus, routes are dropped on knobs or added to the matrix
 * directly, and most edits are expected to be one undo step. Menus open and old cards disappear on
 * later message loop turns, so tests wait for them with pumpUntil instead of looking straight
 * away. Where drawing matters, snapshots of the window are compared with theme colours over a
 * known area. Source and card are checked together, since the matrix can be right while the panel
 * still shows something old.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "support/ChildProcessHelpers.h"
#include "ui/look/KalvoTheme.h"
#include "ui/window/EditorPanelHost.h"
#include "ui/editors/NodeEditorPanel.h"
#include "ui/modulation/AutomationSourceCardImpl.h"
#include "ui/modulation/ModulationMatrixPanel.h"
#include "ui/modulation/NodeChooser.h"
#include "ui/modulation/RouteDropTargets.h"
#include "ui/modulation/RoutePillCard.h"
#include "ui/panels/TransportPanel.h"
#include "ui/widgets/ParamKnob.h"
#include "ui/window/SidePanels.h"
#include "ui/song/panels/AutomationLanePanel.h"
#include "ui/widgets/PanelSplitter.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
class MainWindowModulationTest : public MainWindowOnDesktopTest
{
public:
    ModulationMatrixPanel& panel() { return main->getSidePanels().getModulationPanel(); }
    // Asked of the current project on each call and not kept, so a test that loads another project
    // goes on with that project's matrix.
    ModulationMatrix& matrix() { return project().getModulation().getMatrix(); }

    void key (int code, int modifiers)
    {
        // Key presses go to the focused component, so the window takes the focus first; a menu or
        // text box used before could otherwise swallow the shortcut.
        main->grabKeyboardFocus();
        test::pressX11Key (*main->getPeer(), code, juce::ModifierKeys (modifiers));
    }

    void click (juce::Component& target)
    {
        // The peer expects positions in the window's coordinates, so the target's centre is
        // converted from its own.
        const auto at = main->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        // Time moves on 100 ms per click and the release comes 80 ms into it, so timestamps keep
        // rising from one click to the next. The first event, with no button down, moves the mouse
        // over the target before it is pressed.
        time += 100;
        main->getPeer()->handleMouseEvent (mouse, at, {}, 1.0f, 0.0f, time);
        main->getPeer()->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time + 20);
        main->getPeer()->handleMouseEvent (mouse, at, {}, 1.0f, 0.0f, time + 80);
    }

    /** "+ Add", then the menu's first item ("LFO"). */
    void addLfoFromTheMenu()
    {
        // Meant for a panel without cards: the last wait is for exactly one, so a second call on
        // the same project would run out of time.
        click (panel().getAddButton());
        ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; }));
        ASSERT_TRUE (pickPopupMenuItem (0));
        ASSERT_TRUE (pumpUntil ([this] { return panel().getCards().size() == 1; }));
    }

    /** Cards still among the content's children (retired ones go on a later turn). */
    int cardChildren()
    {
        // The panel's list of cards forgets a card at once, but the component may remain a child
        // for a turn. Counting children by type finds such leftovers, which getCards() would not
        // show.
        int n = 0;
        for (auto* child : panel().getContent().getChildren())
            n += dynamic_cast<SourceCardBase*> (child) != nullptr ? 1 : 0;
        return n;
    }

    /** Presses on the component's centre, drags in steps through the peer and releases over the target's centre. */
    void drag (juce::Component& from, juce::Component& onto)
    {
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const auto start = main->getLocalPoint (&from, from.getLocalBounds().getCentre()).toFloat();
        const auto end = main->getLocalPoint (&onto, onto.getLocalBounds().getCentre()).toFloat();
        const auto left = juce::ModifierKeys::leftButtonModifier;
        time += 100;
        main->getPeer()->handleMouseEvent (mouse, start, {}, 1.0f, 0.0f, time);
        // The time is raised inside each call, so every event is 20 ms later than the one before,
        // as a hand would produce them.
        main->getPeer()->handleMouseEvent (mouse, start, left, 1.0f, 0.0f, time += 20);
        // Eight even steps with the button held: from (100, 100) to (180, 260) the first point is
        // (110, 120) and the last is the target itself. Moving in steps lets the drag start and
        // pass over what lies between, which a single jump would not show.
        for (int step = 1; step <= 8; ++step)
            main->getPeer()->handleMouseEvent (mouse, start + (end - start) * (float) step / 8.0f, left, 1.0f, 0.0f,
                                               time += 20);
        main->getPeer()->handleMouseEvent (mouse, end, {}, 1.0f, 0.0f, time += 20);
    }

    /** The first knob of the editor panel that a route can be dropped on. */
    static ParamKnob* findDropKnob (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            // Searches depth first and tests a child before going into it. The knob must be
            // showing, since the mouse has to reach it, and must have a target id, since a knob
            // without one takes no route.
            if (auto* knob = dynamic_cast<ParamKnob*> (child);
                knob != nullptr && knob->isShowing() && RouteDropTargets::getTargetId (*knob).isNotEmpty())
                return knob;
            if (auto* inner = findDropKnob (*child))
                return inner;
        }
        return nullptr;
    }

    // Starts at the present time and only grows, shared by the clicks and drags of one test.
    juce::int64 time = juce::Time::currentTimeMillis();
};

constexpr int humanizeId = 11;
} // namespace

TEST_F (MainWindowModulationTest, TheToggleShowsThePanelAtTheRightAndAnLfoAddedThereIsOneUndoStep)
{
    EXPECT_FALSE (panel().isShowing());
    // Measured while the panel is hidden, as the base for the widths checked after showing it and
    // again after hiding it.
    const auto canvasWidth = canvas().getWidth();

    key ('m', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    ASSERT_TRUE (panel().isShowing());
    EXPECT_FALSE (main->getStatus().contains ("not available yet"));
    EXPECT_EQ (panel().getRight(), main->getWidth());
    EXPECT_EQ (panel().getWidth(), SidePanels::defaultModulationWidth);
    // Canvas, splitter and panel must fill the window without gap or overlap. A canvas of 1000
    // with a panel of 300 and a splitter of 6 ends up 694 wide.
    EXPECT_EQ (canvas().getRight() + SidePanels::splitterWidth, panel().getX());
    EXPECT_EQ (canvas().getWidth(), canvasWidth - SidePanels::defaultModulationWidth - SidePanels::splitterWidth);

    // Read after the panel was shown, so only adding the LFO is counted.
    const auto steps = main->getUndo().getHistory().getCurrentIndex();
    addLfoFromTheMenu();
    ASSERT_EQ (matrix().getSources().size(), 1u);
    EXPECT_EQ (matrix().getSources().front()->name, "LFO");
    EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps + 1) << "one finished edit, one undo step";

    // As a person sees it: the card drawn on the panel.
    const ScopedApplicationLook look;
    auto& card = *panel().getCards().front();
    // Worked out while the card exists and used again after the undo, when there is no card left
    // to ask for its place.
    const auto cardArea = main->getLocalArea (&card, card.getLocalBounds());
    const auto withCard = main->createComponentSnapshot (main->getLocalBounds());
    savePng (withCard, "main-window-modulation-lfo");
    const auto cardPixels = countPixelsUnlike (withCard.getClippedImage (cardArea), KalvoTheme::modPanelBackground());
    // At least an eighth of the area has to differ from the panel's background: for a card of 300
    // by 120 that is more than 4500 of 36000 pixels.
    EXPECT_GT (cardPixels, cardArea.getWidth() * cardArea.getHeight() / 8) << "the card is drawn";

    // Undo takes the LFO away, and its card with it.
    key ('z', juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE (matrix().getSources().empty());
    EXPECT_TRUE (panel().getCards().empty());
    // Waits for the component itself to go, because a card still waiting to be removed could be
    // drawn into the snapshot below.
    ASSERT_TRUE (pumpUntil ([this] { return cardChildren() == 0; }));
    const auto undone = main->createComponentSnapshot (main->getLocalBounds());
    savePng (undone, "main-window-modulation-undone");
    // Compared with the count from before and not with zero, which leaves room for other things
    // the panel draws there. If 20000 pixels differed with the card, fewer than 5000 may differ
    // now.
    EXPECT_LT (countPixelsUnlike (undone.getClippedImage (cardArea), KalvoTheme::modPanelBackground()), cardPixels / 4)
        << "the card's place is panel background again";

    // The same key hides it; the canvas takes the room back.
    key ('m', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE (panel().isShowing());
    EXPECT_EQ (canvas().getWidth(), canvasWidth);
}

TEST_F (MainWindowModulationTest, LoadingAProjectWhileThePanelShowsLeavesNoStaleCard)
{
    // Saved while the project has no source yet, so loading it later must empty the panel.
    const juce::TemporaryFile saved (".klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (saved.getFile()));

    ASSERT_TRUE (main->getCommands().runCommand ("toggleModPanel"));
    addLfoFromTheMenu();
    ASSERT_EQ (matrix().getSources().size(), 1u);

    ASSERT_TRUE (main->getProjectFiles().loadProject (saved.getFile()));
    EXPECT_TRUE (matrix().getSources().empty());
    EXPECT_TRUE (panel().getCards().empty());
    ASSERT_TRUE (pumpUntil ([this] { return cardChildren() == 0; }));

    // A project that has an LFO shows its card after the load.
    addLfoFromTheMenu();
    const juce::TemporaryFile withLfo (".klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (withLfo.getFile()));
    // The project without sources is loaded in between, so the card found at the end can only come
    // from the last load and not be left over from the LFO added by hand.
    ASSERT_TRUE (main->getProjectFiles().loadProject (saved.getFile()));
    ASSERT_TRUE (main->getProjectFiles().loadProject (withLfo.getFile()));
    ASSERT_EQ (panel().getCards().size(), 1u);
    ASSERT_TRUE (pumpUntil ([this] { return cardChildren() == 1; }));
    // The card must point at the source of the project just loaded. A card kept from before could
    // look the same and yet refer to a source that has been destroyed.
    EXPECT_EQ (panel().getCards().front()->getSource(), matrix().getSources().front().get());
}

TEST_F (MainWindowModulationTest, ARouteDraggedOntoAnEditorKnobModulatesThatParameterInOneUndoStep)
{
    auto* node = add (humanizeId);
    ASSERT_NE (node, nullptr);
    // Selecting the node alone brings up its editor in the panel host, which is where the knob to
    // drop on is looked for.
    canvas().selectOnly (canvas().findNodeComponent (node));
    auto* editor = main->getEditorPanelHost().getPanel();
    ASSERT_NE (editor, nullptr);
    key ('m', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    addLfoFromTheMenu();
    ASSERT_TRUE (pumpUntil ([&] { return findDropKnob (*editor) != nullptr; }))
        << "the editor's parameter knobs take dropped routes";
    flushMessages();

    // Looked up again after the flush, so the pointer comes from the layout the drag will meet and
    // not from the one seen during the wait.
    auto* knob = findDropKnob (*editor);
    const auto targetId = RouteDropTargets::getTargetId (*knob);
    // A target id starts with the id of the node it belongs to and a colon. This shows that the
    // knob belongs to the node added above, and the next check that the matrix knows the target.
    EXPECT_TRUE (targetId.startsWith (node->idString + ":")) << targetId;
    ASSERT_TRUE (matrix().getTargetIds().contains (targetId)) << targetId;

    const auto steps = main->getUndo().getHistory().getCurrentIndex();
    drag (panel().getCards().front()->getAddRouteButton(), *knob);
    ASSERT_TRUE (pumpUntil ([this] { return matrix().getRoutes().size() == 1; }));
    EXPECT_EQ (matrix().getRoutes().front().targetId, targetId);
    EXPECT_EQ (matrix().getRoutes().front().sourceId, matrix().getSources().front()->id);
    EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps + 1) << "one undo step";
    savePng (main->createComponentSnapshot (main->getLocalBounds()), "main-window-route-dropped-on-editor-knob");

    key ('z', juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE (matrix().getRoutes().empty());
    // One undo removes the route and leaves the LFO, which was a step of its own.
    EXPECT_EQ (matrix().getSources().size(), 1u);
}

TEST_F (MainWindowModulationTest, AddEndsWithTheTempoDriftMenuAndADriftSourceAddedThereIsOneUndoStep)
{
    key ('m', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    ASSERT_TRUE (panel().isShowing());

    // The menu "+ Add" opens: the source kinds, then the tempo-drift submenu.
    click (panel().getAddButton());
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; }));
    // The open menu is used only to count its items and is then dismissed. Its entries are read
    // below from a menu filled by the same hook, where their texts and actions can be reached.
    const auto shownItems = countPopupMenuItems();
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; }));

    juce::PopupMenu menu;
    menu.addItem (1, "LFO"); // a separator follows items only
    ASSERT_TRUE (panel().onExtendAddMenu != nullptr);
    panel().onExtendAddMenu (menu, panel().getAddButton());
    const juce::PopupMenu* drift = nullptr;
    // Starts at -1 to leave out the "LFO" item put in by hand: that item, the separator and the
    // submenu make three turns, and the count ends at 2.
    int extraItems = -1;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        ++extraItems;
        if (it.getItem().text == "Tempo drift")
            drift = it.getItem().subMenu.get();
    }
    ASSERT_NE (drift, nullptr);
    EXPECT_EQ (extraItems, 2) << "a separator and the submenu";
    EXPECT_GE (shownItems, 11 + extraItems) << "the menu that opened has them after the source kinds";

    // "Add drift source" > "Smooth random": the source, its card and one undo step.
    std::function<void()> addRandom;
    // With true as its second argument the iterator also goes into submenus, which is needed
    // because "Smooth random" sits one level further down.
    for (juce::PopupMenu::MenuItemIterator it (*drift, true); it.next();)
        if (it.getItem().text == "Smooth random")
            addRandom = it.getItem().action;
    ASSERT_TRUE (addRandom != nullptr);
    const auto steps = main->getUndo().getHistory().getCurrentIndex();
    addRandom();
    ASSERT_EQ (matrix().getSources().size(), 1u);
    // Source and tempo route are made together in a single undo step, so the one undo below is
    // enough to take the source away again.
    EXPECT_EQ (matrix().getRoutesForTarget ("global:tempo").size(), 1u);
    EXPECT_EQ (panel().getCards().size(), 1u) << "the panel shows the new source";
    EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps + 1);

    key ('z', juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE (matrix().getSources().empty());
}

TEST_F (MainWindowModulationTest, AnAutomationCardsLaneShowsTheArrangementsSectionsThePlayheadAndRecording)
{
    // At least one beat, so the positions calculated from it cannot all fall together at zero.
    const auto bar = (double) std::max (project().getBeatsPerBar(), 1);
    auto& arrangement = project().getArrangement();
    for (const auto* name : { "Intro", "Verse" })
    {
        ArrangementSection section;
        section.id = juce::Uuid();
        section.name = name;
        section.lengthBars = 8;
        arrangement.addSection (section);
    }
    arrangement.enabled = true;
    auto* source = matrix().addAutomationSource ("Filter ride");
    source->addBreakpoint (2.0, 0.5f);
    // In a bar of four beats this is beat 49, inside "Verse", which runs from 32 to 64. It lies
    // away from the section line at 32 and from the empty column checked at 42, so the playhead
    // disturbs neither.
    project().getClock().setPosition (12.0 * bar + 1.0);

    ASSERT_TRUE (main->getCommands().runCommand ("toggleModPanel"));
    // The source was added to the matrix directly and not through the panel, so the panel is told
    // to build its card.
    panel().refresh();
    ASSERT_EQ (panel().getCards().size(), 1u);
    auto* card = dynamic_cast<AutomationSourceCardImpl*> (panel().getCards().front().get());
    ASSERT_NE (card, nullptr);
    auto& lane = *card->getLaneEditor();
    ASSERT_TRUE (lane.isShowing());
    EXPECT_EQ (lane.getProject(), &project());
    EXPECT_DOUBLE_EQ (lane.getContentLength(), 16.0 * bar) << "the arrangement's length";
    const auto markers = lane.getSectionMarkers();
    ASSERT_EQ (markers.size(), 2u);
    EXPECT_EQ (markers[1].name, "Verse");
    EXPECT_DOUBLE_EQ (markers[1].beat, 8.0 * bar);

    const ScopedApplicationLook look;
    const auto plot = lane.getPlotBounds();
    const auto plotBackground = KalvoTheme::surface().darker (0.2f);
    // Cuts a strip one pixel wide out of the snapshot at a beat. It starts 16 pixels below the top
    // of the plot, under the section names, and ends 4 pixels above the bottom. The beat's x is
    // rounded so that the strip falls on the drawn line and not beside it.
    auto column = [&] (const juce::Image& image, double beat)
    {
        const auto x = main->getLocalPoint (&lane, juce::Point<float> (std::round (lane.beatToX (beat)), 0.0f)).x;
        const auto top = main->getLocalPoint (&lane, plot.getTopLeft()).y;
        return image.getClippedImage (
            juce::Rectangle<float> (x, top + 16.0f, 1.0f, plot.getHeight() - 20.0f).toNearestInt());
    };
    // Reads one pixel on the playhead, 6 pixels above the bottom of the plot. It asks for the
    // current beat on each call, so it follows the playhead.
    auto playheadPixel = [&] (const juce::Image& image)
    {
        const auto at =
            main->getLocalPoint (&lane, juce::Point<float> (std::round (lane.beatToX (project().getCurrentBeat())),
                                                            plot.getBottom() - 6.0f));
        return image.getPixelAt ((int) at.x, (int) at.y);
    };

    auto image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "main-window-automation-lane");
    // Bars start on the 4-beat grid: the dashes show over its line.
    const auto markerColumn = column (image, 8.0 * bar);
    // Counted against the colour of the grid line and not the background, since the grid shows
    // through the gaps. On a strip 100 pixels high, 26 to 74 of them must differ: fewer would be
    // no line, more would be a solid one.
    const auto dashed = countPixelsUnlike (markerColumn, KalvoTheme::surface().brighter (0.1f));
    EXPECT_GT (dashed, markerColumn.getHeight() / 4) << "the section's dashed line";
    EXPECT_LT (dashed, markerColumn.getHeight() * 3 / 4) << "dashes, not a solid line";
    // Two bars into "Verse" plus two beats, which in a bar of four is beat 42 and so off the
    // 4-beat grid. Up to three pixels may still differ.
    EXPECT_LE (countPixelsUnlike (column (image, 10.0 * bar + 2.0), plotBackground), 3) << "no line between sections";
    const auto label = main->getLocalArea (
        &lane,
        juce::Rectangle<float> (lane.beatToX (8.0 * bar) + 3.0f, plot.getY() + 1.0f, 24.0f, 12.0f).toNearestInt());
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (label), plotBackground), 8) << "the section's name";
    EXPECT_EQ (playheadPixel (image), KalvoTheme::playhead());

    // Recording started elsewhere: the "Rec" button follows and the playhead turns to the record colour.
    source->beginRecording();
    ASSERT_TRUE (pumpUntil ([&] { return lane.getRecordButton().getToggleState(); }));
    image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "main-window-automation-lane-recording");
    EXPECT_EQ (playheadPixel (image), KalvoTheme::record());
    source->endRecording();
    ASSERT_TRUE (pumpUntil ([&] { return ! lane.getRecordButton().getToggleState(); }));

    // A longer arrangement lengthens the lane on the next tick.
    ArrangementSection outro;
    outro.id = juce::Uuid();
    outro.name = "Outro";
    outro.lengthBars = 16;
    arrangement.addSection (outro);
    // 8, 8 and 16 bars make 32. Nobody calls refresh() here: the lane has to notice the new length
    // by itself. Comparing the doubles exactly works because they are small whole numbers.
    ASSERT_TRUE (pumpUntil ([&] { return lane.getContentLength() == 32.0 * bar; }));
}

// "+ Route" opens at its card, names each node as its card does, and a long submenu of
// parameters stays inside the window.
TEST_F (MainWindowModulationTest, TheRouteMenuOpensAtItsCardWithTheCardsNamesAndStaysInTheWindow)
{
    auto* dromko = add (904);
    auto* rhythm = add (NodeCatalogue::rhythm);
    ASSERT_NE (dromko, nullptr);
    ASSERT_NE (rhythm, nullptr);
    // Set before the panel and its menu are opened, so that the menu has to use the shown name and
    // not the one the node was created with.
    rhythm->displayName = "Plywood Groove";
    key ('m', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    ASSERT_TRUE (panel().isShowing());
    addLfoFromTheMenu();

    const auto menusInWindow = [this]
    {
        std::vector<juce::Component*> menus;
        // Looks only among the window's own children, so a menu opened as a separate desktop
        // window is not found and the wait fails. The list is made anew on each call, because
        // menus come and go.
        for (auto* child : main->getChildren())
            if (child->getName() == "menu" && child->isVisible())
                menus.push_back (child);
        return menus;
    };

    // The menu opens at the card whose "+ Route" was clicked.
    auto& card = *panel().getCards().front();
    click (card.getAddRouteButton());
    ASSERT_TRUE (pumpUntil ([&] { return menusInWindow().size() == 1; })) << "the menu opens inside the window";
    auto* menu = menusInWindow().front();
    const auto cardArea = main->getLocalArea (&card, card.getLocalBounds());
    const auto menuArea = menu->getBounds();
    // The menu may open below the card or above it, whichever has room, with less than 24 pixels
    // between the two. With the card's bottom at 300, a menu starting at 310 passes and one at 330
    // does not, unless it ends near the card's top.
    EXPECT_TRUE (std::abs (menuArea.getY() - cardArea.getBottom()) < 24
                 || std::abs (menuArea.getBottom() - cardArea.getY()) < 24)
        << menuArea.toString() << " at " << cardArea.toString();
    EXPECT_TRUE (menuArea.getHorizontalRange().intersects (cardArea.getHorizontalRange()))
        << menuArea.toString() << " beside " << cardArea.toString();

    // The groups are the cards' names.
    juce::StringArray ids;
    juce::StringArray groups;
    const auto targetMenu = panel().buildTargetMenu (ids);
    for (juce::PopupMenu::MenuItemIterator it (targetMenu); it.next();)
        groups.add (it.getItem().text);
    // StringArray::contains() compares whole strings, so "Dromko 1" does not count as "Dromko".
    // That is what makes the last of these checks useful: the bare name must not be offered.
    EXPECT_TRUE (groups.contains ("Dromko 1")) << groups.joinIntoString (" | ");
    EXPECT_TRUE (groups.contains ("Plywood Groove")) << groups.joinIntoString (" | ");
    EXPECT_FALSE (groups.contains ("Dromko")) << groups.joinIntoString (" | ");

    // The last group's submenu, opened with the keys, lies inside the window.
    for (int i = 0; i < groups.size(); ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // The index is tested before it is lowered, so the body runs one time fewer than there are
    // groups. With five groups that is four presses, the steps from the first group to the fifth.
    for (int i = groups.size() - 1; i-- > 0;)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    ASSERT_TRUE (pumpUntil ([&] { return menusInWindow().size() == 2; })) << "no submenu opened";
    savePng (main->createComponentSnapshot (main->getLocalBounds()), "main-window-route-submenu");
    // Checks the first menu as well as its submenu, as opening the second could have moved either.
    for (auto* shown : menusInWindow())
        EXPECT_TRUE (main->getLocalBounds().contains (shown->getBounds())) << shown->getBounds().toString();
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (MainWindowModulationTest, ACtrlClickOnARoutesDepthArcSetsItsDepthToZero)
{
    auto* node = add (humanizeId);
    ASSERT_NE (node, nullptr);
    key ('m', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    addLfoFromTheMenu();
    juce::String targetId;
    for (const auto& id : matrix().getTargetIds())
        if (id.startsWith (node->idString + ":"))
            targetId = id;
    // Any parameter of the node will do, and the loop above keeps the last one it finds. An empty
    // id would mean that the node offers nothing to modulate.
    ASSERT_TRUE (targetId.isNotEmpty());
    matrix().addRoute (matrix().getSources().front()->id, targetId, 0.6f);
    // The route went straight into the matrix, so the side panel is refreshed to show its pill.
    main->getSidePanels().refreshModulation (false);

    RoutePillCard* pill = nullptr;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            // Searched again on each turn, since the cards may be rebuilt while waiting and a pill
            // found earlier might be gone. The pointer is used only once its arc is showing.
            const auto pills = findAllInside<RoutePillCard> (panel());
            pill = pills.empty() ? nullptr : pills.front();
            return pill != nullptr && pill->getDepthArc().isShowing();
        }));
    auto& arc = pill->getDepthArc();
    ASSERT_FLOAT_EQ (arc.getValue(), 0.6f);
    runUiFrames(); // the window's mouse events reach the reset listener
    const ScopedApplicationLook look;
    const auto area = main->getLocalArea (&arc, arc.getLocalBounds());
    const auto before = main->createComponentSnapshot (area);

    // The fixture's own click() takes no modifiers and hides the base class's function of the same
    // name, so the base version has to be named in full.
    MainWindowOnDesktopTest::click (arc, juce::ModifierKeys::ctrlModifier);
    EXPECT_FLOAT_EQ (arc.getValue(), 0.0f);
    EXPECT_FLOAT_EQ (matrix().getRoutes().front().depth, 0.0f) << "the route's depth, not only the arc";
    savePng (main->createComponentSnapshot (main->getLocalBounds()), "main-window-depth-arc-reset");

    // The value's arc is gone from around the knob: only the track and the dot are left.
    const auto after = main->createComponentSnapshot (area);
    int changed = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
        {
            const auto p = before.getPixelAt (x, y), q = after.getPixelAt (x, y);
            // Counts a pixel when its blue and green together moved by more than 60. Changes of
            // 140 and 90 count, while 20 and 15, such as a slightly different edge, do not. The
            // channels are widened to int before subtracting, so a darker pixel gives a negative
            // difference and not a wrapped one.
            changed += std::abs (p.getBlue() - q.getBlue()) + std::abs (p.getGreen() - q.getGreen()) > 60 ? 1 : 0;
        }
    EXPECT_GT (changed, 20);
}

TEST_F (MainWindowModulationTest, ADriftSourceAddedFromTheTempoMenuOpensThePanelOnItsCard)
{
    ASSERT_FALSE (panel().isShowing());
    auto& tempo = main->getSidePanels().getTransport().getTempoLabel();
    // Read before the menu opens, so the step checked at the end covers the whole gesture. Opening
    // the panel must not add a step of its own.
    const auto steps = main->getUndo().getHistory().getCurrentIndex();

    // A right click on the tempo: "Add drift source" > "Slow LFO", with the menu's keys.
    const auto at = main->getLocalPoint (&tempo, tempo.getLocalBounds().getCentre()).toFloat();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    time += 100;
    // Sent by hand because the fixture's click() presses the left button. The order is the same:
    // move there, press, release.
    main->getPeer()->handleMouseEvent (mouse, at, {}, 1.0f, 0.0f, time);
    main->getPeer()->handleMouseEvent (mouse, at, right, 1.0f, 0.0f, time + 20);
    main->getPeer()->handleMouseEvent (mouse, at, {}, 1.0f, 0.0f, time + 80);
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << "no tempo menu";
    auto* menu = findPopupMenuWindow();
    // Two presses down reach the second entry that can be chosen, and the right key opens its
    // submenu.
    for (const auto k : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::rightKey })
        menu->keyPressed (juce::KeyPress (k));
    // Waits until the menu window that is found is another one than the first. Checking only for
    // some menu would succeed at once with the one already open.
    ASSERT_TRUE (pumpUntil ([menu] { return findPopupMenuWindow() != menu; })) << "no drift source submenu";
    findPopupMenuWindow()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); // its first: "Slow LFO"

    ASSERT_TRUE (pumpUntil ([this] { return panel().isShowing(); })) << "the panel opens";
    ASSERT_EQ (matrix().getSources().size(), 1u);
    EXPECT_EQ (matrix().getRoutesForTarget ("global:tempo").size(), 1u);
    ASSERT_EQ (panel().getCards().size(), 1u) << "on the new source's card";
    // The toolbar's button must follow, although the panel was opened from the tempo menu and not
    // by that button.
    EXPECT_TRUE (main->getToolbar().getModMatrixButton().getToggleState());
    EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps + 1) << "one undo step";

    const ScopedApplicationLook look;
    const auto image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "main-window-tempo-drift-source-added");
    auto& card = *panel().getCards().front();
    const auto cardArea = main->getLocalArea (&card, card.getLocalBounds());
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (cardArea), KalvoTheme::background()), cardArea.getWidth())
        << "the card is drawn";
}

// An envelope follower follows the level of a plug-in's own track: an instrument taken off
// the Mixer, which lets its track go, is not offered.
TEST_F (MainWindowModulationTest, AFollowerOffersThePlugInsThatHaveATrackToFollow)
{
    auto* heard = add (NodeCatalogue::firstInstrument, { 200.0f, 200.0f });
    // Placed 300 pixels below the first, so the two nodes and their cables stay apart and the
    // right click below can hit one cable alone.
    auto* unheard = add (NodeCatalogue::firstInstrument, { 200.0f, 500.0f });
    ASSERT_NE (heard, nullptr);
    ASSERT_NE (unheard, nullptr);
    canvas().clearSelection(); // the whole graph in view
    canvas().zoomToFit();
    ConnectionComponent* toMixer = nullptr;
    // Finds the cable by the node it starts from, as both instruments have one. Cables without a
    // source component are passed over.
    for (const auto& cable : canvas().getCables())
        if (cable->getSource() != nullptr && cable->getSource()->getNode() == unheard)
            toMixer = cable.get();
    ASSERT_NE (toMixer, nullptr);
    // The middle of the cable is given in the cable's own coordinates, so the cable's position is
    // added to reach the canvas, and the result is converted to the window. A right click there
    // removes the cable.
    rightClickAt (main->getLocalPoint (&canvas(), toMixer->getPosition().toFloat() + toMixer->pointAlongCable (0.5f)));
    ASSERT_TRUE (unheard->outputConnections.empty()) << "the cable to the Mixer went";
    // Both halves are needed: one instrument has lost its track and the other has kept it.
    // Otherwise the list below could come out right for the wrong reason.
    ASSERT_EQ (unheard->asPluginNode()->getTrack(), nullptr);
    ASSERT_NE (heard->asPluginNode()->getTrack(), nullptr);

    ASSERT_TRUE (main->getCommands().runCommand ("toggleModPanel"));
    click (panel().getAddButton());
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; }));
    ASSERT_TRUE (pickPopupMenuItemNamed ("Envelope Follower"));
    ASSERT_TRUE (pumpUntil ([this] { return panel().getCards().size() == 1; }));

    const auto choosers = findAllInside<NodeChooser> (*panel().getCards().front());
    ASSERT_EQ (choosers.size(), 1u);
    juce::StringArray offered;
    for (int i = 0; i < choosers.front()->getNumItems(); ++i)
        offered.add (choosers.front()->getItemText (i));
    // Compares the whole list, in order. Even if both instruments had the same name, offering the
    // second would make three entries and fail.
    EXPECT_EQ (offered, juce::StringArray ("(none)", heard->name));
}
