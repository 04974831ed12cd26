/*
 * Turns mouse and keyboard input on the timeline into edits. mouseDown picks a SongDragKind from
 * the area and pixel position and stores the starting values in drag, mouseDrag updates them, and
 * mouseUp applies the result and commits. Clip, section and envelope moves live in drag until
 * release, while loop, song-end and automation-point drags write to the document as they go and
 * are compared with valuesAtPress at the end. Double-clicks and keys mostly lead to the command
 * methods, such as paste, placeSource and deleteSelection, which read the same selection fields.
 */
#include "ui/song/SongViewImpl.h"

#include "song/parameters/ParameterBinding.h"

#include <cmath>

namespace kalvo
{

// Maps a y position in an automation row to a value from 0 to 1, with 1 at the top. The curve area
// leaves out 18 pixels above and 14 below: a row 72 pixels high has 40, and a pointer 10 pixels
// below its top gives (40 - 10) / 40 = 0.75. A row too low for a curve area gives 0.
float SongView::Impl::bandValueAt (const SongTimelineRow& row, float y) const
{
    const auto b = model.rowBounds (row);
    const auto top = (float) b.getY() + 18.0f;
    const auto h = (float) std::max (std::max (b.getHeight() - 18, 0) - 14, 0);
    return h > 0.0f ? juce::jlimit (0.0f, 1.0f, (top + h - y) / h) : 0.0f;
}

// Finds the envelope and the point under the pointer. Without a hit the results are a null id and
// -1, and an envelope can be found without a point. The vertical geometry must match bandValueAt,
// or a point would not be found where a click puts it.
void SongView::Impl::pointAt (const SongTimelineRow& row, juce::Point<float> p, juce::Uuid& envelopeId,
                              int& index) const
{
    envelopeId = juce::Uuid::null();
    index = -1;
    const auto* lane = findLane (row.laneId);
    if (lane == nullptr)
        return;

    const auto b = model.rowBounds (row);
    const auto top = (float) b.getY() + 18.0f;
    const auto h = (float) std::max (std::max (b.getHeight() - 18, 0) - 14, 0);
    const auto beat = model.beatAtX (p.x);
    // A point must be closer than 10 pixels, and the nearest one wins.
    auto best = 10.0f;

    // Goes from the last envelope to the first, so where two overlap the later one is taken.
    for (auto e = lane->envelopes.rbegin(); e != lane->envelopes.rend(); ++e)
    {
        if (envelopeId.isNull() && e->startBeat <= beat && beat <= e->startBeat + e->lengthBeats)
            envelopeId = e->id;

        for (size_t i = 0; i < e->points.size(); ++i)
        {
            const juce::Point<float> at (model.xAtBeat (e->startBeat + e->points[i].beat),
                                         top + h - h * e->points[i].value);
            const auto d = at.getDistanceFrom (p);
            if (d < best)
            {
                best = d;
                // A near point overrides the envelope found by beat, so the id and the index
                // belong together. This lets a point at the very edge be caught from just outside
                // its envelope.
                envelopeId = e->id;
                index = (int) i;
            }
        }
    }
}

// Moves the selected point straight in the document. mouseUp later commits the change if the point
// differs from its state at the press.
void SongView::Impl::dragPoint (const juce::MouseEvent& e)
{
    auto* envelope = findEnvelope (selectedLane, selectedEnvelope);
    if (envelope == nullptr || selectedPoint < 0 || selectedPoint >= (int) envelope->points.size())
        return;

    const SongTimelineRow* row = nullptr;
    for (const auto& r : model.rows)
        if (r.laneId == selectedLane)
            row = &r;
    if (row == nullptr)
        return;

    auto& points = envelope->points;
    const auto i = (size_t) selectedPoint;
    // The point stays between its neighbours, so the order of the points and the selected index
    // remain valid. With neighbours at beats 1 and 3 it can go from 1.00001 to 2.99999; the first
    // and last points are bound by the envelope's ends.
    const auto lower = i == 0 ? 0.0 : points[i - 1].beat + 1.0e-5;
    const auto upper = i + 1 == points.size() ? envelope->lengthBeats : points[i + 1].beat - 1.0e-5;
    // Point beats are relative to the envelope, while the pointer gives song beats. The max keeps
    // the limits in order when two neighbours lie almost on top of each other, as jlimit needs
    // lower not above upper.
    points[i].beat =
        juce::jlimit (lower, std::max (upper, lower), snapped (model.beatAtX (e.position.x), &e) - envelope->startBeat);
    auto value = bandValueAt (*row, e.position.y);
    if (controller != nullptr)
        if (const auto* spec = controller->getParameterRegistry().findSpec (findLane (selectedLane)->address))
        {
            const song::ParameterBinding binding (*spec);
            // The trip to the parameter's own range and back lands the value on one the parameter
            // can take, for example a step of a stepped parameter.
            value = binding.convertTo0to1 (binding.convertFrom0to1 (value));
        }
    points[i].value = value;
}

// Resets the drag state, then tests the areas in order; the first match decides what the press
// does. Branches that return early have either started their drag or finished their work, and the
// others share the repaint at the end.
void SongView::Impl::mouseDown (const juce::MouseEvent& e)
{
    owner.grabKeyboardFocus();
    auto* doc = getDocument();
    if (doc == nullptr)
        return;

    const auto p = e.position;
    const auto pi = p.toInt();
    pressPosition = p;
    drag = {};
    valuesAtPress = {};
    moved = false;
    statusMessage = {};
    // A name still being edited is committed before the press can change the selection.
    if (nameEditor.isVisible())
        commitRename();

    if (e.mods.isPopupMenu())
    {
        contextMenu (p);
        return;
    }

    // The grab zone reaches 3 pixels above and below the splitter and is tested before the areas
    // next to it, which it may overlap.
    if (! areas.splitter.isEmpty() && areas.splitter.expanded (0, 3).contains (pi))
    {
        drag.kind = SongDragKind::editorSplitter;
        drag.lengthAtPress = editorHeight;
        return;
    }

    if (areas.sourceList.contains (pi))
    {
        // Rows are 64 pixels high. With the list's top at 50, a scroll of 100 and a press at y 90,
        // (90 - 50 + 100) / 64 gives row 2. visibleSourceRows then turns the row on screen into an
        // index in the full list.
        const auto row = (pi.y - areas.sourceList.getY() + sourceListScroll) / 64;
        if (row >= 0 && row < (int) visibleSourceRows.size())
        {
            selectedSourceRow = visibleSourceRows[(size_t) row];
            drag.kind = SongDragKind::sourceRow;
            rebuildSourceList();
            owner.repaint (areas.library);
        }
        return;
    }

    if (areas.overview.contains (pi))
    {
        drag.kind = SongDragKind::overviewScroll;
        // Handles the press as a first drag step, so the view jumps to the clicked place without
        // waiting for a movement.
        mouseDrag (e);
        return;
    }

    if (areas.ruler.contains (pi))
    {
        const auto end = SongTimelineModel::songEndBeat (*doc);
        // The song-end handle takes only the top 13 pixels of the ruler. Below that, a loop handle
        // at the same beat can still be reached.
        if (p.y < (float) areas.ruler.getY() + 13.0f && std::abs (p.x - model.xAtBeat (end)) < 12.0f)
        {
            drag.kind = SongDragKind::songEnd;
            owner.repaint();
            return;
        }
        if (std::abs (p.x - model.xAtBeat (doc->loopStartBeat)) < 9.0f)
            drag.kind = SongDragKind::loopStart;
        else if (std::abs (p.x - model.xAtBeat (doc->loopEndBeat)) < 9.0f)
            drag.kind = SongDragKind::loopEnd;
        else
        {
            cursorBeat = snapped (model.beatAtX (p.x), &e);
            if (controller != nullptr)
                controller->setPlaybackPosition (cursorBeat);
        }
    }
    else if (areas.sectionBand.contains (pi))
    {
        if (const auto* section = model.sectionAt (*doc, p.x))
        {
            // The drag is filled in before sectionBounds is called, because that call takes it
            // into account. newLength starts at the present length for the same reason.
            drag.item = section->id;
            drag.startAtPress = section->startBeat;
            drag.lengthAtPress = drag.newLength = section->lengthBeats;
            drag.kind = p.x > model.sectionBounds (*section, &drag).getRight() - 8.0f ? SongDragKind::resizeSection
                                                                                      : SongDragKind::moveSection;
            selectSection (section->id);
            return;
        }
        selectedSection = juce::Uuid::null();
        cursorBeat = snapped (model.beatAtX (p.x), &e);
    }
    else if (areas.laneHeader.contains (pi))
    {
        const auto* row = model.rowAt (pi.y);
        if (row == nullptr)
            return;
        if (row->automation)
        {
            focusNode (row->laneId);
            return;
        }

        selectedPart = row->partId;
        if (const auto* part = doc->findPart (row->partId); part != nullptr && controller != nullptr)
        {
            const auto dy = pi.y - model.rowBounds (*row).getY();
            const auto dx = pi.x - areas.laneHeader.getX();
            // The mute and solo buttons are hit by offsets within the row: 36 to 56 pixels down,
            // with mute from 13 to 41 pixels across and solo from 42 to 68. They must match where
            // the header is painted.
            if (dy >= 36 && dy <= 56 && dx >= 13 && dx <= 68)
            {
                if (dx < 42)
                    controller->setPartMuted (part->id, ! part->muted);
                else
                    controller->setPartSolo (part->id, ! part->solo);
                if (owner.onSongChanged)
                    owner.onSongChanged (true);
                // The readouts and the repaint below already show the change, so the revision is
                // recorded as seen and the pending refresh is dropped.
                seenRevision = doc->revision;
                needsRefresh = false;
                updateTransportReadouts (controller->getCurrentBeat());
                owner.repaint();
                return;
            }
            if (dy > 62)
            {
                const auto key = part->id.toString();
                // erase returns how many keys it removed, so a collapsed part expands and a part
                // not in the set is added to it. The rows must then be rebuilt, since their
                // positions shift.
                if (! model.collapsedParts.erase (key))
                    model.collapsedParts.insert (key);
                model.rebuildRows (doc);
                updateScrollBars();
            }
        }
    }
    else if (areas.lanes.contains (pi))
    {
        const auto* row = model.rowAt (pi.y);
        if (row != nullptr && row->automation)
        {
            selectedLane = row->laneId;
            if (controller != nullptr)
                controller->setAutomationTargetLane (row->laneId);
            selectedClips.clear();
            selectedSection = juce::Uuid::null();
            closeEditor();
            pointAt (*row, p, selectedEnvelope, selectedPoint);
            if (const auto* envelope = findEnvelope (selectedLane, selectedEnvelope))
            {
                drag.item = envelope->id;
                drag.startAtPress = envelope->startBeat;
                drag.lengthAtPress = envelope->lengthBeats;
                // The top 16 pixels of the row are the envelope's grip, but a point there takes
                // precedence. A press elsewhere in the envelope selects it without starting a
                // drag.
                if (selectedPoint < 0 && pi.y < model.rowBounds (*row).getY() + 16)
                    drag.kind = SongDragKind::moveEnvelope;
                else if (selectedPoint >= 0)
                    drag.kind = e.mods.isShiftDown() ? SongDragKind::shapeCurve : SongDragKind::movePoint;
            }
            updateSelectionControls();
            layout();
        }
        else if (const auto* clip = model.clipAt (*doc, p))
        {
            drag.item = clip->id;
            drag.startAtPress = clip->startBeat;
            drag.lengthAtPress = drag.newLength = clip->lengthBeats;
            drag.targetPart = clip->partId;
            const auto r = model.clipBounds (*clip, *doc, nullptr, {});
            // The left edge is tested first, so on a clip narrower than 14 pixels it wins where
            // the two zones overlap. A clip from x 100 to 110 pressed at 105 is trimmed at its
            // start.
            drag.kind = p.x < r.getX() + 7.0f       ? SongDragKind::trimClipStart
                        : p.x > r.getRight() - 7.0f ? SongDragKind::resizeClipEnd
                                                    : SongDragKind::moveClips;
            // A plain press on a selected clip keeps the selection, so that several clips can be
            // dragged together.
            if (isClipSelected (clip->id) && ! e.mods.isShiftDown())
            {
                updateSelectionControls();
                owner.repaint();
            }
            else
            {
                selectClip (clip->id, e.mods.isShiftDown(), true);
            }
            if (e.mods.isAltDown() && drag.kind == SongDragKind::moveClips)
                owner.setTooltip ("Free movement (snap bypassed)");
            return;
        }
        else
        {
            // With Shift held, the marquee adds to the clips already selected.
            if (! e.mods.isShiftDown())
                selectedClips.clear();
            selectedSection = selectedLane = selectedEnvelope = juce::Uuid::null();
            selectedPoint = -1;
            if (row != nullptr)
                selectedPart = row->partId;
            cursorBeat = snapped (model.beatAtX (p.x), &e);
            drag.kind = SongDragKind::marquee;
            marquee = { p, p };
            updateSelectionControls();
        }
    }
    else
    {
        return;
    }

    owner.repaint();
}

void SongView::Impl::mouseDrag (const juce::MouseEvent& e)
{
    auto* doc = getDocument();
    if (doc == nullptr)
        return;

    if (e.getDistanceFromDragStart() > 2)
        moved = true;
    // Taken on the first drag event, before the switch below writes anything. This is the state
    // that mouseUp compares with, so it must stay ahead of the edits.
    if (! valuesAtPress.recorded)
        valuesAtPress = pressedValues();

    const auto p = e.position;
    const auto dx = (p.x - pressPosition.x) / model.pixelsPerBeat;
    // Snaps the resulting position, not the distance. An item at 1.5 dragged by 0.7 aims at 2.2;
    // if that snaps to 2, the delta is 0.5 and the item lands on the grid.
    const auto snappedDelta = [&] { return snapped (drag.startAtPress + dx, &e) - drag.startAtPress; };
    constexpr auto minLength = SongTimelineModel::minimumLength;

    switch (drag.kind)
    {
        case SongDragKind::moveClips:
        {
            auto lowest = std::numeric_limits<double>::max();
            for (const auto& id : selectedClips)
                if (const auto* clip = doc->findClip (id))
                    lowest = std::min (lowest, clip->startBeat);
            drag.beatDelta = snappedDelta();
            // Stops the whole group when its earliest clip reaches beat 0, so the spacing is kept.
            // With clips at 2 and 6, a delta of -3 becomes -2. If no selected clip was found,
            // lowest is still the largest double and is not used.
            if (lowest < std::numeric_limits<double>::max())
                drag.beatDelta = std::max (drag.beatDelta, -lowest);
            if (const auto* row = model.rowAt ((int) p.y); row != nullptr && ! row->automation)
                drag.targetPart = row->partId;
            break;
        }
        case SongDragKind::trimClipStart:
        {
            // The start can move left to beat 0 and right until minimumLength remains.
            drag.beatDelta = juce::jlimit (-drag.startAtPress, drag.lengthAtPress - minLength, snappedDelta());
            if (const auto* clip = doc->findClip (drag.item))
                drag.beatDelta = std::max (drag.beatDelta, -clip->sourceOffsetBeats);
            break;
        }
        case SongDragKind::resizeClipEnd:
        case SongDragKind::resizeSection:
            drag.newLength =
                std::max (snapped (drag.startAtPress + drag.lengthAtPress + dx, &e) - drag.startAtPress, minLength);
            break;
        case SongDragKind::moveSection:
        case SongDragKind::moveEnvelope: drag.beatDelta = snappedDelta(); break;
        case SongDragKind::loopStart:
            // The loop ends hold each other off by minimumLength, so the loop cannot become empty
            // or reversed.
            doc->loopStartBeat = std::min (snapped (model.beatAtX (p.x), &e), doc->loopEndBeat - minLength);
            break;
        case SongDragKind::loopEnd:
            doc->loopEndBeat = std::max (snapped (model.beatAtX (p.x), &e), doc->loopStartBeat + minLength);
            break;
        // The minimum keeps endBeat above zero, because zero or less would make the song end
        // follow the content again.
        case SongDragKind::songEnd: doc->endBeat = std::max (snapped (model.beatAtX (p.x), &e), minLength); break;
        case SongDragKind::overviewScroll:
        {
            const auto band = areas.overview;
            // Centres the view on the pointer, with 8 pixels left out at each side of the band.
            // For a span of 100 beats, a band of 216 pixels and a pointer 108 pixels in, the
            // centre is beat 50; lanes showing 80 beats then start at 10.
            model.viewStartBeat =
                getSongSpan() * (p.x - (float) band.getX() - 8.0f) / std::max ((float) band.getWidth() - 16.0f, 1.0f)
                - areas.lanes.getWidth() / model.pixelsPerBeat / 2.0;
            updateScrollBars();
            break;
        }
        case SongDragKind::marquee:
            marquee = juce::Rectangle<float> (pressPosition, p).getIntersection (areas.lanes.toFloat());
            break;
        case SongDragKind::movePoint: dragPoint (e); break;
        case SongDragKind::shapeCurve:
            if (auto* envelope = findEnvelope (selectedLane, selectedEnvelope);
                envelope != nullptr && selectedPoint >= 0 && selectedPoint < (int) envelope->points.size())
            {
                auto& point = envelope->points[(size_t) selectedPoint];
                point.interpolation = song::AutomationInterpolation::curve;
                // 80 pixels of travel cover the range from 0 to 1 or -1, upwards being positive.
                // It counts from the press, so the curve starts again from 0 in each drag.
                point.curve = juce::jlimit (-1.0f, 1.0f, (pressPosition.y - p.y) / 80.0f);
                point.curveStart = 0.0f;
                point.curveEnd = 1.0f;
            }
            break;
        case SongDragKind::editorSplitter:
        {
            const auto h = (int) drag.lengthAtPress - (int) (p.y - pressPosition.y);
            // The pane is at least 140 pixels high and leaves 260 for the rest: in a view of 800
            // pixels it reaches 540. In a view too low for both, the 140 wins.
            editorHeight = h < 140 ? 140 : std::min (h, std::max (owner.getHeight() - 260, 140));
            layout();
            break;
        }
        case SongDragKind::sourceRow:
            // Waits for 7 pixels of travel so that a click does not become a drag, and starts just
            // once, as more mouse events arrive while the drag is active.
            if (e.getDistanceFromDragStart() >= 7 && selectedSourceRow >= 0 && ! owner.isDragAndDropActive())
            {
                sourceDragStarted = true;
                // The row itself goes with the mouse, held where it was pressed.
                const auto row = (pressPosition.toInt().y - areas.sourceList.getY() + sourceListScroll) / 64;
                const juce::Point<int> rowTopLeft (areas.sourceList.getX(),
                                                   areas.sourceList.getY() + 64 * row - sourceListScroll);
                const auto offset = rowTopLeft - pressPosition.toInt();
                // itemDropped splits this text at the colons and expects exactly three parts. Both
                // places must change together.
                owner.startDragging ("kalvo-song:" + juce::String (listShowsScenes ? 1 : 0) + ":"
                                         + juce::String (selectedSourceRow),
                                     &owner, sourceRowImage (selectedSourceRow), false, &offset);
            }
            break;
        case SongDragKind::none: break;
    }

    owner.repaint();
}

// Takes the values that a drag may write directly to the document. mouseDrag and mouseUp both call
// it, and the two results are compared to see whether there is something to commit. Without a
// selected point, the point part keeps its default and does not count as a change.
SongView::Impl::PressedValues SongView::Impl::pressedValues() const
{
    PressedValues values;
    values.recorded = true;
    if (const auto* doc = getDocument())
    {
        values.loopStart = doc->loopStartBeat;
        values.loopEnd = doc->loopEndBeat;
        values.end = doc->endBeat;
    }
    if (const auto* envelope = findEnvelope (selectedLane, selectedEnvelope);
        envelope != nullptr && selectedPoint >= 0 && selectedPoint < (int) envelope->points.size())
    {
        const auto& point = envelope->points[(size_t) selectedPoint];
        values.point = { point.beat, (double) point.value, (double) point.interpolation, (double) point.curve };
    }
    return values;
}

// Moves the selected clips in a copy of the document and stores it only if every move succeeds, so
// a group is moved as a whole or not at all. On false, mouseUp adds a general message unless one
// was set here.
bool SongView::Impl::applyClipMove()
{
    auto copy = controller->getDocument();
    std::vector<juce::Uuid> ids (selectedClips);
    const auto later = drag.beatDelta > 0.0;
    // The clips in front move first, to clear the way for those behind. With clips at 0 to 4 and 4
    // to 8 moved by 4, the second goes to 8 before the first takes its place. Ids without a clip
    // sort last, ordered by their text, which keeps the comparison consistent.
    std::sort (ids.begin(), ids.end(),
               [&] (const juce::Uuid& a, const juce::Uuid& b)
               {
                   const auto* ca = copy.findClip (a);
                   const auto* cb = copy.findClip (b);
                   if (ca == nullptr || cb == nullptr)
                       return ca != nullptr || (cb == nullptr && a.toString() < b.toString());
                   return later ? ca->startBeat > cb->startBeat : ca->startBeat < cb->startBeat;
               });

    const auto single = selectedClips.size() == 1;
    for (const auto& id : ids)
    {
        const auto* clip = copy.findClip (id);
        if (clip == nullptr)
            continue;
        if (single && ! drag.targetPart.isNull() && drag.targetPart != clip->partId
            && (clip->performance == nullptr || clip->performance->audioFile != juce::File()))
        {
            statusMessage = "Only committed MIDI clips can move to another instrument. Audio captures keep their "
                            "original sound and part.";
            return false;
        }
        // Only a single clip can change part. For a group a null part is passed instead of the row
        // under the pointer.
        if (! copy.moveClip (id, clip->startBeat + drag.beatDelta, single ? drag.targetPart : juce::Uuid::null()))
            return false;
    }

    controller->getDocument() = std::move (copy);
    return true;
}

// Ends the drag. Kinds that changed the document on the way are judged by their values, and the
// others by whether the pointer moved more than 2 pixels, so a plain click does not shift a clip.
void SongView::Impl::mouseUp (const juce::MouseEvent&)
{
    auto* doc = getDocument();
    if (doc == nullptr)
        return;

    bool commit = false, failed = false, allRecipes = false;
    const auto kind = drag.kind;

    if (kind == SongDragKind::loopStart || kind == SongDragKind::loopEnd || kind == SongDragKind::songEnd
        || kind == SongDragKind::movePoint || kind == SongDragKind::shapeCurve)
    {
        // The drag wrote these values as it went: whatever it changed is committed,
        // however short the drag, so nothing stays in the document uncommitted.
        commit = valuesAtPress.recorded && valuesAtPress != pressedValues();
    }
    else if (moved && kind != SongDragKind::none && kind != SongDragKind::editorSplitter
             && kind != SongDragKind::sourceRow)
    {
        switch (kind)
        {
            case SongDragKind::moveClips:
                commit = applyClipMove();
                failed = ! commit;
                break;
            case SongDragKind::trimClipStart:
                // Start and length change by the same amount in opposite directions, so the clip's
                // end stays where it was.
                commit = doc->resizeClip (drag.item, drag.startAtPress + drag.beatDelta,
                                          drag.lengthAtPress - drag.beatDelta, true);
                failed = ! commit;
                break;
            case SongDragKind::resizeClipEnd:
                commit = doc->resizeClip (drag.item, drag.startAtPress, drag.newLength, true);
                failed = ! commit;
                break;
            case SongDragKind::moveSection:
                commit = doc->moveSection (drag.item, drag.startAtPress + drag.beatDelta, true);
                failed = ! commit;
                break;
            case SongDragKind::resizeSection:
                commit = doc->resizeSection (drag.item, drag.newLength, true, true);
                failed = ! commit;
                break;
            case SongDragKind::marquee:
                if (marquee.getWidth() > 0.0f && marquee.getHeight() > 0.0f)
                    for (const auto& clip : doc->clips)
                    {
                        // Works with the bounds on screen, so clips with an empty rectangle are
                        // left out. Touching the marquee is enough. This changes only the
                        // selection, so there is no commit.
                        const auto r = model.clipBounds (clip, *doc, nullptr, {});
                        if (r.getWidth() > 0.0f && r.getHeight() > 0.0f && r.intersects (marquee)
                            && ! isClipSelected (clip.id))
                            selectedClips.push_back (clip.id);
                    }
                break;
            case SongDragKind::moveEnvelope:
                if (auto* envelope = findEnvelope (selectedLane, drag.item))
                {
                    // The drag itself has no lower limit, so the start is held at beat 0 here.
                    envelope->startBeat = std::max (drag.startAtPress + drag.beatDelta, 0.0);
                    commit = true;
                }
                break;
            default: break;
        }
    }

    if (kind == SongDragKind::movePoint || kind == SongDragKind::shapeCurve || kind == SongDragKind::moveEnvelope)
        allRecipes = ! isTempoLaneSelected();

    if (failed && statusMessage.isEmpty())
        statusMessage = "That edit would overlap another clip. Move it to an empty range or another part.";

    // Cleared before the commit, so that what the commit updates no longer sees a drag in
    // progress. The kind was copied above because it is still needed.
    drag = {};
    moved = sourceDragStarted = dropHover = false;
    owner.setTooltip ({});

    if (commit)
    {
        statusMessage = {};
        commitEdit (true, allRecipes);
    }

    updateSelectionControls();
    refreshEditor (false);
    layout();
    owner.repaint();
}

void SongView::Impl::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* doc = getDocument();
    if (doc == nullptr)
        return;

