#include "MainWindowTestSupport.h"

#include "ui/canvas/NodeCanvasZoomPill.h"
#include "ui/keys/ComputerKeyboardStrip.h"
#include "ui/editors/instruments/InstrumentEditorPanel.h"
#include "ui/window/EditorPanelHost.h"
#include "ui/window/SidePanels.h"
#include "ui/widgets/InstrumentPortraitPreferences.h"
#include "ui/look/KalvoTheme.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int quadrelId = 900;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;

class MainWindowLayoutTest : public MainWindowOnDesktopTest
{
public:
    ScopedApplicationLook look;

    /** The card's bounds in the main component. */
    juce::Rectangle<int> shownBounds (NodeComponent& card)
    {
        return main->getLocalArea (&canvas(), card.getBoundsInParent());
    }
};
} // namespace

// An instrument clicked near the bottom of the canvas opens its editor below; with the
// modulation panel open beside, the canvas keeps its 180 pixels and the card stays in view.
TEST_F (MainWindowLayoutTest, AClickedCardStaysInViewAboveItsEditorAndClearOfTheZoomPill)
{
    key ('m', ctrl | shift); // the modulation panel
    ASSERT_TRUE (main->getSidePanels().isModulationPanelShown());

    auto* synth = add (quadrelId);
    ASSERT_NE (synth, nullptr);
    canvas().clearSelection();
    flushMessages();
    ASSERT_FALSE (main->getEditorPanelHost().getViewport().isVisible());

    // The card near the bottom of the canvas, where the editor will open.
    auto& card = *canvas().findNodeComponent (synth);
    const auto canvasArea = canvas().getBounds();
    canvas().setView ({ 200.0f - synth->posX, (float) canvasArea.getHeight() - 230.0f - synth->posY }, 1.0f);
    flushMessages();
    ASSERT_TRUE (canvasArea.contains (shownBounds (card)));

    click (card);
    ASSERT_TRUE (main->getEditorPanelHost().getViewport().isVisible()) << "the editor opened";
    ASSERT_EQ (canvas().getPrimarySelection(), &card);

    const auto& editor = main->getEditorPanelHost().getViewport();
    const auto area = canvas().getHeight() + editor.getHeight();
    EXPECT_GE (canvas().getHeight(), std::min (area, EditorPanelHost::roomAboveViewport))
        << "canvas " << canvas().getHeight() << " of " << area;

    const auto shown = shownBounds (card);
    EXPECT_TRUE (canvas().getBounds().contains (shown))
        << shown.toString() << " in " << canvas().getBounds().toString();
    EXPECT_FALSE (shown.intersects (main->getLocalArea (&canvas(), canvas().getZoomPill().getBounds())))
        << "under the zoom pill";

    // What a person sees there is the card, not the editor or the empty canvas.
    const auto image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "main-window-selected-card-beside-editor");
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (shown), KalvoTheme::background()),
               shown.getWidth() * shown.getHeight() / 2);
}

