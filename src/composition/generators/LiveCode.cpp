/*
 * Handles the editing side of the live-code node: text becomes a pattern here, and playback picks
 * it up later. An edit is parsed into a pending slot, which applyPendingPattern empties into the
 * active state when playback reaches a suitable moment, whereas a loaded text is compiled straight
 * into its state. The graph lock is taken before the pending lock wherever both are needed; keep
 * that order, or two threads can block each other. Switching or removing the active state drops a
 * waiting edit, since the slot does not record which state it was meant for.
 */
#include "composition/generators/LiveCode.h"

#include "composition/nodes/NodeType.h"
#include "composition/mininotation/ParseResult.h"

namespace kalvo
{

namespace
{
constexpr double defaultCycleLengthBeats = 4.0;
// A beat with its full allowance asks for 256 + 1 = 257 events, the extra one showing that notes
// were left out.
constexpr size_t windowEventsCapacity = (size_t) LiveCode::maxNotesPerBeat + 1;

LiveCode::StateInfo infoOf (const LiveCodeState& state)
{
    return { state.valid, state.error, state.errorPosition, state.eventsPerCycle };
}

// Leaves the pattern alone, so a failed edit can report its error while the old tree plays on.
void storeInfo (LiveCodeState& state, const LiveCode::StateInfo& info)
{
    state.valid = info.valid;
    state.error = info.error;
    state.errorPosition = info.errorPosition;
    state.eventsPerCycle = info.eventsPerCycle;
}
}

LiveCode::LiveCode() : CompositionNode (NodeType::liveCode)
{
    name = "LiveCode";
    cycleLengthParameter = addParameter ("cycleLength", "Cycle Length", 0.25f, 16.0f, 4.0f);
    transposeParameter = addParameter ("transpose", "Transpose", -24.0f, 24.0f, 0.0f);
    velocityParameter = addParameter ("velocity", "Velocity", 0.0f, 1.0f, 0.8f);
    addParameter ("swing", "Swing", 0.0f, 1.0f, 0.0f); // kept and saved; playback does not read it yet

    // Reserved up front because the clock thread fills these lists; the sounding notes and
    // highlights are checked against the same limits before they grow.
    soundingNotes.reserve ((size_t) maxSoundingNotes);
    windowEvents.reserve (windowEventsCapacity);
    currentHighlights.reserve ((size_t) maxHighlights);
    previousHighlights.reserve ((size_t) maxHighlights);
}

void LiveCode::setNoteEventCallback (NoteEventCallback callback)
{
    const ScopedGraphLock sl (*this);
    noteCallback = std::move (callback);
}

//==============================================================================
void LiveCode::setCode (const juce::String& text)
{
    // Parsed before the locks are taken, so a long text does not hold up the clock thread.
    const auto result = mininotation::parse (text);

    const ScopedGraphLock sl (*this);
    const juce::SpinLock::ScopedLockType pending (pendingLock);
    auto& state = states.getActive();
    state.text = text;

    if (! result.succeeded())
    {
        // The last good pattern goes on playing.
        storeInfo (state, { false, result.error, result.errorPosition, state.eventsPerCycle });
        return;
    }

    pendingPattern = result.root;
    pendingInfo = { true, {}, -1, result.root->countSteps() };
    pendingReady = true;
    // The editor sees the new step count at once, although the old pattern may play until the
    // cycle ends.
    storeInfo (state, pendingInfo);
}

// The caller holds the graph lock. The flag is tested without the pending lock, so a call with
// nothing waiting costs one atomic read.
void LiveCode::applyPendingPattern()
{
    if (! pendingReady.load())
        return;

    const juce::SpinLock::ScopedLockType pending (pendingLock);
    auto& state = states.getActive();
    state.pattern = std::move (pendingPattern);
    storeInfo (state, pendingInfo);
    pendingPattern = nullptr;
    pendingReady = false;
}

// The caller holds the locks. Old results are cleared first, so an empty text ends up valid with
// no pattern, and a failed one has no earlier pattern to fall back on.
void LiveCode::compileState (LiveCodeState& state)
{
    state.pattern = nullptr;
    state.error = {};
    state.errorPosition = -1;
    state.eventsPerCycle = 0;
    state.valid = true;

    if (state.text.isEmpty())
        return;

    const auto result = mininotation::parse (state.text);

    if (! result.succeeded())
    {
        state.valid = false;
        state.error = result.error;
        state.errorPosition = result.errorPosition;
        return;
    }

    state.pattern = result.root;
    state.eventsPerCycle = result.root->countSteps();
}

//==============================================================================
juce::String LiveCode::getStateText() const
{
    const juce::SpinLock::ScopedLockType pending (pendingLock);
    return states.getActive().text;
}

LiveCode::StateInfo LiveCode::getActiveStateInfo() const
{
    const juce::SpinLock::ScopedLockType pending (pendingLock);
    return infoOf (states.getActive());
}

double LiveCode::getCycleLength() const
{
    return getParameterValue (cycleLengthParameter, (float) defaultCycleLengthBeats);
}

LiveCode::PlayheadInfo LiveCode::getPlayheadInfo() const
{
    const auto cycle = getCycleLength();
    const auto beat = position.load (std::memory_order_relaxed);
    // With a cycle of 4, beat 10 gives fmod 2 and so a progress of 0.5.
    return { cycle > 0.0 ? std::fmod (beat, cycle) / cycle : 0.0, soundingCount.load (std::memory_order_relaxed) };
}

std::vector<float> LiveCode::takeStepHighlights() const
{
    const juce::SpinLock::ScopedLockType sl (highlightLock);
    return previousHighlights.empty() ? currentHighlights : previousHighlights;
}

//==============================================================================
void LiveCode::setActiveState (int index)
{
    const ScopedGraphLock sl (*this);

    if (! states.isValidIndex (index) || index == states.getActiveIndex())
        return;

    // Done before the pending lock is taken, so the note callback does not run under a spin lock.
    releaseAllNotes();

    {
        const juce::SpinLock::ScopedLockType pending (pendingLock);
        states.setActive (index);
        pendingPattern = nullptr;
        pendingReady = false;
    }

    position = 0.0;
    cycleIndex = 0;
    // Without this, a return to beat 0 could find that beat's allowance already partly spent.
    resetBeatBudget();
}

int LiveCode::addState()
{
    const ScopedGraphLock sl (*this);
    const juce::SpinLock::ScopedLockType pending (pendingLock);
    return states.add();
}

int LiveCode::duplicateState (int index)
{
    const ScopedGraphLock sl (*this);
    const juce::SpinLock::ScopedLockType pending (pendingLock);
    return states.duplicate (index); // the copy shares the compiled tree
}

void LiveCode::removeState (int index)
{
    const ScopedGraphLock sl (*this);
    const juce::SpinLock::ScopedLockType pending (pendingLock);
    // Read before the removal, while the index still refers to the old numbering.
    const auto active = states.getActiveIndex();

    if (! states.remove (index))
        return;

    if (index < active)
    {
        // With state 3 active, removing state 1 moves it to slot 2. A waiting edit stays, because
        // it still belongs to the active state.
        states.setActive (active - 1); // the same state, one slot down
    }
    else if (index == active)
    {
        // An edit compiled for the removed state must not reach its successor.
        pendingPattern = nullptr;
        pendingReady = false;
    }
}

} // namespace kalvo
