/*
 * Checks the colours, button roles and drawing rules of the custom look-and-feel. Colour tests
 * compare computed values with fixed ones, while drawing tests paint into a transparent image and
 * sample single pixels. The current theme is global state that a look-and-feel copies into its
 * colour table, so a test has to set the theme before constructing one, or apply the colours again
 * afterwards. The fixture puts the dark theme back after each of its tests.
 */
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// Used by tests that change the theme or depend on it, and it also offers painting into an image.
struct LookAndFeelFixture : public ::testing::Test
{
    // Runs even after a failed assertion, so a theme set in one test does not leak into the next.
    void TearDown() override { KalvoTheme::setTheme (KalvoTheme::dark); }

    // Paints a component without a window. The image starts out cleared, so a pixel that nothing
    // was drawn on stays fully transparent, and the tests can tell drawn from undrawn.
    static juce::Image render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }
};
} // namespace

// The channels are made linear before they are weighted, so mid grey 0x80 gives about 0.216 and
// not 0.5. Alpha is ignored: transparent white still counts as 1.
TEST (KalvoLookAndFeel, LuminanceFollowsTheSrgbCurve)
{
    const std::pair<juce::uint32, float> cases[] = {
        { 0xFFFFFFFF, 1.0f },    { 0xFF000000, 0.0f },       { 0xFFFF0000, 0.2126f }, { 0xFF00FF00, 0.7152f },
        { 0xFF0000FF, 0.0722f }, { 0xFF808080, 0.2158605f }, { 0x00FFFFFF, 1.0f },
    };

    for (const auto& [argb, expected] : cases)
        EXPECT_NEAR (KalvoLookAndFeel::luminance (juce::Colour (argb)), expected, 1e-4f) << std::hex << argb;

    // (1 + 0.05) / (0 + 0.05) = 21, the largest possible ratio. The swapped call shows that the
    // order of the two colours does not matter.
    EXPECT_NEAR (KalvoLookAndFeel::contrastRatio (juce::Colours::white, juce::Colours::black), 21.0f, 1e-3f);
    EXPECT_NEAR (KalvoLookAndFeel::contrastRatio (juce::Colours::black, juce::Colours::white), 21.0f, 1e-3f);
}

// The error colour is adjusted per theme until it reads well on that theme's surface, and the
// three expected ratios all lie above 4.5.
TEST_F (LookAndFeelFixture, ErrorTextIsCorrectedToReadableContrastInEachTheme)
{
    struct Case
    {
        int theme;
        juce::uint32 expected;
        float ratio;
    };

    const Case cases[] = { { 0, 0xFFFF5555, 4.84f }, { 2, 0xFFFF4444, 5.11f }, { 1, 0xFFC82E2E, 4.9f } };

    for (const auto& c : cases)
    {
        KalvoTheme::setTheme (c.theme);
        // Created after the theme is set, because its colour table is filled from the theme that
        // is current at construction.
        KalvoLookAndFeel lookAndFeel;
        const auto error = lookAndFeel.findColour (KalvoLookAndFeel::errorTextColourId);
        // One step of difference per channel is allowed for rounding in the repeated colour
        // adjustments.
        EXPECT_NEAR ((int) error.getRed(), (int) juce::Colour (c.expected).getRed(), 1) << "theme " << c.theme;
        EXPECT_NEAR ((int) error.getGreen(), (int) juce::Colour (c.expected).getGreen(), 1) << "theme " << c.theme;
        EXPECT_NEAR ((int) error.getBlue(), (int) juce::Colour (c.expected).getBlue(), 1) << "theme " << c.theme;
        EXPECT_NEAR (KalvoLookAndFeel::contrastRatio (error, KalvoTheme::surface()), c.ratio, 0.05f) << c.theme;
    }
}

// The correction must end even when the target cannot be reached. On this grey, pure white itself
// only reaches a ratio of about 4.48, so no amount of brightening gets to 4.5.
TEST (KalvoLookAndFeel, ContrastCorrectionGivesUpAfterTwentySteps)
{
    // Against mid grey even twenty brightenings stay below 4.5: the twentieth is kept.
    const auto grey = juce::Colour (0xFF777777);
    // Repeats the steps one at a time, since each rounds to 8-bit channels and a single larger
    // brightening could give another result.
    auto twentyTimes = grey;

    for (int i = 0; i < 20; ++i)
        twentyTimes = twentyTimes.brighter (0.1f);

    EXPECT_LT (KalvoLookAndFeel::contrastRatio (twentyTimes, grey), 4.5f);
    EXPECT_EQ (KalvoLookAndFeel::correctForContrast (grey, grey), twentyTimes);
}

