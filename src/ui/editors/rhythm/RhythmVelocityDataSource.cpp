/*
 * Turns the drum grid's rhythm into a flat, beat-ordered list of hits for a velocity lane and
 * carries edits back. getItems gives out an id per hit and setVelocity takes it apart to find the
 * hit again, so an id holds only while that hit keeps its index in its lane. No rhythm is kept
 * here: without one in the grid the list is empty, writes do nothing and the length is 4 beats.
 */
#include "ui/editors/rhythm/RhythmVelocityDataSource.h"

#include "composition/patterns/Rhythm.h"
#include "ui/editors/rhythm/DrumGrid.h"

#include <algorithm>

namespace kalvo
{

RhythmVelocityDataSource::RhythmVelocityDataSource (const DrumGrid& g) : grid (g) {}

// The lane is the remainder and the hit the quotient, which setVelocity relies on: with 8 lanes,
// hit 3 of lane 2 is 3 * 8 + 2 = 26, and back 26 % 8 = 2, 26 / 8 = 3.
int RhythmVelocityDataSource::idOf (int lane, int hit) noexcept { return hit * Rhythm::numLanes + lane; }

std::vector<VelocityLaneDataSource::Item> RhythmVelocityDataSource::getItems() const
{
    std::vector<Item> items;
    auto* rhythm = grid.getRhythm();
    if (rhythm == nullptr)
        return items;

    const auto state = rhythm->copyActiveState();
    const auto focus = grid.getFocusLane();
    const auto& selection = grid.getSelection();

    for (int lane = 0; lane < Rhythm::numLanes; ++lane)
    {
        // A negative focus means no focus lane, so every lane is listed.
        if (focus >= 0 && lane != focus)
            continue;

        const auto& hits = state.lanes[(size_t) lane].hits;
        for (int j = 0; j < (int) hits.size(); ++j)
            items.push_back ({ hits[(size_t) j].start, hits[(size_t) j].velocity,
                               selection.empty() || selection.count ({ lane, j }) > 0, idOf (lane, j) });
    }

    // Stable, so hits on the same beat stay in lane order from one call to the next.
    std::stable_sort (items.begin(), items.end(), [] (const Item& a, const Item& b) { return a.beat < b.beat; });
    return items;
}

void RhythmVelocityDataSource::setVelocity (int id, float value)
{
    auto* rhythm = grid.getRhythm();
    if (rhythm == nullptr || id < 0)
        return;

    const auto lane = id % Rhythm::numLanes, index = id / Rhythm::numLanes;
    const CompositionNode::ScopedGraphLock sl (*rhythm);
    auto& hits = rhythm->getActiveStateData().lanes[(size_t) lane].hits;

    // An index past the lane's end, as from an id taken before hits were removed, is ignored.
    if (index < (int) hits.size())
        hits[(size_t) index].velocity = juce::jlimit (minVelocity, 1.0f, value);
}

double RhythmVelocityDataSource::getLengthBeats() const
{
    auto* rhythm = grid.getRhythm();
    return rhythm != nullptr ? rhythm->getActiveStateData().length : 4.0;
}

float RhythmVelocityDataSource::getZoom() const { return grid.getZoom(); }
float RhythmVelocityDataSource::getScrollBeats() const { return grid.getScrollBeats(); }
float RhythmVelocityDataSource::getLeftInset() const { return (float) DrumGrid::nameColumnWidth; }

} // namespace kalvo
