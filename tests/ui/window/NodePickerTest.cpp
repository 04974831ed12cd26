/*
 * Drives the node palette from the keyboard while the mastering view hides the canvas, and checks
 * that the node found ends up visible. The steps depend on each other: the shortcut opens the
 * palette, the search box must gain focus before the name is typed, and the palette must have
 * closed before the canvas is measured. The result is checked twice, by the card's position and by
 * the pixels drawn there.
 */
#include "MainWindowTestSupport.h"

#include "ui/look/KalvoTheme.h"
#include "ui/main/NodePalette.h"
#include "ui/panels/MixerPanel.h"
#include "ui/window/SidePanels.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
class NodePickerMainWindowTest : public MainWindowOnDesktopTest
{
public:
    // A failed assertion leaves the test early, so the palette may still be open here. The
    // modifier keys are static state in JUCE and would carry over into the next test.
    void TearDown() override
    {
        if (auto* palette = main->getNodePicker().findOpenPalette())
            palette->close();
        juce::ModifierKeys::currentModifiers = {};
    }

    MixerPanel& mixerPanel() { return main->getSidePanels().getMixer(); }
};
} // namespace

// The mastering view covers the canvas; the palette opened over it hides it
// first, so that the node "Find" frames is one the user can see.
TEST_F (NodePickerMainWindowTest, FindOverTheMasteringViewFramesTheNodeOnAVisibleCanvas)
{
    auto* pattern = add (NodeCatalogue::pattern, { 2400.0f, 1600.0f });
    ASSERT_NE (pattern, nullptr);
    ASSERT_TRUE (main->getCommands().runCommand ("toggleMixer"));
    click (mixerPanel().getMasteringButton());
    ASSERT_TRUE (mixerPanel().isMasteringVisible());
    ASSERT_LT (canvas().getHeight(), 40) << "the mastering view takes the canvas's place";

    key ('f', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    ASSERT_TRUE (pumpUntil ([this] { return main->getNodePicker().findOpenPalette() != nullptr; }));
    EXPECT_FALSE (mixerPanel().isMasteringVisible());
    EXPECT_FALSE (mixerPanel().getMasteringButton().getToggleState());
    EXPECT_GT (canvas().getHeight(), 200) << "the canvas is back";

    auto& search = main->getNodePicker().findOpenPalette()->getSearchBox();
    // The keys below go in through the window's peer, which passes them to the focused component;
    // typed too early, they would miss the search box.
    ASSERT_TRUE (pumpUntil ([&search] { return search.hasKeyboardFocus (false); }));
    for (const auto c : pattern->name)
        main->getPeer()->handleKeyPress (juce::KeyPress (c, 0, c));
    key (juce::KeyPress::returnKey);
    ASSERT_TRUE (pumpUntil ([this] { return main->getNodePicker().findOpenPalette() == nullptr; }));
    flushMessages();

    auto* card = canvas().findNodeComponent (pattern);
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (canvas().getPrimarySelection(), card);

    const auto image = main->createComponentSnapshot (main->getLocalBounds());
    savePng (image, "palette-find-over-mastering");
    // Converted to the main component's coordinates, which the snapshot uses too, so one rectangle
    // serves both the position check and the crop.
    const auto area = main->getLocalArea (card, card->getLocalBounds());
    ASSERT_TRUE (canvas().getBounds().contains (area)) << "the found node is framed on the canvas";
    // Asks for more differing pixels than four full rows of the card: for a card 150 wide, more
    // than 600.
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (area), KalvoTheme::background()), area.getWidth() * 4)
        << "and drawn where the user sees it";
}