    const auto p = e.position;
    const auto pi = p.toInt();

    // The press has already selected the row, so the source goes to the playhead on the selected
    // part.
    if (areas.sourceList.contains (pi))
    {
        placeSource (selectedSourceRow, listShowsScenes, cursorBeat, selectedPart);
        return;
    }

    if (areas.sectionBand.contains (pi))
    {
        if (const auto* section = model.sectionAt (*doc, p.x))
            beginRename (section->id, true);
        return;
    }

    if (! areas.lanes.contains (pi))
        return;

    const auto* row = model.rowAt (pi.y);
    if (row != nullptr && row->automation)
    {
        auto* lane = findLane (row->laneId);
        if (lane == nullptr)
            return;
        selectedLane = lane->id;
        if (controller != nullptr)
            controller->setAutomationTargetLane (lane->id);
        juce::Uuid envelopeId;
        int index = -1;
        pointAt (*row, p, envelopeId, index);

        // A double-click on a point removes it, and elsewhere in the lane it adds one.
        // deleteSelectedPoint works from the selection, so that is set first.
        if (index >= 0)
        {
            selectedEnvelope = envelopeId;
            selectedPoint = index;
            deleteSelectedPoint();
            return;
        }

        const auto b = snapped (model.beatAtX (p.x), &e);
        auto* envelope = findEnvelope (lane->id, envelopeId);
        if (envelope == nullptr)
        {
            const auto bar = (double) SongTimelineModel::safeBeatsPerBar (doc->beatsPerBar);
            song::AutomationEnvelope added;
            added.id = juce::Uuid();
            // A new envelope starts on the bar line at or before the click and lasts eight bars.
            // In four-beat bars, a click at 18.5 gives a start of 16 and a length of 32. If a
            // section covers the click, its range is used instead.
            added.startBeat = bar * std::floor (b / bar);
            added.lengthBeats = bar * 8.0;
            for (const auto& section : doc->sections)
                if (section.startBeat <= b && b < section.startBeat + section.lengthBeats)
                {
                    added.startBeat = section.startBeat;
                    added.lengthBeats = section.lengthBeats;
                    break;
                }
            // The new envelope is flat at the parameter's present value, so creating it does not
            // change that value apart from the point added by the click. Without a binding it
            // starts at the middle.
            auto current = 0.5f;
            if (controller != nullptr)
                if (const auto binding = controller->getParameterRegistry().findBinding (lane->address))
                    current = binding->convertTo0to1 (binding->cachedValue.load());
            added.points = { { 0.0, current }, { added.lengthBeats, current } };
            lane->envelopes.push_back (added);
            // Taken after push_back, which may have moved the earlier envelopes in memory.
            envelope = &lane->envelopes.back();
        }

        song::AutomationPoint point;
        // Snapping can carry the beat out of the envelope, so it is limited to the envelope's
        // range.
        point.beat = juce::jlimit (0.0, envelope->lengthBeats, b - envelope->startBeat);
        point.value = bandValueAt (*row, p.y);
        envelope->points.push_back (point);
        envelope->normalise();
        selectedEnvelope = envelope->id;
        selectedPoint = -1;
        // The index cannot be assumed after normalise, so the point is found again by its beat. If
        // several are within the tolerance the last is selected, and if none is, the selection
        // stays at -1.
        for (size_t i = 0; i < envelope->points.size(); ++i)
            if (std::abs (envelope->points[i].beat - point.beat) < 1.0e-4)
                selectedPoint = (int) i;
        commitEdit (true, ! isTempoLaneSelected());
        return;
    }

