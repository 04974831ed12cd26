/*
 * Checks where the editor puts its parts, which of them it drops when space runs short, and
 * whether they can be read in each theme. Exact rectangles are compared at chosen sizes, while the
 * theme tests render the editor into an image and measure pixels. Those tests share one order: set
 * the theme, refresh the colours, notify the components, resize, click, flush the messages, run a
 * frame, then take the snapshot. The theme is global, so each of them puts dark back at its end.
 */
#include "MasteringEditorTestSupport.h"

#include "UiTestHelpers.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/KalvoLookAndFeel.h"

using namespace kalvo;
using namespace kalvo::mastering;
using namespace kalvo::mastering::test;
using kalvo::test::countPixelsUnlike;
using kalvo::test::savePng;
using kalvo::test::ScopedApplicationLook;

TEST_F (EditorFixture, AThousandByEightHundredEditorPlacesTheHeaderTabsAndTiles)
{
    editor->setSize (1000, 800);
    auto& i = impl();
    EXPECT_EQ (i.titleLabel.getBounds(), juce::Rectangle<int> (16, 10, 138, 32));
    EXPECT_EQ (i.bypassButton.getX(), 16 + 138);
    // The title ends at 154, where the bypass button starts with no gap. That button is 146 wide
    // and 12 px follow it, which gives 312.
    EXPECT_EQ (i.deepButton.getX(), 16 + 138 + 146 + 12);
    EXPECT_EQ (i.openButton.getBounds(), juce::Rectangle<int> (1000 - 16 - 148, 7, 148, 38));
    EXPECT_EQ (i.tabRowLine, juce::Rectangle<int> (16, 10 + 76, 968, 36));
    EXPECT_EQ (i.tabs[1]->getBounds(), juce::Rectangle<int> (16 + 114 + 2, 86, 110, 36));
    EXPECT_EQ (i.tiles[0].getBounds(), juce::Rectangle<int> (16, 86 + 36 + 10, 138, 52));
    // Seven tiles of 138 px make only 966, so the 2 px left over have to be spread along the row
    // for the last tile to end flush at 984.
    EXPECT_EQ (i.tiles[6].getRight(), 16 + 968);
    EXPECT_TRUE (i.meterStrip.isVisible());
    EXPECT_TRUE (i.eqVisual.isVisible());
    EXPECT_FALSE (i.maximizerVisual.isVisible());

    // The body below the module row: 800 - 10 - 26 - (76 + 36 + 10 + 52 + 6 + 34) - 10 = 540; the deck takes 202.
    EXPECT_EQ (i.deckViewport.getHeight(), 202);
    // The visual gets what the deck leaves, less a 6 px gap: 332 px.
    EXPECT_EQ (i.eqVisual.getHeight(), 540 - 202 - 6);
}

TEST_F (EditorFixture, NarrowAndCompactEditorsMoveTheTogglesAndDropWhatDoesNotFit)
{
    struct Case
    {
        int width, height;
        int headerHeight, tabHeight, tileHeight;
        bool togglesOnSecondRow, meters, trim;
    };
    // Height and width act separately. 560 px of height shrinks the tabs and tiles, while 590 px
    // of width moves the toggles to a second row, which makes the header 112 px at either height.
    // The meters go first as the width falls; the trim is still there at 590 and gone at 330.
    for (const auto& c :
         { Case { 1000, 800, 76, 36, 52, false, true, true }, Case { 1000, 560, 70, 28, 42, false, true, true },
           Case { 590, 800, 112, 36, 52, true, false, true }, Case { 330, 560, 112, 28, 42, true, false, false } })
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor->setSize (c.width, c.height);
        auto& i = impl();
        // The outer margin above the header also shrinks in a low editor, so the tab row sits at 8
        // + 70 = 78 for 1000 x 560 and at 86 for 1000 x 800.
        const auto top = c.height < 600 ? 8 : 10;
        EXPECT_EQ (i.tabRowLine.getY(), top + c.headerHeight);
        EXPECT_EQ (i.tabRowLine.getHeight(), c.tabHeight);
        EXPECT_EQ (i.tiles[0].getHeight(), c.tileHeight);
        EXPECT_EQ (i.bypassButton.getY() > i.titleLabel.getY(), c.togglesOnSecondRow);
        EXPECT_EQ (i.meterStrip.isVisible(), c.meters);
        EXPECT_EQ (i.trimSlider.isVisible(), c.trim);
        EXPECT_EQ (i.trimLabel.isVisible(), c.trim);
    }
}

