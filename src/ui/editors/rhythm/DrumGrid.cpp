/*
 * Draws a drum pattern as eight lane rows by time steps and turns mouse input into changes to the
 * rhythm's hits, lane notes and loop. The rhythm is fetched through a lookup at each use, and hit
 * data is read from a copy of its active state. Zoom and scroll define one beat-to-pixel mapping
 * that painting and hit testing share, and view changes end in clampView, which restores its
 * limits. A press picks a drag mode that mouseDrag and mouseUp then follow. The selection holds
 * lane and index pairs, so edits that shift indices must renumber or clear it.
 */
#include "ui/editors/rhythm/DrumGrid.h"

#include "composition/nodes/NodeType.h"
#include "composition/patterns/Rhythm.h"
#include "ui/editors/pattern/PianoRollGrid.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"
#include "ui/widgets/EdgeMarker.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

namespace
{
// In beats, whatever the step size: a hit at 1.005 answers to the cell starting at 1.0, one at
// 1.02 does not.
constexpr double hitTolerance = 0.01;
// The shortest loop, in beats, that dragging either end leaves.
constexpr double loopSnap = 0.25;
constexpr juce::juce_wchar notePickerGlyph = 0xE429;

// Rounds to the nearest quarter beat, then clamps to the pattern: 1.37 becomes round(5.48) / 4 =
// 1.25. The clamp comes last, so with a length of 3.9 a press at the end gives 3.9 rather than
// 4.0.
double snapToQuarter (double beat, double length) { return juce::jlimit (0.0, length, std::round (beat * 4.0) / 4.0); }

// Truncates to the step that contains the start. The 0.001 makes up for division falling just
// short of a whole number: 0.3 / 0.1 gives 2.999..., which would otherwise land in cell 2 instead
// of 3.
int cellOf (double start, double stepBeats) { return (int) (start / stepBeats + 0.001); }
} // namespace

DrumGrid::DrumGrid()
{
    setTitle ("Drum Grid");
    setDescription ("Drum pattern step editor");

    // Keeps the bar in view even when the whole pattern fits and there is nothing to scroll.
    scrollBar.setAutoHide (false);
    scrollBar.setSingleStepSize (0.25);
    scrollBar.setTitle ("Horizontal scroll");
    scrollBar.addListener (this);
    addAndMakeVisible (scrollBar);

    zoomOutButton.setTooltip ("Zoom out horizontally (Cmd+wheel on the grid)");
    zoomOutButton.setTitle ("Zoom Out Time");
    // A negative anchor means the middle of the cell area. The factors 0.8 and 1.25 are
    // reciprocal, so one click of each button restores the zoom unless a limit was hit.
    zoomOutButton.onClick = [this] { zoomTime (0.8f, -1.0f); };
    zoomInButton.setTooltip ("Zoom in horizontally (Cmd+wheel on the grid)");
    zoomInButton.setTitle ("Zoom In Time");
    zoomInButton.onClick = [this] { zoomTime (1.25f, -1.0f); };
    addAndMakeVisible (zoomOutButton);
    addAndMakeVisible (zoomInButton);

    // Drives timerCallback, which polls the playhead; the rhythm does not have to notify the grid.
    startTimerHz (30);
}

DrumGrid::~DrumGrid() { scrollBar.removeListener (this); }

// The selection is dropped because its indices belong to the previous rhythm's hits;
// onSelectionChanged is not called for this. clampView then fits the old scroll position to the
// new length, or to 0 without a rhythm, and does call onViewChanged.
void DrumGrid::setRhythm (RhythmLookup newLookup)
{
    lookup = std::move (newLookup);
    selection.clear();
    clampView();
}

void DrumGrid::setStepBeats (double beats)
{
    // The lower bound keeps the step above zero, as cell lookup and step counting divide by it.
    stepBeats = juce::jlimit (1.0 / 64.0, 4.0, beats);
    repaint();
}

// An index outside the lanes means no focus, stored as -1. Neither callback nor selection is
// touched here, unlike a click on the lane name.
void DrumGrid::setFocusLane (int lane)
{
    focusLane = lane >= 0 && lane < Rhythm::numLanes ? lane : -1;
    repaint();
}

