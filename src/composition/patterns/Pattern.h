#pragma once

#include "base/CachePrefetch.h"
#include "composition/nodes/ClockParkable.h"
#include "composition/nodes/CompositionNode.h"
#include "composition/patterns/LanePlayhead.h"
#include "composition/nodes/NodeStateList.h"
#include "composition/notes/NoteEvent.h"
#include "composition/patterns/PatternLane.h"
#include "composition/patterns/PatternNoteIndex.h"
#include "composition/patterns/PatternState.h"

#include <array>
#include <cstdint>
#include <memory>
#include <random>

namespace kalvo
{

/** The pattern node (type 0): plays a stored list of notes in a loop.

    It keeps up to 16 states, each a complete alternative (notes, length, loop
    region, lane settings, mutation, routing); four lanes read the active state's
    notes at once, each with its own speed, direction, pitch offset, inversion,
    velocity scale and looping.

    Operations documented as locked hold the graph lock when it is set; the clock
    holds the same lock while it advances the node, so they never overlap playback.
    Everything works on the active state.

    The clock leaves a pattern out of its steps while they would only move its lanes
    (ClockParkable); every locked operation that changes how the lanes move first brings
    it up to the clock, and writing to the active state makes the clock ask it again.
*/
class Pattern : public CompositionNode, public ClockParkable
{
    KALVO_CLASS_TAG (Pattern, CompositionNode)
public:
    static constexpr int numLanes = PatternState::numLanes;
    static constexpr double minRecordedDuration = 0.0625; // beats
    static constexpr std::uint64_t defaultMutationSeed = 42;
    static constexpr std::uint64_t mutationSeedMask = 0xA5A5A5A5A5A5A5A5ull;
    static constexpr size_t activeNotesCapacity = 128;

    Pattern();

    //==============================================================================
    // Notes (locked)
    /** Appends the note, then sorts. */
    void addNote (const Note& note);
    /** Appends the notes, then sorts once. */
    void addNotes (const std::vector<Note>& notes);
    /** Live recording: the start wraps into the state's length, the duration is at
        least 1/16 beat, pitch and velocity are clamped; channel 1. */
    void recordNote (int pitch, float velocity, double startBeat, double length);
    /** Erases the note at that index of the sorted list; past the end does nothing. */
    void removeNote (size_t index);
    /** A note as an editor saw it, at its index in the copy it searched. */
    struct SeenNote
    {
        size_t index;
        Note note;
    };
    /** Erases each note as it was seen: at its index when it is still there, else the same
        note nearest that index; a note the clock moved or dropped meanwhile stays or is gone
        already, and no other note goes in its place. Returns how many were erased. */
    int removeSeenNotes (const std::vector<SeenNote>& seen);
    /** The same note on the grid: start, length, pitch and channel (its velocity and
        expression may have been edited since). */
    static bool isSameNote (const Note& a, const Note& b) noexcept;
    void clearNotes();
    void sortNotes();

    /** A new state with a copy of the notes and the length; its index or -1.
        The active state does not change. Locked. */
    int addStateWithNotes (const std::vector<Note>& notes, double length);

    /** The active state's loop end, or its length when the loop end is negative. */
    double getEffectiveLoopEnd() const;
    /** Locked: 0 below 0, else at most the length. */
    void setLoopStart (double beats);
    /** Locked: -1 (the length) below 0; else at least loop start + 1/16 beat and at most
        the length (a loop start within 1/16 beat of the length moves back). */
    void setLoopEnd (double beats);
    /** Locked: at least 1/16 beat; a loop end past the new length comes back to it. */
    void setLength (double beats);
    /** A copy of the active state's notes, taken under the graph lock. */
    std::vector<Note> copyNotes() const;

    PatternState& getActiveStateData() noexcept
    {
        noteScheduleEdit();
        return states.getActive();
    }
    const PatternState& getActiveStateData() const noexcept { return states.getActive(); }

    //==============================================================================
    // States (locked)
    int getNumStates() const override { return states.size(); }
    int getActiveState() const override { return states.getActiveIndex(); }
    void setActiveState (int index) override;
    int addState() override;
    int duplicateState (int index) override;
    void removeState (int index) override;

    //==============================================================================
    // Lanes from the editor (locked; index 0..numLanes-1, others ignored)
    LaneSettings getLaneSettings (int lane) const;
    int getLanePendingCommand (int lane) const;
    /** Writes the lane's settings, clamped (speed 1/16..4, pitch -48..48, velocity 0..2, a known
        direction); switching the lane off this way ends its sounding notes. */
    void setLaneSettings (int lane, LaneSettings settings);
    /** Now, and clearing a pending command: on restarts the lane at the loop start, off ends its
        sounding notes. */
    void switchLane (int lane, bool on);
    /** A PatternLane::Command for the next whole beat. */
    void setLanePendingCommand (int lane, int command);

    /** Copies the runtime lane settings into the active state. */
    void storeLaneSettings();
    /** Copies the active state's lane settings into the runtime lanes; positions,
        commands and active notes stay. */
    void applyLaneSettings();