// Compares fixed colours of the light theme and then switches the same object to dark.
TEST_F (LookAndFeelFixture, ThemeColoursReachTheColourTable)
{
    KalvoTheme::setTheme (KalvoTheme::light);
    KalvoLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xFFDCE1E5u);
    EXPECT_EQ (lookAndFeel.findColour (KalvoLookAndFeel::panelColourId).getARGB(), 0xFFF2F4F5u);
    EXPECT_EQ (lookAndFeel.findColour (KalvoLookAndFeel::hairlineColourId),
               juce::Colour (0xFF20282Eu).withAlpha (0.13f));
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xFFF4F4F4u);

    KalvoTheme::setTheme (KalvoTheme::dark);
    // Changing the theme does not touch an existing look-and-feel; its table keeps the light
    // colours until this call.
    lookAndFeel.applyThemeColours();
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xFF111111u);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::thumbColourId).getARGB(), 0xFF59C5CDu);
}

// An explicitly set role comes first, otherwise the role follows from how the button behaves. The
// radio button also toggles on click, so the group has to be tested before the toggling, or it
// would be taken for a plain toggle.
TEST (KalvoLookAndFeel, ButtonRolesComeFromThePropertyOrTheButtonsBehaviour)
{
    juce::TextButton plain ("Plain"), toggling ("Toggle"), radio ("Radio"), tagged ("Tagged");
    toggling.setClickingTogglesState (true);
    radio.setClickingTogglesState (true);
    radio.setRadioGroupId (3);
    setButtonRole (tagged, KalvoLookAndFeel::destructive);

    EXPECT_EQ (KalvoLookAndFeel::getButtonRole (plain), KalvoLookAndFeel::standard);
    EXPECT_EQ (KalvoLookAndFeel::getButtonRole (toggling), KalvoLookAndFeel::toggle);
    EXPECT_EQ (KalvoLookAndFeel::getButtonRole (radio), KalvoLookAndFeel::segment);
    EXPECT_EQ (KalvoLookAndFeel::getButtonRole (tagged), KalvoLookAndFeel::destructive);
    // The property name is pinned because roles are stored on the button under it.
    EXPECT_EQ (getButtonRoleId().toString(), "kalvoButtonRole");
}

// The switch look needs more than 64 pixels of width and a text that does not begin with an icon
// character. That is why 64 fails, 65 passes, and the wide buttons with an icon or no text are
// refused.
TEST (KalvoLookAndFeel, OnlyWideTextTogglesGetTheSwitchLook)
{
    juce::TextButton button ("Metronome");
    const std::tuple<int, juce::String, bool> cases[] = {
        { 64, "Metronome", false },
        { 65, "Metronome", true },
        { 120, juce::String::charToString ((juce::juce_wchar) 0xE037) + " Play", false },
        { 120, "", false },
    };

    for (const auto& [width, text, expected] : cases)
    {
        button.setSize (width, 24);
        button.setButtonText (text);
        EXPECT_EQ (KalvoLookAndFeel::isLabelledPillButton (button, KalvoLookAndFeel::toggle), expected)
            << width << " " << text;
    }

    EXPECT_FALSE (KalvoLookAndFeel::isLabelledPillButton (button, KalvoLookAndFeel::standard));
}

// The background fades to 0.4 and the text to 0.42, while the colours themselves stay the same.
// Alpha is therefore checked separately and then set to 1 to compare the colour.
TEST_F (LookAndFeelFixture, ADisabledPrimaryButtonFadesItsAccentAndText)
{
    KalvoLookAndFeel lookAndFeel;
    juce::TextButton button ("Go");
    button.setLookAndFeel (&lookAndFeel);
    setButtonRole (button, KalvoLookAndFeel::primary);
    button.setSize (80, 28);

    // Near the left edge at half height, where the centred text does not reach, so the sample is
    // pure background.
    const auto enabled = render (button).getPixelAt (4, 14);
    button.setEnabled (false);
    const auto disabled = render (button).getPixelAt (4, 14);

    EXPECT_NEAR (enabled.getFloatAlpha(), 1.0f, 0.02f);
    EXPECT_NEAR (disabled.getFloatAlpha(), 0.4f, 0.02f);
    EXPECT_EQ (enabled.withAlpha (1.0f), KalvoTheme::accent());

    const auto text = lookAndFeel.getRoleTextColour (button, KalvoLookAndFeel::primary);
    EXPECT_NEAR (text.getFloatAlpha(), 0.42f, 0.01f);
    EXPECT_EQ (text.withAlpha (1.0f).getARGB(), 0xFF10191Cu) << "dark text on the bright dark-theme accent";
    // The button only refers to the look-and-feel and does not own it, so it is detached before
    // the local object goes away.
    button.setLookAndFeel (nullptr);
}

