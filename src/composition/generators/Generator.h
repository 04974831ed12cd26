#pragma once

#include "composition/nodes/CompositionNode.h"
#include "composition/generators/CycleWrap.h"
#include "composition/generators/GeneratorPlayheadInfo.h"
#include "composition/generators/GeneratorState.h"
#include "composition/theory/MusicTheory.h"
#include "composition/notes/NoteEvent.h"

#include <array>
#include <atomic>
#include <memory>
#include <limits>
#include <vector>

namespace kalvo
{

struct ConductorSettings;
class Pattern;
class Rhythm;
struct RhythmState;

/** The rule-based melody node (type 1).

    Instead of stored notes it keeps up to 16 states, each a complete rule set
    (GeneratorState), and invents notes from the active state's rules and its own
    seeded generator while the clock advances it. Every draw comes from the node's
    rng in a fixed order, so a frozen generator repeats its loop and an offline
    capture is reproducible from the seed.

    State operations, rule setters, capture and learning take the graph lock when
    the node has one; advance() and reset() expect the caller to hold it (the clock
    does). The getters read single values without the lock, for display.
*/
class Generator : public CompositionNode
{
    KALVO_CLASS_TAG (Generator, CompositionNode)
public:
    using ScaleRule = GeneratorState::ScaleRule;
    using RhythmRule = GeneratorState::RhythmRule;
    using HarmonyRule = GeneratorState::HarmonyRule;
    using DynamicsRule = GeneratorState::DynamicsRule;
    using ContourRule = GeneratorState::ContourRule;
    using MotiveRule = GeneratorState::MotiveRule;
    using PhraseRule = GeneratorState::PhraseRule;

    /** A generated note waiting for its note-on (humanised delay) or its note-off. */
    struct PendingNote
    {
        Note note;
        double offTime = 0.0; // beats of position
        double onTime = 0.0; // beats of position
        bool onSent = false;
    };

    /** One step of a motive, relative to the degree the motive was made on. */
    struct MotiveElement
    {
        int degreeOffset = 0;
        double durationFactor = 1.0;
        float velocityFactor = 1.0f;
    };

    /** What a frozen generator restores at every loop wrap. */
    struct MotiveSnapshot
    {
        std::vector<MotiveElement> motive;
        int motivePosition = 0;
        int developmentCount = 0;
        int transposition = 0;
        int motiveStartDegree = 0;
    };

    Generator();
    ~Generator() override;

    //==============================================================================
    // States (locked)
    int getNumStates() const override { return numStates; }
    int getActiveState() const override { return activeState; }
    /** Flushes, switches and restarts the generation; nothing for the same or a bad index. */
    void setActiveState (int index) override;
    int addState() override;
    int duplicateState (int index) override;
    void removeState (int index) override;

    GeneratorState& getActiveStateData() noexcept { return states[(size_t) activeState]; }
    const GeneratorState& getActiveStateData() const noexcept { return states[(size_t) activeState]; }

    //==============================================================================
    // Rule setters: replace one record of the active state whole (locked). The new
    // rules act from the next note; nothing restarts.
    void setScaleRule (const ScaleRule& rule);
    void setRhythmRule (const RhythmRule& rule);
    void setHarmonyRule (const HarmonyRule& rule);
    void setDynamicsRule (const DynamicsRule& rule);
    void setContourRule (const ContourRule& rule);
    void setMotiveRule (const MotiveRule& rule);

    /** The scale and root of every state in use (the project's master key; locked). */
    void setScaleForAllStates (const juce::String& scaleName, int rootNote);

    /** Replaces the note output; the project installs it when it wires the node. */
    void setNoteEventCallback (NoteEventCallback callback) override;
    bool producesNotes() const override { return true; }

    //==============================================================================
    // Capabilities
    bool acceptsSequencer() const override { return true; }
    bool usesRandomness() const override { return true; }
    bool capturesAudioInput() const override { return false; }
    /** Notes scheduled or sounding; a display read without the lock. */
    int getActivityCount() const override;
    /** For the canvas; a display read without the lock. */
    GeneratorPlayheadInfo getPlayheadInfo() const;

    //==============================================================================
    // Playback (clock thread, under the graph lock)
    void advance (double beats) override;
    /** Note-offs for sounding notes, counters cleared, a new motive. */
    void reset() override;
    /** Freezing also keeps the motive, restored with the seed at every loop wrap. */
    void setFrozen (bool shouldBeFrozen) override;
    /** Note-offs for every note whose note-on went out; then the list is emptied. */
    void flushNotes();

    /** The chord the generation is on (1..7): the conductor's when it is followed. */
    int getChordDegree() const;

    //==============================================================================
    // Capture and learning (locked)
    /** Renders lengthBeats of output offline, from a reset and the node's own seed,
        into a new pattern of max(lengthBeats, 1/16) beats; the caller owns it. The
        position is put back afterwards; motive and random state stay as rendered. */
    std::unique_ptr<Pattern> captureAsPattern (double lengthBeats);
    /** Adds up to count differently seeded renders as new states of target. */
    void captureVariationsIntoPattern (Pattern& target, int count, double lengthBeats);
    /** Adds up to count randomised variants of target's active hits as new states. */
    void captureVariationsIntoRhythm (Rhythm& target, int count, double lengthBeats);
    /** Sets the active state's rules from the style of the source's active notes. */
    void learnFromPattern (const Pattern& source);
    /** Sets the active state's rhythm, dynamics and phrase rules from the source's hits. */
    void learnFromRhythm (const Rhythm& source);
    /** The active hits of a drum state as quarter-beat notes, lane by lane. */
    static std::vector<Note> rhythmHitsAsNotes (const RhythmState& state);

