#include "MainWindowTestSupport.h"

#include "ui/canvas/NodeCanvasZoomPill.h"
#include "ui/keys/ComputerKeyboardStrip.h"
#include "ui/window/SidePanels.h"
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
// modulation panel open beside, the canvas keeps its share and the card stays in view.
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
    EXPECT_GE (canvas().getHeight(), (int) (0.4f * (float) area))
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
