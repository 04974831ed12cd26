/*
 * Draws and edits the notes of one pattern on a grid of beats against pitches, with a ruler, a
 * loop strip, a key column, scroll bars and zoom buttons. A mouse press chooses a drag mode and
 * stores what was there at that moment; dragging edits the pattern from those stored values, and
 * the release tidies up and reports the edit. Zoom, scroll and pitch changes end in viewChanged,
 * which limits the values before the scroll bars read them. The selection is a set of indices into
 * the note list, backed by copies of the notes themselves, because those indices go out of date
 * when the list changes. Painting keeps a cached image of everything but playheads and marquee, so
 * that a moving playhead costs a narrow repaint.
 */
#include "ui/editors/pattern/PianoRollGrid.h"

#include "composition/patterns/Pattern.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/widgets/EdgeMarker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvo
{

// Indexed by lane number in paintOverlay, so entry i belongs to lanes[i] of the pattern.
const std::array<juce::Colour, 4> PianoRollGrid::laneColours { juce::Colour (0xFFFFFFFF), juce::Colour (0xFFFF7F7F),
                                                               juce::Colour (0xFF7FFFFF), juce::Colour (0xFFFFFF7F) };

namespace
{
constexpr auto hint = "Double-click to add notes";

// Expects a pitch of 0 or more: 61 % 12 is 1, a black key, while a negative pitch would give a
// negative remainder and match nothing.
bool isBlackKey (int pitch)
{
    const auto k = pitch % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

// A negative loopEnd stands for "no end set". With loopStart at 0 as well, the pattern has no loop
// of its own, and a press in the ruler may create one.
bool hasCustomLoop (const PatternState& state) { return state.loopStart > 0.0 || state.loopEnd >= 0.0; }

// Rounds to the nearest quarter beat: 1.30 * 4 is 5.2, which rounds to 5 and gives 1.25.
double snapToGrid (double beat) { return std::round (beat * 4.0) / 4.0; }

// Beat labels and lines closer than a label's width (and this gap) or these pixels would only
// overlap: a long pattern shows every second, fourth, eighth... one, so that a paint draws as
// many as fit the width, not the length.
constexpr double labelGap = 6.0, minLineSpacing = 3.0;

/** The finest of finest, 2 x finest, 4 x finest... beats that lie at least minPixels apart. */
double beatStride (double pixelsPerBeat, double minPixels, double finest)
{
    auto stride = finest;
    // With 10 pixels a beat, 26 wanted and a finest step of 1, the stride goes 1, 2, 4, as 40
    // pixels is the first that fits. The upper bound ends the loop when the grid has no width,
    // since a product of 0 would otherwise stay too small forever.
    while (stride * pixelsPerBeat < minPixels && stride < 1.0e9)
        stride *= 2.0;
    return stride;
}

} // namespace

// Counts rows upwards from the bottom edge. With gridY 30, gridH 240 and rows 10 high, y = 255
// gives 15 / 10, so row 1, the pitch above lowestPitch. A y outside the grid yields the nearest
// visible pitch, which lets a drag leave the grid without an invalid result.
int PianoRollGrid::Geometry::pitchAt (float y) const noexcept
{
    const auto row = rowHeight > 0.0f ? (int) ((gridY + gridH - y) / rowHeight) : 0;
    return lowestPitch + juce::jlimit (0, visibleRows - 1, row);
}

// Hit testing, the marquee and hovering share this rectangle. The 4 pixel minimum keeps very short
// notes large enough to grab; paintStaticLayer applies the same minimum when it draws them, so
// change both together.
juce::Rectangle<float> PianoRollGrid::Geometry::noteRect (const Note& note) const noexcept
{
    return { xOf (note.start), rowTop (note.pitch), std::max (4.0f, (float) (note.duration * pixelsPerBeat)),
             rowHeight };
}

PianoRollGrid::PianoRollGrid()
{
    setTitle ("Piano Roll");
    setDescription ("Note editor grid");
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);

    struct ButtonSpec
    {
        juce::TextButton& button;
        const char* title;
        const char* tooltip;
        std::function<void()> action;
    };

    // The time factors are reciprocals (0.8 * 1.25 = 1), so one step in undoes one step out unless
    // a zoom limit cuts in. For pitch the number is rows added, which is why zooming out is
    // positive.
    const ButtonSpec buttons[] = {
        { zoomOutTime, "Zoom Out Time", "Zoom out horizontally (Cmd+wheel on the grid)", [this] { zoomTime (0.8f); } },
        { zoomInTime, "Zoom In Time", "Zoom in horizontally (Cmd+wheel on the grid)", [this] { zoomTime (1.25f); } },
        { zoomOutPitch, "Zoom Out Pitch", "Show more notes (Alt+wheel on the grid)", [this] { zoomPitch (4); } },
        { zoomInPitch, "Zoom In Pitch", "Show fewer notes (Alt+wheel on the grid)", [this] { zoomPitch (-4); } },
    };

    for (const auto& b : buttons)
    {
        b.button.setTitle (b.title);
        b.button.setTooltip (b.tooltip);
        // The handler is copied into the button, so it outlives this local array. It captures the
        // grid by pointer, which holds as long as the buttons are members of the grid.
        b.button.onClick = b.action;
        addAndMakeVisible (b.button);
    }

    timeScrollBar.setTitle ("Horizontal scroll");
    pitchScrollBar.setTitle ("Pitch scroll");

    for (auto* bar : { &timeScrollBar, &pitchScrollBar })
    {
        bar->setAutoHide (false);
        bar->addListener (this);
        addAndMakeVisible (*bar);
    }

    timeScrollBar.setSingleStepSize (0.25);
    pitchScrollBar.setSingleStepSize (1.0);
    // From here on frameTick follows the playheads. The destructor must undo this registration, or
    // the pump would keep a pointer to a destroyed grid.
    UiFrameClock::Pump::instance().addListener (this, frameHz);
}

PianoRollGrid::~PianoRollGrid() { UiFrameClock::Pump::instance().removeListener (this); }

//==============================================================================
void PianoRollGrid::setPattern (PatternLookup newLookup)
{
    // Selected indices refer to the former pattern's list and mean nothing in the new one, so both
    // the indices and the remembered notes go. onSelectionChanged is not called here; a listener
    // hears of the switch through onViewChanged at the end.
    lookup = std::move (newLookup);
    layerStale = true;
    selection.clear();
    selectedNotes.clear();

    if (getPattern() != nullptr)
        centreOnNotes();

    viewChanged();
}

// Does nothing on an empty selection, so calling it repeatedly raises no further callbacks.
void PianoRollGrid::clearSelection()
{
    if (selection.empty())
        return;

    selection.clear();
    selectedNotes.clear();
    repaint();
    selectionChanged();
}

void PianoRollGrid::rememberSelectedNotes()
{
    if (const auto* p = getPattern())
        rememberSelectedNotes (p->copyNotes());
}

// The list passed in must be the one the indices in selection were taken from, otherwise the wrong
// notes are remembered. Indices beyond its end are skipped. The copies let deleteNote and the
// delete key find a note by its content after its index has shifted.
void PianoRollGrid::rememberSelectedNotes (const std::vector<Note>& seenIn)
{
    selectedNotes.clear();
    for (const auto i : selection)
        if (i >= 0 && i < (int) seenIn.size())
            selectedNotes.push_back ({ (size_t) i, seenIn[(size_t) i] });
}

// Moves the view without changing the number of rows. With notes from 60 to 72 and 24 rows the
// middle is 66, so the lowest row becomes 66 - 12 = 54. The caller has to follow up with
// viewChanged.
void PianoRollGrid::centreOnNotes()
{
    const auto* p = getPattern();
    const auto notes = p != nullptr ? p->copyNotes() : std::vector<Note>();

    if (notes.empty())
    {
        // 48 is a multiple of 12, so an empty pattern opens with a C on the bottom row.
        lowestPitch = 48;
        return;
    }

    const auto [lo, hi] = std::minmax_element (notes.begin(), notes.end(),
                                               [] (const Note& a, const Note& b) { return a.pitch < b.pitch; });
    const auto mid = (lo->pitch + hi->pitch) / 2;
    lowestPitch = mid < visibleRows / 2 ? 0 : std::min (127 - visibleRows, mid - visibleRows / 2);
}

void PianoRollGrid::fitToNotes()
{
    const auto* p = getPattern();
    const auto notes = p != nullptr ? p->copyNotes() : std::vector<Note>();

    if (notes.empty())
    {
        lowestPitch = 48;
        visibleRows = minRows;
    }
    else
    {
        const auto [lo, hi] = std::minmax_element (notes.begin(), notes.end(),
                                                   [] (const Note& a, const Note& b) { return a.pitch < b.pitch; });
        // Notes from 60 to 71 span 12 rows; the margin is max (2, 3) = 3, so 18 rows are asked
        // for, starting at 57. Then minRows and maxRows apply, and the lowest pitch is limited
        // using the final row count.
        const auto span = hi->pitch - lo->pitch + 1;
        const auto margin = std::max (2, span / 4);
        visibleRows = juce::jlimit (minRows, maxRows, span + 2 * margin);
        lowestPitch = juce::jlimit (0, 127 - visibleRows, lo->pitch - margin);
    }

    zoom = 1.0f;
    scrollBeats = 0.0f;
    viewChanged();
}

void PianoRollGrid::refreshView() { viewChanged(); }

// The common end of view changes. Limits come first because the scroll bars are set from the
// limited values, and the callback comes last so that a listener reads the final view.
void PianoRollGrid::viewChanged()
{
    layerStale = true;
    clampView();
    updateScrollBars();
    repaint();

    if (onViewChanged)
        onViewChanged();
}

// The length as the pattern has it, 0 without a pattern. Geometry::length differs: it substitutes
// 4 beats for a length that is not positive, so that drawing has something to divide by.
double PianoRollGrid::storedLength() const
{
    const auto* p = getPattern();
    return p != nullptr ? p->getActiveStateData().length : 0.0;
}

void PianoRollGrid::clampView()
{
    // Order matters: the pitch limit depends on the row count, and the scroll limit on the zoom.
    visibleRows = juce::jlimit (minRows, maxRows, visibleRows);
    lowestPitch = juce::jlimit (0, std::max (0, 127 - visibleRows), lowestPitch);
    zoom = juce::jlimit (minZoom, maxZoom, zoom);

    if (getPattern() == nullptr || scrollBeats < 0.0f)
        scrollBeats = 0.0f;
    else
        scrollBeats = std::min (scrollBeats, (float) std::max (0.0, (1.0 - 1.0 / zoom) * storedLength()));
}

// The bars are set silently, so that updating them does not come back through scrollBarMoved and
// start another round.
void PianoRollGrid::updateScrollBars()
{
    const auto length = getGeometry().length;
    timeScrollBar.setRangeLimits (0.0, std::max (length, 0.0), juce::dontSendNotification);
    timeScrollBar.setCurrentRange (scrollBeats, length / zoom, juce::dontSendNotification);
    pitchScrollBar.setRangeLimits (0.0, 128.0, juce::dontSendNotification);
    // The bar counts from the top while pitches count from the bottom, so its start is the number
    // of pitches above the view. With lowestPitch 48 and 24 rows it is 128 - 72 = 56;
    // scrollBarMoved reverses this as 128 - 24 - 56 = 48.
    pitchScrollBar.setCurrentRange (128 - (visibleRows + lowestPitch), visibleRows, juce::dontSendNotification);
}

void PianoRollGrid::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &timeScrollBar)
        scrollBeats = (float) newRangeStart;
    else
        lowestPitch = 128 - visibleRows - juce::roundToInt (newRangeStart);

    viewChanged();
}

