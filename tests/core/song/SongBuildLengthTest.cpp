#include "SongControllerTestSupport.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::SongFixture;

// Automation of a graph parameter lengthens a build to the clip's end; a build made
// while the registry did not know the lane yet is made again once it does.
TEST_F (SongFixture, AClipBuiltBeforeItsAutomationWasKnownIsBuiltAgainToItsEnd)
{
    auto& song = controller();
    const auto clipId = song.addClipForState (choice (0), 0.0, 8.0);
    ASSERT_FALSE (clipId.isNull());
    ASSERT_FALSE (song.getOrCreateAutomationLane ({ pattern->getId(), "transpose" }, juce::Uuid::null()).isNull());
    song.getDocument().findClip (clipId)->sourceOffsetBeats = 4.0;
    song.documentChanged();
    ASSERT_TRUE (preparationEnds());
    ASSERT_NE (song.getDocument().findClip (clipId)->performance, nullptr);
    EXPECT_DOUBLE_EQ (song.getDocument().findClip (clipId)->performance->lengthBeats, 12.0);

    // A release forgets every registration; the next build knows no lane.
    song.releasePlayback();
    song.getDocument().findClip (clipId)->sourceOffsetBeats = 2.0;
    song.documentChanged();
    ASSERT_TRUE (preparationEnds());
    EXPECT_DOUBLE_EQ (song.getDocument().findClip (clipId)->performance->lengthBeats, 8.0);

    song.refreshParameterBridge();
    song.scheduleUpdate();
    ASSERT_TRUE (preparationEnds());
    EXPECT_DOUBLE_EQ (song.getDocument().findClip (clipId)->performance->lengthBeats, 10.0);
}

} // namespace
} // namespace kalvo
