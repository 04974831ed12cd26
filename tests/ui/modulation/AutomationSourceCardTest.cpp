/*
 * Tests the card that edits an automation source, first straight from the factory and then inside
 * a ModulationMatrixPanel. The matrix owns the source while the panel builds cards that point at
 * it, so removing a source has to be followed by a rebuild before the card is looked up again.
 * Edits go through the card's lane editor and are checked both in the source and through the
 * panel's onModulationEdited callback. The last test paints the card off screen and looks for the
 * curve's colour.
 */
#include "UiTestHelpers.h"

#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "support/MouseEvents.h"
#include "ui/look/KalvoTheme.h"
#include "ui/modulation/AutomationSourceCardImpl.h"
#include "ui/modulation/ModulationMatrixPanel.h"
#include "ui/modulation/SourceCardFactory.h"
#include "ui/song/panels/AutomationLanePanel.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct AutomationCardFixture : ::testing::Test
{
    void TearDown() override
    {
        // The panel has to go first: the flush then runs whatever its destruction has left queued,
        // while the matrix is still alive.
        panel.reset();
        flushMessages(); // retired cards go on a later turn
    }

    // Finds the first automation card, or returns null if the panel shows none. Fetch it again
    // after rebuildContent(), which may replace or retire cards.
    AutomationSourceCardImpl* card()
    {
        for (auto& c : panel->getCards())
            if (auto* automation = dynamic_cast<AutomationSourceCardImpl*> (c.get()))
                return automation;
        return nullptr;
    }

    // The order of these members matters: the source is made by the matrix and the panel is built
    // on its address, so the matrix comes first and is destroyed last.
    ModulationMatrix matrix;
    AutomationSource* source = matrix.addAutomationSource ("Filter ride");
    std::unique_ptr<ModulationMatrixPanel> panel = std::make_unique<ModulationMatrixPanel> (&matrix);
    // Counts of the edits reported with true and with false.
    int finished = 0, pending = 0;
};
} // namespace

TEST_F (AutomationCardFixture, TheFactoryFramesTheSourcesLaneEditorWithoutAScopeRow)
{
    auto made = createSourceCard (source, &matrix, {});
    auto* automation = dynamic_cast<AutomationSourceCardImpl*> (made.get());
    ASSERT_NE (automation, nullptr);
    EXPECT_FALSE (automation->showsLiveScope());
    EXPECT_EQ (automation->getPreferredHeight(), AutomationSourceCardImpl::bodyHeight + 42);
    ASSERT_NE (automation->getLaneEditor(), nullptr);
    EXPECT_EQ (automation->getLaneEditor()->getSource(), source);

    const juce::Rectangle<int> body { 10, 40, 280, 120 };
    // The lane editor must fill the body exactly, with no margin of its own.
    automation->layoutBody (body);
    EXPECT_EQ (automation->getLaneEditor()->getBounds(), body);
}

TEST_F (AutomationCardFixture, TheCardInThePanelEditsTheSourceAndReportsEachEdit)
{
    panel->onModulationEdited = [this] (bool done) { (done ? finished : pending)++; };
    // The size is set before the rebuild, so the cards are laid out at a real width. The checks on
    // the lane's size below make sure that beats and values map to distinct pixels.
    panel->setSize (320, 900);
    panel->rebuildContent();
    auto* automation = card();
    ASSERT_NE (automation, nullptr);
    auto& lane = *automation->getLaneEditor();
    ASSERT_GT (lane.getWidth(), 100);
    ASSERT_GT (lane.getPlotBounds().getHeight(), 20.0f);

    // The point is computed with the lane's own mapping, so the test does not depend on its
    // margins or zoom. The tolerance of 0.1 on reading back leaves room for pixel rounding.
    const juce::Point<float> at { lane.beatToX (4.0), lane.valueToY (0.5f) };
    lane.mouseDoubleClick (mouseEventOn (lane, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    ASSERT_EQ (source->getNumBreakpoints(), 1);
    EXPECT_NEAR (source->getBreakpoints()[0].beat, 4.0, 0.1);
    EXPECT_NEAR (source->getBreakpoints()[0].value, 0.5f, 0.1f);

    // The synchronous notification makes the change handler run before this call returns, so the
    // source can be checked on the next line.
    lane.getInterpolationBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (source->interpolation.get(), AutomationSource::smooth);
    EXPECT_EQ (pending, 2) << "the point and the choice, each an edit";

    // The source removed under the card: the panel retires it and nothing reads the source again.
    matrix.removeSource (source->id);
    // From here the source pointer dangles and must not be used. The flush at the end lets
    // deferred work run while the source is already gone.
    panel->rebuildContent();
    EXPECT_EQ (card(), nullptr);
    flushMessages();
}

TEST_F (AutomationCardFixture, TheCardPaintsItsCurveInEveryTheme)
{
    ScopedApplicationLook look;
    // A ramp from -0.8 at beat 0 to 0.8 at beat 16 crosses zero at beat 8, and that is the point
    // searched for below.
    source->addBreakpoint (0.0, -0.8f);
    source->addBreakpoint (16.0, 0.8f);
    panel->setSize (360, 600);
    panel->rebuildContent();
    auto* automation = card();
    ASSERT_NE (automation, nullptr);
    auto& lane = *automation->getLaneEditor();
    lane.recomputeContentLength();

    for (int theme = 0; theme < 3; ++theme)
    {
        // The theme is shared static state. The look's colours are refreshed from it first, and
        // only then is the card told to pick them up.
        KalvoTheme::setTheme (theme);
        look.lookAndFeel.applyThemeColours();
        automation->sendLookAndFeelChange();
        juce::Image image (juce::Image::ARGB, automation->getWidth(), automation->getHeight(), true);
        {
            juce::Graphics g (image);
            automation->paintEntireComponent (g, false);
        }
        savePng (image, "automation-card-theme" + juce::String (theme));

        // The line through the middle of the ramp is in the curve colour, inside the card's body.
        const auto mid = lane.getBoundsInParent().getPosition().toFloat()
                         + juce::Point<float> (lane.beatToX (8.0), lane.valueToY (0.0f));
        // Looks at the 5 by 5 pixels around the point, since the cast to int drops fractions and
        // the line's edge is smoothed. A pixel matches if its red, green and blue differences add
        // up to less than 90. The curve colour is read inside the loop because it follows the
        // theme.
        bool found = false;
        for (int dy = -2; dy <= 2 && ! found; ++dy)
            for (int dx = -2; dx <= 2 && ! found; ++dx)
            {
                const auto c = image.getPixelAt ((int) mid.x + dx, (int) mid.y + dy);
                const auto curve = KalvoTheme::cycleColour (0);
                found = std::abs (c.getRed() - curve.getRed()) + std::abs (c.getGreen() - curve.getGreen())
                            + std::abs (c.getBlue() - curve.getBlue())
                        < 90;
            }
        EXPECT_TRUE (found) << "theme " << theme;
        // The tool row lies below the card's header, which keeps its name.
        EXPECT_GE (lane.getY(), automation->getNameLabel().getBottom()) << "theme " << theme;
    }
    // Puts the shared theme back to dark, so tests that run later in the same process do not
    // inherit the last one painted.
    KalvoTheme::setTheme (KalvoTheme::dark);
}