// Zooms around a fixed x, so the beat under it stays put. A negative anchorX means the middle of
// the grid.
void PianoRollGrid::zoomTime (float factor, float anchorX)
{
    const auto geo = getGeometry();

    if (anchorX < 0.0f)
        anchorX = geo.gridX + geo.gridW / 2.0f;

    // Limited before the scroll is worked out, so that at the zoom limit the view does not drift
    // sideways.
    const auto newZoom = juce::jlimit (minZoom, maxZoom, zoom * factor);

    if (getPattern() != nullptr && geo.gridW > 0.0f)
    {
        const auto length = storedLength();
        // With 16 beats, going from zoom 1 to 2 at the middle adds (16 - 8) * 0.5 = 4 to the
        // scroll: beat 8 was in the middle and still is, as 4 + 8 / 2. This needs the old zoom, so
        // the member is assigned afterwards. Near either end, clampView may then shift the view
        // and the anchor with it.
        scrollBeats += (float) ((length / zoom - length / newZoom) * (anchorX - geo.gridX) / geo.gridW);
    }

    zoom = newZoom;
    viewChanged();
}

void PianoRollGrid::zoomPitch (int delta)
{
    const auto oldRows = visibleRows;
    visibleRows += delta;
    // Applied before the shift below, so that the difference counts the rows really gained. From
    // 24 to 28 rows the lowest pitch drops by 2, which puts two new rows at each end. At the row
    // limit the difference is 0 and nothing moves.
    clampView();
    lowestPitch += -(visibleRows - oldRows) / 2;
    viewChanged();
}

