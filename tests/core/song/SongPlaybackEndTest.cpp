#include "SongControllerTestSupport.h"

#include "core/recording/ProjectAudioExport.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::SongFixture;

// In song mode the clock ends with the song (unless it loops), at its end beat when it has one,
// even one before its last section, and an audio export offers that length; in live mode neither has an end.
TEST_F (SongFixture, SongModeEndsPlaybackWithTheSong)
{
    struct Case
    {
        const char* name;
        double sectionBeats;
        bool loop;
        double endBeat;
        bool songMode;
        double clockEnd, exportBeats;
    };

    const Case cases[] = {
        { "12 beats", 12.0, false, 0.0, true, 12.0, 12.0 },
        { "32 beats", 32.0, false, 0.0, true, 32.0, 32.0 },
        { "looping", 12.0, true, 0.0, true, -1.0, 12.0 },
        { "an end beat of its own", 12.0, false, 20.0, true, 20.0, 20.0 },
        { "an end beat before its content", 32.0, false, 16.0, true, 16.0, 16.0 },
        { "live mode", 12.0, false, 0.0, false, -1.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& song = controller();
        song.clearSong();
        song.addSection ("A", c.sectionBeats);
        song.getDocument().loopEnabled = c.loop;
        song.getDocument().endBeat = c.endBeat;
        song.documentChanged();
        song.setSongModeEnabled (c.songMode);

        EXPECT_EQ (ProjectAudioExport::findSongLengthBeats (project), c.exportBeats);
        EXPECT_EQ (project.getClock().endPosition.load(), c.clockEnd);
    }
}

// The end follows edits: a song that grows while in song mode ends later.
TEST_F (SongFixture, TheSongsEndFollowsItsEdits)
{
    auto& song = controller();
    song.addSection ("A", 12.0);
    song.setSongModeEnabled (true);
    ASSERT_EQ (project.getClock().endPosition.load(), 12.0);

    ASSERT_FALSE (song.addClipForState (choice (0), 12.0, 8.0).isNull());
    EXPECT_EQ (project.getClock().endPosition.load(), 20.0);
    EXPECT_EQ (ProjectAudioExport::findSongLengthBeats (project), 20.0);
}

} // namespace
} // namespace kalvo