    if (const auto* clip = model.clipAt (*doc, p))
    {
        const auto r = model.clipBounds (*clip, *doc, &drag, selectedClips);
        // The top 23 pixels are the clip's title and start a rename; the area below opens the clip
        // editor.
        if (p.y < r.getY() + 23.0f)
        {
            beginRename (clip->id, false);
        }
        else
        {
            selectClip (clip->id, false, true);
            editorVisible = true;
            refreshEditor (true);
            layout();
        }
    }
}

// Shows the action a press would start. The 3, 7 and 8 pixel zones repeat those in mouseDown, so a
// change there belongs here too.
void SongView::Impl::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto pi = p.toInt();
    auto cursor = juce::MouseCursor::NormalCursor;
    juce::String tip;
    auto* doc = getDocument();

    if (! areas.splitter.isEmpty() && areas.splitter.expanded (0, 3).contains (pi))
    {
        cursor = juce::MouseCursor::UpDownResizeCursor;
    }
    else if (areas.sectionBand.contains (pi) && doc != nullptr)
    {
        if (const auto* section = model.sectionAt (*doc, p.x))
        {
            cursor = p.x > model.sectionBounds (*section, nullptr).getRight() - 8.0f
                         ? juce::MouseCursor::LeftRightResizeCursor
                         : juce::MouseCursor::DraggingHandCursor;
            tip = "Move this section with its clips and automation. Double-click to rename.";
        }
    }
    else if (areas.lanes.contains (pi) && doc != nullptr)
    {
        const auto* row = model.rowAt (pi.y);
        if (row != nullptr && row->automation)
        {
            cursor = juce::MouseCursor::CrosshairCursor;
            tip = "Double-click to add/remove a point; drag to edit. Shift-drag a point to shape its outgoing curve.";
        }
        else if (const auto* clip = model.clipAt (*doc, p))
        {
            const auto r = model.clipBounds (*clip, *doc, nullptr, {});
            cursor = p.x < r.getX() + 7.0f || p.x > r.getRight() - 7.0f ? juce::MouseCursor::LeftRightResizeCursor
                                                                        : juce::MouseCursor::DraggingHandCursor;
            tip = clip->name + ": drag to move; edges trim/extend; double-click the notes to edit the captured recipe.";
        }
    }

    owner.setMouseCursor (cursor);
    owner.setTooltip (tip);
}

