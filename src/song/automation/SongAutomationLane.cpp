/*
 * Evaluates, edits and stores automation lanes. Value lookups search from the back of the lists,
 * so list order is priority, and the range edits rebuild each lane's envelopes without disturbing
 * that order. Erasing and moving both cut envelopes through appendOutsideRange. Trees are written
 * and read as matching pairs, with defaults for what a tree lacks.
 */
#include "song/automation/SongAutomationLane.h"

#include "song/document/SongTime.h"
#include "song/parameters/SongParameterIds.h"
#include "song/document/SongUuid.h"

namespace kalvo::song
{

namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier nameProperty ("name");
const juce::Identifier enabledProperty ("enabled");

}

std::optional<float> lastCoveringValue (const std::vector<AutomationEnvelope>& envelopes, double beat) noexcept
{
    // The first hit from the back ends the search. Where a later envelope does not cover the beat,
    // an earlier one shows through.
    for (auto e = envelopes.rbegin(); e != envelopes.rend(); ++e)
        if (const auto v = e->valueIfCovering (beat))
            return v;

    return std::nullopt;
}

const juce::Identifier SongAutomationLane::treeType ("SongAutomationLane");

std::optional<float> SongAutomationLane::valueAt (double beat) const noexcept
{
    if (! enabled)
        return std::nullopt;

    return lastCoveringValue (envelopes, beat);
}

bool SongAutomationLane::isSongTempoLane() const { return address == SongParameterIds::tempoAddress(); }

juce::ValueTree SongAutomationLane::toValueTree() const
{
    juce::ValueTree tree (treeType);
    tree.setProperty (idProperty, SongUuid::toHex (id), nullptr);
    tree.setProperty (nameProperty, name, nullptr);
    tree.setProperty (enabledProperty, enabled, nullptr);
    tree.appendChild (address.toValueTree(), nullptr);

    for (const auto& e : envelopes)
        tree.appendChild (e.toValueTree(), nullptr);

    return tree;
}

SongAutomationLane SongAutomationLane::fromValueTree (const juce::ValueTree& tree)
{
    SongAutomationLane lane;

    if (! tree.hasType (treeType))
    {
        lane.enabled = false;
        return lane;
    }

    lane.id = SongUuid::readProperty (tree, idProperty);
    lane.name = tree[nameProperty].toString();
    // A tree without the property gives an enabled lane, unlike a tree of the wrong type.
    lane.enabled = (bool) tree.getProperty (enabledProperty, true);
    // Without an address child the lookup yields an invalid tree, which fromValueTree turns into
    // the null address.
    lane.address = ParameterAddress::fromValueTree (tree.getChildWithName (ParameterAddress::treeType));

    for (const auto& child : tree)
    {
        // The limit counts envelopes already read, so children of other types do not use it up.
        if (lane.envelopes.size() >= maxEnvelopesRead)
            break;

        if (child.hasType (AutomationEnvelope::treeType))
            lane.envelopes.push_back (AutomationEnvelope::fromValueTree (child));
    }

    return lane;
}

std::optional<float> automationValueAt (const SongAutomationLanes& lanes, const ParameterAddress& address,
                                        double beat) noexcept
{
    // A matching lane with no envelope at this beat does not end the search; an earlier lane with
    // the same address can still give the value.
    for (auto lane = lanes.rbegin(); lane != lanes.rend(); ++lane)
        if (lane->enabled && lane->address == address)
            if (const auto v = lastCoveringValue (lane->envelopes, beat))
                return v;

    return std::nullopt;
}

void appendOutsideRange (std::vector<AutomationEnvelope>& target, const AutomationEnvelope& envelope, double a,
                         double b)
{
    const auto start = envelope.startBeat, end = envelope.startBeat + envelope.lengthBeats;

    // Ranges are half-open, so touching is not overlapping: an envelope over [4, 8) and a range
    // from 8 leave the envelope whole, with its id.
    if (a >= end || b <= start)
    {
        target.push_back (envelope);
        return;
    }

    // Both cuts can apply: removing [2, 5) from an envelope over [0, 8) leaves [0, 2) and [5, 8).
    // A range that covers the whole envelope leaves nothing.
    if (a > start)
        target.push_back (envelope.slice (start, a));

    if (b < end)
        target.push_back (envelope.slice (b, end));
}

void eraseAutomationRange (SongAutomationLanes& lanes, double startBeat, double lengthBeats)
{
    if (! isValidBeatRange (startBeat, lengthBeats))
        return;

    for (auto& lane : lanes)
    {
        // One envelope can become two, so the result goes into a new list. Filling it in the old
        // order keeps the priorities among the remaining pieces.
        std::vector<AutomationEnvelope> kept;

        for (const auto& e : lane.envelopes)
            appendOutsideRange (kept, e, startBeat, startBeat + lengthBeats);

        lane.envelopes = std::move (kept);
    }
}

void copyAutomationRange (SongAutomationLanes& lanes, double sourceStart, double length, double destinationStart,
                          bool keepSource)
{
    // Both ranges are checked before any lane is touched, so an invalid one leaves all lanes as
    // they were.
    if (! isValidBeatRange (sourceStart, length) || ! isValidBeatRange (destinationStart, length))
        return;

    const auto sourceEnd = sourceStart + length;

    for (auto& lane : lanes)
    {
        // What stays goes into first and the copies into second. Keeping them apart until the end
        // puts all copies behind all remaining envelopes, with their own relative order intact.
        std::vector<AutomationEnvelope> first, second;

        for (const auto& e : lane.envelopes)
        {
            if (keepSource)
                first.push_back (e);
            else
                appendOutsideRange (first, e, sourceStart, sourceEnd);

            const auto end = e.startBeat + e.lengthBeats;

            if (e.startBeat < sourceEnd && end > sourceStart)
            {
                auto copy = e.slice (std::max (e.startBeat, sourceStart), std::min (end, sourceEnd));
                // With source 4, length 4 and destination 12, an envelope over [2, 6) is sliced to
                // [4, 6) and shifted by 8 to [12, 14).
                copy.startBeat += destinationStart - sourceStart;
                second.push_back (std::move (copy));
            }
        }

        first.insert (first.end(), std::make_move_iterator (second.begin()), std::make_move_iterator (second.end()));
        lane.envelopes = std::move (first);
    }
}

void writeSongAutomation (juce::ValueTree& parent, const SongAutomationLanes& lanes)
{
    juce::ValueTree list (songAutomationTreeType);

    for (const auto& lane : lanes)
        list.appendChild (lane.toValueTree(), nullptr);

    // Reading takes the first child of this type, so a parent should receive the list once. An
    // empty list is still written.
    parent.appendChild (list, nullptr);
}

SongAutomationLanes readSongAutomation (const juce::ValueTree& parent)
{
    SongAutomationLanes lanes;

    for (const auto& child : parent.getChildWithName (songAutomationTreeType))
        lanes.push_back (SongAutomationLane::fromValueTree (child));

    return lanes;
}

} // namespace kalvo::song
