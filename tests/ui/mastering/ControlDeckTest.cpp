/*
 * Checks the controls of the mastering view: the deck that lays out rows of sliders, notes and
 * toggles, the strip of choice buttons, and the text of the meters. The deck and strip tests build
 * a component, give it a size and read child bounds or callback calls back from it. Values flow
 * from a getter to the control on refresh, and from the control to a callback on a user's edit;
 * the tests check that the two directions stay apart.
 */
#include "ui/mastering/ChoiceStrip.h"
#include "ui/mastering/ControlDeck.h"
#include "ui/mastering/MeterStrip.h"

#include "UiTestHelpers.h"
#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;

TEST (ControlDeck, TheGridHasColumnsByWidthAndLayout)
{
    // JUCE must be initialised before components are made, and is shut down after they are gone
    // because this object is declared first.
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        int width;
        bool chain;
        int columns, columnWidth;
    };
    // The widths fit a margin of 8 at both sides and 8 between columns, rounded down: (1000 - 16 -
    // 2 * 8) / 3 = 322 and (1000 - 16 - 4 * 8) / 5 = 190. With one column only the margins go: 250
    // - 16 = 234.
    for (const auto& c : { Case { 1000, false, 3, 322 }, Case { 1000, true, 5, 190 }, Case { 250, false, 1, 234 },
                           Case { 100, true, 1, 84 } })
    {
        ControlDeck deck;
        deck.chainLayout = c.chain;
        const auto grid = deck.gridFor (c.width);
        EXPECT_EQ (grid.columns, c.columns) << c.width;
        EXPECT_EQ (grid.columnWidth, c.columnWidth) << c.width;
    }
}

TEST (ControlDeck, RowsFillLinesAndFullWidthRowsStandAlone)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ControlDeck deck;
    float value = 1.0f;
    bool on = false;
    deck.heading ("H");
    deck.slider (
        "A", 0, 10, 0.1, {}, [&] { return value; }, [] (float, bool) {}, false, {}, "eq.0.gainDb");
    deck.slider (
        "B", 0, 10, 0.1, {}, [&] { return value; }, [] (float, bool) {}, false, {}, {});
    deck.note ([] { return juce::String ("note"); }, 40);
    deck.toggle (
        "T", [&] { return on; }, [&] (bool b) { on = b; }, {}, {});
    // The height of 10 is only a start, since the deck takes its height from its rows.
    deck.setSize (1000, 10);

    // The heading keeps its 30 pixels; then two sliders share a line, the note takes one, the toggle begins one.
    const auto& rows = deck.getRows();
    EXPECT_EQ (rows[0]->control->getBounds(), juce::Rectangle<int> (14, 11, 1000 - 16 - 12, 30 - 6));
    // From the top: 8 + 30 for the heading + 8, three lines of 52 with 2 * 8 between them, and 8
    // at the end, which makes 226.
    EXPECT_EQ (deck.getHeight(), 30 + 8 + 188);
    EXPECT_EQ (rows[1]->control->getY(), rows[2]->control->getY()) << "the sliders share a line";
    EXPECT_EQ (rows[2]->control->getX(), 8 + 322 + 8 + 6);
    EXPECT_EQ (rows[3]->control->getY(), 46 + 52 + 8 + 3);
    auto* toggle = rows[4]->control.get();
    EXPECT_EQ (toggle->getHeight(), 32) << "a button is 32 high at most";
    EXPECT_EQ (toggle->getY(), 46 + 2 * (52 + 8) + 3 + (46 - 32) / 2) << "centred in its 46-pixel content";
    EXPECT_EQ (rows[1]->control->getProperties()["masteringParameterId"].toString(), "eq.0.gainDb");
}

TEST (ControlDeck, ASliderReportsDragsAsUnfinishedAndTypedValuesAsComplete)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ControlDeck deck;
    float value = 0.0f;
    std::vector<std::pair<float, bool>> calls;
    deck.slider (
        "Gain", -18, 18, 0.01, " dB", [&] { return value; },
        [&] (float v, bool complete) {
            calls.push_back ({ v, complete });
        },
        false, {}, "eq.0.gainDb");
    deck.setSize (600, 100);
    // A cast to a reference throws when the control is no slider, so the test cannot go on with a
    // wrong object.
    auto& slider = dynamic_cast<juce::Slider&> (*deck.getRows()[0]->control);

    // The value box, as a person types into it and presses return.
    juce::Label* box = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            box = l;
    ASSERT_NE (box, nullptr);
    // The synchronous notification runs the slider's reaction inside this call, so both reports
    // are there on the next line.
    box->setText ("4.5", juce::sendNotificationSync);
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0], std::make_pair (4.5f, false));
    EXPECT_EQ (calls[1], std::make_pair (4.5f, true)) << "a typed value ends as a complete edit";

    // A getter change shows at the next refresh, unless the user holds the slider.
    value = -3.0f;
    deck.refresh();
    EXPECT_DOUBLE_EQ (slider.getValue(), -3.0);
    // A refresh that reported would send the program's own change back as if the user had made it.
    EXPECT_EQ (calls.size(), 2u) << "a refresh sends nothing";
}