    //==============================================================================
    // Saved form (locked)
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

    //==============================================================================
    std::array<GeneratorState, maxStates> states;
    int numStates = 1;
    int activeState = 0;
    double loopLength = 4.0; // beats; a wrap re-seeds a frozen node and reports the loop end
    bool followConductor = false;
    ConductorSettings* conductor = nullptr; // the project's, not owned
    NoteEventCallback noteCallback;

    //==============================================================================
    // Run-time state of the generation; none of it is saved.
    double position = 0.0; // beats since the last restart
    double lastPosition = 0.0;
    std::vector<PendingNote> pendingNotes;
    int currentDegree = 0;
    int phraseNoteCounter = 0;
    std::vector<MotiveElement> motive;
    int motivePosition = 0;
    int developmentCount = 0;
    int transposition = 0;
    int motiveStartDegree = 0;
    MotiveSnapshot frozenMotive;
    double phrasePosition = 0.0;
    bool inRest = false;
    double restRemaining = 0.0;
    static constexpr int pitchHistorySize = 8;
    std::array<int, pitchHistorySize> pitchHistory {};
    int pitchHistoryCount = 0;
    int pitchHistoryWriteIndex = 0;
    int voiceLeadCountdown = 0;
    int lastConductorDegree = -1;

private:
    /** The parameters the generation reads, resolved when the constructor adds them. */
    struct ParameterHandles
    {
        ParameterHandle density, pitchCenter, pitchRange, velocity, duration, humanize, metricAwareness,
            registerStability, voiceLeadingStrength, motiveLength, developmentProbability, variationAmount;
    };

    ParameterHandles handles;

    //==============================================================================
    void restartGeneration();
    // Inline: the clock and the song compiler call it every step.
    void publishDisplayValues() noexcept
    {
        displayPosition.store (position, std::memory_order_relaxed);
        displayPendingCount.store ((int) pendingNotes.size(), std::memory_order_relaxed);
    }

    // The steps of the generation, in the order of their draws.
    void sendDuePendingNotes();
    void advancePhrase (double beats);
    void playOnsetsInWindow (const MusicTheory::RhythmPattern& rhythm);
    Note generateNote (double onsetPosition);
    double chooseDuration();
    float computeVelocity();
    int applyRegisterStability (int pitch) const;
    int applyVoiceLeading (int pitch);
    /** Moves the pitch with "Pitch Center" and spreads it around the state's register
        with "Pitch Range"; their defaults (60 and 24) leave it as it is. */
    int applyPitchCenterAndRange (int pitch) const;
    void applyContourWeights (std::vector<float>& weights, int count, int fromDegree) const;
    void generateMotive();
    void developMotive (int mode);
    void developOrReplaceMotive();
    void advanceChord();

    bool followsEnabledConductor() const noexcept;
    const MusicTheory::Scale& activeScale() const;
    int chordRootPitch (int octave) const;
    int scaleSize() const;
    std::vector<float> fittedDegreeWeights (int count) const;
    void sendNoteEvent (const Note& note, bool isNoteOn, double dueBeat);
    int randomInt (int minimum, int maximum);

    /** The active rhythm rule's onsets, rebuilt only when one of its inputs changes. */
    const MusicTheory::RhythmPattern& currentRhythm();

    /** The rhythm rule fields the onset pattern is made from. */
    struct RhythmKey
    {
        int source = -1;
        juce::String patternName, lSystemPreset;
        int lSystemIterations = 0, densitySteps = 0;
        float densityCurveShape = 0.0f;
        int outerHits = 0, outerSteps = 0, innerHits = 0, innerSteps = 0;

        bool operator== (const RhythmKey&) const = default;
        /** Whether the rule would make this key; copies nothing (the clock asks every tick). */
        bool matches (const RhythmRule& rule) const;
    };

    static RhythmKey rhythmKeyOf (const RhythmRule& rule);

    RhythmKey cachedRhythmKey;
    MusicTheory::RhythmPattern cachedRhythm;
    bool cachedRhythmOrdered = false; // finite onsets in ascending order: windows found by binary search
    // The first onset at or after onsetCursorBeat in the cached rhythm (not a number: none kept).
    double onsetCursorBeat = std::numeric_limits<double>::quiet_NaN();
    size_t onsetCursor = 0;

    // The last position wrapped into a rhythm cycle, so that a step wraps only its new end.
    CycleWrap cycleWrap;
    // floor (beats / loopLength), kept with the range of beats that is sure to give it again.
    double loopCountLength = 0.0, loopCount = 0.0, loopCountFrom = 0.0, loopCountTo = 0.0;
    double loopsIn (double beats) noexcept;

    std::atomic<double> displayPosition { 0.0 };
    std::atomic<int> displayPendingCount { 0 };

    static void readStateTree (GeneratorState& state, const juce::ValueTree& tree);
    static juce::ValueTree writeStateTree (const GeneratorState& state, int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Generator)
};

} // namespace kalvo