//==============================================================================
double DrumGrid::getLengthBeats() const
{
    // Falls back to 4 beats without a rhythm or with a length of 0 or less, so the result is
    // always positive and the mapping can divide by it.
    auto* rhythm = getRhythm();
    const auto length = rhythm != nullptr ? rhythm->getActiveStateData().length : 0.0;
    return length > 0.0 ? length : 4.0;
}

// Limited to the component's width, so the cell area of a very narrow grid is 0 wide rather than
// negative.
float DrumGrid::cellsLeft() const { return (float) std::min (getWidth(), nameColumnWidth); }

float DrumGrid::laneAreaHeight() const
{
    // The bottom strip takes at most what the ruler leaves, so a component too short for both gets
    // lanes of height 0, never a negative one.
    const auto belowRuler = (float) getHeight() - (float) rulerHeight;
    return std::max (0.0f, belowRuler - std::min (belowRuler, (float) bottomStripHeight));
}

// Maps the visible span, length / zoom, onto the area right of the names. With 4 beats at zoom 2
// scrolled to 1, beats 1 to 3 are visible and beat 2 falls in the middle. The result is not
// clipped, so callers must handle positions outside the area.
float DrumGrid::beatToX (double beat) const
{
    const auto left = cellsLeft();
    const auto visible = getLengthBeats() / zoom;
    return left + (float) ((beat - scrollBeats) / visible) * ((float) getWidth() - left);
}

double DrumGrid::xToBeat (float x) const
{
    const auto left = cellsLeft();
    const auto width = (float) getWidth() - left;
    // This inverse of beatToX divides by the width, which is 0 when the names fill the component.
    if (width <= 0.0f)
        return 0.0;
    return getLengthBeats() / zoom * (double) (x - left) / (double) width + scrollBeats;
}

// Counts whole steps only: 3.9 beats in steps of 0.25 give 15, and the 0.15 beat left over is no
// clickable cell. At least one step remains even when the step is longer than the pattern.
int DrumGrid::getStepCount() const { return std::max (1, (int) (getLengthBeats() / stepBeats)); }

juce::Rectangle<float> DrumGrid::getRowBounds (int lane) const
{
    const auto rowHeight = laneAreaHeight() / 8.0f;
    // Lane 0 is the bottom row and lane 7 the top one, directly under the ruler. laneAt undoes
    // this same flip, so the two must change together.
    return { 0.0f, (float) rulerHeight + (float) (7 - lane) * rowHeight, (float) getWidth(), rowHeight };
}

juce::Point<float> DrumGrid::getCellCentre (int lane, int step) const
{
    // Follows the current zoom and scroll, so the centre of a cell scrolled out of view lies
    // outside the cell area.
    const auto x0 = beatToX (step * stepBeats), x1 = beatToX ((step + 1) * stepBeats);
    return { (x0 + x1) * 0.5f, getRowBounds (lane).getCentreY() };
}

int DrumGrid::laneAt (float y) const
{
    const auto rowHeight = laneAreaHeight() / 8.0f;
    if (rowHeight <= 0.0f)
        return -1;
    // Not limited to real lanes: a point above the rows gives 8 or more, one below them a negative
    // number. Callers check the range before using the result.
    return 7 - (int) std::floor ((y - (float) rulerHeight) / rowHeight);
}

int DrumGrid::findHitIndex (int lane, double beat) const
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr || lane < 0 || lane >= Rhythm::numLanes)
        return -1;

    // The index returned is a position in this copy. It is the first hit within the tolerance, and
    // -1 stands for no rhythm, a bad lane or an empty cell.
    const auto state = rhythm->copyActiveState();
    const auto& hits = state.lanes[(size_t) lane].hits;

    for (size_t i = 0; i < hits.size(); ++i)
        if (std::abs (hits[i].start - beat) <= hitTolerance)
            return (int) i;

    return -1;
}

// A start of 0 with a negative end is the state without a loop; an end of 0 or more counts as set
// even if the start is 0.
bool DrumGrid::isLoopSet (const RhythmState& state) const { return state.loopStart > 0.0 || state.loopEnd >= 0.0; }