namespace
{
/** The visible children that show text, in the editor's coordinates. */
std::vector<std::pair<juce::String, juce::Rectangle<int>>> textBoxes (juce::Component& editor, juce::Component& parent)
{
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> boxes;
    for (auto* c : parent.getChildren())
    {
        // Hidden or empty components keep whatever bounds they last had, which would be reported
        // as false overlaps.
        if (! c->isVisible() || c->getBounds().isEmpty())
            continue;
        juce::String text;
        if (auto* b = dynamic_cast<juce::Button*> (c))
            text = b->getButtonText().isNotEmpty() ? b->getButtonText() : juce::String ("tile");
        else if (auto* l = dynamic_cast<juce::Label*> (c))
            text = l->getText();
        else if (dynamic_cast<juce::ComboBox*> (c) != nullptr || dynamic_cast<juce::Slider*> (c) != nullptr)
            text = c->getName() + "box";
        if (text.isNotEmpty())
            boxes.push_back ({ text, editor.getLocalArea (&parent, c->getBounds()) });
    }
    return boxes;
}

// Compares each pair once. Rectangles that merely touch do not intersect, so the title ending at x
// 154 and the button starting there pass.
void expectNoOverlap (const std::vector<std::pair<juce::String, juce::Rectangle<int>>>& boxes)
{
    for (size_t a = 0; a < boxes.size(); ++a)
        for (size_t b = a + 1; b < boxes.size(); ++b)
            EXPECT_FALSE (boxes[a].second.intersects (boxes[b].second))
                << boxes[a].first << " " << boxes[a].second.toString() << " overlaps " << boxes[b].first << " "
                << boxes[b].second.toString();
}
} // namespace

TEST_F (EditorFixture, TheEditorPaintsInEveryThemeAtTheCompactAndNarrowSizesWithoutOverlappingText)
{
    ScopedApplicationLook look;
    editor->sendLookAndFeelChange();
    struct Size
    {
        int width, height;
        const char* name;
    };
    for (const auto theme : { KalvoTheme::dark, KalvoTheme::light, KalvoTheme::highContrast })
    {
        // The order matters: the colours are refreshed for the theme just set, and only then are
        // the components told to take them up.
        KalvoTheme::setTheme (theme);
        look.lookAndFeel.applyThemeColours();
        editor->sendLookAndFeelChange();

        for (const auto& size : { Size { 1000, 560, "compact" }, Size { 590, 800, "narrow" } })
            for (const auto tab : { EditorView::chainTab, EditorView::deliverTab })
            {
                const auto name = "mastering-editor-" + juce::String (size.name) + "-tab" + juce::String (tab)
                                  + "-theme" + juce::String ((int) theme);
                SCOPED_TRACE (name);
                editor->setSize (size.width, size.height);
                // triggerClick only posts a message, so the tab changes when the messages are
                // flushed. The frame after that brings the deck up to date before anything is
                // measured.
                impl().tabs[(size_t) tab]->triggerClick();
                kalvo::test::flushMessages();
                frame();

                // textBoxes looks at direct children only, so the deck's controls need a call of
                // their own. The two lists are checked separately, and a deck control is never
                // compared with one of the editor's.
                expectNoOverlap (textBoxes (*editor, *editor));
                expectNoOverlap (textBoxes (*editor, impl().deck));

                const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
                savePng (image, name);
                // Looked up again for each theme, because the pixel counts mean something only
                // against the background in force.
                const auto background = editor->findColour (juce::ResizableWindow::backgroundColourId);
                EXPECT_GT (countPixelsUnlike (image.getClippedImage (impl().titleLabel.getBounds()), background), 40)
                    << "the title is drawn";
                EXPECT_GT (
                    countPixelsUnlike (image.getClippedImage (impl().tabs[(size_t) tab]->getBounds()), background), 40)
                    << "the selected tab stands out";
            }
    }
    // Without this, tests that run later in the same process would start in high contrast.
    KalvoTheme::setTheme (KalvoTheme::dark);
    look.lookAndFeel.applyThemeColours();
}

