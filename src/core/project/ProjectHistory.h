#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kalvo
{

/** Undo and redo over whole-project snapshots: the trees the project gives
    after every user action (its saved form with the edit embedded, so plug-in
    states come back too). Pushing a tree equal to the current snapshot adds
    nothing; a gesture (a drag, a multi-step canvas edit) collapses its pushes
    into one step. At most maxSnapshots are kept, oldest dropped first. The
    history also tells whether the project differs from the file on disk.

    Snapshots are deep copies on the way in and out, so a caller may change a
    returned tree (migrate it) without touching the history.

    A plain value owned by the main component; message thread only, no locking.
*/
class ProjectHistory
{
public:
    static constexpr int maxSnapshots = 100;

    ProjectHistory() = default;

    void push (const juce::ValueTree& projectTree);

    /** The previous snapshot, or an invalid tree at the oldest. */
    juce::ValueTree undo();
    /** The next snapshot, or an invalid tree at the newest. */
    juce::ValueTree redo();

    bool canUndo() const noexcept { return currentIndex > 0; }
    bool canRedo() const noexcept { return currentIndex < (int) snapshots.size() - 1; }

    /** Drops every snapshot; the saved index and gesture state stay. */
    void clear();

    /** The current snapshot matches the file on disk. */
    void markSaved() noexcept { savedIndex = currentIndex; }
    bool hasUnsavedChanges() const noexcept { return savedIndex != currentIndex; }
    /** No snapshot matches the file on disk (a recovered project). */
    void markUnsaved() noexcept { savedIndex = -1; }

    /** The new gesture depth. */
    int beginGesture();
    /** The new gesture depth; 0 and no change when none is open. */
    int endGesture();

    int getNumSnapshots() const noexcept { return (int) snapshots.size(); }
    int getCurrentIndex() const noexcept { return currentIndex; }
    int getSavedIndex() const noexcept { return savedIndex; }

private:
    std::vector<juce::ValueTree> snapshots;
    int currentIndex = -1;
    int savedIndex = -1;
    int gestureDepth = 0;
    bool gestureHasSnapshot = false;

    JUCE_LEAK_DETECTOR (ProjectHistory)
};

} // namespace kalvo