// Pitch 60 becomes "C3", as 60 / 12 - 2 is 3. The second modulo keeps the table index within 0 to
// 11 for negative pitches too.
juce::String PianoRollGrid::noteName (int pitch)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[((pitch % 12) + 12) % 12]) + juce::String (pitch / 12 - 2);
}

//==============================================================================
PianoRollGrid::Geometry PianoRollGrid::getGeometry() const
{
    // Worked out afresh on each call from the current size, zoom and scroll, so a copy kept across
    // a change of any of these is out of date.
    Geometry geo;
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto keys = std::min (w, (float) keyWidth);
    const auto ruler = std::min (h, (float) headerHeight);
    geo.gridX = keys;
    geo.gridY = ruler;
    // Each strip takes at most the space that is left, so a tiny component ends up with a grid of
    // size 0 rather than a negative one.
    geo.gridW = (w - keys) - std::min (w - keys, (float) scrollBarSize);
    geo.gridH = (h - ruler) - std::min (h - ruler, (float) scrollBarSize);

    const auto stored = storedLength();
    geo.length = stored > 0.0 ? stored : 4.0;
    geo.visibleBeats = geo.length / zoom;
    // For example, a grid 800 wide showing 16 beats at zoom 2 has 8 visible beats and 100 pixels a
    // beat.
    geo.pixelsPerBeat = geo.gridW / geo.visibleBeats;
    geo.rowHeight = geo.gridH / (float) visibleRows;
    geo.scrollBeats = scrollBeats;
    geo.lowestPitch = lowestPitch;
    geo.visibleRows = visibleRows;
    return geo;
}

// Returns an index into the list given, or -1. It searches from the back, so where notes overlap
// the later one in the list is hit. The answer holds for that copy only, which is why callers pass
// the same copy on.
int PianoRollGrid::noteIndexAt (const std::vector<Note>& notes, juce::Point<float> at) const
{
    const auto geo = getGeometry();

    for (int i = (int) notes.size(); --i >= 0;)
    {
        const auto& note = notes[(size_t) i];
        const auto row = note.pitch - lowestPitch;

        if (row < 0 || row >= visibleRows)
            continue;

        const auto r = geo.noteRect (note);
        if (at.x >= r.getX() && at.x <= r.getRight() && at.y >= r.getY() && at.y <= r.getBottom())
            return i;
    }

    return -1;
}

// Measures from the note's true end, on both sides of it, not from the right edge of a rectangle
// widened to the 4 pixel minimum.
bool PianoRollGrid::isNearNoteEnd (float x, const Note& note) const
{
    return std::abs (x - getGeometry().xOf (note.start + note.duration)) < markerDistance;
}

void PianoRollGrid::selectionChanged()
{
    if (onSelectionChanged)
        onSelectionChanged();
}

//==============================================================================
void PianoRollGrid::mouseMove (const juce::MouseEvent& e) { updateHoverCursor (e.position); }

// Tests targets in order of priority: loop markers in the ruler, then notes, then empty grid. What
// is recorded at the start serves mouseDrag and mouseUp: the press position for the drag
// threshold, and the loop ends for deciding whether a loop drag changed anything.
void PianoRollGrid::mouseDown (const juce::MouseEvent& e)
{
    auto* p = getPattern();

    if (p == nullptr)
        return;

    movedSinceDown = false;
    mouseDownPosition = e.position;
    editedSincePress = false;
    loopStartAtPress = p->getActiveStateData().loopStart;
    loopEndAtPress = p->getActiveStateData().loopEnd;

    const auto geo = getGeometry();
    const auto& state = p->getActiveStateData();

    if (e.position.y < (float) headerHeight && e.position.x >= (float) keyWidth)
    {
        // The start marker is tested first, so it wins when both markers lie within reach.
        if (std::abs (e.position.x - geo.xOf (state.loopStart)) <= markerDistance)
        {
            dragMode = dragLoopStart;
            return;
        }

        if (std::abs (e.position.x - geo.xOf (state.getEffectiveLoopEnd())) <= markerDistance)
        {
            dragMode = dragLoopEnd;
            return;
        }

        // Without a loop of its own, a press in the ruler creates one of a beat and goes on
        // dragging its end: a press at beat 2.1 snaps to 2.0 and makes a loop to 3.0, cut short at
        // the pattern's end. With a custom loop, a press away from the markers falls through to
        // the code below.
        if (! hasCustomLoop (state))
        {
            const auto b = juce::jlimit (0.0, std::max (0.0, state.length), snapToGrid (geo.beatAt (e.position.x)));
            p->setLoopStart (b);
            p->setLoopEnd (std::min (state.length, b + 1.0));
            dragMode = dragLoopEnd;
            layerStale = true;
            repaint();
            return;
        }
    }

    const auto notes = p->copyNotes();
    const auto index = noteIndexAt (notes, e.position);

    if (index >= 0)
    {
        // deleteNote reports the edit itself and leaves editedSincePress false, so the release
        // that follows does not report it again.
        if (e.mods.isRightButtonDown() || e.getNumberOfClicks() >= 2)
        {
            deleteNote (notes, index);
            return;
        }

        dragNoteIndex = index;
        pressedNote = notes[(size_t) index];
        // Kept for comparison, so that listeners are told only when the press altered the
        // selection.
        const auto before = selection;

        if (e.mods.isShiftDown())
        {
            if (! selection.erase (index))
                selection.insert (index);
        }
        else if (selection.count (index) == 0)
        {
            selection = { index };
        }

        if (selection != before)
        {
            rememberSelectedNotes (notes);
            repaint();
            selectionChanged();
        }

        // Near its end the pressed note alone is resized, even when several are selected.
        if (isNearNoteEnd (e.position.x, pressedNote))
        {
            dragMode = resizeNote;
        }
        else
        {
            dragMode = moveNotes;
            // dragNotes computes positions from these copies rather than from the last mouse step,
            // so rounding does not add up and a note held at a limit returns to its place when the
            // mouse comes back.
            movedNotesAtPress.clear();

            for (const auto i : selection)
                if (i >= 0 && i < (int) notes.size())
                    movedNotesAtPress.push_back ({ i, notes[(size_t) i] });
        }

        return;
    }

    if (e.position.x < geo.gridX)
        return;

    if (e.getNumberOfClicks() < 2)
    {
        if (! selection.empty())
        {
            selection.clear();
            selectedNotes.clear();
            selectionChanged();
        }

        dragMode = marqueeSelect;
        marquee = { e.position.x, e.position.y, 0.0f, 0.0f };
        repaint();
        return;
    }

    // Pressure becomes the velocity for a pen that reports it; -1 asks addNoteAt for its default.
    const auto pen = e.source.getType() == juce::MouseInputSource::InputSourceType::pen && e.isPressureValid();
    addNoteAt (e.position, true, pen ? e.pressure : -1.0f);
}

