#pragma once

#include "composition/notes/ActiveNote.h"
#include "composition/nodes/CompositionNode.h"
#include "composition/nodes/NodeStateList.h"
#include "composition/notes/NoteEvent.h"
#include "composition/patterns/RhythmPlayhead.h"
#include "composition/patterns/RhythmState.h"

#include <array>
#include <vector>

namespace kalvo
{

class Pattern;

/** The drum node (type 6): eight drum lanes, each one MIDI note with a list of
    hits, over a looping region; up to 16 states. One playhead, and every hit
    sounds for a quarter beat.

    Operations documented as locked hold the graph lock when it is set. They work
    on the active state.
*/
class Rhythm : public CompositionNode
{
    KALVO_CLASS_TAG (Rhythm, CompositionNode)
public:
    static constexpr int numLanes = RhythmState::numLanes;
    static constexpr double hitDurationBeats = 0.25;
    static constexpr double hitToleranceBeats = 0.01;
    static constexpr int laneNoteFallback = 60;
    static constexpr double minLoopBeats = 0.0625;

    Rhythm();

    //==============================================================================
    // Hits (locked)
    /** Changes the velocity of a hit within 0.01 beat of beat, or adds one.
        Lanes outside 0..7 are ignored; the beat is not wrapped. */
    void setHit (int lane, double beat, float velocity);
    /** Removes every hit of the lane within 0.01 beat of beat. */
    void removeHitAt (int lane, double beat);
    /** Live recording: the beat wraps into the length; the hit goes to the lane
        playing that note, else to the first empty lane (which takes the note),
        else to lane 7. */
    void recordHit (int note, float velocity, double beat);
    void setLaneNote (int lane, int note);
    /** The lane's MIDI note; 60 for a lane outside 0..7. */
    int getLaneNote (int lane) const;
    void clearHits();

    /** The loop region and length of the active state (locked); a negative end loops
        to the length, and the loop stays within the length. */
    void setLoopStart (double beats);
    void setLoopEnd (double beats);
    void setLength (double beats);
    /** Merged output (0) or one output per lane (1); other values are taken as 1. Locked. */
    void setOutputRouting (int routing);
    /** A copy of the active state, taken under the lock. */
    RhythmState copyActiveState() const;

    double getEffectiveLoopEnd() const;
    /** For display, read under the graph lock. */
    RhythmPlayhead getPlayheadInfo() const;

    /** A new state made of the notes (each pitch finds or takes a lane); its index
        or -1. The active state does not change. Locked. */
    int addStateFromNotes (const std::vector<Note>& notes, double length);
    /** Replaces the active state's hits, length and lane notes with the notes of
        the pattern's active state. Locked. */
    void importNotes (const Pattern& pattern);

    RhythmState& getActiveStateData() noexcept { return states.getActive(); }
    const RhythmState& getActiveStateData() const noexcept { return states.getActive(); }

    //==============================================================================
    // States (locked)
    int getNumStates() const override { return states.size(); }
    int getActiveState() const override { return states.getActiveIndex(); }
    void setActiveState (int index) override;
    int addState() override;
    int duplicateState (int index) override;
    void removeState (int index) override;

    bool acceptsSequencer() const override { return true; }
    bool usesRandomness() const override { return false; }
    /** The number of sounding hits; a display read without the lock. */
    int getActivityCount() const override { return (int) activeNotes.size(); }

    //==============================================================================
    // Playback (clock thread, under the graph lock)
    void advance (double beats) override;
    void reset() override;
    /** Note-offs for every sounding hit. */
    void flushNotes();

    void setNoteEventCallback (NoteEventCallback callback) override { noteCallback = std::move (callback); }
    bool producesNotes() const override { return true; }
    bool routesLanesToPorts() const override { return getActiveStateData().outputRouting == 1; }

    //==============================================================================
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

    //==============================================================================
    NodeStateList<RhythmState> states;
    NoteEventCallback noteCallback;
    double position = 0.0;
    double previousPosition = 0.0;
    std::vector<ActiveNote> activeNotes; // sounding hits; lane = the drum lane

private:
    ParameterHandle velocityScaleParameter;

    void emitHitsInWindow (double from, double to);
    void sendNote (const Note& note, bool isNoteOn, int lane, double dueBeat);
    static void readState (RhythmState& state, const juce::ValueTree& tree);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rhythm)
};

} // namespace kalvo