TEST (ChoiceStrip, ButtonsAreMadeOnceAndFollowTheSelection)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ChoiceStrip strip;
    strip.setSize (300, 40);
    const juce::StringArray items { "A", "B", "C" };
    strip.update (items, 1);
    auto* first = strip.getButtons()[0].get();
    strip.update (items, 1);
    EXPECT_EQ (strip.getButtons()[0].get(), first) << "the same texts keep their buttons";
    EXPECT_FALSE (strip.getButtons()[0]->getToggleState());
    EXPECT_TRUE (strip.getButtons()[1]->getToggleState());
    // Three buttons share 300 pixels, so the middle cell starts at 100. The insets of 3 at the
    // sides and 1 above and below leave 94 by 38.
    EXPECT_EQ (strip.getButtons()[1]->getBounds(), juce::Rectangle<int> (103, 1, 94, 38));
    // No button has index -1, so this clears the selection.
    strip.update (items, -1);
    for (auto& b : strip.getButtons())
        EXPECT_FALSE (b->getToggleState());
    int picked = -1;
    strip.onSelect = [&] (int i) { picked = i; };
    strip.getButtons()[2]->triggerClick();
    // triggerClick only posts a message; the selection callback runs when the queue is flushed.
    kalvo::test::flushMessages();
    EXPECT_EQ (picked, 2);
}

TEST (ChoiceStrip, TheSelectedChoiceIsReadableInEveryTheme)
{
    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::test::ScopedApplicationLook look;
    for (const auto theme : { kalvo::KalvoTheme::dark, kalvo::KalvoTheme::light, kalvo::KalvoTheme::highContrast })
    {
        // The theme is shared state, so it is set before the colours are applied and the strip is
        // drawn.
        kalvo::KalvoTheme::setTheme (theme);
        look.lookAndFeel.applyThemeColours();
        ChoiceStrip strip;
        strip.setSize (240, 32);
        strip.update ({ "Off", "On" }, 1);
        auto& selected = *strip.getButtons()[1];
        const auto image = selected.createComponentSnapshot (selected.getLocalBounds());
        kalvo::test::savePng (image, "choice-strip-theme" + juce::String ((int) theme));

        // The fill beside the text, and inside the corners the pixel that stands out most from it: the text.
        const auto fill = image.getPixelAt (6, image.getHeight() / 2);
        // Two equal colours have a ratio of 1, so a button without visible text stays at 1 and
        // fails.
        float best = 1.0f;
        for (int y = 6; y < image.getHeight() - 6; ++y)
            for (int x = 6; x < image.getWidth() - 6; ++x)
                best = std::max (best, kalvo::KalvoLookAndFeel::contrastRatio (image.getPixelAt (x, y), fill));
        EXPECT_GE (best, 4.5f) << "theme " << (int) theme << ": the selected text against its fill";
    }
    // Later tests in the same process would otherwise run in the high-contrast theme.
    kalvo::KalvoTheme::setTheme (kalvo::KalvoTheme::dark);
    look.lookAndFeel.applyThemeColours();
}

TEST (MeterStrip, ValuesAtOrBelowMinus90AndNonFiniteReadAsADash)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // -89.96 passes the limit and is rounded to -90.0 afterwards, so the limit applies to the
    // value and not to its text. Positive infinity is above the limit and needs a check of its
    // own.
    for (const auto& c : { Case { -100.0f, "-" }, Case { -90.0f, "-" }, Case { -89.96f, "-90.0" }, Case { 0.5f, "0.5" },
                           Case { std::numeric_limits<float>::infinity(), "-" },
                           Case { std::numeric_limits<float>::quiet_NaN(), "-" } })
        EXPECT_EQ (MeterStrip::formatMeter (c.value), c.text) << c.value;
}
