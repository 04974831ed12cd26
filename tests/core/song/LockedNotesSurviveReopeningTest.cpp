/*
 * Checks that a clip with locked notes keeps them through a recipe change and through saving and
 * loading. One project prepares the clip, locks it and updates its recipe; a second restores the
 * saved state, runs the controller's timer by hand and must still show the same notes.
 */
#include "SongControllerTestSupport.h"

#include "core/song/SongController.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

struct LockedNotesFixture : public ::testing::Test, public test::SongProject
{
    void SetUp() override { setUp(); }

    // Pitches come in event order; a clip without a performance gives an empty list, which then
    // fails the comparison.
    static std::vector<int> pitchesOf (const song::SongClip& clip)
    {
        std::vector<int> pitches;

        if (clip.performance != nullptr)
            for (const auto& e : clip.performance->events)
                if (e.message.isNoteOn())
                    pitches.push_back (e.message.getNoteNumber());

        return pitches;
    }
};

TEST_F (LockedNotesFixture, ALockedClipKeepsItsNotesAfterItsRecipeChangesAndTheProjectIsReopened)
{
    auto& song = controller();
    const auto clipId = song.addClipForState (choice (0), 0.0, 4.0);
    ASSERT_FALSE (clipId.isNull());
    ASSERT_TRUE (preparationEnds());
    const std::vector<int> locked { 60, 60, 60, 60 };
    ASSERT_EQ (pitchesOf (*song.getDocument().findClip (clipId)), locked);
    song.setClipNotesLocked (clipId, true);

    // The recipe changes after the lock: its pattern now plays state B (67 on beats 0 and 2).
    pattern->setActiveState (1);
    song.updateRecipeNode (clipId, *pattern);
    ASSERT_TRUE (preparationEnds());
    // Built afresh, the four-beat clip would give 67, 67 instead of four 60s, so a lost lock shows
    // here.
    EXPECT_EQ (pitchesOf (*song.getDocument().findClip (clipId)), locked);

    test::ManualClockProject reopened;
    ASSERT_TRUE (reopened.project->restoreFromState (project.saveToState()));
    auto& loaded = *reopened.project->getSongController();
    const auto* clip = loaded.getDocument().findClip (clipId);
    ASSERT_NE (clip, nullptr);
    EXPECT_TRUE (clip->lockedNotes);
    EXPECT_EQ (loaded.getClipStatusText (clipId), "Locked notes");

    // Whatever the timer would build after the load has run.
    loaded.scheduleUpdate();
    // Messages are pumped for about 101 ms first, so that an update scheduled up to 100 ms ahead
    // is due when the tick runs.
    const auto due = juce::Time::getMillisecondCounterHiRes() + 100.0;
    ASSERT_TRUE (pumpUntil ([due] { return juce::Time::getMillisecondCounterHiRes() > due + 1.0; }));
    loaded.runTimerTickForTesting();
    ASSERT_TRUE (pumpUntil ([&] { return ! loaded.isPreparing(); }));
    // Looked up again, since the tick may have changed the document the earlier pointer leads
    // into.
    clip = loaded.getDocument().findClip (clipId);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (pitchesOf (*clip), locked) << "the locked notes were not made again from the changed recipe";
}

} // namespace
} // namespace kalvo