    //==============================================================================
    // Capabilities
    bool acceptsSequencer() const override { return true; }
    bool capturesAudioInput() const override { return false; }
    bool usesRandomness() const override { return true; }
    /** Waiting and sounding notes over the four lanes; a display read without the lock. */
    int getActivityCount() const override;

    /** Seeds the node's generator and the mutation generator (seed XOR mutationSeedMask). */
    void setRandomSeed (std::uint64_t seed) override;

    //==============================================================================
    // Playback (clock thread, under the graph lock)
    void advance (double beats) override;
    double getQuietLaneBeats() noexcept override;
    void prefetchForClockStep (ClockPrefetch what) const noexcept override;
    void reset() override;
    /** Note-offs for every sounding note; waiting notes are dropped. */
    void flushNotes();
    /** One mutation pass over the active state's notes, drawing from mutationRandom
        in a fixed order; lane 0's loop end runs it when mutation is enabled. */
    void mutate();

    /** The mutation baseline: copies the notes into originalNotes (locked). */
    void snapshotOriginalNotes();
    /** Puts originalNotes back when there are any (locked). */
    void restoreOriginalNotes();

    /** For display, read under the graph lock. A pattern the clock left out of its steps shows
        where it stood at most ClockParkingLot::maxParkedSteps steps ago. */
    std::array<LanePlayhead, numLanes> getLanePlayheads() const;

    /** Replaces the note output; the project installs it when it wires the node. */
    void setNoteEventCallback (NoteEventCallback callback) override
    {
        const ScopedGraphLock sl (*this);
        leaveClockParking();
        noteCallback = std::move (callback);
    }
    bool producesNotes() const override { return true; }
    bool routesLanesToPorts() const override { return getActiveStateData().outputRouting == 1; }

    //==============================================================================
    // Saved form (locked)
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

    //==============================================================================
    // In this order so that a clock step reads as few cache lines as it can: from
    // elapsedBeats on, the lanes (each starting on a line), then playbackRegion and noteIndex.
    // Kept apart, like the base's generator: its state is 2.5 KB.
    std::unique_ptr<std::mt19937_64> mutationRandomState = std::make_unique<std::mt19937_64> (defaultMutationSeed);
    std::mt19937_64& mutationRandom = *mutationRandomState;
    juce::SpinLock notesSwapLock; // only mutation takes it
    double elapsedBeats = 0.0;
    double nextWholeBeat = 1.0; // floor (elapsedBeats) + 1 while elapsedBeats lies below it and not a beat below
    bool loopEndedFlag = false;
    NodeStateList<PatternState> states;
    NoteEventCallback noteCallback;
    alignas (cacheprefetch::lineBytes) std::array<PatternLane, numLanes> lanes;

private:
    /** The active state's values a step reads, kept in the node so that a step does not
        read the state itself (a line elsewhere on the heap). */
    struct PlaybackRegion
    {
        double loopStart = 0.0;
        double loopEnd = 0.0; // the effective loop end
        double length = 0.0;
        std::uint64_t notesRevision = 0;
    };

    ParameterHandle transposeParameter, velocityScaleParameter;
    std::uint32_t playbackRegionRevision = 0; // the states' access revision it was read at
    PlaybackRegion playbackRegion;
    // Its first line is all that most steps read of it.
    alignas (cacheprefetch::lineBytes) PatternNoteIndex noteIndex; // playback's view of the active state's notes

    /** The playback region, read again first when the states' access revision moved since. */
    const PlaybackRegion& readPlaybackRegion() noexcept;

    void advanceQuietly (const double* stepBeats, std::size_t numSteps) noexcept override;
    /** Moves elapsedBeats on; true when it passed a whole beat. */
    bool moveElapsedBeats (double beats) noexcept;
    /** The lane's position moved by step pattern beats in its direction (bouncing at the region's ends). */
    static void moveLanePosition (PatternLane& lane, double step, double lo, double hi) noexcept;
    void applyPendingCommands();
    void advanceLane (PatternLane& lane, double beats, int laneIndex);
    void handleLoopEndOfFirstLane();
    void emitNotesInWindow (PatternLane& lane, double from, double to, int laneIndex);
    void tickActiveNotes (PatternLane& lane, double step, int laneIndex);
    void releaseSoundingNotes (PatternLane& lane, int laneIndex);
    void sendNote (const Note& note, bool isNoteOn, const PatternLane& lane, int laneIndex, double dueBeat);
    /** How far the lane moved, in pattern beats, from passing position p until now
        (across a wrap or a bounce of this step); reads the playback region as the step read it. */
    double travelledSince (const PatternLane& lane, double p) const noexcept;
    /** The due beat of a moment that lies patternBeats of the lane's travel before the step's end. */
    double dueBeatOfLane (const PatternLane& lane, double patternBeats) const noexcept;
    Note transformNote (const Note& note, const LaneSettings& lane) const;

    juce::ValueTree saveStateData (const PatternState& state, int index) const;
    static void readState (PatternState& state, const juce::ValueTree& tree);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pattern)
};

} // namespace kalvo