// Adds a one-beat note under the given point and, with startResize, lets the same press go on to
// set its length. It does not call onNotesChanged; during a press that comes from mouseUp, through
// editedSincePress.
void PianoRollGrid::addNoteAt (juce::Point<float> at, bool startResize, float velocity)
{
    auto* p = getPattern();

    if (p == nullptr)
        return;

    if (! selection.empty())
    {
        selection.clear();
        selectedNotes.clear();
        selectionChanged();
    }

    const auto geo = getGeometry();
    const auto length = p->getActiveStateData().length;
    // Rounds down rather than to the nearest, so the note starts in the quarter beat that was
    // clicked: 2.9 gives 2.75, where snapToGrid would give 3.0.
    auto start = std::floor (geo.beatAt (at.x) * 4.0) / 4.0;
    start = start < 0.0 ? 0.0 : std::min (start, length - snap);

    Note note;
    note.start = start;
    note.duration = 1.0;
    note.pitch = geo.pitchAt (at.y);
    // A negative velocity means none was given and yields 0.8. A given one is held to at least
    // 0.1, so a very light pen touch does not add a silent note.
    note.velocity = velocity >= 0.0f ? juce::jlimit (0.1f, 1.0f, velocity) : 0.8f;
    note.channel = 1;
    p->addNote (note);
    editedSincePress = true;

    const auto notes = p->copyNotes();
    // The note's place in the list is looked up, not assumed to be the end. If no match is found
    // the index stays -1, and mouseDrag then leaves the notes alone.
    dragNoteIndex = -1;

    for (size_t i = 0; i < notes.size(); ++i)
        if (std::abs (notes[i].start - start) < 0.001 && notes[i].pitch == note.pitch)
        {
            dragNoteIndex = (int) i;
            break;
        }

    pressedNote = note;

    if (startResize)
    {
        dragMode = resizeNote;
        // Skips the drag threshold, so the length follows the mouse at once, and keeps mouseUp
        // from treating the press as a plain click.
        movedSinceDown = true;
    }

    layerStale = true;
    repaint();
}

// The list must be the copy in which the index was found. When the pattern removes nothing, the
// selection stays as it is and no callback is made.
void PianoRollGrid::deleteNote (const std::vector<Note>& notes, int index)
{
    auto* p = getPattern();

    if (p == nullptr || index < 0 || index >= (int) notes.size())
        return;

    // The clock may have dropped or added notes since the copy: the note goes as it was seen.
    if (p->removeSeenNotes ({ { (size_t) index, notes[(size_t) index] } }) == 0)
        return;

    // The other selected notes, where they are now.
    const auto remaining = p->copyNotes();
    // Removal shifts the indices, so the other notes are matched by content. An index already
    // taken is passed over: two identical selected notes map to two places instead of one.
    std::set<int> rebuilt;
    for (const auto& seen : selectedNotes)
    {
        if (seen.index == (size_t) index)
            continue;
        for (size_t i = 0; i < remaining.size(); ++i)
            if (Pattern::isSameNote (remaining[i], seen.note) && rebuilt.count ((int) i) == 0)
            {
                rebuilt.insert ((int) i);
                break;
            }
    }

    // selection must be set before rememberSelectedNotes, which reads it.
    selection = rebuilt;
    rememberSelectedNotes (remaining);
    layerStale = true;
    repaint();
    selectionChanged();

    if (onNotesChanged)
        onNotesChanged();
}

void PianoRollGrid::mouseDrag (const juce::MouseEvent& e)
{
    auto* p = getPattern();

    if (p == nullptr || dragMode == none)
        return;

    if (dragMode == dragLoopStart || dragMode == dragLoopEnd)
    {
        const auto& state = p->getActiveStateData();
        const auto b =
            juce::jlimit (0.0, std::max (0.0, state.length), snapToGrid (getGeometry().beatAt (e.position.x)));

        if (dragMode == dragLoopStart)
            p->setLoopStart (juce::jlimit (0.0, state.length, std::min (state.getEffectiveLoopEnd() - snap, b)));
        else
            p->setLoopEnd (std::min (state.length, std::max (state.loopStart + snap, b)));

        layerStale = true;
        repaint();
        return;
    }

    if (dragMode == marqueeSelect)
    {
        // Built from two opposite corners, so the marquee works in whichever direction the mouse
        // goes.
        marquee = juce::Rectangle<float> (mouseDownPosition, e.position);
        updateMarqueeSelection();
        repaint();
        return;
    }

    if (dragNoteIndex >= 0)
        dragNotes (e);
}