// "Mastering Off" and "Mastering On" as a person reads them after each theme switch.
TEST_F (EditorFixture, TheMasteringSwitchReadsOnAndOffInEveryTheme)
{
    ScopedApplicationLook look;
    // Light comes round a second time after dark, so a colour that survives a theme switch would
    // show up here.
    for (const auto theme : { KalvoTheme::light, KalvoTheme::highContrast, KalvoTheme::dark, KalvoTheme::light })
    {
        KalvoTheme::setTheme (theme);
        look.lookAndFeel.applyThemeColours();
        editor->sendLookAndFeelChange();
        auto& button = impl().bypassButton;

        // The first pass reads the switch as found and the second after one click. The click that
        // ends the second pass returns it to its first state before the next theme.
        for (int click = 0; click < 2; ++click)
        {
            frame();
            // The editor is in no window here, and JUCE calls a component showing only when it is
            // on screen, so isVisible is the half that can hold.
            ASSERT_TRUE (button.isShowing() || button.isVisible());
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
            const auto text = button.getButtonText();
            savePng (image.getClippedImage (button.getBounds().expanded (8)),
                     "mastering-switch-theme" + juce::String ((int) theme) + "-" + text.replace (" ", "-"));
            const auto area = button.getBounds();
            // A point 3 px inside the right edge at mid-height stands for the button's fill, so
            // the text must not reach that far.
            const auto fill = image.getPixelAt (area.getRight() - 3, area.getCentreY());
            // The highest contrast of any pixel with the fill decides. One is the ratio of two
            // equal colours, so a button with no readable text stays near it and fails. The 4 px
            // inset keeps the outline from passing as text.
            auto best = 1.0f;
            for (int y = area.getY() + 4; y < area.getBottom() - 4; ++y)
                for (int x = area.getX() + 4; x < area.getRight() - 4; ++x)
                    best = std::max (best, KalvoLookAndFeel::contrastRatio (image.getPixelAt (x, y), fill));
            EXPECT_GE (best, 3.0f) << text << " in theme " << (int) theme;
            button.triggerClick();
            kalvo::test::flushMessages();
        }
    }
    KalvoTheme::setTheme (KalvoTheme::dark);
    look.lookAndFeel.applyThemeColours();
}

TEST_F (EditorFixture, EveryVisualPaintsInEveryThemeAtTheCompactAndNarrowSizesInItsOwnRoom)
{
    ScopedApplicationLook look;
    struct Size
    {
        int width, height;
        const char* name;
    };
    for (const auto theme : { KalvoTheme::dark, KalvoTheme::light, KalvoTheme::highContrast })
    {
        KalvoTheme::setTheme (theme);
        look.lookAndFeel.applyThemeColours();
        editor->sendLookAndFeelChange();

        for (const auto& size : { Size { 1000, 560, "compact" }, Size { 590, 800, "narrow" } })
            for (const auto module :
                 { eqModule, cleanModule, bassModule, dynamicsModule, colorModule, imagerModule, maximizerModule })
            {
                const auto name = "mastering-visual-" + juce::String (moduleId (module)) + "-" + size.name + "-theme"
                                  + juce::String ((int) theme);
                SCOPED_TRACE (name);
                editor->setSize (size.width, size.height);
                impl().tabs[0]->triggerClick();
                kalvo::test::flushMessages();
                frame();
                // Tiles are matched by module and not by position, because their order follows the
                // processing order in the state.
                for (auto& tile : impl().tiles)
                    if (tile.moduleIndex == module)
                        tile.triggerClick();
                kalvo::test::flushMessages();
                frame();

                auto& visual = impl().visualOf (module);
                ASSERT_TRUE (visual.isVisible());
                ASSERT_GT (visual.getHeight(), 100);
                // Exactly one visual may be visible; one left over from the module chosen before
                // fails here.
                for (auto* other : impl().visuals())
                    EXPECT_EQ (other->isVisible(), other == &visual);
                // Comparing bounds catches a sibling that would cover the graph even where the
                // pixel count below would still pass.
                for (auto* c : editor->getChildren())
                {
                    if (c != &visual && c->isVisible())
                    {
                        EXPECT_FALSE (c->getBounds().intersects (visual.getBounds()))
                            << c->getName() << " " << c->getBounds().toString() << " overlaps the visual "
                            << visual.getBounds().toString();
                    }
                }

                const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
                savePng (image, name);
                const auto area = image.getClippedImage (visual.getBounds());
                // A pixel near the corner stands for the empty panel. The count must exceed four
                // full rows of pixels, so a 900 px wide visual needs more than 3600 that differ.
                const auto plain = area.getPixelAt (2, 2);
                EXPECT_GT (countPixelsUnlike (area, plain), visual.getWidth() * 4) << "the graph is drawn";
            }
    }
    KalvoTheme::setTheme (KalvoTheme::dark);
    look.lookAndFeel.applyThemeColours();
}
