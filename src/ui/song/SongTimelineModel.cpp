/*
 * Turns a song document into timeline geometry and back again for hit tests. rebuildRows stacks
 * the rows in content coordinates, and the other row lookups search that list, so it must run
 * again after the document or the collapsed parts change. The horizontal mapping rests on
 * pixelsPerBeat, viewStartBeat and the left edge of lanesArea, the vertical one on rowScroll and
 * its top edge. A running drag is applied to copies of the positions, never to the document. The
 * free functions at the end format positions and choose the ruler's grid.
 */
#include "ui/song/SongTimelineModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>

namespace kalvo
{

SongNotePreview SongNotePreview::fromPerformance (const song::PerformanceRevision& performance)
{
    struct Waiting
    {
        // A note-on that has not met its note-off yet.
        double beat;
        float velocity;
    };

    // One queue per channel and note number.
    std::vector<std::deque<Waiting>> queues (16 * 128);
    SongNotePreview preview;

    for (const auto& event : performance.events)
    {
        const auto& m = event.message;
        if (! m.isNoteOnOrOff())
            continue;

        // Clamping keeps the index within the 2048 queues: channel 2, pitch 60 gives 1 * 128 + 60
        // = 188.
        const auto channel = juce::jlimit (1, 16, m.getChannel());
        const auto pitch = juce::jlimit (0, 127, m.getNoteNumber());
        auto& queue = queues[(size_t) ((channel - 1) * 128 + pitch)];

        // A note-on with velocity 0 counts as a note-off, as MIDI has it, and goes to the branch
        // below. A note-off with nothing waiting is ignored.
        if (m.isNoteOn() && m.getVelocity() > 0)
        {
            queue.push_back ({ event.beat, m.getFloatVelocity() });
        }
        else if (! queue.empty())
        {
            const auto on = queue.front();
            queue.pop_front();
            // A bar lasts at least 0.01 beats, so a note that starts and ends at beat 4 is kept as
            // 4 to 4.01.
            preview.bars.push_back ({ on.beat, std::max (event.beat, on.beat + 0.01), pitch, on.velocity });
        }
    }

    // What is left in the queues was never released. The remainder by 128 gives the pitch back:
    // queue 188 is pitch 60.
    for (size_t i = 0; i < queues.size(); ++i)
        for (const auto& on : queues[i])
            preview.bars.push_back ({ on.beat, performance.lengthBeats, (int) (i % 128), on.velocity });

    // Bars were added as their notes ended, so they need sorting by start; equal starts keep the
    // order they were added in.
    std::stable_sort (preview.bars.begin(), preview.bars.end(),
                      [] (const SongNoteBar& a, const SongNoteBar& b) { return a.startBeat < b.startBeat; });

    if (! preview.bars.empty())
    {
        int lowest = 127, highest = 0;
        for (const auto& bar : preview.bars)
        {
            lowest = std::min (lowest, bar.pitch);
            highest = std::max (highest, bar.pitch);
        }
        // Leaves two semitones of room on both sides within the MIDI range: pitches 60 to 64 show
        // 58 to 66. With no bars the struct's default range stays.
        preview.lowestPitch = std::max (lowest - 2, 0);
        preview.highestPitch = std::min (highest + 2, 127);
    }

    return preview;
}

//==============================================================================
bool SongTimelineModel::laneBelongsToPart (const song::SongAutomationLane& lane, const song::SongPart& part,
                                           const song::SongDocument& document)
{
    // Without the null check, a lane with a null owner would match a part that has no endpoint.
    if (! part.endpointNodeId.isNull() && lane.address.ownerId == part.endpointNodeId)
        return true;

    if (lane.address.occurrenceId.isNull())
        return false;

    // A lane whose clip is no longer in the document belongs to no part by this test.
    const auto* clip = document.findClip (lane.address.occurrenceId);
    return clip != nullptr && clip->partId == part.id;
}

// Clearing the rows invalidates row pointers got from rowAt and partRow. Rows follow one another
// without gaps from 0: a tempo lane takes 0 to 94, the next part 94 to 184, and its first lane 184
// to 278.
void SongTimelineModel::rebuildRows (const song::SongDocument* document)
{
    rows.clear();
    if (document == nullptr)
        return;

    std::set<juce::String> shown;
    int y = 0;

    auto add = [&] (const juce::Uuid& part, const juce::Uuid& lane, int height, bool automation)
    {
        rows.push_back ({ part, lane, y, height, automation });
        y += height;
        if (automation)
            shown.insert (lane.toString());
    };

    if (const auto* tempo = document->findTempoLane())
        add (juce::Uuid::null(), tempo->id, automationRowHeight, true);

    // Remembers the lanes hidden by a collapsed part; otherwise the last loop would take them for
    // lanes of no part and show them at the bottom.
    std::set<juce::String> ownedByCollapsed;

    for (const auto& part : document->parts)
    {
        add (part.id, juce::Uuid::null(), partRowHeight, false);
        const auto collapsed = collapsedParts.count (part.id.toString()) > 0;

        for (const auto& lane : document->automation)
        {
            if (lane.isSongTempoLane() || ! laneBelongsToPart (lane, part, *document))
                continue;

            if (collapsed)
                ownedByCollapsed.insert (lane.id.toString());
            else
                add (part.id, lane.id, automationRowHeight, true);
        }
    }

    for (const auto& lane : document->automation)
    {
        const auto key = lane.id.toString();
        if (shown.count (key) == 0 && ownedByCollapsed.count (key) == 0)
            add (juce::Uuid::null(), lane.id, automationRowHeight, true);
    }
}

// At 22 pixels a beat, with the view starting at beat 4 and the lanes at x 100, beat 6 lies at
// 144. beatAtX is the inverse.
float SongTimelineModel::xAtBeat (double beat) const noexcept
{
    return (float) ((beat - viewStartBeat) * pixelsPerBeat + lanesArea.getX());
}

double SongTimelineModel::beatAtX (float x) const noexcept
{
    return (x - (float) lanesArea.getX()) / pixelsPerBeat + viewStartBeat;
}

const SongTimelineRow* SongTimelineModel::rowAt (int y) const noexcept
{
    // Takes the view y into content coordinates. A row's bottom edge belongs to the row below it.
    const auto inRows = rowScroll + (y - lanesArea.getY());
    for (const auto& row : rows)
        if (inRows >= row.top && inRows < row.top + row.height)
            return &row;
    return nullptr;
}

juce::Rectangle<int> SongTimelineModel::rowBounds (const SongTimelineRow& row) const noexcept
{
    return { lanesArea.getX(), lanesArea.getY() + row.top - rowScroll, lanesArea.getWidth(), row.height };
}

const SongTimelineRow* SongTimelineModel::partRow (const juce::Uuid& partId) const noexcept
{
    for (const auto& row : rows)
        if (! row.automation && row.partId == partId)
            return &row;
    return nullptr;
}

int SongTimelineModel::contentHeight() const noexcept
{
    // The rows are contiguous, so the last one's bottom is the whole height.
    return rows.empty() ? 0 : rows.back().top + rows.back().height;
}

juce::Rectangle<float> SongTimelineModel::clipBounds (const song::SongClip& clip, const song::SongDocument& document,
                                                      const SongTimelineDrag* drag,
                                                      const std::vector<juce::Uuid>& selection) const
{
    auto start = clip.startBeat;
    auto length = clip.lengthBeats;
    auto part = clip.partId;

    if (drag != nullptr)
    {
        const auto selected = std::find (selection.begin(), selection.end(), clip.id) != selection.end();

        // A move shifts the whole selection, but only a clip selected alone is shown on the target
        // part.
        if (selected && drag->kind == SongDragKind::moveClips)
        {
            start += drag->beatDelta;
            if (selection.size() == 1 && ! drag->targetPart.isNull())
                part = drag->targetPart;
        }
        else if (selected && drag->kind == SongDragKind::trimClipStart && drag->item == clip.id)
        {
            // Start and length change by opposite amounts, so the end stays put: start 8, length 4
            // and a delta of 1 give 9 and 3, still ending at 12.
            start += drag->beatDelta;
            length -= drag->beatDelta;
        }
        else if (selected && drag->kind == SongDragKind::resizeClipEnd && drag->item == clip.id)
        {
            length = drag->newLength;
        }

        // Moving a section carries its clips along whether or not they are selected.
        if (drag->kind == SongDragKind::moveSection && ! clip.sectionId.isNull() && clip.sectionId == drag->item)
            start += drag->beatDelta;
    }

    juce::ignoreUnused (document);
    // Looked up after the drag, so a clip moved to another part gets that part's row.
    const auto* row = partRow (part);
    if (row == nullptr)
        return {};

    // Leaves a pixel free on either side and 7 above and below: 4 beats at 22 pixels make a clip
    // 86 wide and, in a part row of 90, 76 high. The 2 pixel minimum keeps very short clips
    // visible.
    const auto left = (float) ((start - viewStartBeat) * pixelsPerBeat + lanesArea.getX() + 1);
    const auto top = (float) (lanesArea.getY() - rowScroll + row->top + 7);
    const auto width = (float) std::max (pixelsPerBeat * length - 2.0, 2.0);
    return { left, top, width, (float) (row->height - 14) };
}

const song::SongClip* SongTimelineModel::clipAt (const song::SongDocument& document, juce::Point<float> p) const
{
    for (const auto& clip : document.clips)
    {
        const auto r = clipBounds (clip, document, nullptr, {});
        // The right and bottom edges are outside, so a point belongs to one of two rectangles that
        // touch, not both.
        if (! r.isEmpty() && p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom())
            return &clip;
    }
    return nullptr;
}

const song::SongSection* SongTimelineModel::sectionAt (const song::SongDocument& document, float x) const
{
    const auto beat = beatAtX (x);
    // The end beat is excluded, so at the border of two adjoining sections the later one is found.
    for (const auto& section : document.sections)
        if (section.startBeat <= beat && beat < section.startBeat + section.lengthBeats)
            return &section;
    return nullptr;
}

juce::Rectangle<float> SongTimelineModel::sectionBounds (const song::SongSection& section,
                                                         const SongTimelineDrag* drag) const
{
    auto start = section.startBeat;
    auto length = section.lengthBeats;

    // Only the dragged section itself changes here; the others are drawn where the document has
    // them.
    if (drag != nullptr && drag->item == section.id)
    {
        if (drag->kind == SongDragKind::moveSection)
            start += drag->beatDelta;
        else if (drag->kind == SongDragKind::resizeSection)
            length = drag->newLength;
    }

    return { xAtBeat (start) + 1.0f, (float) sectionBand.getY() + 2.0f,
             std::max ((float) (length * pixelsPerBeat) - 2.0f, 0.0f),
             std::max ((float) sectionBand.getHeight() - 4.0f, 0.0f) };
}

void SongTimelineModel::zoomAround (double factor, float x) noexcept
{
    const auto old = pixelsPerBeat;
    const auto next = juce::jlimit (minPixelsPerBeat, maxPixelsPerBeat, pixelsPerBeat * factor);
    const auto fromLeft = (double) x - lanesArea.getX();
    // Uses the clamped zoom, so at a limit the view does not move. From 20 to 40 pixels a beat at
    // 200 pixels from the left, a start of 4 becomes 4 + 10 - 5 = 9, and beat 14 stays under x.
    // The start is not clamped here and can fall below 0 when zooming out.
    viewStartBeat = viewStartBeat + fromLeft / old - fromLeft / next;
    pixelsPerBeat = next;
}

double SongTimelineModel::snapBeat (double beat, double snap, bool bypass) noexcept
{
    // With a snap of 0.25, beat 5.3 is 21.2 steps, rounds to 21 and gives 5.25.
    if (! bypass && snap > 0.0)
        beat = std::round (beat / snap) * snap;
    return std::max (beat, 0.0);
}

double SongTimelineModel::songEndBeat (const song::SongDocument& document) noexcept
{
    return document.endBeat > 0.0 ? document.endBeat : document.getContentEndBeat();
}

double SongTimelineModel::songSpan (const song::SongDocument* document, int beatsPerBar) noexcept
{
    if (document == nullptr)
        return 64.0;

    // The larger of the two ends counts, so content past a set end is still within the span: end
    // 96, content to 100 and 4 beats a bar give 132.
    const auto span =
        std::max (songEndBeat (*document), document->getContentEndBeat()) + safeBeatsPerBar (beatsPerBar) * 8.0;
    return std::max (span, 64.0);
}

//==============================================================================
int SongViewMetrics::toolbarHeight (int width) noexcept { return width < 800 ? 124 : (width < 1180 ? 88 : 52); }

// Narrower views get a taller strip; without a selection the width does not matter.
int SongViewMetrics::selectionStripHeight (int width, bool selectionPresent) noexcept
{
    if (! selectionPresent)
        return 78;
    return width < 560 ? 188 : (width < 1040 ? 152 : 116);
}

// A sixth of the width within limits: 1200 gives 200, and 600 gives the minimum of 170.
int SongViewMetrics::libraryWidth (int width) noexcept { return juce::jlimit (170, 220, width / 6); }

int SongViewMetrics::laneHeaderWidth (int width) noexcept { return juce::jlimit (120, 166, width / 7); }

juce::String songPositionText (double beat, int beatsPerBar)
{
    // Infinity or NaN could not be converted to the integer bar number below.
    if (! std::isfinite (beat))
        beat = 0.0;

    const auto bar = (double) SongTimelineModel::safeBeatsPerBar (beatsPerBar);
    const auto barNumber = (juce::int64) std::floor (beat / bar) + 1;
    const auto inBar = std::fmod (beat, bar);
    return juce::String (barNumber) + ":" + juce::String (inBar + 1.0, 2);
}

double songGridStep (double pixelsPerBeat, int beatsPerBar) noexcept
{
    // At 10 pixels a beat and 4 beats a bar, a bar is 40 pixels, too narrow, so the step becomes 8
    // beats. pixelsPerBeat must be above 0 for the doubling to reach the limit; zoomAround keeps
    // it at 2 or more.
    auto step = pixelsPerBeat > 25.0 ? 1.0 : (double) SongTimelineModel::safeBeatsPerBar (beatsPerBar);
    while (step * pixelsPerBeat < 42.0)
        step *= 2.0;
    return step;
}

juce::String songGridLabel (double beat, int beatsPerBar)
{
    const auto bar = (double) SongTimelineModel::safeBeatsPerBar (beatsPerBar);
    const auto barNumber = (juce::int64) (beat / bar) + 1;
    const auto inBar = std::fmod (beat, bar);

    if (std::abs (inBar) < 0.001 || std::abs (inBar - bar) < 0.001)
        return juce::String (barNumber);
    // At 4 beats a bar, beat 9 is 2 whole bars and 1 beat; both count from 1, which gives "3.2".
    return juce::String (barNumber) + "." + juce::String ((int) inBar + 1);
}

} // namespace kalvo
