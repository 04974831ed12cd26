#include "SongControllerTestSupport.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::SongFixture;

// A new project tempo reaches the song at the next tick: every clip is built again
// for it, and plays its previous performance meanwhile.
TEST_F (SongFixture, TheTimerFollowsTheProjectTempo)
{
    auto& song = controller();
    const auto clipId = song.addClipForState (choice (0), 0.0, 4.0);
    ASSERT_TRUE (preparationEnds());
    const auto built = song.getDocument().findClip (clipId)->performance;
    ASSERT_NE (built, nullptr);

    project.setTempo (96.0);
    song.runTimerTickForTesting();
    EXPECT_DOUBLE_EQ (song.getDocument().tempo, 96.0);
    EXPECT_EQ (song.getClipStatusText (clipId), "Updating - playing previous revision");

    ASSERT_TRUE (preparationEnds());
    EXPECT_EQ (song.getClipStatusText (clipId), "Ready");
    EXPECT_NE (song.getDocument().findClip (clipId)->performance, built);
}

} // namespace
} // namespace kalvo
