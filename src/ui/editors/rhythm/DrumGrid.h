#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <utility>

namespace kalvo
{

class Rhythm;
struct RhythmState;

/** The step editor of a rhythm: the eight drum lanes of the active state as rows
    of cells at the grid's step (lane 0 at the bottom), a lane-name column with a
    note picker, a ruler with the loop region on top and a scroll bar with zoom
    buttons at the bottom. Double press adds or removes a hit, right press
    removes one; click, Shift-click and marquee select; the ruler sets and drags
    the loop (snapped to quarter beats); the name column focuses a lane.

    The rhythm is looked up through the lookup on every use; hits change only
    through the node's locked operations, and reads copy the state under the
    lock. Message thread. */
class DrumGrid : public juce::Component, private juce::Timer, private juce::ScrollBar::Listener
{
public:
    using RhythmLookup = std::function<Rhythm*()>;
    using HitRef = std::pair<int, int>; // lane, hit index

    static constexpr int rulerHeight = 14, nameColumnWidth = 60, bottomStripHeight = 14;
    static constexpr int pickerColumnWidth = 16;
    static constexpr float minZoom = 1.0f, maxZoom = 8.0f;
    static constexpr double defaultVelocity = 0.8;

    DrumGrid();
    ~DrumGrid() override;

    /** After a hit was added or removed, or a lane's note changed: one finished edit. */
    std::function<void()> onHitsChanged;
    /** When a loop-marker drag ended. */
    std::function<void()> onLoopChanged;
    std::function<void()> onSelectionChanged;
    std::function<void()> onViewChanged;
    /** The name the drum kit played gives a lane's note, or empty (the lane shows the note). */
    std::function<juce::String (int note)> soundNameForNote;
    /** What the name column shows for a lane's note: the kit's name for it, else the note. */
    juce::String laneLabel (int note) const;

    /** Binds the lookup; clears the selection and clamps the view. */
    void setRhythm (RhythmLookup lookup);
    Rhythm* getRhythm() const { return lookup ? lookup() : nullptr; }

    double getStepBeats() const noexcept { return stepBeats; }
    void setStepBeats (double beats);
    int getFocusLane() const noexcept { return focusLane; }
    void setFocusLane (int lane);
    const std::set<HitRef>& getSelection() const noexcept { return selection; }
    void clearSelection() { selection.clear(); }
    float getZoom() const noexcept { return zoom; }
    float getScrollBeats() const noexcept { return scrollBeats; }
    int getDragMode() const noexcept { return dragMode; }

    /** The active state's length, 4 without a rhythm or when not positive. */
    double getLengthBeats() const;
    float beatToX (double beat) const;
    double xToBeat (float x) const;
    /** The lane's first hit within 0.01 beat of the beat, else -1. */
    int findHitIndex (int lane, double beat) const;
    bool removeHitAtPosition (juce::Point<float> point);
    void clampView();
    void zoomTime (float factor, float anchorX);
    /** Cells of the current step that fit the length, at least one. */
    int getStepCount() const;
    /** The lane's row, in component pixels. */
    juce::Rectangle<float> getRowBounds (int lane) const;
    /** The centre of the lane's cell at the step, in component pixels. */
    juce::Point<float> getCellCentre (int lane, int step) const;

    /** The note picker's menu for a lane; item ids are the note + 1. */
    juce::PopupMenu createNotePickerMenu (int lane) const;
    void showNotePickerForLane (int lane);
    /** Runs a note picker result; 0 (dismissed) does nothing. */
    void runNotePickerResult (int lane, int result);
    /** "C1 - Bass Drum 1" style text of a note, with its drum name for 35..81. */
    static juce::String drumNoteText (int note);
    /** The General MIDI percussion name of 35..81, else empty. */
    static juce::String percussionName (int note);

    juce::TextButton& getZoomInButton() noexcept { return zoomInButton; }
    juce::TextButton& getZoomOutButton() noexcept { return zoomOutButton; }
    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** One playhead check, as the 30 Hz timer runs it. */
    void timerCallback() override;

private:
    enum DragMode
    {
        noDrag = 0,
        dragLoopStart = 1,
        dragLoopEnd = 2,
        dragMarquee = 3
    };

    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void updateScrollBar();
    void updateMarqueeSelection();
    float laneAreaHeight() const;
    float cellsLeft() const;
    int laneAt (float y) const;
    bool isLoopSet (const RhythmState& state) const;
    void paintRows (juce::Graphics&, const RhythmState&) const;
    void paintHits (juce::Graphics&, const RhythmState&) const;
    void paintRuler (juce::Graphics&, const RhythmState&) const;

    RhythmLookup lookup;
    double stepBeats = 0.25;
    int focusLane = -1;
    std::set<HitRef> selection;
    double lastProgress = 0.0;
    int lastSounding = 0;
    int dragMode = noDrag;
    juce::Point<float> marqueeStart;
    juce::Rectangle<float> marqueeRect;
    float zoom = 1.0f;
    float scrollBeats = 0.0f;
    juce::ScrollBar scrollBar { false };
    juce::TextButton zoomOutButton { "-" }, zoomInButton { "+" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumGrid)
};

} // namespace kalvo