// The menu bar takes a third of a narrow strip, and the tabs share what it leaves; the
// computer keyboard's row holds the octave controls at its left and the keys beside them.
TEST_F (MainWindowLayoutTest, TheTopStripAndTheQwertyRowAtANarrowAndAWideWidth)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        int width;
        R menuBar, canvasTab, songTab, performanceTab;
    };
    const Case cases[] = {
        // 400: the menu 133 wide, 259 left for the tabs after the 8 at the right end.
        { 400, { 0, 4, 133, 24 }, { 133, 0, 86, 32 }, { 219, 0, 86, 32 }, { 305, 0, 87, 32 } },
        { 1400, { 0, 4, 260, 24 }, { 1080, 0, 100, 32 }, { 1180, 0, 100, 32 }, { 1280, 0, 112, 32 } },
    };

    main->getCommands().runCommand ("toggleQwerty");
    auto* strip = main->getLiveInput().getKeyboardStrip();
    ASSERT_NE (strip, nullptr);
    auto& workspace = main->getWorkspace();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        main->setSize (c.width, 900);
        EXPECT_EQ (main->getMenuBar().getBounds(), c.menuBar);
        EXPECT_EQ (workspace.getCanvasTab().getBounds(), c.canvasTab);
        EXPECT_EQ (workspace.getSongTab().getBounds(), c.songTab);
        EXPECT_EQ (workspace.getPerformanceTab().getBounds(), c.performanceTab);

        // The row is 48 high: "-" and "+" 24 x 44 in slots of 28, the octave label 24 between them.
        EXPECT_EQ (strip->getBounds(), R (0, 900 - 48, c.width, 48));
        EXPECT_EQ (strip->getOctaveDownButton().getBounds(), R (2, 2, 24, 44));
        EXPECT_EQ (strip->getOctaveLabel().getBounds(), R (28, 0, 24, 48));
        EXPECT_EQ (strip->getOctaveUpButton().getBounds(), R (54, 2, 24, 44));
        EXPECT_EQ (strip->getKeyboard().getBounds(), R (80, 0, c.width - 80, 48));
    }

    // At 400 the menu bar covers nothing of the tabs: they look the same with it hidden.
    main->setSize (400, 900);
    const auto strip400 = [this] { return main->createComponentSnapshot ({ 0, 0, 400, 32 }); };
    const auto withMenu = strip400();
    savePng (withMenu, "main-window-top-strip-400");
    main->getMenuBar().setVisible (false);
    const auto withoutMenu = strip400();
    main->getMenuBar().setVisible (true);

    const auto tabs = workspace.getCanvasTab().getBounds().getUnion (workspace.getPerformanceTab().getBounds());
    int differing = 0;
    for (int y = tabs.getY(); y < tabs.getBottom(); ++y)
        for (int x = tabs.getX(); x < tabs.getRight(); ++x)
            differing += withMenu.getPixelAt (x, y) != withoutMenu.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0) << "the menu bar draws over the tabs";
    EXPECT_GT (
        countPixelsUnlike (withMenu.getClippedImage (workspace.getCanvasTab().getBounds()), KalvoTheme::surface()), 40)
        << "the Canvas tab is drawn";
    EXPECT_GT (countPixelsUnlike (withMenu.getClippedImage (main->getMenuBar().getBounds()), KalvoTheme::surface()), 40)
        << "and the menu beside it";

    // The octave controls as they are drawn: the label's "C3" between the buttons.
    const auto row = main->createComponentSnapshot (strip->getBounds().withWidth (80));
    savePng (row, "main-window-qwerty-octave-controls");
    const auto label = row.getClippedImage (strip->getOctaveLabel().getBounds());
    EXPECT_GT (countPixelsUnlike (label, label.getPixelAt (0, 0)), 15) << "the octave is written";
}

// Hiding an instrument's portrait with its close button, or bringing it back as the View
// menu does, lays the window out again: the editor's area follows the panel's height.
TEST_F (MainWindowLayoutTest, TheEditorAreaFollowsAPortraitHiddenOrBroughtBack)
{
    auto preferences = InstrumentPortraitPreferences::instance();
    ASSERT_TRUE (preferences->isVisible ("tabora"));
    main->setSize (1400, 1000); // room for the whole panel, with and without its portrait
    auto* synth = add (NodeCatalogue::firstInstrument + 2);
    ASSERT_NE (synth, nullptr);
    canvas().selectOnly (canvas().findNodeComponent (synth));
    auto* panel = dynamic_cast<InstrumentEditorPanel*> (main->getEditorPanelHost().getPanel());
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->getPortrait().isVisible());
    auto& viewport = main->getEditorPanelHost().getViewport();
    const auto area = canvas().getHeight() + viewport.getHeight();
    const auto fits = [&] { return viewport.getHeight() == panel->getPreferredHeight(); };
    ASSERT_LT (panel->getPreferredHeight(), area - EditorPanelHost::roomAboveViewport);
    ASSERT_TRUE (fits());
    const auto withPortrait = panel->getPreferredHeight();

    // The pointer over the picture shows the close button; a click on it.
    auto& close = panel->getPortrait().getCloseButton();
    mouse (centreOf (panel->getPortrait()), {});
    click (close);
    ASSERT_FALSE (preferences->isVisible ("tabora"));
    ASSERT_TRUE (pumpUntil ([&] { return ! panel->getPortrait().isVisible(); })) << "the portrait went";
    EXPECT_NE (panel->getPreferredHeight(), withPortrait);
    EXPECT_TRUE (fits()) << viewport.getHeight() << " for " << panel->getPreferredHeight();
    EXPECT_EQ (panel->getHeight(), panel->getPreferredHeight());

    preferences->setVisible ("tabora", true);
    ASSERT_TRUE (pumpUntil ([&] { return panel->getPortrait().isVisible(); })) << "the portrait came back";
    EXPECT_EQ (panel->getPreferredHeight(), withPortrait);
    EXPECT_TRUE (fits()) << viewport.getHeight() << " for " << panel->getPreferredHeight();
}
