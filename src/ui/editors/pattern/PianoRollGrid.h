#pragma once

#include "composition/notes/Note.h"
#include "composition/patterns/LanePlayhead.h"
#include "composition/patterns/Pattern.h"
#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <set>
#include <vector>

namespace kalvo
{

/** The pattern's note editor: the active state's notes on a pitch-by-time grid,
    with a ruler, a loop strip above it, a key column at the left, scroll bars and
    zoom buttons, and one playhead line per enabled lane.

    Zones (component pixels): the ruler is the top 16 px, the loop strip 16..30
    from x 32, the key column the left 32 px, the note area the rest less 14 px at
    the right and bottom, where the scroll bars and zoom buttons sit.

    The grid holds no node: it asks its lookup for the pattern at every use, so a
    pattern that is gone reads as none. It reads the notes as a copy taken under
    the graph lock and writes them through the node's locked operations, so the
    clock thread never meets an edit half done. Everything but the playheads and
    the marquee is painted into a cached image, reused for narrow repaints.

    Message thread only. */
class PianoRollGrid : public juce::Component, public UiFrameClock::Listener, public juce::ScrollBar::Listener
{
public:
    using PatternLookup = std::function<Pattern*()>;

    enum DragMode
    {
        none = 0,
        moveNotes,
        resizeNote,
        dragLoopStart,
        dragLoopEnd,
        marqueeSelect
    };

    static constexpr int keyWidth = 32, rulerHeight = 16, headerHeight = 30, scrollBarSize = 14;
    static constexpr int minRows = 12, maxRows = 96;
    static constexpr float minZoom = 0.5f, maxZoom = 8.0f;
    static constexpr double snap = 0.25;
    static constexpr float markerDistance = 6.0f, dragThreshold = 3.0f;
    static constexpr int frameHz = 30;
    static const std::array<juce::Colour, 4> laneColours;

    PianoRollGrid();
    ~PianoRollGrid() override;

    //==============================================================================
    std::function<void()> onNotesChanged;
    std::function<void()> onSelectionChanged;
    std::function<void()> onViewChanged;

    /** Binds the grid (null lookup: none); empties the selection without a callback and centres on the notes. */
    void setPattern (PatternLookup lookup);
    Pattern* getPattern() const { return lookup ? lookup() : nullptr; }

    void clearSelection();
    /** After an edit of the selected notes that kept them where they are in the list (a
        transposition, a stretch): the Delete key removes them as they are now. */
    void rememberSelectedNotes();
    /** The lowest visible pitch so that the notes sit in the middle; no repaint. */
    void centreOnNotes();
    /** Shows every note, the whole length at zoom 1. */
    void fitToNotes();
    void refreshView();

    const std::set<int>& getSelection() const noexcept { return selection; }
    float getZoom() const noexcept { return zoom; }
    float getScrollBeats() const noexcept { return scrollBeats; }
    int getVisibleRows() const noexcept { return visibleRows; }
    int getLowestPitch() const noexcept { return lowestPitch; }
    DragMode getDragMode() const noexcept { return dragMode; }

    void zoomTime (float factor, float anchorX = -1.0f);
    void zoomPitch (int delta);

    /** "C3" for 60, "C-2" for 0. */
    static juce::String noteName (int pitch);

    //==============================================================================
    /** Where things are, from the bounds and the view. */
    struct Geometry
    {
        float gridX = 0, gridY = 0, gridW = 0, gridH = 0;
        double length = 4.0; // 4 when the state's is 0 or less
        double visibleBeats = 4.0;
        double pixelsPerBeat = 1.0;
        float rowHeight = 1.0f;
        double scrollBeats = 0.0;
        int lowestPitch = 48, visibleRows = 12;

        float xOf (double beat) const noexcept { return gridX + (float) ((beat - scrollBeats) * pixelsPerBeat); }
        double beatAt (float x) const noexcept { return (x - gridX) / pixelsPerBeat + scrollBeats; }
        float rowTop (int pitch) const noexcept
        {
            return gridY + gridH - (float) (pitch - lowestPitch + 1) * rowHeight;
        }
        int pitchAt (float y) const noexcept;
        juce::Rectangle<float> noteArea() const noexcept { return { gridX, gridY, gridW, gridH }; }
        /** The note's rectangle over its whole row; at least 4 px wide. */
        juce::Rectangle<float> noteRect (const Note& note) const noexcept;
    };

    Geometry getGeometry() const;
    /** The last of these notes (from the end) whose row rectangle holds the point, or -1. The
        clock may drop notes at any time: index only the copy that was searched. */
    int noteIndexAt (const std::vector<Note>& notes, juce::Point<float> at) const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void frameTick() override;
    bool wantsFrameTick() override { return true; }
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

private:
    struct MovedNote
    {
        int index;
        Note note;
    };

    double storedLength() const;
    void viewChanged();
    void clampView();
    void updateScrollBars();
    void selectionChanged();
    bool isNearNoteEnd (float x, const Note& note) const;
    void addNoteAt (juce::Point<float> at, bool startResize, float velocity);
    /** Removes the note at that index of the copy searched, as that copy holds it. */
    void deleteNote (const std::vector<Note>& notes, int index);
    /** The selected notes as held by the copy the selection was made in. */
    void rememberSelectedNotes (const std::vector<Note>& seenIn);
    void updateMarqueeSelection();
    void updateHoverCursor (juce::Point<float> at);
    void dragNotes (const juce::MouseEvent&);
    void finishMove();
    void paintStaticLayer (juce::Graphics&, const Geometry&, const Pattern&);
    void paintOverlay (juce::Graphics&, const Geometry&, const Pattern&);
    void repaintPlayheadStrip (const Geometry&, double progress);

    PatternLookup lookup;
    std::set<int> selection;
    /** What the selection means: the clock may drop or add notes before Delete is pressed. */
    std::vector<Pattern::SeenNote> selectedNotes;
    int visibleRows = minRows;
    int lowestPitch = 48;
    float zoom = 1.0f;
    float scrollBeats = 0.0f;

    DragMode dragMode = none;
    int dragNoteIndex = -1;
    Note pressedNote { 0.0, 1.0, 60, 0.8f, 1 };
    juce::Point<float> mouseDownPosition;
    bool movedSinceDown = false;
    /** The press changed a note or the loop: its release is reported as an edit. */
    bool editedSincePress = false;
    double loopStartAtPress = 0.0, loopEndAtPress = -1.0;
    std::vector<MovedNote> movedNotesAtPress;
    juce::Rectangle<float> marquee;

    juce::ScrollBar timeScrollBar { false }, pitchScrollBar { true };
    juce::TextButton zoomOutTime { "-" }, zoomInTime { "+" }, zoomOutPitch { "-" }, zoomInPitch { "+" };

    std::array<LanePlayhead, 4> lastPlayheads {};
    juce::Image cachedLayer;
    float cachedScale = 0.0f;
    bool layerStale = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollGrid)
};

} // namespace kalvo