// Writes straight into the pattern's notes, holding the graph lock from the first index check to
// the last write, so the list cannot change in between under that lock. Notes stay in their old
// order during the drag; finishMove sorts them afterwards.
void PianoRollGrid::dragNotes (const juce::MouseEvent& e)
{
    auto* p = getPattern();
    if (p == nullptr)
        return;

    const CompositionNode::ScopedGraphLock sl (*p);
    const auto& current = p->getActiveStateData().notes;

    // The list may have become shorter since the press.
    if (dragNoteIndex >= (int) current.size())
        return;

    // Keeps a slightly unsteady click from becoming an edit; the notes are not opened for editing
    // until the threshold is reached. Once passed it stays passed, so moving back near the start
    // still moves the notes.
    if (! movedSinceDown)
    {
        if (mouseDownPosition.getDistanceFrom (e.position) < dragThreshold)
            return;
        movedSinceDown = true;
    }

    auto& notes = p->getActiveStateData().notes.edit();
    const auto stored = p->getActiveStateData().length;
    const auto len = stored > 0.0 ? stored : 4.0;
    const auto geo = getGeometry();

    if (dragMode == moveNotes)
    {
        const auto b0 = geo.beatAt (mouseDownPosition.x), b1 = geo.beatAt (e.position.x);
        const auto p0 = geo.pitchAt (mouseDownPosition.y), p1 = geo.pitchAt (e.position.y);
        // Snaps the pressed note's new start, not the distance moved. A note at 1.1 dragged by 0.5
        // beats goes to 1.5, as 1.6 rounds down. The others shift by the same 0.4, so one at 2.0
        // lands on 2.4 and the group keeps its spacing.
        const auto s = snapToGrid (b1 - b0 + pressedNote.start);

        for (const auto& moved : movedNotesAtPress)
        {
            if (moved.index < 0 || moved.index >= (int) notes.size())
                continue;

            auto& note = notes[(size_t) moved.index];
            const auto v = s - pressedNote.start + moved.note.start;
            // Each note is held inside the pattern by itself, so a group pushed against an edge
            // closes up there.
            note.start = v < 0.0 ? 0.0 : std::min (v, len - note.duration);
            note.pitch = juce::jlimit (0, 127, moved.note.pitch + p1 - p0);
        }
    }
    else if (dragMode == resizeNote)
    {
        auto& note = notes[(size_t) dragNoteIndex];
        // The length is what snaps, not the end. A note at 1.1 with the mouse at 2.0 gets 0.9
        // rounded to 1.0 and ends at 2.1. The duration is at least one snap, unless the room left
        // before the pattern's end is smaller.
        const auto q = snapToGrid (geo.beatAt (e.position.x) - note.start);
        note.duration = std::min (len - note.start, std::max (q, snap));
    }

    editedSincePress = true;
    layerStale = true;
    repaint();
}

// Ends whichever drag is under way. Selection and remembered notes are brought up to date before
// onNotesChanged, so a listener finds them matching the edited pattern.
void PianoRollGrid::mouseUp (const juce::MouseEvent& e)
{
    auto* p = getPattern();

    if (p == nullptr)
    {
        dragMode = none;
        dragNoteIndex = -1;
        return;
    }

    // Only what changed the node is reported: a plain click is no edit and takes no undo step.
    const auto loopChanged =
        p->getActiveStateData().loopStart != loopStartAtPress || p->getActiveStateData().loopEnd != loopEndAtPress;

    if (dragMode == dragLoopStart || dragMode == dragLoopEnd)
    {
        dragMode = none;

        if (loopChanged && onNotesChanged)
            onNotesChanged();
        return;
    }

    if (dragMode == marqueeSelect)
    {
        // The selection already followed the marquee during the drag, so only the rectangle has to
        // go.
        marquee = {};
        dragMode = none;
        repaint();
        return;
    }

    // A plain click on one note of a selected group ends up here and selects that note alone. With
    // Shift the press has already toggled it, so that result stands.
    if (! movedSinceDown && dragNoteIndex >= 0 && ! e.mods.isShiftDown())
    {
        selection = { dragNoteIndex };
        selectedNotes = { { (size_t) dragNoteIndex, pressedNote } };
        selectionChanged();
    }

    // Has to run before the resets below, because it reads movedNotesAtPress.
    if (movedSinceDown && dragMode == moveNotes)
        finishMove();

    dragMode = none;
    dragNoteIndex = -1;
    movedNotesAtPress.clear();
    layerStale = true;
    repaint();
    updateHoverCursor (e.position);

    // The remembered copies still hold the values from before the edit; refreshing them lets a
    // later delete match the notes as they are now.
    if (editedSincePress)
        rememberSelectedNotes();

    if (editedSincePress && onNotesChanged)
        onNotesChanged();
}

// Sorting changes the indices, so it waits until the drag is over. The moved notes are read by
// their old indices first, then the list is sorted, then they are found again by pitch, start and
// duration to rebuild the selection.
void PianoRollGrid::finishMove()
{
    auto* p = getPattern();
    if (p == nullptr)
        return;

    std::vector<Note> moved;
    {
        const CompositionNode::ScopedGraphLock sl (*p);
        const auto& notes = p->getActiveStateData().notes;

        for (const auto& m : movedNotesAtPress)
            if (m.index >= 0 && m.index < (int) notes.size())
                moved.push_back (notes[(size_t) m.index]);
    }

    p->sortNotes();
    const auto notes = p->copyNotes();
    selection.clear();

    for (const auto& m : moved)
        for (size_t i = 0; i < notes.size(); ++i)
            if (notes[i].pitch == m.pitch && std::abs (notes[i].start - m.start) < 0.001
                && std::abs (notes[i].duration - m.duration) < 0.001)
            {
                selection.insert ((int) i);
                break;
            }

    rememberSelectedNotes (notes);
    selectionChanged();
}

// Replaces the selection with the notes under the marquee rather than adding to it. It needs an
// overlap with some area, so touching an edge is not enough. Runs on each drag step and tells
// listeners only when the set differs.
void PianoRollGrid::updateMarqueeSelection()
{
    const auto* p = getPattern();

    if (p == nullptr)
        return;

    const auto geo = getGeometry();
    const auto notes = p->copyNotes();
    std::set<int> found;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto overlap = geo.noteRect (notes[i]).getIntersection (marquee);
        if (overlap.getWidth() > 0.0f && overlap.getHeight() > 0.0f)
            found.insert ((int) i);
    }

    if (found == selection)
        return;

    selection = found;
    rememberSelectedNotes (notes);
    selectionChanged();
}

