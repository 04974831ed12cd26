/*
 * Builds a generator with its parameters and first motive, and edits the list of states and their
 * rules. The first numStates entries of the fixed array are in use, and activeState indexes one of
 * them. Every edit takes the graph lock, because the clock reads the same data while it plays.
 * Rule setters leave playback running, whereas switching or removing the active state sends
 * note-offs and starts a new motive. The two display getters read atomics that the playback side
 * publishes.
 */
#include "composition/generators/Generator.h"

#include "composition/nodes/NodeType.h"

namespace kalvo
{

Generator::Generator() : CompositionNode (NodeType::generator)
{
    setName ("Generator");

    handles.density = addParameter ("density", "Note Density", 0.0f, 1.0f, 0.8f);
    handles.pitchCenter = addParameter ("pitchCenter", "Pitch Center", 36.0f, 96.0f, 60.0f);
    handles.pitchRange = addParameter ("pitchRange", "Pitch Range", 0.0f, 48.0f, 24.0f);
    handles.velocity = addParameter ("velocity", "Velocity", 0.0f, 1.0f, 0.8f);
    handles.duration = addParameter ("duration", "Duration", 0.125f, 4.0f, 1.0f);
    handles.humanize = addParameter ("humanize", "Humanize", 0.0f, 1.0f, 0.0f);
    handles.metricAwareness = addParameter ("metricAwareness", "Metric Awareness", 0.0f, 1.0f, 0.5f);
    handles.registerStability = addParameter ("registerStability", "Register Stability", 0.0f, 1.0f, 0.7f);
    handles.voiceLeadingStrength = addParameter ("voiceLeadingStrength", "Voice Leading", 0.0f, 1.0f, 0.5f);
    handles.motiveLength = addParameter ("motiveLength", "Motive Length", 2.0f, 8.0f, 4.0f);
    handles.developmentProbability = addParameter ("developmentProb", "Development Prob", 0.0f, 1.0f, 0.7f);
    handles.variationAmount = addParameter ("variationAmount", "Variation Amount", 0.0f, 1.0f, 0.3f);

    // Comes after the addParameter calls because the motive's length is read through
    // handles.motiveLength.
    generateMotive();
}

Generator::~Generator() = default;

//==============================================================================
int Generator::addState()
{
    const ScopedGraphLock sl (*this);

    if (numStates >= maxStates)
        return -1;

    // The slot may still hold a removed state's rules, since removeState() merely shifts and
    // lowers the count.
    states[(size_t) numStates] = GeneratorState();
    return numStates++;
}

int Generator::duplicateState (int index)
{
    const ScopedGraphLock sl (*this);

    if (index < 0 || index >= numStates || numStates >= maxStates)
        return -1;

    states[(size_t) numStates] = states[(size_t) index];
    return numStates++;
}

void Generator::removeState (int index)
{
    const ScopedGraphLock sl (*this);

    // The last remaining state cannot be removed, so activeState has a valid entry to point at.
    if (numStates <= 1 || index < 0 || index >= numStates)
        return;

    for (int i = index; i < numStates - 1; ++i)
        states[(size_t) i] = states[(size_t) i + 1];

    --numStates;

    // The active state has slid down one slot: with state 3 active, removing state 1 makes it
    // state 2, and it plays on undisturbed.
    if (index < activeState)
    {
        --activeState;
    }
    else if (index == activeState)
    {
        // The following state has moved into this slot. If the last one was removed, the new last
        // takes over: index 2 of three gives 1.
        activeState = juce::jmin (index, numStates - 1);
        flushNotes();

        position = lastPosition = 0.0;
        motivePosition = developmentCount = transposition = 0;
        phrasePosition = 0.0;
        inRest = false;
        restRemaining = 0.0;

        generateMotive();
        // flushNotes() published the old position, so the zeroed one is published here.
        publishDisplayValues();
    }
}

void Generator::setActiveState (int index)
{
    const ScopedGraphLock sl (*this);

    if (index < 0 || index >= numStates || index == activeState)
        return;

    // Flushed before the restart so that the note-offs still carry the old position; the flush
    // inside restartGeneration() then finds an empty list.
    flushNotes();
    activeState = index;
    restartGeneration();
}

//==============================================================================
void Generator::setScaleRule (const ScaleRule& rule)
{
    const ScopedGraphLock sl (*this);
    getActiveStateData().scale = rule;
}

void Generator::setRhythmRule (const RhythmRule& rule)
{
    const ScopedGraphLock sl (*this);
    // No cache needs clearing: currentRhythm() compares the rule with its key and rebuilds on a
    // difference.
    getActiveStateData().rhythm = rule;
}

void Generator::setHarmonyRule (const HarmonyRule& rule)
{
    const ScopedGraphLock sl (*this);
    getActiveStateData().harmony = rule;
}

void Generator::setDynamicsRule (const DynamicsRule& rule)
{
    const ScopedGraphLock sl (*this);
    getActiveStateData().dynamics = rule;
}

void Generator::setContourRule (const ContourRule& rule)
{
    const ScopedGraphLock sl (*this);
    getActiveStateData().contour = rule;
}

void Generator::setMotiveRule (const MotiveRule& rule)
{
    const ScopedGraphLock sl (*this);
    getActiveStateData().motive = rule;
}

void Generator::setScaleForAllStates (const juce::String& scaleName, int rootNote)
{
    const ScopedGraphLock sl (*this);

    for (int i = 0; i < numStates; ++i)
    {
        states[(size_t) i].scale.scaleName = scaleName;
        states[(size_t) i].scale.rootNote = rootNote;
    }
}

void Generator::setNoteEventCallback (NoteEventCallback callback)
{
    const ScopedGraphLock sl (*this);
    noteCallback = std::move (callback);
}

//==============================================================================
int Generator::getActivityCount() const { return displayPendingCount.load (std::memory_order_relaxed); }

GeneratorPlayheadInfo Generator::getPlayheadInfo() const
{
    GeneratorPlayheadInfo info;
    info.activeNotes = displayPendingCount.load (std::memory_order_relaxed);

    const double cycle = MusicTheory::findRhythmStyle (getActiveStateData().rhythm.patternName).length;

    // Position 5.5 in a cycle of 4 gives 1.5 / 4 = 0.375. A cycle of zero would make fmod
    // undefined, so progress then keeps its initial value.
    if (cycle > 0.0)
        info.progress =
            juce::jlimit (0.0, 1.0, std::fmod (displayPosition.load (std::memory_order_relaxed), cycle) / cycle);

    return info;
}

} // namespace kalvo
