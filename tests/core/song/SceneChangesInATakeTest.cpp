/*
 * Records one take across a scene change and checks how the commit cuts it up. Both clips hold the
 * same performance, and the second is told apart by an offset into it, so the take is divided
 * without being copied.
 */
#include "TakeFixture.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using TakeScenes = test::SynthTakeFixture;

TEST_F (TakeScenes, ASceneChangeInATakeStartsASectionWhoseClipPlaysTheTakeFromThere)
{
    auto& scenes = project->getSceneManager();
    scenes.storeScene (0, *project);
    scenes.storeScene (1, *project);
    scenes.applyScene (0, *project);

    auto& song = controller();
    ASSERT_EQ (song.startRecording(), "");
    play (200); // four beats at 120 BPM
    scenes.applyScene (1, *project);
    play (200);
    ASSERT_EQ (song.commitRecording(), "");

    const auto& document = song.getDocument();
    ASSERT_EQ (document.sections.size(), 2u);
    EXPECT_EQ (document.sections[0].name, "Scene 1");
    EXPECT_EQ (document.sections[1].name, "Scene 2");
    EXPECT_NEAR (document.sections[1].startBeat, 4.0, 1.0e-6);
    ASSERT_EQ (document.clips.size(), 2u);

    // Each section's clip plays its own slice of the one take.
    const auto& first = document.clips[0];
    const auto& second = document.clips[1];
    EXPECT_EQ (first.performance, second.performance);
    EXPECT_EQ (first.sourceOffsetBeats, 0.0);
    EXPECT_DOUBLE_EQ (second.startBeat, document.sections[1].startBeat);
    EXPECT_NEAR (second.sourceOffsetBeats, 4.0, 1.0e-6);
    // The take began at beat 0, so a position in it equals the position in the song: the second
    // clip starts at 4 and reads from 4.
    EXPECT_DOUBLE_EQ (second.sourceOffsetBeats, second.startBeat);
    EXPECT_DOUBLE_EQ (first.lengthBeats + second.lengthBeats, 8.0);
}

} // namespace
} // namespace kalvo