//==============================================================================
void DrumGrid::clampView()
{
    // The zoom is limited first because the furthest scroll depends on it: (1 - 1 / zoom) *
    // length, so 4 beats at zoom 2 scroll to 2 at most, and at zoom 1 not at all.
    zoom = juce::jlimit (minZoom, maxZoom, zoom);
    const auto length = getLengthBeats();

    if (getRhythm() == nullptr || scrollBeats < 0.0f)
        scrollBeats = 0.0f;
    else
        scrollBeats = (float) std::min ((double) scrollBeats, std::max (0.0, (1.0 - 1.0 / zoom) * length));

    updateScrollBar();
    repaint();
    // Called on every pass, even if the limits changed nothing.
    if (onViewChanged)
        onViewChanged();
}

void DrumGrid::updateScrollBar()
{
    const auto length = getLengthBeats();
    // Neither call notifies, as a notification would come back through scrollBarMoved and
    // clampView to this method.
    scrollBar.setRangeLimits (0.0, length, juce::dontSendNotification);
    scrollBar.setCurrentRange (scrollBeats, length / zoom, juce::dontSendNotification);
}

void DrumGrid::zoomTime (float factor, float anchorX)
{
    const auto left = cellsLeft();
    const auto width = (float) getWidth() - left;
    if (anchorX < 0.0f)
        anchorX = left + width / 2.0f;

    const auto oldZoom = zoom;
    // The limit is applied before the scroll correction, so zooming further at a limit does not
    // shift the view.
    zoom = juce::jlimit (minZoom, maxZoom, zoom * factor);

    if (getRhythm() != nullptr && width > 0.0f)
    {
        const auto length = getLengthBeats();
        // Moves the start by the anchor's share of the change in visible span, which keeps the
        // beat under the anchor in place. With 4 beats going from zoom 1 to 2 around the middle,
        // the start moves by (4 - 2) * 0.5 = 1, and beat 2 stays in the centre.
        scrollBeats += (float) ((length / oldZoom - length / zoom) * (anchorX - left) / width);
    }

    clampView();
}

void DrumGrid::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    scrollBeats = (float) newRangeStart;
    clampView();
}

void DrumGrid::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCommandDown())
    {
        zoomTime (1.0f + 0.3f * wheel.deltaY, e.position.x);
        return;
    }

    if (getRhythm() != nullptr)
    {
        // Horizontal movement wins if there is any; otherwise a plain vertical wheel scrolls time.
        // The distance scales with the visible span: 4 beats at zoom 2 and a delta of 1 move the
        // start back by 2 * 0.15 = 0.3 beat.
        const auto d = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
        scrollBeats -= (float) (getLengthBeats() / zoom * d * 0.15);
    }

    clampView();
}

void DrumGrid::resized()
{
    const auto w = getWidth(), h = getHeight();
    zoomInButton.setBounds (w - 14, h - 14, 14, 14);
    zoomOutButton.setBounds (w - 28, h - 14, 14, 14);
    // The width is kept from going negative on a component narrower than 88 px.
    scrollBar.setBounds (nameColumnWidth, h - 14, std::max (w - 88, 0), 14);
    updateScrollBar();
}