void SongView::Impl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    if (areas.library.contains (e.position.toInt()))
    {
        // Ten rows of 64 pixels in a list 400 high allow a scroll of 240. When the rows fit, the
        // limit is 0 and the list stays at the top.
        const auto maxScroll = std::max ((int) visibleSourceRows.size() * 64 - areas.sourceList.getHeight(), 0);
        sourceListScroll = juce::jlimit (0, maxScroll, sourceListScroll - (int) (w.deltaY * 150.0f));
        owner.repaint (areas.library);
        return;
    }

    if (e.mods.isCtrlDown())
    {
        // The exponential makes equal steps in opposite directions cancel out: a deltaY of 0.5
        // gives a factor of about 2 and -0.5 about a half. The beat position under the pointer is
        // the centre of the zoom.
        model.zoomAround (std::exp (w.deltaY * 1.4), e.position.x);
        updateScrollBars();
        owner.repaint();
        return;
    }

    if (! e.mods.isShiftDown() && std::abs (w.deltaX) <= std::abs (w.deltaY))
    {
        model.rowScroll += (int) (w.deltaY * -200.0f);
    }
    else
    {
        // Shift with an ordinary wheel has no deltaX, so the vertical movement scrolls sideways.
        // Dividing by pixelsPerBeat keeps the speed on screen the same at each zoom level.
        const auto d = std::abs (w.deltaX) <= 0.001f ? w.deltaY : w.deltaX;
        model.viewStartBeat -= d * 180.0 / model.pixelsPerBeat;
    }
    updateScrollBars();
    owner.repaint();
}

