/*
 * Checks the undo history with tiny trees that differ only in one number, so each snapshot can be
 * told apart by its tempo. Pushes, undo and redo move a current index through a list of snapshots,
 * and a saved index marks the one that matches the file on disk. The tests cover what a push does
 * to the redo tail, the size limit and the saved mark, and how a gesture folds several pushes into
 * one step.
 */
#include "core/project/ProjectHistory.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

// Each call builds a separate tree, so two trees with the same number are equal in content but are
// not the same object.
juce::ValueTree tree (int n) { return juce::ValueTree ("KalvoProject", { { "tempo", n } }); }
int tempoOf (const juce::ValueTree& t) { return (int) t["tempo"]; }

TEST (ProjectHistory, AnUnchangedProjectAddsNoStepAndKeepsTheRedoTail)
{
    ProjectHistory h;
    h.push (tree (1));
    h.push (tree (1));
    EXPECT_EQ (h.getNumSnapshots(), 1);

    h.push (tree (2));
    EXPECT_EQ (tempoOf (h.undo()), 1);
    // Without the comparison this push would cut off snapshot 2, and redo would be lost although
    // nothing had changed.
    h.push (tree (1)); // equal to the current one
    EXPECT_TRUE (h.canRedo());
}

TEST (ProjectHistory, APushAfterUndoDropsTheRedoTail)
{
    ProjectHistory h;
    h.push (tree (1));
    h.push (tree (2));
    EXPECT_EQ (tempoOf (h.undo()), 1);
    h.push (tree (3));

    EXPECT_EQ (h.getNumSnapshots(), 2);
    EXPECT_FALSE (h.canRedo());
    EXPECT_FALSE (h.redo().isValid());
    EXPECT_EQ (tempoOf (h.undo()), 1);
    EXPECT_FALSE (h.undo().isValid()); // the oldest
}

TEST (ProjectHistory, KeepsTheNewestHundredSnapshots)
{
    ProjectHistory h;
    h.push (tree (0));
    h.markSaved();

    // With tree 0 this makes 101 pushes. The oldest is dropped, leaving trees 1 to 100 at indices
    // 0 to 99.
    for (int i = 1; i <= 100; ++i)
        h.push (tree (i));

    EXPECT_EQ (h.getNumSnapshots(), ProjectHistory::maxSnapshots);
    EXPECT_EQ (h.getCurrentIndex(), 99);
    EXPECT_EQ (h.getSavedIndex(), -1); // the saved snapshot was dropped
    EXPECT_TRUE (h.hasUnsavedChanges());

    int oldest = -1;
    while (h.canUndo())
        oldest = tempoOf (h.undo());

    EXPECT_EQ (oldest, 1);
}

TEST (ProjectHistory, TheSavedMarkFollowsUndoAndRedo)
{
    ProjectHistory h;
    h.push (tree (1));
    h.push (tree (2));
    h.markSaved();
    EXPECT_FALSE (h.hasUnsavedChanges());

    h.undo();
    EXPECT_TRUE (h.hasUnsavedChanges());
    h.redo();
    EXPECT_FALSE (h.hasUnsavedChanges());

    h.undo();
    h.push (tree (3)); // the saved state was in the dropped tail
    // The new snapshot takes index 1, where the saved one was. Keeping the old mark would make an
    // unsaved edit look saved.
    EXPECT_EQ (h.getSavedIndex(), -1);
}

TEST (ProjectHistory, APushAfterUndoKeepsTheSavedMarkUnlessItWasInTheDroppedTail)
{
    struct Case
    {
        int snapshots, savedAt, undoTo;
        int savedAfterPush; // -1: the saved snapshot was dropped
    };
    // In { 3, 2, 1, -1 } snapshots 0 to 2 exist and 2 is saved. Undoing to 1 and pushing drops 2,
    // so the mark goes too.
    const Case cases[] = {
        { 2, 0, 0, 0 }, // back at the saved state, then a new edit
        { 3, 1, 1, 1 }, { 3, 0, 1, 0 }, { 3, 2, 1, -1 }, { 3, 2, 0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.snapshots << " snapshots, saved at " << c.savedAt << ", undo to "
                                         << c.undoTo);
        ProjectHistory h;

        for (int i = 0; i < c.snapshots; ++i)
        {
            h.push (tree (i));

            if (i == c.savedAt)
                h.markSaved();
        }

        while (h.getCurrentIndex() > c.undoTo)
            h.undo();

        // The value 100 differs from the snapshots above, so this push is never skipped as
        // unchanged.
        h.push (tree (100));
        EXPECT_EQ (h.getSavedIndex(), c.savedAfterPush);
        EXPECT_TRUE (h.hasUnsavedChanges());

        // Steps back to the saved index if the history is now beyond it. When the saved snapshot
        // was dropped, the current index is not above it and the loop does nothing.
        while (h.getCurrentIndex() > juce::jmax (0, c.savedAt))
            h.undo();

        // Undoing the new edit returns to the file on disk only when it is still there.
        EXPECT_EQ (h.hasUnsavedChanges(), c.savedAfterPush < 0);
    }
}

TEST (ProjectHistory, AGestureBecomesOneStep)
{
    ProjectHistory h;
    h.push (tree (1));

    EXPECT_EQ (h.beginGesture(), 1);
    // Gestures nest: the result is the number now open, and only the outermost end closes the
    // step.
    EXPECT_EQ (h.beginGesture(), 2);
    h.push (tree (2));
    h.push (tree (3));
    h.push (tree (4));
    EXPECT_EQ (h.endGesture(), 1);
    EXPECT_EQ (h.endGesture(), 0);
    // An extra end stays at 0 and does not go negative, so the next gesture still counts from 1.
    EXPECT_EQ (h.endGesture(), 0);

    EXPECT_EQ (h.getNumSnapshots(), 2);
    EXPECT_EQ (tempoOf (h.undo()), 1); // back to before the gesture
}

TEST (ProjectHistory, AGestureRightAfterUndoReplacesTheTail)
{
    ProjectHistory h;
    h.push (tree (1));
    h.push (tree (2));
    h.undo();

    h.beginGesture();
    // The first push of the gesture drops snapshot 2 and the next one replaces 5, leaving 1 and 6.
    h.push (tree (5));
    h.push (tree (6));
    h.endGesture();

    EXPECT_EQ (h.getNumSnapshots(), 2);
    EXPECT_FALSE (h.canRedo());
    EXPECT_EQ (tempoOf (h.undo()), 1);
    EXPECT_EQ (tempoOf (h.redo()), 6);
}

TEST (ProjectHistory, SavingInsideAGestureThenEditingReadsAsChanged)
{
    ProjectHistory h;
    h.push (tree (1));
    h.beginGesture();
    h.push (tree (2));
    h.markSaved();
    // This push replaces the snapshot that was just marked, at the same index, so comparing
    // indices alone would not show the change.
    h.push (tree (3));
    h.endGesture();

    EXPECT_TRUE (h.hasUnsavedChanges());
}

TEST (ProjectHistory, ReturnedSnapshotsAreCopies)
{
    ProjectHistory h;
    h.push (tree (1));
    h.push (tree (2));

    auto undone = h.undo();
    // A ValueTree is a handle to shared data. If undo returned the stored tree itself, this 99
    // would end up in the history and the last check would read it instead of 1.
    undone.setProperty ("tempo", 99, nullptr); // a migration, say
    EXPECT_EQ (tempoOf (h.redo()), 2);
    EXPECT_EQ (tempoOf (h.undo()), 1);
}

} // namespace
} // namespace kalvo