//==============================================================================
void DrumGrid::mouseDown (const juce::MouseEvent& e)
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr)
        return;

    // Clears any mode left from an earlier press, so the early returns below leave mouseDrag with
    // nothing to do.
    dragMode = noDrag;
    const auto p = e.position;
    const auto length = getLengthBeats();
    const auto left = cellsLeft();

    if (p.y < (float) rulerHeight)
    {
        if (p.x < left)
            return;

        const auto state = rhythm->copyActiveState();
        const auto ls = beatToX (state.loopStart), le = beatToX (state.getEffectiveLoopEnd());

        // The start is tested first and wins when both ends are within 6 px. Both tests come
        // before the check for a set loop, so the ends can also be grabbed while none is set. With
        // a loop set, a press away from its ends does nothing.
        if (std::abs (p.x - ls) < 6.0f)
            dragMode = dragLoopStart;
        else if (std::abs (p.x - le) < 6.0f)
            dragMode = dragLoopEnd;
        else if (! isLoopSet (state))
        {
            // A new loop one beat long, whose end the drag then moves; at the very end
            // it is the last 1/16 beat, inside the pattern.
            const auto b = snapToQuarter (xToBeat (p.x), length);
            rhythm->setLoopStart (b);
            rhythm->setLoopEnd (std::min (length, b + 1.0));
            dragMode = dragLoopEnd;
            repaint();
        }
        return;
    }

    const auto lane = laneAt (p.y);
    const auto laneBottom = (float) rulerHeight + laneAreaHeight();
    const auto inLaneRows = p.y < laneBottom && lane >= 0 && lane < Rhythm::numLanes;

    // Outside the cells, only the name column reacts, and only beside a lane: its left part opens
    // the note picker, the rest toggles the focus lane and clears the selection.
    if (p.x < left || ! inLaneRows || p.x >= (float) getWidth())
    {
        if (inLaneRows && p.x < (float) pickerColumnWidth)
            showNotePickerForLane (lane);
        else if (inLaneRows && p.x < left)
        {
            focusLane = focusLane == lane ? -1 : lane;
            selection.clear();
            repaint();
            if (onSelectionChanged)
                onSelectionChanged();
        }
        return;
    }

    const auto step = (int) std::floor (xToBeat (p.x) / stepBeats);
    if (step < 0 || step >= getStepCount())
        return;

    const auto beat = step * stepBeats;
    const auto hit = findHitIndex (lane, beat);

    // Tested before the click count, so a popup click removes the hit however fast it follows
    // another click.
    if (e.mods.isPopupMenu())
    {
        removeHitAtPosition (p);
        return;
    }

    // Single presses only select: an empty cell clears the selection and starts a marquee, Shift
    // toggles a hit, and a plain press on a hit replaces the selection with it. Adding and
    // removing need the second click.
    if (e.getNumberOfClicks() < 2)
    {
        if (hit < 0)
        {
            if (! selection.empty())
            {
                selection.clear();
                if (onSelectionChanged)
                    onSelectionChanged();
            }
            dragMode = dragMarquee;
            marqueeStart = p;
            marqueeRect = {};
        }
        else if (e.mods.isShiftDown())
        {
            // erase returns how many entries it removed, so 0 means the hit was not selected and
            // is added instead.
            if (! selection.erase ({ lane, hit }))
                selection.insert ({ lane, hit });
        }
        else
            selection = { { lane, hit } };

        repaint();
        if (hit >= 0 && onSelectionChanged)
            onSelectionChanged();
        return;
    }

    if (hit >= 0)
    {
        removeHitAtPosition (p);
        return;
    }

    auto velocity = defaultVelocity;
    // Pen pressure becomes the velocity, with a floor of 0.1 so that a very light touch still
    // gives an audible hit; other input uses the default.
    if (e.source.isPressureValid() && e.source.getType() == juce::MouseInputSource::InputSourceType::pen)
        velocity = juce::jlimit (0.1, 1.0, (double) e.pressure);

    rhythm->setHit (lane, beat, (float) velocity);
    // A new hit may shift the indices of others in its lane, which would make the selection point
    // at different hits.
    selection.clear();
    repaint();
    if (onHitsChanged)
        onHitsChanged();
}

bool DrumGrid::removeHitAtPosition (juce::Point<float> point)
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr || point.y < (float) rulerHeight || point.x < (float) nameColumnWidth)
        return false;

    const auto lane = laneAt (point.y);
    if (lane < 0 || lane >= Rhythm::numLanes)
        return false;

    // Rounds down to the start of the cell, since hits are looked up by cell start and not by the
    // exact point.
    const auto beat = (int) std::floor (xToBeat (point.x) / stepBeats) * stepBeats;
    const auto hit = findHitIndex (lane, beat);
    if (hit < 0)
        return false;

    rhythm->removeHitAt (lane, beat);

    // Removal moves later hits of the lane down by one, so their references follow: with 0, 2 and
    // 5 selected, removing 2 leaves 0 and 4. Other lanes keep their indices.
    std::set<HitRef> renumbered;
    for (const auto& [l, i] : selection)
    {
        if (l == lane && i == hit)
            continue;
        renumbered.insert ({ l, l == lane && i > hit ? i - 1 : i });
    }
    selection = std::move (renumbered);

    repaint();
    if (onHitsChanged)
        onHitsChanged();
    return true;
}