// Repeats the hit tests of mouseDown with the same distances, so that the cursor shows what a
// press would do. A change to either one belongs in the other too.
void PianoRollGrid::updateHoverCursor (juce::Point<float> at)
{
    const auto* p = getPattern();

    if (p != nullptr && at.x >= (float) keyWidth && at.y < (float) headerHeight)
    {
        const auto geo = getGeometry();
        const auto& state = p->getActiveStateData();

        if (std::abs (at.x - geo.xOf (state.loopStart)) <= markerDistance
            || std::abs (at.x - geo.xOf (state.getEffectiveLoopEnd())) <= markerDistance)
        {
            setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
            return;
        }
    }

    const auto notes = p != nullptr ? p->copyNotes() : std::vector<Note>();
    const auto index = noteIndexAt (notes, at);

    if (index < 0)
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
    else if (isNearNoteEnd (at.x, notes[(size_t) index]))
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

// Returns true for select-all and the delete keys even when there is nothing to act on, so those
// presses count as handled here. Other keys return false and are left for someone else.
bool PianoRollGrid::keyPressed (const juce::KeyPress& key)
{
    auto* p = getPattern();

    if (key == juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0))
    {
        const auto notes = p != nullptr ? p->copyNotes() : std::vector<Note>();

        if (! notes.empty())
        {
            selection.clear();
            for (int i = 0; i < (int) notes.size(); ++i)
                selection.insert (i);
            rememberSelectedNotes (notes);
            repaint();
            selectionChanged();
        }

        return true;
    }

    if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey)
    {
        if (p != nullptr && ! selection.empty())
        {
            // As they were selected: a note the clock dropped meanwhile takes no other with it.
            p->removeSeenNotes (selectedNotes);
            selection.clear();
            selectedNotes.clear();
            layerStale = true;
            repaint();
            selectionChanged();

            if (onNotesChanged)
                onNotesChanged();
        }

        return true;
    }

    return false;
}

void PianoRollGrid::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCommandDown())
    {
        // The mouse position is the anchor, so the beat under the pointer stays there. A deltaY of
        // 0.5 gives a factor of 1.15.
        zoomTime (1.0f + wheel.deltaY * 0.3f, e.position.x);
        return;
    }

    const auto length = storedLength();
    const auto hasPattern = getPattern() != nullptr;

    if (e.mods.isAltDown())
    {
        // The same steps as zoomPitch: limit the rows, then shift by half of the real difference.
        // A deltaY of 0.5 takes 24 rows to 21 and raises the lowest pitch by 1.
        const auto oldRows = visibleRows;
        visibleRows -= (int) (wheel.deltaY * 6.0f);
        clampView();
        lowestPitch += -(visibleRows - oldRows) / 2;
    }
    else if (e.mods.isShiftDown())
    {
        if (hasPattern)
            scrollBeats -= (float) (length / zoom * wheel.deltaY * 0.15);
    }
    else
    {
        lowestPitch += (int) (wheel.deltaY * 4.0f);

        if (wheel.deltaX != 0.0f && hasPattern)
            scrollBeats -= (float) (length / zoom * wheel.deltaX * 0.15);
    }

    viewChanged();
}

// The two bars and their buttons leave a free corner of 14 by 14. At a width of 800 the time bar
// covers 32 to 758, followed by buttons at 758 and 772; the subtracted 74 is that 32 plus 42 for
// two buttons and the corner. The pitch side does likewise with 30 and 42.
void PianoRollGrid::resized()
{
    const auto w = getWidth(), h = getHeight();
    zoomOutTime.setBounds (w - 42, h - 14, 14, 14);
    zoomInTime.setBounds (w - 28, h - 14, 14, 14);
    timeScrollBar.setBounds (32, h - 14, std::max (0, w - 74), 14);
    zoomInPitch.setBounds (w - 14, h - 42, 14, 14);
    zoomOutPitch.setBounds (w - 14, h - 28, 14, 14);
    pitchScrollBar.setBounds (w - 14, 30, 14, std::max (0, h - 72));
    layerStale = true;
    updateScrollBars();
}

//==============================================================================
void PianoRollGrid::frameTick()
{
    // Compares the playheads with those last seen and invalidates a strip at the old place, to
    // erase the line, and one at the new. The strips are narrow so that paint can reuse its cached
    // image.
    const auto* p = getPattern();

    if (p == nullptr)
        return;

    const auto now = p->getLanePlayheads();
    const auto geo = getGeometry();

    for (size_t i = 0; i < now.size(); ++i)
    {
        const auto& old = lastPlayheads[i];

        if (std::abs (now[i].progress - old.progress) > 1e-9 || now[i].soundingCount != old.soundingCount)
        {
            repaintPlayheadStrip (geo, old.progress);
            repaintPlayheadStrip (geo, now[i].progress);
        }

        // old is a reference to this element, so the assignment must come after both strips.
        lastPlayheads[i] = now[i];
    }
}

void PianoRollGrid::repaintPlayheadStrip (const Geometry& geo, double progress)
{
    // Matches paintOverlay, which draws no line at a progress of 0 or below.
    if (progress <= 0.0)
        return;

    const auto x = geo.xOf (progress * geo.length);

    if (x < geo.gridX || x > geo.gridX + geo.gridW)
        return;

    // Wider than the 2 pixel line, with a spare pixel for rounding on both sides. For x = 100.4
    // the strip runs from 97 to 104.
    const auto left = (int) std::floor (x - 2.0f) - 1;
    const auto right = (int) std::ceil (x + 2.0f) + 1;
    const auto top = (int) std::floor (geo.gridY);
    repaint (left, top, right - left, (int) std::ceil (geo.gridY + geo.gridH) - top);
}

void PianoRollGrid::paint (juce::Graphics& g)
{
    const auto* p = getPattern();
    const auto geo = getGeometry();

    if (p == nullptr)
    {
        g.fillAll (KalvoTheme::background());
        g.setColour (KalvoTheme::textDim());
        g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
        g.drawText (hint, geo.noteArea(), juce::Justification::centred, true);
        return;
    }

    // The image is made in physical pixels so it stays sharp on dense displays: 800 wide at scale
    // 2 gives 1600. A changed scale or size therefore makes the cached image invalid.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto imageWidth = std::max (1, juce::roundToInt ((float) getWidth() * scale));
    const auto imageHeight = std::max (1, juce::roundToInt ((float) getHeight() * scale));
    const auto valid = cachedLayer.isValid() && ! layerStale
                       && std::abs (cachedScale - scale) <= std::numeric_limits<float>::epsilon()
                       && cachedLayer.getWidth() == imageWidth && cachedLayer.getHeight() == imageHeight;
    // Narrow clips are what playhead strips cause: at a width of 800, anything below 200. A wider
    // clip redraws the layer even if it is not stale, so a plain repaint() of the whole grid also
    // picks up a changed selection.
    const auto narrow = g.getClipBounds().getWidth() < std::max (8, getWidth() / 4);

    if (! (valid && narrow))
    {
        // Reuses the image when its size still fits, but must wipe it first, as the old picture
        // would otherwise show through anything drawn with transparency.
        if (cachedLayer.isValid() && cachedLayer.getWidth() == imageWidth && cachedLayer.getHeight() == imageHeight)
            cachedLayer.clear (cachedLayer.getBounds());
        else
            cachedLayer = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);

        juce::Graphics layer (cachedLayer);
        // Lets paintStaticLayer work in component coordinates; drawing the image with the inverse
        // scale brings it back to size.
        layer.addTransform (juce::AffineTransform::scale (scale));
        paintStaticLayer (layer, geo, *p);
        cachedScale = scale;
        layerStale = false;
    }

    g.drawImageTransformed (cachedLayer, juce::AffineTransform::scale (1.0f / scale));
    paintOverlay (g, geo, *p);
}

