/*
 * Measures whether text can be read in each theme, first from the colour table alone and then from
 * rendered pixels of the Save dialog and the Mixer panel. The fixture installs the application's
 * look and feel, and a theme change goes through the palette first and the colour table second,
 * with live components told last. Rendered checks take a snapshot, find the fill colour and look
 * for the pixel that stands out most from it. The snapshots are also saved as PNG files named
 * after the theme.
 */
#include "UiTestHelpers.h"

#include "composition/plugins/MixerNode.h"
#include "support/ProjectTestHelpers.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/panels/MixerPanel.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
constexpr int themes[] = { KalvoTheme::dark, KalvoTheme::light, KalvoTheme::highContrast };

struct ThemeTextFixture : public ::testing::Test
{
    void TearDown() override
    {
        // The palette has to change before the colour table is filled again, or the table would
        // keep the last test's theme.
        KalvoTheme::setTheme (KalvoTheme::dark);
        lookAndFeel.applyThemeColours();
    }

    /** The theme switched as the window does it: the palette, the colour table, every component told. */
    void switchTo (int theme, juce::Component& shown)
    {
        KalvoTheme::setTheme (theme);
        lookAndFeel.applyThemeColours();
        // This reaches the component and all its children, and gives those that hold a copied
        // colour the chance to fetch it again.
        shown.sendLookAndFeelChange();
    }

    /** The strongest contrast of a pixel of the area against the fill behind it: text that can be read reaches 3. */
    static float strongestContrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour fill)
    {
        // Two equal colours have a ratio of 1, so an area that is empty or outside the image
        // returns 1 and fails the check. The maximum is taken because smoothed glyph edges blend
        // into the fill, and only the core of a stroke shows the real text colour.
        float best = 1.0f;
        // Outside the image getPixelAt gives transparent black, which could pass for dark text on
        // a light fill.
        const auto clipped = area.getIntersection (image.getBounds());
        for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
            for (int x = clipped.getX(); x < clipped.getRight(); ++x)
                best = std::max (best, KalvoLookAndFeel::contrastRatio (image.getPixelAt (x, y), fill));
        return best;
    }

    // Must stay above the reference below, which binds to a member of it: members are initialised
    // in the order they are declared.
    test::ScopedApplicationLook look;
    KalvoLookAndFeel& lookAndFeel = look.lookAndFeel;
};
} // namespace

// Every text colour of the table against the fill it is drawn on, in every theme.
TEST_F (ThemeTextFixture, EveryTextOfTheColourTableReadsOnItsFillInEveryTheme)
{
    // Holds colour ids, not colours, so that one table serves all themes and each id is looked up
    // again after a switch.
    struct Pair
    {
        const char* what;
        int text, fill;
    };
    const Pair pairs[] = {
        { "label on the window", juce::Label::textColourId, juce::ResizableWindow::backgroundColourId },
        { "button", juce::TextButton::textColourOffId, juce::TextButton::buttonColourId },
        { "combo box", juce::ComboBox::textColourId, juce::ComboBox::backgroundColourId },
        { "menu", juce::PopupMenu::textColourId, juce::PopupMenu::backgroundColourId },
        { "menu highlight", juce::PopupMenu::highlightedTextColourId, juce::PopupMenu::highlightedBackgroundColourId },
        { "alert", juce::AlertWindow::textColourId, juce::AlertWindow::backgroundColourId },
        { "text field", juce::TextEditor::textColourId, juce::TextEditor::backgroundColourId },
        { "file chooser title", juce::FileChooserDialogBox::titleTextColourId, juce::AlertWindow::backgroundColourId },
        { "file list", juce::DirectoryContentsDisplayComponent::textColourId, juce::ListBox::backgroundColourId },
        { "chosen file", juce::DirectoryContentsDisplayComponent::highlightedTextColourId,
          juce::DirectoryContentsDisplayComponent::highlightColourId },
        { "list", juce::ListBox::textColourId, juce::ListBox::backgroundColourId },
        { "tooltip", juce::TooltipWindow::textColourId, juce::TooltipWindow::backgroundColourId },
        { "table header", juce::TableHeaderComponent::textColourId, juce::TableHeaderComponent::backgroundColourId },
    };

    for (const auto theme : themes)
    {
        KalvoTheme::setTheme (theme);
        lookAndFeel.applyThemeColours();
        for (const auto& pair : pairs)
        {
            const auto fill = lookAndFeel.findColour (pair.fill);
            const auto text = lookAndFeel.findColour (pair.text);
            // A see-through fill shows the window behind it.
            const auto shown = lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId).overlaidWith (fill);
            // The text is laid over the shown fill too, so a see-through text colour is judged as
            // it would appear. These are exact colours without smoothed edges, and the limit is
            // higher than the 3 asked of rendered pixels.
            EXPECT_GE (KalvoLookAndFeel::contrastRatio (shown.overlaidWith (text), shown), 4.5f)
                << pair.what << " in theme " << theme << ": " << text.toDisplayString (true) << " on "
                << shown.toDisplayString (true);
        }
    }
}