void DrumGrid::mouseDrag (const juce::MouseEvent& e)
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr || dragMode == noDrag)
        return;

    if (dragMode == dragMarquee)
    {
        // Built from two opposite corners, so the drag may go in any direction from the press.
        marqueeRect = juce::Rectangle<float> (marqueeStart, e.position);
        updateMarqueeSelection();
        repaint();
        return;
    }

    const auto length = getLengthBeats();
    const auto b = snapToQuarter (xToBeat (e.position.x), length);

    // Each end stops a quarter beat from the other: with the end at 2, pulling the start to 3
    // leaves it at 1.75. The end is also held to the pattern's length, applied last. The rhythm is
    // written during the drag, but onLoopChanged waits for the release.
    if (dragMode == dragLoopStart)
        rhythm->setLoopStart (std::min (rhythm->getEffectiveLoopEnd() - loopSnap, b));
    else
        rhythm->setLoopEnd (std::min (length, std::max (rhythm->getActiveStateData().loopStart + loopSnap, b)));

    repaint();
}

void DrumGrid::mouseUp (const juce::MouseEvent&)
{
    // The selection was already updated and reported during the drag, so only the rectangle has to
    // go.
    if (dragMode == dragMarquee)
    {
        marqueeRect = {};
        dragMode = noDrag;
        repaint();
    }
    else if (dragMode == dragLoopStart || dragMode == dragLoopEnd)
    {
        dragMode = noDrag;
        if (onLoopChanged)
            onLoopChanged();
    }
}

void DrumGrid::updateMarqueeSelection()
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr)
        return;

    // Rebuilt from nothing on each move, so the marquee replaces the selection and lets go of hits
    // it no longer touches. A rectangle without width or height selects nothing.
    std::set<HitRef> found;
    if (marqueeRect.getWidth() > 0.0f && marqueeRect.getHeight() > 0.0f)
    {
        const auto state = rhythm->copyActiveState();
        const auto stepWidth = beatToX (stepBeats) - beatToX (0.0);

        for (int lane = 0; lane < Rhythm::numLanes; ++lane)
        {
            const auto row = getRowBounds (lane);
            const auto& hits = state.lanes[(size_t) lane].hits;

            for (int i = 0; i < (int) hits.size(); ++i)
            {
                // Tests the cell as paintHits draws it, not the exact start: with steps of 0.25, a
                // hit at 1.1 is caught by its cell from 1.0 to 1.25.
                const auto x = beatToX (cellOf (hits[(size_t) i].start, stepBeats) * stepBeats);
                if (marqueeRect.intersects (juce::Rectangle<float> (x, row.getY(), stepWidth, row.getHeight())))
                    found.insert ({ lane, i });
            }
        }
    }

    // This runs for every mouse movement, so listeners are called only if the set really differs.
    if (found != selection)
    {
        selection = std::move (found);
        if (onSelectionChanged)
            onSelectionChanged();
    }
}

void DrumGrid::timerCallback()
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr)
        return;

    const auto info = rhythm->getPlayheadInfo();
    // Repaints only if the playhead moved or the sounding count changed, so a stopped pattern
    // costs no painting at 30 ticks a second.
    if (std::abs (info.progress - lastProgress) > 1e-9 || info.soundingCount != lastSounding)
    {
        lastProgress = info.progress;
        lastSounding = info.soundingCount;
        repaint();
    }
}

