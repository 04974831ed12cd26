/*
 * Checks one route's pill against a real matrix: its context menu, its bypass button, its labels
 * and its layout. The fixture registers a tempo target and a plain one, and makePill adds a route
 * from a shared LFO and builds the pill for it. Tests then act through the pill's buttons or menu
 * results and read the outcome back from the matrix, or change the matrix and look at the pill.
 */
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "core/project/TempoModTarget.h"
#include "support/MessageLoopWaits.h"
#include "ui/look/KalvoTheme.h"
#include "ui/modulation/RoutePillCard.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
struct RoutePillFixture : ::testing::Test
{
    void SetUp() override
    {
        tempo = std::make_shared<TempoModTarget>();
        matrix.registerTarget (tempo);
        matrix.registerTarget (std::make_shared<ModTarget> ("n:cutoff", "Synth:Cutoff", 0.0f, 1.0f, 0.5f));
        lfo = matrix.addLFOSource ("Wobble");
    }

    std::unique_ptr<RoutePillCard> makePill (const juce::String& targetId)
    {
        // Overwritten by each call, so routeId names the route of the pill made last.
        routeId = matrix.addRoute (lfo->id, targetId, 1.0f);
        auto pill = std::make_unique<RoutePillCard> (routeId, &matrix);
        pill->setSize (300, RoutePillCard::pillHeight);
        return pill;
    }

    /** The texts of the menu's items, ticks marked with "*", submenus flattened. */
    static juce::StringArray itemTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        // The second argument makes the iterator enter submenus, where a choice would otherwise be
        // missed.
        juce::PopupMenu::MenuItemIterator it (menu, true);
        while (it.next())
            if (! it.getItem().isSeparator)
                texts.add (it.getItem().text + (it.getItem().isTicked ? "*" : ""));
        return texts;
    }

    ModulationMatrix matrix;
    std::shared_ptr<TempoModTarget> tempo;
    // Points at a source held by the matrix, so it is valid only as long as the matrix keeps that
    // source.
    LFOSource* lfo = nullptr;
    juce::Uuid routeId;
};
} // namespace

// A tick needs a close match, not just the nearest choice: 0.2505 ticks x 0.25, while 3.0 lies
// between x 2 and x 4 and ticks none.
TEST_F (RoutePillFixture, TheRateMultiplierTicksTheNearestOfFive)
{
    struct Case
    {
        float stored;
        const char* ticked; // nullptr: none
    };
    const Case cases[] = { { 2.0f, "x 2" }, { 0.2505f, "x 0.25" }, { 3.0f, nullptr }, { 1.0f, "x 1" } };

    auto pill = makePill ("n:cutoff");
    for (const auto& c : cases)
    {
        matrix.setRouteRateMultiplier (routeId, c.stored);
        const auto texts = itemTexts (pill->buildContextMenu());
        // All five names are checked for each stored value, so a second, stray tick fails as well.
        for (auto name : { "x 0.25", "x 0.5", "x 1", "x 2", "x 4" })
            EXPECT_EQ (texts.contains (juce::String (name) + "*"),
                       c.ticked != nullptr && juce::String (name) == c.ticked)
                << c.stored << " " << name;
    }
    int changes = 0;
    pill->onChanged = [&] { ++changes; };
    // Result 5 stands for the last of the five multipliers, x 4, and has to report one change.
    pill->handleContextMenuResult (5);
    EXPECT_FLOAT_EQ (matrix.findRoute (routeId)->rateMultiplier, 4.0f);
    EXPECT_EQ (changes, 1);
}

TEST_F (RoutePillFixture, OnlyTempoRoutesOfferTheDriftRange)
{
    EXPECT_FALSE (itemTexts (makePill ("n:cutoff")->buildContextMenu()).joinIntoString ("|").contains ("Tempo drift"));

    auto pill = makePill (TempoModTarget::targetId);
    EXPECT_TRUE (itemTexts (pill->buildContextMenu()).contains ("Tempo drift range..."));
    // The range is changed on the target alone; the next menu shows it without a refresh of the
    // pill.
    tempo->setDriftRange (100.0f, 140.0f);
    EXPECT_TRUE (itemTexts (pill->buildContextMenu()).contains ("Tempo drift range (100-140 BPM)..."));
}