// The Save dialog as a person sees it: its title was white on the light theme's light grey.
TEST_F (ThemeTextFixture, TheSaveDialogsTitleReadsInEveryTheme)
{
    for (const auto theme : themes)
    {
        KalvoTheme::setTheme (theme);
        lookAndFeel.applyThemeColours();
        juce::WildcardFileFilter filter ("*.klv", {}, "Kalvo projects");
        // The browser keeps a pointer to the filter and the dialog a reference to the browser, so
        // they are declared in this order and destroyed in reverse.
        juce::FileBrowserComponent browser (
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
            juce::File::getSpecialLocation (juce::File::tempDirectory), &filter, nullptr);
        const auto fill = browser.findColour (juce::AlertWindow::backgroundColourId);
        juce::FileChooserDialogBox dialog ("Save Project As", {}, browser, false, fill);
        dialog.setSize (600, 500);
        auto* content = dialog.getContentComponent();
        ASSERT_NE (content, nullptr);
        const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds());
        test::savePng (image, "save-dialog-theme-" + juce::String (theme));
        // The title is looked for in the top 36 pixels of the content. The content's bounds are
        // relative to the dialog, as is the snapshot, so they can be used on the image directly.
        const auto title = content->getBounds().withHeight (36);
        EXPECT_GE (strongestContrast (image, title, fill), 3.0f) << "theme " << theme;
    }
}

// The Mixer's "Mastering Off" kept the first theme's white text on the light theme's light fill.
TEST_F (ThemeTextFixture, TheMixersMasteringSwitchReadsAfterEveryThemeSwitch)
{
    test::ManualClockProject p;
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    // The project takes ownership and returns a plain pointer. The panel is declared after the
    // project and so goes away before the node it shows.
    auto* mixerNode = p.project->addNode (std::make_unique<MixerNode>());
    MixerPanel panel (p.project.get(), nullptr);
    panel.setMixerNode (mixerNode);
    panel.setSize (1200, 360);
    panel.refresh();

    // One panel lives through all four switches, so a colour copied under an earlier theme would
    // show. Light comes twice, the second time after the other two have been applied.
    for (const auto theme : { KalvoTheme::light, KalvoTheme::highContrast, KalvoTheme::dark, KalvoTheme::light })
    {
        switchTo (theme, panel);
        auto& button = panel.getMasteringOnButton();
        ASSERT_TRUE (button.isVisible());
        for (int click = 0; click < 2; ++click) // the switch on and off
        {
            const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
            const auto text = button.getButtonText();
            test::savePng (image,
                           "mixer-mastering-switch-theme-" + juce::String (theme) + "-" + text.replace (" ", "-"));
            // These bounds are relative to the button's parent, so they fit the panel's image as
            // long as the button is its direct child.
            const auto area = button.getBounds();
            // The fill is read from the image, three pixels in from the right edge at mid height,
            // so it is the colour really drawn in the switch's present state.
            const auto fill = image.getPixelAt (area.getRight() - 3, area.getCentreY());
            // Four pixels on each side and 30 more on the left are left out, so that a border or
            // anything drawn at the left cannot pass for readable text.
            EXPECT_GE (strongestContrast (image, area.reduced (4).withTrimmedLeft (30), fill), 3.0f)
                << text << " in theme " << theme;
            // triggerClick only posts a message, so the queue has to be flushed before the next
            // snapshot can show the other state.
            button.triggerClick();
            test::flushMessages();
        }
    }
}
