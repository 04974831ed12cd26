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

// Play pressed within an edit's quiet period waits for the timer's build pass, which starts the
// song; the timer then keeps running while it plays, and so still follows the project tempo.
TEST_F (SongFixture, AfterADelayedStartTheTimerRunsWhileTheSongPlays)
{
    auto& song = controller();
    ASSERT_FALSE (song.addClipForState (choice (0), 0.0, 16.0).isNull());
    ASSERT_TRUE (preparationEnds());

    song.getDocument().clips.front().name = "Verse";
    song.documentChanged (false); // nothing to build again, but a pass is due in 100 ms
    ASSERT_EQ (song.startPlayback (0.0), "");
    ASSERT_EQ (song.getStatusMessage(), "Preparing song before playback");
    ASSERT_FALSE (project.isPlaying());
    ASSERT_TRUE (pumpUntil ([&] { return project.isPlaying(); }));

    project.setTempo (96.0);
    EXPECT_TRUE (pumpUntil ([&] { return song.getDocument().tempo == 96.0; }));
    EXPECT_TRUE (song.isTimerRunning());
    song.stopPlayback();
}

// Rebuilt for a new project tempo, the song asks the project for that tempo; live mode asks for none.
TEST_F (SongFixture, TheSongAsksForTheTempoItWasRebuiltFor)
{
    auto& song = controller();
    ASSERT_FALSE (song.addClipForState (choice (0), 0.0, 4.0).isNull());
    ASSERT_TRUE (preparationEnds());
    ASSERT_TRUE (song.isSongModeEnabled());
    EXPECT_EQ (project.getRequestedTempo(), 120.0);

    project.setTempo (96.0);
    song.runTimerTickForTesting();
    ASSERT_DOUBLE_EQ (song.getDocument().tempo, 96.0);
    ASSERT_TRUE (preparationEnds());
    EXPECT_EQ (project.getRequestedTempo(), 96.0);

    song.setSongModeEnabled (false);
    EXPECT_EQ (project.getRequestedTempo(), -1.0);
}

} // namespace
} // namespace kalvo
