#include "SongControllerTestSupport.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::SongFixture;

TEST_F (SongFixture, ReleasingTheSongStopsATransportItsInputPlayersRunOn)
{
    auto& song = controller();
    song.setSongModeEnabled (true); // every instrument track gets an input player; the song has no part yet
    ASSERT_TRUE (song.getDocument().parts.empty());
    ASSERT_NE (test::findSongPlayer (*synth->getTrack(), "input"), nullptr);

    auto& transport = project.getEdit()->getTransport();
    transport.play();
    ASSERT_TRUE (transport.isPlaying());
    song.releasePlayback();
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_EQ (test::findSongPlayer (*synth->getTrack(), "input"), nullptr);
}

// A song read in place of another of the same revision is judged by its own
// automation: its clips, current when saved, are not built again after an edit.
TEST_F (SongFixture, ASongLoadedOverOneOfTheSameRevisionKeepsItsPerformances)
{
    auto& song = controller();
    ASSERT_FALSE (song.addClipForState (choice (0), 0.0, 4.0).isNull());
    ASSERT_TRUE (preparationEnds());
    const auto withoutLanes = song.getDocumentXml().createCopy();

    ASSERT_FALSE (song.getOrCreateAutomationLane ({ synth->getId(), "gain" }, juce::Uuid::null()).isNull());
    ASSERT_TRUE (preparationEnds());
    auto withLane = song.getDocumentXml().createCopy();
    withLane.setProperty ("revision", withoutLanes.getProperty ("revision"), nullptr);

    ASSERT_EQ (song.loadDocument (withoutLanes), "");
    ASSERT_EQ (song.loadDocument (withLane), "");
    ASSERT_EQ (song.getDocument().clips.size(), 1u);
    const auto performance = song.getDocument().clips[0].performance;
    ASSERT_NE (performance, nullptr);

    song.documentChanged (false);
    ASSERT_TRUE (preparationEnds());
    EXPECT_EQ (song.getDocument().clips[0].performance, performance) << "the loaded performance was current";
}

} // namespace
} // namespace kalvo