// Paints from back to front: ruler, loop strip, keys, then rows, lines and notes. Selected and
// dragged notes are part of this image, so a change to them needs a repaint wide enough to rebuild
// it, or layerStale.
void PianoRollGrid::paintStaticLayer (juce::Graphics& g, const Geometry& geo, const Pattern& p)
{
    using namespace KalvoTheme;
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto& state = p.getActiveStateData();
    const auto gridRight = geo.gridX + geo.gridW, gridBottom = geo.gridY + geo.gridH;
    const auto visibleEnd = geo.scrollBeats + geo.visibleBeats;

    g.fillAll (background());
    g.setColour (surface().darker (0.2f));
    g.fillRect (0.0f, 0.0f, w, std::min (h, (float) rulerHeight));

    // Bar and beat labels, four beats a bar.
    g.setFont (KalvoLookAndFeel::getUiFont (9.0f, 1));
    g.setColour (textDim());

    // As far apart as the widest label needs: the one at the end of the view.
    const auto lastLabel = (juce::int64) std::max (0.0, visibleEnd);
    const auto labelSpacing = (double) g.getCurrentFont().getStringWidthFloat (juce::String (lastLabel / 4 + 1) + "."
                                                                               + juce::String (lastLabel % 4 + 1))
                              + labelGap;
    const auto labelStride = beatStride (geo.pixelsPerBeat, labelSpacing, 1.0);

    // Starts from a multiple of the stride, not from the left edge, so labels keep to the same
    // beats while scrolling. With the view at 5.3 and a stride of 4, the first candidate is beat
    // 4.
    for (auto k = std::floor (geo.scrollBeats / labelStride); k * labelStride <= visibleEnd; ++k)
    {
        const auto b = (juce::int64) (k * labelStride);
        const auto bx = geo.xOf ((double) b);

        if (bx < geo.gridX - 20.0f || bx > gridRight)
            continue;

        // Beats count from 0 and labels from 1: beat 5 is shown as "2.2".
        g.drawText (juce::String (b / 4 + 1) + "." + juce::String (b % 4 + 1),
                    juce::Rectangle<float> (bx + 2.0f, 0.0f, 40.0f, (float) rulerHeight),
                    juce::Justification::centredLeft, true);
        g.drawVerticalLine ((int) bx, 12.0f, 16.0f);
    }

    // The loop strip, its region and markers.
    g.setColour (surface().darker (0.3f));
    g.fillRect ((float) keyWidth, (float) rulerHeight, geo.gridW, 14.0f);

    const auto custom = hasCustomLoop (state);
    const auto xs = geo.xOf (state.loopStart), xe = geo.xOf (state.getEffectiveLoopEnd());
    // Cut to the strip's width; a loop scrolled out of view leaves no width and draws no region.
    const auto regionLeft = std::max (xs, (float) keyWidth), regionRight = std::min (xe, geo.gridW + keyWidth);

    if (regionRight > regionLeft)
    {
        const juce::Rectangle<float> region (regionLeft, (float) rulerHeight, regionRight - regionLeft, 14.0f);
        g.setColour (accent().withAlpha (custom ? 0.5f : 0.2f));
        g.fillRect (region);
        g.setColour (accent().withAlpha (custom ? 0.8f : 0.3f));
        g.drawRect (region, 1.5f);
    }

    const juce::Rectangle<float> loopStrip { (float) keyWidth, (float) rulerHeight, geo.gridW, 14.0f };
    drawEdgeMarker (g, loopStrip, xs, true);
    drawEdgeMarker (g, loopStrip, xe, false);

    // The key column.
    g.setColour (surface().darker (0.15f));
    g.fillRect (0.0f, geo.gridY, (float) keyWidth, geo.gridH);
    const auto topPitch = std::min (127, lowestPitch + visibleRows - 1);

    for (auto pitch = lowestPitch; pitch <= topPitch; ++pitch)
    {
        const auto rowTop = geo.rowTop (pitch);
        const auto isC = pitch % 12 == 0;

        if (isBlackKey (pitch))
        {
            g.setColour (shade().withMultipliedAlpha (0.75f));
            g.fillRect (0.0f, rowTop, 20.8f, geo.rowHeight);
        }

        // Every visible C is named as a landmark, the other keys only when a row is tall enough.
        if (isC || geo.rowHeight >= 14.0f)
        {
            g.setColour (isC ? text().withAlpha (0.8f) : textDim());
            g.drawText (noteName (pitch), juce::Rectangle<float> (2.0f, rowTop, 28.0f, geo.rowHeight),
                        juce::Justification::centredLeft, true);
        }

        if (isC)
        {
            g.setColour (surface().brighter (0.15f));
            g.drawHorizontalLine ((int) rowTop, 0.0f, (float) keyWidth);
        }
    }

    g.setColour (surface().brighter (0.1f));
    g.drawVerticalLine (31, geo.gridY, gridBottom);

    // Set inside the clipped block, where the notes are copied, and read after it to decide on the
    // hint.
    auto noNotes = true;

    {
        const juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (geo.noteArea().getSmallestIntegerContainer());

        for (auto pitch = lowestPitch; pitch <= topPitch; ++pitch)
        {
            g.setColour (isBlackKey (pitch) ? background().darker (0.08f) : background().brighter (0.03f));
            g.fillRect (geo.gridX, geo.rowTop (pitch), geo.gridW, geo.rowHeight);
        }

        const auto lineColour = surface().brighter (0.08f);

        // Runs one step past the last row to draw its top edge as well. A line sits at the bottom
        // of its pitch, so the brighter ones lie just below each C and separate the octaves.
        for (auto i = lowestPitch; i <= lowestPitch + visibleRows; ++i)
        {
            g.setColour (i % 12 == 0 ? lineColour.brighter (0.1f) : lineColour.withAlpha (0.25f));
            g.drawHorizontalLine ((int) (gridBottom - (float) (i - lowestPitch) * geo.rowHeight), geo.gridX, gridRight);
        }

        // Half beats are the finest lines. At 4 pixels a beat they would be 2 apart, under the
        // minimum of 3, so only whole beats are drawn.
        const auto lineStride = beatStride (geo.pixelsPerBeat, minLineSpacing, 0.5);

        for (auto k = std::floor (geo.scrollBeats / lineStride); k * lineStride <= visibleEnd; ++k)
        {
            const auto t = k * lineStride;
            const auto x = geo.xOf (t);

            if (x < geo.gridX || x > gridRight)
                continue;

            g.setColour (std::abs (t - std::round (t)) < 0.01 ? lineColour : lineColour.withAlpha (0.2f));
            g.drawVerticalLine ((int) x, geo.gridY, gridBottom);
        }

        if (custom)
        {
            // Darkens what lies before and after the loop. This goes on before the notes, which
            // therefore keep their full colour.
            g.setColour (shade().withMultipliedAlpha (0.5f));
            if (xs > geo.gridX)
                g.fillRect (geo.gridX, geo.gridY, xs - geo.gridX, geo.gridH);
            if (xe < gridRight)
                g.fillRect (xe, geo.gridY, gridRight - xe, geo.gridH);

            g.setColour (accent().withAlpha (0.6f));
            g.drawLine (xs, geo.gridY, xs, gridBottom, 1.5f);
            g.drawLine (xe, geo.gridY, xe, gridBottom, 1.5f);
        }

        const auto notes = p.copyNotes();
        const auto noteHeight = geo.rowHeight - 1.0f;
        g.setFont (KalvoLookAndFeel::getUiFont (std::min (noteHeight - 2.0f, 10.0f), 1));

        // Plain notes go into two rectangle lists painted at once (the outline colour over
        // the whole note, the fill inside it); the dragged and selected notes come on top.
        juce::RectangleList<float> outlines, fills;
        std::vector<std::pair<size_t, juce::Rectangle<float>>> highlighted, labelled;

        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& note = notes[i];
            const auto row = note.pitch - lowestPitch;

            if (row < 0 || row >= visibleRows)
                continue;

            const auto left = geo.xOf (note.start);
            const auto width = std::max (4.0f, (float) (note.duration * geo.pixelsPerBeat));

            if (left > gridRight || left + width < geo.gridX)
                continue;

            // One pixel is left free at the top of the row, so that notes on neighbouring pitches
            // do not run together.
            const juce::Rectangle<float> r (left, geo.rowTop (note.pitch) + 1.0f, width, noteHeight);

            // dragNoteIndex counts only while a drag is under way.
            if ((dragMode != none && (int) i == dragNoteIndex) || selection.count ((int) i) != 0)
            {
                highlighted.emplace_back (i, r);
            }
            else
            {
                // Unmerged, so notes that touch or overlap keep their own rectangles, and adding
                // one does not involve comparing it with the rest.
                outlines.addWithoutMerging (r);
                fills.addWithoutMerging (r.reduced (1.0f));
            }

            // Names go into a list of their own and are drawn last, so that a highlighted note
            // does not cover them.
            if (width > 20.0f && noteHeight >= 10.0f)
                labelled.emplace_back (i, r);
        }

        g.setColour (accent().brighter (0.2f));
        g.fillRectList (outlines);
        g.setColour (accent());
        g.fillRectList (fills);

        for (const auto& [i, r] : highlighted)
        {
            const auto dragged = dragMode != none && (int) i == dragNoteIndex;
            g.setColour (dragged ? accent().brighter (0.3f) : accent());
            g.fillRect (r);
            g.setColour (dragged ? accent().brighter (0.5f) : accent().brighter (0.2f));
            g.drawRect (r, 1.0f);

            if (selection.count ((int) i) != 0)
            {
                // The selection frame lies one pixel outside the note, so a selected note being
                // dragged shows both its drag colours and the frame.
                g.setColour (noteFill().withAlpha (0.9f));
                g.drawRect (r.getX() - 1.0f, r.getY() - 1.0f, std::max (0.0f, r.getWidth() + 2.0f),
                            std::max (0.0f, r.getHeight() + 2.0f), 1.0f);
            }
        }

        g.setColour (noteLabel());

        for (const auto& [i, r] : labelled)
            g.drawText (
                noteName (notes[i].pitch),
                juce::Rectangle<float> (r.getX() + 3.0f, r.getY(), std::max (r.getWidth() - 6.0f, 0.0f), noteHeight),
                juce::Justification::centredLeft, true);

        noNotes = notes.empty();
    }

    if (noNotes)
    {
        g.setColour (textDim());
        g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
        g.drawText (hint, geo.noteArea(), juce::Justification::centred, true);
    }
}