//==============================================================================
juce::String DrumGrid::percussionName (int note)
{
    static const char* const names[] = {
        "Acoustic Bass Drum", "Bass Drum 1",   "Side Stick",     "Acoustic Snare", "Hand Clap",      "Electric Snare",
        "Low Floor Tom",      "Closed Hi-Hat", "High Floor Tom", "Pedal Hi-Hat",   "Low Tom",        "Open Hi-Hat",
        "Low-Mid Tom",        "Hi-Mid Tom",    "Crash Cymbal 1", "High Tom",       "Ride Cymbal 1",  "Chinese Cymbal",
        "Ride Bell",          "Tambourine",    "Splash Cymbal",  "Cowbell",        "Crash Cymbal 2", "Vibraslap",
        "Ride Cymbal 2",      "Hi Bongo",      "Low Bongo",      "Mute Hi Conga",  "Open Hi Conga",  "Low Conga",
        "High Timbale",       "Low Timbale",   "High Agogo",     "Low Agogo",      "Cabasa",         "Maracas",
        "Short Whistle",      "Long Whistle",  "Short Guiro",    "Long Guiro",     "Claves",         "Hi Wood Block",
        "Low Wood Block",     "Mute Cuica",    "Open Cuica",     "Mute Triangle",  "Open Triangle",
    };
    constexpr int first = 35;
    // The table covers notes 35 to 81 in order, so the name's index is the note less 35: 42 gives
    // entry 7, "Closed Hi-Hat". Notes outside it get an empty string, which drumNoteText relies
    // on.
    if (note < first || note >= first + (int) std::size (names))
        return {};
    return names[note - first];
}

juce::String DrumGrid::laneLabel (int note) const
{
    // The callback is optional and may return an empty name; either way the label falls back to
    // the note name.
    const auto sound = soundNameForNote ? soundNameForNote (note) : juce::String();
    return sound.isNotEmpty() ? sound : PianoRollGrid::noteName (note);
}

// Gives "C3 - Hi Bongo" for 60, and the bare note name where there is no percussion name.
juce::String DrumGrid::drumNoteText (int note)
{
    const auto drum = percussionName (note);
    const auto name = PianoRollGrid::noteName (note);
    return drum.isEmpty() ? name : name + " - " + drum;
}

juce::PopupMenu DrumGrid::createNotePickerMenu (int lane) const
{
    auto* rhythm = getRhythm();
    // Without a rhythm this is -1, which matches no note, so nothing is ticked or starred.
    const auto current = rhythm != nullptr ? rhythm->getLaneNote (lane) : -1;
    juce::PopupMenu menu;

    for (int octave = -1; octave <= 9; ++octave)
    {
        const auto first = 12 * (octave + 1);
        // The last octave is cut short at 127: it starts at 120 and holds 8 notes instead of 12.
        const auto last = std::min (first + 12, 128) - 1;
        juce::PopupMenu sub;

        for (int n = first; n <= last; ++n)
            sub.addItem (n + 1, drumNoteText (n), true, n == current);

        auto title = octave == -1 ? juce::String ("Octave -1 (0-11)") : "Octave " + juce::String (octave);
        if (current >= first && current <= last)
            title << " *";
        menu.addSubMenu (title, sub);
    }

    return menu;
}

void DrumGrid::showNotePickerForLane (int lane)
{
    if (getRhythm() == nullptr)
        return;

    // The menu outlives this call, so the callback holds a SafePointer and does nothing if the
    // grid has been deleted by the time a choice arrives.
    createNotePickerMenu (lane).showMenuAsync (juce::PopupMenu::Options().withMousePosition().withDeletionCheck (*this),
                                               [safe = juce::Component::SafePointer<DrumGrid> (this), lane] (int r)
                                               {
                                                   if (safe != nullptr)
                                                       safe->runNotePickerResult (lane, r);
                                               });
}

void DrumGrid::runNotePickerResult (int lane, int result)
{
    // Fetched again rather than kept from when the menu opened, as the rhythm may have gone in
    // between. Results outside 1 to 128, including 0 for a dismissed menu, change nothing.
    auto* rhythm = getRhythm();
    if (rhythm == nullptr || result <= 0 || result > 128 || lane < 0 || lane >= Rhythm::numLanes)
        return;

    // Picking the note the lane already has is no edit.
    if (rhythm->getLaneNote (lane) == result - 1)
        return;

    rhythm->setLaneNote (lane, result - 1);
    repaint();
    if (onHitsChanged)
        onHitsChanged();
}

