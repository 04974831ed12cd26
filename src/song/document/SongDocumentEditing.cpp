/*
 * Applies the edits to sections, clips, recipes and automation lanes so that they stay in step. An
 * edit that can refuse tests the request against the current lists first and counts the revision
 * up last. Clips belong to a section through their sectionId, so section edits carry them along by
 * that id, not by position. Automation takes two paths: lanes bound to a clip go through
 * ClipAutomation, song-level lanes through the helpers below. ClipAutomation needs a clip's old
 * span, so it runs before the clip's own start is overwritten.
 */
#include "song/document/ClipAutomation.h"
#include "song/document/SongDocument.h"
#include "song/document/SongTime.h"

#include <algorithm>
#include <cmath>

namespace kalvo::song
{

namespace
{
bool isSongLevel (const SongAutomationLane& lane) noexcept { return lane.address.occurrenceId.isNull(); }

/** Applies a range operation to the song-level lanes only, one lane at a time. */
template <typename Operation>
void forSongLevelLanes (SongAutomationLanes& lanes, Operation&& operation)
{
    // The operation takes a list, so each lane is lifted into a list of one and put back
    // afterwards. The operation must leave that lane at the front, and must work on the list it is
    // given, since the lane in the document is moved from meanwhile.
    for (auto& lane : lanes)
    {
        if (! isSongLevel (lane))
            continue;

        SongAutomationLanes one { std::move (lane) };
        operation (one);
        lane = std::move (one.front());
    }
}

/** An envelope rebuilt for a section resized from oldLength to newLength:
    the part before the section unchanged, the part inside stretched about its
    start, the part after moved by the change (ripple) or left in place. */
void appendScaled (std::vector<AutomationEnvelope>& out, const AutomationEnvelope& e, double start, double oldLength,
                   double newLength, bool ripple)
{
    // oldLength divides here, so it must not be zero. Example with ripple: section 8..16 resized
    // to length 12 gives factor 1.5 and delta 4. An envelope over 4..20 becomes 4..8 unchanged,
    // 8..20 stretched and 20..24 moved.
    const auto oldEnd = start + oldLength, end = e.startBeat + e.lengthBeats;
    const auto factor = newLength / oldLength, delta = newLength - oldLength;

    // An envelope that only touches the section counts as outside, so it is kept whole and no
    // empty slice is made. One that starts exactly at the old end still moves with ripple.
    if (end <= start || e.startBeat >= oldEnd)
    {
        auto whole = e;

        if (ripple && e.startBeat >= oldEnd)
            whole.startBeat += delta;

        out.push_back (std::move (whole));
        return;
    }

    if (e.startBeat < start)
        out.push_back (e.slice (e.startBeat, start));

    auto inside = e.slice (std::max (e.startBeat, start), std::min (end, oldEnd));
    inside.startBeat = start + (inside.startBeat - start) * factor;
    inside.lengthBeats *= factor;

    // Point beats count from the envelope's start, so they scale without the section start being
    // taken off first.
    for (auto& p : inside.points)
        p.beat *= factor;

    out.push_back (std::move (inside));

    if (end > oldEnd)
    {
        auto after = e.slice (oldEnd, end);

        if (ripple)
            after.startBeat += delta;

        out.push_back (std::move (after));
    }
}
}

// Spans are half open: with sections 0..16 and 16..32, beat 16 belongs to the second. A beat in a
// gap gives the null id, and if sections overlap the last match in the list wins.
juce::Uuid SongDocument::sectionContaining (double beat) const
{
    auto found = juce::Uuid::null();

    for (const auto& s : sections)
        if (s.startBeat <= beat && beat < s.startBeat + s.lengthBeats)
            found = s.id;

    return found;
}

bool SongDocument::isRangeFree (const juce::Uuid& partId, double start, double length, const juce::Uuid& ignored) const
{
    if (findPart (partId) == nullptr || ! isValidSongRange (start, length))
        return false;

    for (const auto& c : clips)
        if (c.partId == partId && (ignored.isNull() || c.id != ignored)
            && spansOverlap (c.startBeat, c.lengthBeats, start, length))
            return false;

    return true;
}

void SongDocument::markRecipeChanged (const juce::Uuid& recipeId)
{
    if (auto* recipe = findRecipe (recipeId))
    {
        ++recipe->revision;

        for (auto& c : clips)
        {
            if (c.recipeId != recipeId || c.lockedNotes || c.live)
                continue;

            // A clip that already has a performance keeps it while it is marked as updating; one
            // without has nothing yet and is preparing.
            c.status = c.performance != nullptr ? SongClipStatus::updating : SongClipStatus::preparing;
            c.diagnostic.clear();
        }
    }

    ++revision;
}

bool SongDocument::duplicateClipRecipe (const juce::Uuid& clipId)
{
    auto* clip = findClip (clipId);
    const auto* recipe = clip != nullptr ? findRecipe (clip->recipeId) : nullptr;

    if (recipe == nullptr)
        return false;

    // The recipe is copied by value before the list grows, since push_back can move the elements
    // and leave the pointer dangling. The old recipe stays in the list even if no clip uses it any
    // more.
    auto copy = *recipe;
    copy.id = juce::Uuid();
    clip->recipeId = copy.id;
    recipes.push_back (std::move (copy));
    ++revision;
    return true;
}

juce::Uuid SongDocument::duplicateClip (const juce::Uuid& clipId, double newStart, bool shareRecipe)
{
    const auto* source = findClip (clipId);

    if (source == nullptr || ! isRangeFree (source->partId, newStart, source->lengthBeats))
        return juce::Uuid::null();

    auto copy = *source;
    copy.id = juce::Uuid();
    copy.startBeat = newStart;
    copy.sectionId = sectionContaining (newStart);

    if (! shareRecipe)
    {
        // If the recipe can't be found, the copy keeps the source's recipe id and the duplication
        // still goes ahead.
        if (const auto* recipe = findRecipe (source->recipeId))
        {
            auto recipeCopy = *recipe;
            recipeCopy.id = juce::Uuid();
            copy.recipeId = recipeCopy.id;
            recipes.push_back (std::move (recipeCopy));
        }
    }

    // Must come before the new clip is added: push_back may move the clips, and source would no
    // longer be valid.
    ClipAutomation::copy (automation, source->id, copy.id, source->startBeat, source->getEndBeat(),
                          newStart - source->startBeat);
    const auto newId = copy.id;
    clips.push_back (std::move (copy));
    ++revision;
    return newId;
}

juce::Uuid SongDocument::duplicateSection (const juce::Uuid& sectionId, double newStart, bool shareRecipes,
                                           bool includeAutomation)
{
    const auto* source = findSection (sectionId);

    if (source == nullptr || ! isValidSongRange (newStart, source->lengthBeats))
        return juce::Uuid::null();

    // A value copy, because adding the new section below can invalidate the pointer into the list.
    const auto section = *source;

    // The source section is tested too, so a copy can't land on its own original: section 8..16
    // can't be duplicated to 12.
    for (const auto& s : sections)
        if (spansOverlap (s.startBeat, s.lengthBeats, newStart, section.lengthBeats))
            return juce::Uuid::null();

    std::vector<juce::Uuid> members;

    // All member clips are tested before anything is added, which keeps a refusal free of side
    // effects. A clip keeps its distance from the section start: at 10 in a section at 8, it goes
    // to 26 for a new start of 24.
    for (const auto& c : clips)
    {
        if (c.sectionId != section.id)
            continue;

        if (! isRangeFree (c.partId, newStart + (c.startBeat - section.startBeat), c.lengthBeats))
            return juce::Uuid::null();

        members.push_back (c.id);
    }

    SongSection copy = section;
    copy.id = juce::Uuid();
    copy.startBeat = newStart;
    sections.push_back (copy);

    // Goes by id and looks each clip up again, because duplicateClip grows the clip list. Without
    // sharing, every member gets a recipe copy of its own, even if two members used the same
    // recipe. Each nested call also counts the revision up.
    for (const auto& memberId : members)
    {
        const auto offset = findClip (memberId)->startBeat - section.startBeat;
        const auto newClip = duplicateClip (memberId, newStart + offset, shareRecipes);

        // duplicateClip picks the section by start beat; membership is set explicitly so that the
        // copy belongs to the new section wherever it starts.
        if (auto* c = findClip (newClip))
            c->sectionId = copy.id;
    }

    // Only song-level lanes are left to do; the lanes bound to clips were copied by duplicateClip.
    if (includeAutomation)
        forSongLevelLanes (automation, [&] (SongAutomationLanes& lane)
                           { copyAutomationRange (lane, section.startBeat, section.lengthBeats, newStart, true); });

    // The new section was appended at the end, so the list has to be put back in order.
    sanitise();
    ++revision;
    return copy.id;
}

bool SongDocument::moveClip (const juce::Uuid& clipId, double newStart, const juce::Uuid& targetPartId)
{
    auto* clip = findClip (clipId);

    if (clip == nullptr)
        return false;

    const auto part = targetPartId.isNull() ? clip->partId : targetPartId;

    // The clip ignores itself, so it can move by less than its own length, such as from 8 to 9
    // with length 4.
    if (! isRangeFree (part, newStart, clip->lengthBeats, clip->id))
        return false;

    ClipAutomation::retime (automation, clip->id, clip->startBeat, clip->getEndBeat(), newStart - clip->startBeat);
    clip->startBeat = newStart;
    clip->partId = part;
    clip->sectionId = sectionContaining (newStart);
    ++revision;
    return true;
}

bool SongDocument::moveSection (const juce::Uuid& sectionId, double newStart, bool moveAutomation)
{
    auto* section = findSection (sectionId);

    if (section == nullptr || ! isValidSongRange (newStart, section->lengthBeats))
        return false;

    for (const auto& s : sections)
        if (s.id != section->id && spansOverlap (s.startBeat, s.lengthBeats, newStart, section->lengthBeats))
            return false;

    const auto oldStart = section->startBeat, length = section->lengthBeats;
    const auto delta = newStart - oldStart;

    for (const auto& c : clips)
    {
        if (c.sectionId != section->id)
            continue;

        if (! isValidSongRange (c.startBeat + delta, c.lengthBeats))
            return false;

        // Members all move by the same delta and can't run into each other, so only clips outside
        // the section can block the move.
        for (const auto& other : clips)
            if (other.partId == c.partId && other.sectionId != section->id
                && spansOverlap (other.startBeat, other.lengthBeats, c.startBeat + delta, c.lengthBeats))
                return false;
    }

    section->startBeat = newStart;

    for (auto& c : clips)
    {
        if (c.sectionId != sectionId)
            continue;

        ClipAutomation::retime (automation, c.id, c.startBeat, c.getEndBeat(), delta);
        c.startBeat += delta;
    }

    if (moveAutomation)
        forSongLevelLanes (automation, [&] (SongAutomationLanes& lane)
                           { copyAutomationRange (lane, oldStart, length, newStart, false); });

    sanitise();
    ++revision;
    return true;
}

bool SongDocument::resizeClip (const juce::Uuid& clipId, double newStart, double newLength, bool contentStaysInPlace)
{
    auto* clip = findClip (clipId);

    if (clip == nullptr || ! isRangeFree (clip->partId, newStart, newLength, clip->id))
        return false;

    // Keeping the content in place turns a new start into a change of source offset. With start 8
    // and offset 2, a new start of 6 gives offset 0; a new start of 5 would give -1, before the
    // content begins, and is refused.
    const auto shift = contentStaysInPlace ? newStart - clip->startBeat : 0.0;

    if (clip->sourceOffsetBeats + shift < 0.0)
        return false;

    // The shift needs the clip's old span and the call after it takes the new one, so the clip's
    // fields are written only after both.
    if (! contentStaysInPlace)
        ClipAutomation::retime (automation, clip->id, clip->startBeat, clip->getEndBeat(), newStart - clip->startBeat);

    ClipAutomation::retime (automation, clip->id, newStart, newStart + newLength, 0.0);
    clip->sourceOffsetBeats += shift;
    clip->startBeat = newStart;
    clip->lengthBeats = newLength;
    ++revision;
    return true;
}

bool SongDocument::resizeSection (const juce::Uuid& sectionId, double newLength, bool ripple, bool scaleAutomation)
{
    auto* section = findSection (sectionId);

    if (section == nullptr || ! isValidSongRange (section->startBeat, newLength))
        return false;

    const auto start = section->startBeat, oldLength = section->lengthBeats;
    const auto delta = newLength - oldLength;
    const auto oldEnd = start + oldLength, newEnd = start + newLength;

    // Without ripple a longer section must not run into a neighbour. With ripple the later content
    // makes room, so the only limit is that the end of the content stays within maxSongBeat.
    if (! ripple)
    {
        for (const auto& s : sections)
            if (s.id != sectionId && spansOverlap (s.startBeat, s.lengthBeats, start, newLength))
                return false;
    }
    else if (getContentEndBeat() + delta > maxSongBeat)
    {
        return false;
    }

    section->lengthBeats = newLength;

    // Section 8..16 cut to length 4 ends at 12: its clip at 12 is removed, and one at 10 with
    // length 4 is shortened to 2 below. Growing the section lengthens no clip.
    clips.erase (std::remove_if (clips.begin(), clips.end(),
                                 [&] (const SongClip& c) { return c.sectionId == sectionId && c.startBeat >= newEnd; }),
                 clips.end());

    for (auto& c : clips)
    {
        if (c.sectionId == sectionId)
        {
            c.lengthBeats = std::min (c.lengthBeats, newEnd - c.startBeat);
            ClipAutomation::retime (automation, c.id, c.startBeat, c.getEndBeat(), 0.0);
        }
        else if (ripple && c.startBeat >= oldEnd)
        {
            // Takes in clips of other sections and of none. A clip that starts before the old end
            // stays put, even if it reaches past it.
            ClipAutomation::retime (automation, c.id, c.startBeat, c.getEndBeat(), delta);
            c.startBeat += delta;
        }
    }

    if (ripple)
        for (auto& s : sections)
            if (s.id != sectionId && s.startBeat >= oldEnd)
                s.startBeat += delta;

    if (scaleAutomation)
    {
        for (auto& lane : automation)
        {
            if (! isSongLevel (lane))
                continue;

            std::vector<AutomationEnvelope> rebuilt;

            for (const auto& e : lane.envelopes)
                appendScaled (rebuilt, e, start, oldLength, newLength, ripple);

            lane.envelopes = std::move (rebuilt);
        }
    }

    // Has to follow the removal above, as it compares the lanes with the clips that are left.
    ClipAutomation::removeOrphans (automation, clips);
    sanitise();
    ++revision;
    return true;
}

juce::Uuid SongDocument::splitClip (const juce::Uuid& clipId, double splitBeat)
{
    auto* clip = findClip (clipId);

    // Both pieces must reach the minimum length, which also rules out a split on or outside the
    // clip's edges.
    if (clip == nullptr || ! std::isfinite (splitBeat) || splitBeat - clip->startBeat < minSongLengthBeats
        || clip->getEndBeat() - splitBeat < minSongLengthBeats)
        return juce::Uuid::null();

    // Splitting a clip at 8 with length 8 and offset 2 at beat 11 gives a second piece at 11 with
    // length 5 and offset 5, so its content carries on where the first piece stops. The second
    // piece keeps the section of the first.
    auto second = *clip;
    second.id = juce::Uuid();
    second.startBeat = splitBeat;
    second.lengthBeats = clip->getEndBeat() - splitBeat;
    second.sourceOffsetBeats += splitBeat - clip->startBeat;

    // With its own recipe, a later recipe change to one piece leaves the other alone.
    if (const auto* recipe = findRecipe (clip->recipeId))
    {
        auto recipeCopy = *recipe;
        recipeCopy.id = juce::Uuid();
        second.recipeId = recipeCopy.id;
        recipes.push_back (std::move (recipeCopy));
        clip = findClip (clipId);
    }

    // The end is read while the clip still has its full length. The second piece's automation is
    // copied before the first piece's is cut back to the split.
    const auto end = clip->getEndBeat();
    ClipAutomation::copy (automation, clip->id, second.id, splitBeat, end, 0.0);
    ClipAutomation::retime (automation, clip->id, clip->startBeat, splitBeat, 0.0);
    clip->lengthBeats = splitBeat - clip->startBeat;

    const auto newId = second.id;
    clips.push_back (std::move (second));
    ++revision;
    return newId;
}

bool SongDocument::removeClip (const juce::Uuid& clipId)
{
    const auto before = clips.size();
    clips.erase (std::remove_if (clips.begin(), clips.end(), [&] (const SongClip& c) { return c.id == clipId; }),
                 clips.end());

    if (clips.size() == before)
        return false;

    ClipAutomation::remove (automation, clipId);
    ++revision;
    return true;
}

bool SongDocument::removeSection (const juce::Uuid& sectionId, bool ripple, bool includeAutomation)
{
    const auto* section = findSection (sectionId);

    if (section == nullptr)
        return false;

    // Read before anything is erased: the section pointer doesn't survive the erase, and the
    // content end must still count the removed section and its clips.
    const auto start = section->startBeat, length = section->lengthBeats, end = start + length;
    const auto contentEnd = getContentEndBeat();

    clips.erase (
        std::remove_if (clips.begin(), clips.end(), [&] (const SongClip& c) { return c.sectionId == sectionId; }),
        clips.end());
    sections.erase (
        std::remove_if (sections.begin(), sections.end(), [&] (const SongSection& s) { return s.id == sectionId; }),
        sections.end());

    if (ripple)
    {
        for (auto& c : clips)
        {
            // Removing 8..16 with ripple brings a clip at 20 to 12; one that starts before 16
            // stays where it is.
            if (c.startBeat < end)
                continue;

            ClipAutomation::retime (automation, c.id, c.startBeat, c.getEndBeat(), -length);
            c.startBeat -= length;
        }

        for (auto& s : sections)
            if (s.startBeat >= end)
                s.startBeat -= length;
    }

    if (includeAutomation)
    {
        forSongLevelLanes (automation,
                           [&] (SongAutomationLanes& lane)
                           {
                               eraseAutomationRange (lane, start, length);

                               // Closes the gap after the section's own range has been erased.
                               // Removing 8..16 from content ending at 32 brings 16..32 to 8. If
                               // nothing follows the section, there is no range to bring forward.
                               if (ripple && end < contentEnd)
                                   copyAutomationRange (lane, end, contentEnd - end, start, false);
                           });
    }

    ClipAutomation::removeOrphans (automation, clips);
    ++revision;
    return true;
}

} // namespace kalvo::song