// Painted directly on each paint, over the cached image. It uses the playheads stored by frameTick
// rather than asking the pattern again, so lines are drawn exactly where strips were invalidated
// and leave no remains behind.
void PianoRollGrid::paintOverlay (juce::Graphics& g, const Geometry& geo, const Pattern& p)
{
    const juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (geo.noteArea().getSmallestIntegerContainer());

    for (size_t i = 0; i < lastPlayheads.size(); ++i)
    {
        if (! p.lanes[i].settings.enabled || lastPlayheads[i].progress <= 0.0)
            continue;

        const auto px = geo.xOf (lastPlayheads[i].progress * geo.length);

        if (px < geo.gridX || px > geo.gridX + geo.gridW)
            continue;

        g.setColour (laneColours[i].withAlpha (0.85f));
        g.drawLine (px, geo.gridY, px, geo.gridY + geo.gridH, 2.0f);
    }

    // Skipped while the marquee has no area, as right after the press.
    if (dragMode == marqueeSelect && marquee.getWidth() > 0.0f && marquee.getHeight() > 0.0f)
    {
        g.setColour (KalvoTheme::accent().withAlpha (0.12f));
        g.fillRect (marquee);
        g.setColour (KalvoTheme::accent().withAlpha (0.7f));
        g.drawRect (marquee, 1.0f);
    }
}

} // namespace kalvo
