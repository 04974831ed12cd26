#pragma once

#include "composition/nodes/CompositionNode.h"
#include "composition/generators/LiveCodeState.h"
#include "composition/nodes/NodeStateList.h"
#include "composition/notes/NoteEvent.h"
#include "composition/mininotation/PatternEvent.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace kalvo
{

/** The live-code node (type 15): a note source written as mini-notation text.

    Up to 16 states, each a text with its compiled pattern; the active state
    repeats once per cycle of "cycleLength" beats. On the clock thread advance()
    asks the pattern for the events of the stretch it moves over and sends them
    to the note output.

    Whatever a text asks, the node's work is bounded: at most maxNotesPerBeat
    notes a beat of its timeline, at most maxQueryVisitsPerStep visits of the
    pattern's nodes in one clock step (the clock makes about a thousand a second
    at any tempo), and at most maxSoundingNotes notes sounding at once. What the
    bounds cannot take is left out; isThinningNotes() tells the editor while that
    happens.

    A new text is compiled on the message thread (setCode) and waits in a pending
    slot; the clock thread installs it at the next cycle boundary, so the music
    changes in time (at once when the state had nothing to play, and on reset).
    The pending lock guards that slot and every state's text and compile
    results, which the clock thread writes when it installs; readers of those
    fields on the message thread take it too. State edits, loading and advance
    hold the graph lock.
*/
class LiveCode : public CompositionNode
{
    KALVO_CLASS_TAG (LiveCode, CompositionNode)
public:
    enum Mode
    {
        notesMode = 0,
        slicesMode = 1 // every pitch + 48: steps 0, 1, 2 address slices 0, 1, 2 of a slicer
    };

    static constexpr int slicesKeyOffset = 48;
    static constexpr int maxHighlights = 256;
    static constexpr int maxWindowsPerAdvance = 5; // the current cycle and four before it
    /** Notes a beat plays at most: a roll of 64th notes in eight voices is 128. At the
        clock's top tempo (999 BPM) that is some 4,300 notes a second. */
    static constexpr int maxNotesPerBeat = 256;
    /** Pattern nodes the queries of one clock step visit at most: some 50 times what
        a busy text takes at any tempo, and at a thousand steps a second a few
        percent of the clock thread. */
    static constexpr std::int64_t maxQueryVisitsPerStep = 2048;
    static constexpr int maxSoundingNotes = 1024;

    struct StateInfo
    {
        bool valid = true;
        juce::String error;
        int errorPosition = -1;
        int eventsPerCycle = 0;
    };

    struct PlayheadInfo
    {
        double progress = 0.0; // 0..1 within the cycle
        int sounding = 0;
    };

    LiveCode();

    /** Replaces the note output; the project installs it when it wires the node. */
    void setNoteEventCallback (NoteEventCallback callback) override;
    bool producesNotes() const override { return true; }

    /** Message thread: compiles the text for the active state. A text that does
        not parse keeps its error on the state while the last good pattern plays;
        one that parses waits for the next cycle boundary. */
    void setCode (const juce::String& text);

    juce::String getStateText() const;
    StateInfo getActiveStateInfo() const;
    /** The effective "cycleLength" in beats (4 when the parameter is missing). */
    double getCycleLength() const;
    /** A display read; any thread. */
    PlayheadInfo getPlayheadInfo() const;
    /** Message thread: where in the cycle (0..1) the notes of the last complete
        cycle started, or of the current one before the first boundary. */
    std::vector<float> takeStepHighlights() const;
    /** True while the pattern asks for more than a beat plays (the current or the
        last whole beat left notes out). Any thread. */
    bool isThinningNotes() const noexcept { return thinning.load (std::memory_order_relaxed); }

    //==============================================================================
    bool acceptsSequencer() const override { return true; }
    bool capturesAudioInput() const override { return false; }
    int getActivityCount() const override { return soundingCount.load (std::memory_order_relaxed); }
    bool usesRandomness() const override { return false; }

    int getNumStates() const override { return states.size(); }
    int getActiveState() const override { return states.getActiveIndex(); }
    /** Releases the sounding notes, restarts the cycle and drops an edit that
        was waiting for the previous state. */
    void setActiveState (int index) override;
    int addState() override;
    int duplicateState (int index) override;
    /** The active state stays the active one when a state before it goes. */
    void removeState (int index) override;

    void advance (double beats) override;
    void reset() override;

    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

    //==============================================================================
    std::atomic<int> liveCodeMode { notesMode }; // written by the editor's mode button

private:
    struct SoundingNote
    {
        Note note;
        double endBeat = 0.0;
    };

    void applyPendingPattern();
    void emitEventsInWindow (double from, double to, int transpose, float velocityScale);
    /** Emits the events of [from, to), which lies within one beat, within that beat's
        notes and the step's visits. */
    void emitEventsInBeat (double from, double to, int transpose, float velocityScale);
    /** The notes the beat may still play, all of them when it is another beat than the last. */
    std::int64_t& notesLeftInBeat (std::int64_t beat);
    void noteThinned();
    void resetBeatBudget();
    void endNotesDueBy (double beat);
    void releaseAllNotes();
    void sendNoteOff (const Note& note, double dueBeat);
    /** Compiles a loaded text straight into the state (silent when it fails). */
    static void compileState (LiveCodeState& state);

    ParameterHandle cycleLengthParameter, transposeParameter, velocityParameter;
    NodeStateList<LiveCodeState> states;

    juce::SpinLock pendingLock;
    std::atomic<bool> pendingReady { false };
    mininotation::PatternNode::Ptr pendingPattern;
    StateInfo pendingInfo;

    std::atomic<double> position { 0.0 };
    int cycleIndex = 0;

    NoteEventCallback noteCallback;
    std::vector<SoundingNote> soundingNotes;
    std::atomic<int> soundingCount { 0 };
    std::vector<mininotation::PatternEvent> windowEvents; // reused by every query

    // The work the beat and the clock step may still do (clock thread, under the graph lock).
    std::int64_t budgetBeat = 0, beatNotesLeft = 0, stepVisitsLeft = 0;
    bool budgetValid = false, thinnedThisBeat = false, thinnedLastBeat = false;
    std::atomic<bool> thinning { false };

    mutable juce::SpinLock highlightLock;
    std::vector<float> currentHighlights, previousHighlights;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveCode)
};

} // namespace kalvo