// Returns true for the keys it uses; false lets JUCE offer the key to the parent components.
// Command shortcuts are tried first, and letters not listed there carry on to the tests below.
bool SongView::Impl::keyPressed (const juce::KeyPress& key)
{
    if (controller == nullptr)
        return false;

    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    // The letter comes from the key code: with Ctrl held, X11 gives the control code (Ctrl+A is 0x01) as the text.
    const auto letter = code > 0 && code < 0x80 ? juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code) : 0;

    if (mods.isCommandDown())
    {
        switch (letter)
        {
            case 'A':
                selectedClips.clear();
                for (const auto& clip : controller->getDocument().clips)
                    selectedClips.push_back (clip.id);
                updateSelectionControls();
                refreshEditor (false);
                layout();
                owner.repaint();
                return true;
            case 'C': copySelection (false); return true;
            case 'X': copySelection (true); return true;
            case 'V': paste (mods.isShiftDown()); return true;
            case 'D': duplicateSelection (mods.isShiftDown()); return true;
            default: break;
        }
    }

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        deleteSelection();
        return true;
    }
    if (code == juce::KeyPress::returnKey)
    {
        if (selectedClips.empty())
            return false;
        beginRename (selectedClips.front(), false);
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        // With nothing to drop, Escape goes on to the window, which closes the view.
        if (! hasSelection() && drag.kind == SongDragKind::none)
            return false;
        drag.kind = SongDragKind::none;
        selectedClips.clear();
        selectedSection = selectedLane = selectedEnvelope = juce::Uuid::null();
        closeEditor();
        updateSelectionControls();
        layout();
        return true;
    }
    if (code == juce::KeyPress::spaceKey)
    {
        playButton.triggerClick();
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // With snapping off the arrow keys move by one beat. Left stops at beat 0, while right has
        // no limit.
        const auto step = snap > 0.0 ? snap : 1.0;
        cursorBeat = code == juce::KeyPress::leftKey ? std::max (cursorBeat - step, 0.0) : cursorBeat + step;
        controller->setPlaybackPosition (cursorBeat);
        owner.repaint();
        return true;
    }

    // A posted click, which toggles a toggle button before its command runs.
    auto click = [] (juce::Button& b) { b.triggerClick(); };

    if (letter == 'L')
    {
        // L switches the loop of the selected clips, or the song's loop when no clip is selected.
        // The cast gives both buttons a common type for the conditional.
        click (selectedClips.empty() ? static_cast<juce::Button&> (loopButton) : loopClipButton);
        return true;
    }
    if (letter == 'M')
    {
        click (muteButton);
        return true;
    }
    // Command+S is left alone here, so it can travel on to a handler further up.
    if (letter == 'S' && ! mods.isCommandDown())
    {
        splitAtCursor();
        return true;
    }

    return false;
}

} // namespace kalvo