// Covers roles whose text colour has its own rule. Destructive buttons use the contrast-corrected
// error colour, and a tab is dimmed until it is selected.
TEST_F (LookAndFeelFixture, RoleTextColoursFollowTheirRules)
{
    KalvoLookAndFeel lookAndFeel;
    juce::TextButton ghost ("Ghost"), destructive ("Delete"), tab ("Tab");
    for (auto* b : { &ghost, &destructive, &tab })
        b->setLookAndFeel (&lookAndFeel);

    EXPECT_EQ (lookAndFeel.getRoleTextColour (ghost, KalvoLookAndFeel::ghost), KalvoTheme::textDim());
    EXPECT_EQ (lookAndFeel.getRoleTextColour (destructive, KalvoLookAndFeel::destructive).getARGB(), 0xFFFF5555u);
    EXPECT_EQ (lookAndFeel.getRoleTextColour (tab, KalvoLookAndFeel::tab), KalvoTheme::textDim());
    tab.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (lookAndFeel.getRoleTextColour (tab, KalvoLookAndFeel::tab), KalvoTheme::text());

    for (auto* b : { &ghost, &destructive, &tab })
        b->setLookAndFeel (nullptr);
}

// A position that is not a number cannot be turned into pixel coordinates, so drawing must stop
// before the track as well as the fill. Sampling along the middle row shows that nothing at all
// was painted.
TEST_F (LookAndFeelFixture, ALinearSliderWithoutAFinitePositionDrawsNothing)
{
    KalvoLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    lookAndFeel.drawLinearSlider (g, 0, 0, 100, 20, std::numeric_limits<float>::quiet_NaN(), 0.0f, 100.0f,
                                  juce::Slider::LinearHorizontal, slider);

    for (int x = 0; x < 100; x += 5)
        EXPECT_TRUE (image.getPixelAt (x, 10).isTransparent()) << x;
}

// A range that is symmetric around zero is filled from its centre to the value, any other range
// from its start. The second case also goes below zero, but -1 to 2 is not symmetric, so it counts
// as an ordinary range.
TEST_F (LookAndFeelFixture, ABipolarSliderFillsFromTheMiddle)
{
    KalvoLookAndFeel lookAndFeel;
    const auto accent = KalvoTheme::accent();

    struct Case
    {
        double minimum, maximum;
        // One sample inside the expected fill and one outside it. The two cases swap the
        // positions, so filling from the wrong end fails both checks.
        int filledX, emptyX;
    };

    // The value sits at pixel 25 of 100: symmetric ranges fill 25..50, others 0..25.
    const Case cases[] = { { -1.0, 1.0, 40, 10 }, { -1.0, 2.0, 10, 40 } };

    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setRange (c.minimum, c.maximum);
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        lookAndFeel.drawLinearSlider (g, 0, 0, 100, 20, 25.0f, 0.0f, 100.0f, juce::Slider::LinearHorizontal, slider);

        const auto filled = image.getPixelAt (c.filledX, 10);
        const auto empty = image.getPixelAt (c.emptyX, 10);
        // The fill is the accent laid at 80 percent over the input background. The tolerance of 3
        // leaves room for blending and rounding, whereas the unfilled part must match exactly.
        const auto expected = KalvoTheme::inputBackground().interpolatedWith (accent, 0.8f);
        EXPECT_NEAR (filled.getGreen(), expected.getGreen(), 3) << c.minimum << ".." << c.maximum;
        EXPECT_NEAR (filled.getBlue(), expected.getBlue(), 3) << c.minimum << ".." << c.maximum;
        EXPECT_EQ (empty.withAlpha (1.0f), KalvoTheme::inputBackground()) << c.minimum << ".." << c.maximum;
    }
}

// Membership in a radio group alone decides the shape of the tick box; both buttons are otherwise
// set up alike and switched off.
TEST_F (LookAndFeelFixture, RadioButtonsDrawRoundTicksAndOthersSquareOnes)
{
    KalvoLookAndFeel lookAndFeel;
    juce::ToggleButton square ("Square"), round ("Round");
    round.setRadioGroupId (1);

    for (auto* b : { &square, &round })
    {
        b->setLookAndFeel (&lookAndFeel);
        b->setSize (120, 20);
        b->setToggleState (false, juce::dontSendNotification);
    }

    // The 18-pixel box starts at (2, 1); its corner pixel is filled only when square.
    EXPECT_FALSE (render (square).getPixelAt (4, 3).isTransparent());
    // The circle has radius 9 around (11, 10). The centre of this pixel, (4.5, 3.5), is about 9.2
    // away and so lies just outside it, while the square covers it.
    EXPECT_TRUE (render (round).getPixelAt (4, 3).isTransparent());

    for (auto* b : { &square, &round })
        b->setLookAndFeel (nullptr);
}
