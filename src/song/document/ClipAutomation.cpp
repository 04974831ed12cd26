/*
 * Keeps automation lanes in step with the clip whose id they carry as occurrence id: their
 * envelopes are cut and shifted, duplicated for a new clip, or dropped. Retiming and copying share
 * one helper that rebuilds a lane's envelope list, and one membership test picks the lanes. Lanes
 * with a null occurrence id belong to no clip and pass through untouched.
 */
#include "song/document/ClipAutomation.h"

#include "song/document/SongClip.h"

#include <algorithm>
#include <set>

namespace kalvo::song::ClipAutomation
{

namespace
{
bool isBoundTo (const SongAutomationLane& lane, const juce::Uuid& clipId) noexcept
{
    // Without the null test, a null clip id would match the lanes that belong to no clip, and
    // remove would delete them.
    return ! lane.address.occurrenceId.isNull() && lane.address.occurrenceId == clipId;
}

void retimeLane (SongAutomationLane& lane, double from, double to, double delta)
{
    std::vector<AutomationEnvelope> kept;

    for (const auto& e : lane.envelopes)
    {
        auto piece = e.slice (from, to);

        // A lane may end up with no envelopes; it stays in the list.
        if (piece.lengthBeats <= 0.0)
            continue;

        piece.startBeat += delta;
        kept.push_back (std::move (piece));
    }

    lane.envelopes = std::move (kept);
}
}

void retime (SongAutomationLanes& lanes, const juce::Uuid& clipId, double from, double to, double delta)
{
    for (auto& lane : lanes)
        if (isBoundTo (lane, clipId))
            retimeLane (lane, from, to, delta);
}

void copy (SongAutomationLanes& lanes, const juce::Uuid& sourceClipId, const juce::Uuid& newClipId, double from,
           double to, double delta)
{
    // Copies are gathered apart because growing lanes inside the loop would invalidate its
    // iterators.
    SongAutomationLanes copies;

    for (const auto& lane : lanes)
    {
        if (! isBoundTo (lane, sourceClipId))
            continue;

        auto c = lane;
        // The default constructor draws a random id; juce::Uuid::null() would be needed for a null
        // one.
        c.id = juce::Uuid();
        c.address.occurrenceId = newClipId;

        for (auto& e : c.envelopes)
            e.id = juce::Uuid();

        retimeLane (c, from, to, delta);
        copies.push_back (std::move (c));
    }

    lanes.insert (lanes.end(), std::make_move_iterator (copies.begin()), std::make_move_iterator (copies.end()));
}

void remove (SongAutomationLanes& lanes, const juce::Uuid& clipId)
{
    lanes.erase (std::remove_if (lanes.begin(), lanes.end(),
                                 [&clipId] (const SongAutomationLane& l) { return isBoundTo (l, clipId); }),
                 lanes.end());
}

void removeOrphans (SongAutomationLanes& lanes, const std::vector<SongClip>& clips)
{
    std::set<juce::Uuid> ids;

    for (const auto& c : clips)
        ids.insert (c.id);

    lanes.erase (std::remove_if (lanes.begin(), lanes.end(),
                                 [&ids] (const SongAutomationLane& l) {
                                     return ! l.address.occurrenceId.isNull()
                                            && ids.count (l.address.occurrenceId) == 0;
                                 }),
                 lanes.end());
}

} // namespace kalvo::song::ClipAutomation
