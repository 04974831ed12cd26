/*
 * Keeps a linear list of project trees with one index for the current state and one for the saved
 * state. push() cuts off the redo part, appends a copy and trims the front, while undo() and
 * redo() only move the current index. Both indices have to be corrected whenever the list is cut,
 * or they would point at other snapshots.
 */
#include "core/project/ProjectHistory.h"

namespace kalvo
{

void ProjectHistory::push (const juce::ValueTree& projectTree)
{
    const auto last = (int) snapshots.size() - 1;

    if (currentIndex >= 0 && currentIndex <= last && projectTree.isEquivalentTo (snapshots[(size_t) currentIndex]))
        return;

    if (gestureDepth > 0)
    {
        if (gestureHasSnapshot && currentIndex == last)
        {
            snapshots[(size_t) currentIndex] = projectTree.createCopy();

            if (currentIndex == savedIndex)
                savedIndex = -1; // the saved state was just overwritten

            return;
        }

        gestureHasSnapshot = true;
    }

    if (currentIndex < last)
    {
        snapshots.erase (snapshots.begin() + (currentIndex + 1), snapshots.end());

        // The saved snapshot was in the part just erased, so no undo or redo can reach it again.
        if (currentIndex < savedIndex)
            savedIndex = -1;
    }

    snapshots.push_back (projectTree.createCopy());
    currentIndex = (int) snapshots.size() - 1;

    if ((int) snapshots.size() > maxSnapshots)
    {
        const auto dropped = (int) snapshots.size() - maxSnapshots;
        snapshots.erase (snapshots.begin(), snapshots.begin() + dropped);
        currentIndex -= dropped;
        // With 101 snapshots one is dropped: current index 100 becomes 99, and a saved index of 0
        // becomes -1.
        savedIndex = savedIndex - dropped < 0 ? -1 : savedIndex - dropped;
    }
}

juce::ValueTree ProjectHistory::undo()
{
    if (! canUndo())
        return {};

    --currentIndex;
    return snapshots[(size_t) currentIndex].createCopy();
}

juce::ValueTree ProjectHistory::redo()
{
    if (! canRedo())
        return {};

    ++currentIndex;
    return snapshots[(size_t) currentIndex].createCopy();
}

void ProjectHistory::clear()
{
    snapshots.clear();
    currentIndex = -1;
}

int ProjectHistory::beginGesture()
{
    if (gestureDepth == 0)
        gestureHasSnapshot = false;

    return ++gestureDepth;
}

int ProjectHistory::endGesture()
{
    if (gestureDepth == 0)
        return 0;

    if (--gestureDepth == 0)
        gestureHasSnapshot = false;

    return gestureDepth;
}

} // namespace kalvo
