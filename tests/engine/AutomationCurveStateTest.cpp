/*
 * Checks that an automation curve and its saved state follow each other in both directions, that a
 * plug-in rebuilt from that state gets the curve back, and that the curve shapes the sound only
 * while the edit reads automation. After a change on either side the first test calls
 * curveHasChanged before it looks at the other.
 */
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

namespace
{
// The edit is built from the engine, so the engine must stay declared first: members are built in
// this order and destroyed in reverse.
struct AutomationCurveStateTest : public ::testing::Test
{
    std::unique_ptr<Engine> engine = makeTestEngine();
    std::unique_ptr<Edit> edit = Edit::createEmpty (*engine, Edit::Role::forRendering);
};

TEST_F (AutomationCurveStateTest, TheCurveWritesItsSavedFormAndComesBackWithThePlugin)
{
    auto* track = addToneTrack (*edit);
    auto* tone = track->pluginList.findFirstPluginOfType<ToneGeneratorPlugin>();
    auto& curve = tone->levelParam->getCurve();
    auto& state = tone->levelParam->getCurveState();
    EXPECT_FALSE (state.getParent().isValid()); // nothing to keep yet

    // Added out of order on purpose: the saved children are sorted by time, so child 0 is the
    // point at 1.0.
    curve.addPoint (2.0, -6.0f);
    curve.addPoint (1.0, -100.0f);
    curve.setBypass (true);
    tone->levelParam->curveHasChanged();
    EXPECT_EQ (state.getParent(), tone->state);
    ASSERT_EQ (state.getNumChildren(), 2);
    EXPECT_EQ ((double) state.getChild (0)["t"], 1.0);

    // Replacing the saved form from outside: the curve reads it again.
    auto replaced = state.createCopy();
    // Removes the point at 1.0, which leaves -6 at 2.0.
    replaced.removeChild (0, nullptr);
    state.copyPropertiesAndChildrenFrom (replaced, nullptr);
    tone->levelParam->curveHasChanged();
    ASSERT_EQ (curve.getNumPoints(), 1);
    EXPECT_EQ (curve.getPoint (0).value, -6.0f);
    EXPECT_TRUE (curve.isBypassed());

    // A plug-in made from the saved state has the curve back.
    auto copy = edit->getPluginCache().createPluginFromState (tone->state.createCopy());
    auto level = copy->getAutomatableParameterByID (tone->levelParam->paramID);
    ASSERT_NE (level, nullptr);
    ASSERT_EQ (level->getCurve().getNumPoints(), 1);
    EXPECT_EQ (level->getCurve().getPoint (0).position, 2.0);
    EXPECT_TRUE (level->getCurve().isBypassed());
}

TEST_F (AutomationCurveStateTest, CurvesPlayOnlyWhileTheEditReadsAutomation)
{
    auto* track = addToneTrack (*edit);
    auto* tone = track->pluginList.findFirstPluginOfType<ToneGeneratorPlugin>();
    tone->levelParam->getCurve().addPoint (0.0, -100.0f);
    // Taken as decibels, -100 is a gain of 0.00001, a tenth of this limit.
    EXPECT_LT (renderEdit (*edit, 0.1).getMagnitude (0, 0, 4800), 1.0e-4f);

    edit->setReadingAutomation (false);
    EXPECT_FALSE (edit->isReadingAutomation());
    EXPECT_GT (renderEdit (*edit, 0.1).getMagnitude (0, 480, 4000), 0.5f);
}
} // namespace
