/*
 * Tests what source cards have in common, using an LFO card on a real matrix. The fixture builds
 * the card for one source and lays it out at its preferred height; tests then change the source,
 * the matrix or the card and check that the others follow. Changes made outside the card show only
 * after refresh, while the card's own edits reach the source directly and are counted through
 * onChanged.
 */
#include "composition/modulation/LFOSource.h"
#include "support/MouseEvents.h"
#include "composition/modulation/ModulationMatrix.h"
#include "ui/look/KalvoTheme.h"
#include "ui/modulation/LfoSourceCard.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
struct SourceCardFixture : ::testing::Test
{
    void SetUp() override
    {
        matrix.registerTarget (std::make_shared<ModTarget> ("n:cutoff", "Synth:Cutoff", 0.0f, 1.0f, 0.5f));
        lfo = matrix.addLFOSource ("LFO");
        card = std::make_unique<LfoSourceCard> (lfo, &matrix);
        card->setSize (300, card->getPreferredHeight());
    }

    // Declared before the card, so the card is destroyed while the source and the matrix it points
    // to still exist.
    ModulationMatrix matrix;
    LFOSource* lfo = nullptr;
    std::unique_ptr<LfoSourceCard> card;
};
} // namespace

TEST_F (SourceCardFixture, TheRoutesButtonShowsTheCountAndShowRoutesNeedsOne)
{
    EXPECT_FALSE (card->getRoutesButton().isVisible());
    const auto menu = card->buildOverflowMenu();
    // The iterator points into the menu, so the menu has to be a named variable and not a
    // temporary.
    juce::PopupMenu::MenuItemIterator first (menu);
    ASSERT_TRUE (first.next());
    EXPECT_EQ (first.getItem().text, "Show routes");
    EXPECT_FALSE (first.getItem().isEnabled);

    // The same pair of source and target is added three times; each route counts on its own.
    for (int i = 0; i < 3; ++i)
        matrix.addRoute (lfo->id, "n:cutoff", 1.0f);
    card->refresh();
    EXPECT_TRUE (card->getRoutesButton().isVisible());
    EXPECT_EQ (card->getRoutesButton().getButtonText(), juce::String::charToString (0x2192) + " 3");
    const auto menuWithRoutes = card->buildOverflowMenu();
    juce::PopupMenu::MenuItemIterator again (menuWithRoutes);
    ASSERT_TRUE (again.next());
    EXPECT_TRUE (again.getItem().isEnabled);
}

// The palette has twelve entries: from 11, eleven steps lead to 22, which wraps to 10.
TEST_F (SourceCardFixture, CycleColorWrapsAndEveryPartFollows)
{
    lfo->colourPaletteIndex = 11;
    card->refresh();
    int changes = 0;
    card->onChanged = [&] { ++changes; };
    // Menu result 2 moves the colour one step on and reports one change.
    for (int i = 0; i < 11; ++i)
        card->handleOverflowResult (2);

    EXPECT_EQ (lfo->colourPaletteIndex, 10);
    EXPECT_EQ (changes, 11);
    const auto colour = KalvoTheme::cycleColour (10);
    EXPECT_EQ (card->getTypeIcon().getColour(), colour);
    EXPECT_EQ (card->getLiveScope().getTraceColour(), colour);
    EXPECT_EQ (card->getWaveButton (3).accent, colour);
    EXPECT_EQ (card->getSyncToggle().accent, colour);
}

TEST_F (SourceCardFixture, RenamingTrimsAndRefusesBlankNames)
{
    int changes = 0;
    card->onChanged = [&] { ++changes; };
    // The synchronous notification runs the card's handler before the next line reads the name.
    card->getNameLabel().setText ("  Wobble  ", juce::sendNotificationSync);
    EXPECT_EQ (lfo->name, "Wobble");
    EXPECT_EQ (changes, 1);

    card->getNameLabel().setText ("   ", juce::sendNotificationSync);
    EXPECT_EQ (lfo->name, "Wobble");
    // A refused name is also taken out of the label, which goes back to the source's name without
    // reporting a change.
    EXPECT_EQ (card->getNameLabel().getText(), "Wobble");
    EXPECT_EQ (changes, 1);
}

TEST_F (SourceCardFixture, HeightCountsTheBodyHeaderAndScopeRow)
{
    EXPECT_EQ (card->getPreferredHeight(), LfoSourceCard::bodyHeight + 70);
    // The header row and the scope row sit where the layout puts them.
    EXPECT_EQ (card->getLiveScope().getHeight(), SourceCardBase::scopeRowHeight);
    EXPECT_EQ (card->getLiveScope().getBottom(), card->getHeight() - 6);
    EXPECT_EQ (card->getRemoveButton().getRight(), card->getWidth() - 6);
    EXPECT_EQ (card->getAddRouteButton().getWidth(), 76);
}

TEST_F (SourceCardFixture, ADimmedCardDrawsItsChildrenFaded)
{
    card->setDimmed (true);
    juce::Image image (juce::Image::ARGB, card->getWidth(), card->getHeight(), true);
    juce::Graphics g (image);
    card->paintEntireComponent (g, false);
    // Read after painting. The tolerance is needed because JUCE keeps alpha in 8 bits: 0.45
    // becomes 115/255, about 0.451.
    for (auto* child : card->getChildren())
        EXPECT_NEAR (child->getAlpha(), 0.45f, 0.01f);
    card->setDimmed (false);
    card->paintEntireComponent (g, false);
    EXPECT_FLOAT_EQ (card->getRemoveButton().getAlpha(), 1.0f);
}

// Moving onto a child sends the card an exit too, so the card has to judge by the position whether
// the pointer really left.
TEST_F (SourceCardFixture, HoverStaysOnChildrenAndEndsOutsideTheCard)
{
    std::vector<bool> reports;
    card->onHover = [&] (bool entered) { reports.push_back (entered); };
    card->mouseEnter (kalvo::test::mouseEventOn (*card, { 20, 60 }, { 20, 60 }, {}));
    // Onto the "+ Route" button: the exit arrives with a position inside the card.
    card->mouseExit (
        kalvo::test::mouseEventOn (*card, card->getAddRouteButton().getBounds().getCentre().toFloat(), { 20, 60 }, {}));
    EXPECT_TRUE (card->isHovered());
    // An exit that belongs to the button does not end the card's hover, however far away its
    // position is.
    card->mouseExit (kalvo::test::mouseEventOn (card->getAddRouteButton(), { -500, -500 }, { 0, 0 }, {}));
    EXPECT_TRUE (card->isHovered());
    card->mouseExit (kalvo::test::mouseEventOn (*card, { -5, 60 }, { 20, 60 }, {}));
    EXPECT_FALSE (card->isHovered());
    // One report for entering and one for leaving; the exits in between stay silent.
    EXPECT_EQ (reports, (std::vector<bool> { true, false }));
}