// A refused range is stored as 0 to 0 rather than leaving the former one. Both limits are allowed
// values, but low must be below high, so 150 to 150 and 200 to 100 are refused.
TEST_F (RoutePillFixture, TheDriftRangeSetterTakesRangesFrom20To999Bpm)
{
    struct Case
    {
        double low, high;
        float storedLow, storedHigh;
    };
    // Each ordered comparison with NaN is false, so a plain test for "too low" or "too high" would
    // not catch it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = { { 100, 140, 100, 140 }, { 10, 200, 0, 0 },   { 150, 150, 0, 0 }, { 20, 300, 20, 300 },
                           { 20, 999, 20, 999 },   { 300, 1000, 0, 0 }, { 200, 100, 0, 0 }, { nan, 140, 0, 0 } };

    auto setter = RoutePillCard::makeDriftRangeSetter (tempo);
    for (const auto& c : cases)
    {
        // Starting from 60 to 70 shows that a refusal writes 0 to 0: a setter that did nothing
        // would leave 60.
        tempo->setDriftRange (60.0f, 70.0f);
        setter (c.low, c.high);
        EXPECT_FLOAT_EQ (tempo->getDriftRange().low, c.storedLow) << c.low << ".." << c.high;
        EXPECT_FLOAT_EQ (tempo->getDriftRange().high, c.storedHigh) << c.low << ".." << c.high;
    }

    std::weak_ptr<TempoModTarget> gone;
    {
        auto temporary = std::make_shared<TempoModTarget>();
        // The only owner dies with this block, leaving a weak pointer that can no longer be
        // locked.
        gone = temporary;
    }
    RoutePillCard::makeDriftRangeSetter (gone) (100, 140); // does nothing
}

TEST_F (RoutePillFixture, BypassDimsTheNamesAndMutesTheRoute)
{
    auto pill = makePill ("n:cutoff");
    int changes = 0;
    pill->onChanged = [&] { ++changes; };

    pill->getBypassButton().triggerClick();
    test::flushMessages();
    ASSERT_TRUE (matrix.findRoute (routeId)->bypassed);
    // The button's glyph shows the state: this one while bypassed, the one below while the route
    // is active.
    EXPECT_EQ (pill->getBypassButton().getButtonText(), juce::String::charToString (0xE047));
    EXPECT_EQ (pill->getSourceLabel().findColour (juce::Label::textColourId), KalvoTheme::textDim());
    EXPECT_EQ (changes, 1);

    lfo->waveform = LFOSource::square;
    // At 0.1 s a 1 Hz square is inside its first half and away from zero, so an offset of 0 can
    // only come from the bypass.
    lfo->frequency = 1.0f;
    matrix.advance (0.1, 0.0, 120.0);
    EXPECT_FLOAT_EQ (matrix.getTarget ("n:cutoff")->getModulationOffset(), 0.0f);

    // The menu's bypass entry acts at once, so no messages need to run before the checks.
    pill->handleContextMenuResult (20);
    EXPECT_FALSE (matrix.findRoute (routeId)->bypassed);
    EXPECT_EQ (pill->getTargetLabel().findColour (juce::Label::textColourId), KalvoTheme::text());
    EXPECT_EQ (pill->getBypassButton().getButtonText(), juce::String::charToString (0xE037));
    EXPECT_EQ (changes, 2);
}

TEST_F (RoutePillFixture, APillWhoseRouteWentKeepsItsLookAndOpensNoMenu)
{
    auto pill = makePill ("n:cutoff");
    EXPECT_EQ (pill->getSourceLabel().getText(), "Wobble");
    EXPECT_EQ (pill->getTargetLabel().getText(), "Synth:Cutoff");

    matrix.removeRoute (routeId);
    // With its route gone, the pill finds nothing to read and keeps the texts it had.
    pill->refresh();
    EXPECT_EQ (pill->getSourceLabel().getText(), "Wobble");
    EXPECT_EQ (pill->buildContextMenu().getNumItems(), 0);
    int changes = 0;
    pill->onChanged = [&] { ++changes; };
    // The arc still reports an edit through onChanged, even though there is no route left to take
    // the depth.
    pill->getDepthArc().setValue (-0.3f, true);
    EXPECT_EQ (changes, 1);
}

TEST_F (RoutePillFixture, TheLayoutOfAFortyFourPixelPill)
{
    auto pill = makePill ("n:cutoff");
    EXPECT_EQ (pill->getDepthArc().getBounds().getWidth(), 32);
    EXPECT_EQ (pill->getDepthArc().getBounds().getHeight(), 32);
    // Counted from the right edge: margin 6, button 22, gap 4, button 22, gap 4 and the glyph's
    // own 26 put its left edge at 216. Vertically 8 + 28 + 8 fills 44.
    EXPECT_EQ (pill->getCurveGlyph().getBounds(), juce::Rectangle<int> (300 - 6 - 22 - 4 - 22 - 4 - 26, 8, 26, 28));
    EXPECT_EQ (pill->getRemoveButton().getRight(), 294);
}