//==============================================================================
void DrumGrid::paint (juce::Graphics& g)
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr)
    {
        g.setColour (KalvoTheme::textDim());
        g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
        g.drawText ("No Rhythm selected", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    // The clock may record hits meanwhile: paint from a copy.
    const auto state = rhythm->copyActiveState();
    paintRuler (g, state);
    paintRows (g, state);
    paintHits (g, state);

    const auto left = cellsLeft(), right = (float) getWidth();
    const auto top = (float) rulerHeight, laneH = laneAreaHeight();
    const auto progress = rhythm->getPlayheadInfo().progress;

    // Progress is a fraction of the whole pattern: 0.5 of 4 beats puts the line at beat 2. At 0 no
    // line is drawn.
    if (progress > 0.0)
    {
        const auto x = beatToX (progress * getLengthBeats());
        if (x >= left && x <= right)
        {
            g.setColour (KalvoTheme::playhead().withAlpha (0.7f));
            g.fillRect (x - 1.0f, top, 2.0f, laneH);
        }
    }

    if (dragMode == dragMarquee && marqueeRect.getWidth() > 0.0f && marqueeRect.getHeight() > 0.0f)
    {
        g.setColour (KalvoTheme::accent().withAlpha (0.12f));
        g.fillRect (marqueeRect);
        g.setColour (KalvoTheme::accent().withAlpha (0.7f));
        g.drawRect (marqueeRect, 1.0f);
    }
}

void DrumGrid::paintRuler (juce::Graphics& g, const RhythmState& state) const
{
    const auto left = cellsLeft(), right = (float) getWidth();
    const auto ruler = (float) std::min (getHeight(), (int) rulerHeight);
    g.setColour (KalvoTheme::surface().darker (0.3f));
    g.fillRect (0.0f, 0.0f, right, ruler);

    const auto loopSet = isLoopSet (state);
    const auto ls = beatToX (state.loopStart), le = beatToX (state.getEffectiveLoopEnd());
    // With both ends clamped, a loop scrolled wholly out of view collapses to one edge and is not
    // filled.
    const auto from = juce::jlimit (left, right, ls), to = juce::jlimit (left, right, le);

    if (to > from)
    {
        // Without a set loop the effective range is still shown, only fainter and without the
        // outline.
        g.setColour (KalvoTheme::accent().withAlpha (loopSet ? 0.5f : 0.2f));
        g.fillRect (from, 0.0f, to - from, ruler);
        if (loopSet)
        {
            g.setColour (KalvoTheme::accent().withAlpha (0.8f));
            g.drawRect (juce::Rectangle<float> (from, 0.0f, to - from, ruler), 1.5f);
        }
    }

    const juce::Rectangle<float> cells { left, 0.0f, right - left, ruler };
    drawEdgeMarker (g, cells, ls, true);
    drawEdgeMarker (g, cells, le, false);
}

void DrumGrid::paintRows (juce::Graphics& g, const RhythmState& state) const
{
    const auto left = cellsLeft(), right = (float) getWidth();
    const auto top = (float) rulerHeight, laneH = laneAreaHeight(), rowH = laneH / 8.0f;
    const auto laneColour = KalvoTheme::nodeTypeColour (NodeType::rhythm);
    const auto lines = KalvoTheme::textDim().withAlpha (0.15f);

    for (int lane = 0; lane < Rhythm::numLanes; ++lane)
    {
        const auto row = getRowBounds (lane);

        if (lane == focusLane)
        {
            g.setColour (laneColour.withAlpha (0.12f));
            g.fillRect (left, row.getY(), right - left, rowH);
            g.setColour (laneColour.withAlpha (0.15f));
            g.fillRect (0.0f, row.getY(), left, rowH);
        }
        else if (lane % 2 == 0)
        {
            g.setColour (KalvoTheme::surface().darker (0.05f));
            g.fillRect (left, row.getY(), right - left, rowH);
        }

        g.setColour (KalvoTheme::textDim().withAlpha (0.5f));
        g.setFont (KalvoLookAndFeel::getIconFont (11.0f));
        g.drawText (juce::String::charToString (notePickerGlyph),
                    juce::Rectangle<float> (1.0f, row.getY(), 14.0f, rowH), juce::Justification::centred, false);

        g.setColour (KalvoTheme::text().withAlpha (lane == focusLane ? 1.0f : 0.7f));
        g.setFont (KalvoLookAndFeel::getUiFont (10.0f, 1));
        g.drawText (laneLabel (state.lanes[(size_t) lane].midiNote),
                    juce::Rectangle<float> (16.0f, row.getY(), 42.0f, rowH), juce::Justification::centredRight, true);
    }

    g.setColour (lines);
    const auto stepCount = getStepCount();
    // Runs one past the last step to draw the line that closes the final cell.
    for (int j = 0; j <= stepCount; ++j)
    {
        const auto x = beatToX (j * stepBeats);
        if (x < left - 1.0f || x > right + 1.0f)
            continue;
        const auto wholeBeat = ((int) (j * stepBeats * 4.0)) % 4 == 0;
        const auto thickness = wholeBeat ? 1.0f : 0.5f;
        g.fillRect (x - thickness * 0.5f, top, thickness, laneH);
    }

    for (int r = 0; r <= Rhythm::numLanes; ++r)
        g.fillRect (left, top + (float) r * rowH - 0.25f, right - left, 0.5f);

    if (isLoopSet (state))
    {
        const auto ls = juce::jlimit (left, right, beatToX (state.loopStart));
        const auto le = juce::jlimit (left, right, beatToX (state.getEffectiveLoopEnd()));
        const auto shade = KalvoTheme::shade();
        g.setColour (shade.withAlpha (shade.getFloatAlpha() * 0.5f));
        // Dims what lies outside the loop. The clamped ends make a side's width 0 when that end of
        // the loop is at or beyond the edge of the view.
        g.fillRect (left, top, ls - left, laneH);
        g.fillRect (le, top, right - le, laneH);
        g.setColour (KalvoTheme::accent().withAlpha (0.6f));
        g.fillRect (ls - 0.75f, top, 1.5f, laneH);
        g.fillRect (le - 0.75f, top, 1.5f, laneH);
    }
}

void DrumGrid::paintHits (juce::Graphics& g, const RhythmState& state) const
{
    const auto left = cellsLeft(), right = (float) getWidth();
    const auto stepWidth = beatToX (stepBeats) - beatToX (0.0);
    const auto laneColour = KalvoTheme::nodeTypeColour (NodeType::rhythm);

    for (int lane = 0; lane < Rhythm::numLanes; ++lane)
    {
        const auto row = getRowBounds (lane);
        const auto& hits = state.lanes[(size_t) lane].hits;

        for (int i = 0; i < (int) hits.size(); ++i)
        {
            const auto& hit = hits[(size_t) i];
            // Drawn from the start of its cell, so a hit recorded between steps still fills
            // exactly one cell, the one the marquee tests.
            const auto x = beatToX (cellOf (hit.start, stepBeats) * stepBeats);
            if (x + stepWidth < left || x > right)
                continue;

            // Velocity sets the opacity from 0.4 to 1, so the quietest hit stays visible; 0.5
            // gives 0.7.
            g.setColour (laneColour.withAlpha (0.4f + 0.6f * juce::jlimit (0.0f, 1.0f, hit.velocity)));
            g.fillRoundedRectangle (x + 1.0f, row.getY() + 1.0f, stepWidth - 2.0f, row.getHeight() - 2.0f, 2.0f);

            if (! selection.empty() && selection.count ({ lane, i }) > 0)
            {
                g.setColour (KalvoTheme::noteFill().withAlpha (0.85f));
                g.drawRoundedRectangle (x + 0.5f, row.getY() + 0.5f, stepWidth - 1.0f, row.getHeight() - 1.0f, 2.0f,
                                        1.0f);
            }
        }
    }
}

} // namespace kalvo
