/*
 * Carries note events from input to output and makes sure that each note-off follows the path its
 * note-on took. receiveNoteEvent runs a kind's transform and records the result: output pitches
 * for kinds that remap pitch, otherwise whether the note was handled or bypassed. Everything
 * leaves through emitEvent, at once or after waiting in the pending list that advance works
 * through. Emitting can call back into the same node, so shared state is settled before events go
 * out. reset releases what still sounds and clears the records.
 */
#include "composition/transformers/Transformer.h"

#include "composition/nodes/NodeTreeIds.h"
#include "composition/nodes/NodeType.h"

#include <cmath>
#include <limits>

namespace kalvo
{

namespace
{
// Rounding in the beat arithmetic must not hold an event back for a whole step.
constexpr double dueToleranceBeats = 1.0e-9;
}

Transformer::Transformer (const juce::String& typeName)
    : CompositionNode (NodeType::transformer), transformerType (typeName)
{
    setName (typeName);
}

Transformer::~Transformer() = default;

const juce::StringArray& Transformer::getTransformerTypeNames()
{
    // The spelling has to agree with the names the kinds pass to the constructor, because that
    // string is what saveState writes as the type.
    static const juce::StringArray names {
        "Gate Length",      "Latch",        "MIDI Round Robin", "Note Delay",       "Probability Gate",
        "Set MIDI Channel", "Transpose",    "Arpeggiator",      "Chord Generator",  "Scale Quantizer",
        "Euclidean Rhythm", "Humanize",     "Note Filter",      "Random Transpose", "Strum",
        "Velocity Scaler",  "Markov Chain", "Style Learner"
    };
    return names;
}

void Transformer::setNoteEventCallback (NoteEventCallback newCallback)
{
    const ScopedGraphLock lock (*this);
    noteCallback = std::move (newCallback);
}

int Transformer::getActivityCount() const { return activityCount.load (std::memory_order_relaxed); }

void Transformer::receiveSecondaryEvent (const NoteEvent&) {}
juce::String Transformer::getStatusText() const { return {}; }
bool Transformer::remapsPitch() const { return false; }

//==============================================================================
void Transformer::emitEvent (const NoteEvent& event)
{
    // Recording happens here and not after transform, so that extra notes a kind emits from inside
    // its transform are captured too. Note-offs are never recorded.
    if (captureTarget != nullptr && event.isNoteOn)
        captureTarget->push_back (event.note.pitch);

    if (noteCallback)
        noteCallback (event);
}

void Transformer::scheduleEvent (const NoteEvent& event, double delayBeats)
{
    if (delayBeats <= 0.0)
    {
        emitEvent (event);
        return;
    }

    // Both clocks are set: the due beat is moved for events that have one, and the remaining beats
    // count down for those that do not.
    auto delayed = event;
    delayed.dueBeat += toMasterBeats (delayBeats); // NaN stays NaN
    pendingEvents.push_back ({ delayed, delayBeats });
}

NoteEvent Transformer::makeNoteOff (const NoteEvent& noteOn)
{
    auto off = noteOn;
    off.isNoteOn = false;
    return off;
}

void Transformer::emitPairedNoteOffs (const NoteEvent& noteOff, const std::vector<int>& pitches)
{
    for (int pitch : pitches)
    {
        auto off = noteOff;
        off.note.pitch = pitch;
        emitEvent (off);
    }
}

void Transformer::receiveNoteEvent (const NoteEvent& event)
{
    if (event.isNoteOn)
        countNoteOn();

    if (remapsPitch())
    {
        // Taken from the incoming event, since transform may change the pitch of the copy and the
        // note-off will arrive with the original one.
        const int key = SoundingNoteMap<std::vector<int>>::keyOf (event.note);

        if (event.isNoteOn)
        {
            // Each note-on keeps its own record, so a second note-on of the same
            // key cannot overwrite the pitches that the first one still sounds.
            std::vector<int> outputPitches;
            // The previous target is put back afterwards, because an emitted event may come round
            // to this node and start a recording of its own.
            auto* const previousTarget = std::exchange (captureTarget, &outputPitches);

            if (enabled)
            {
                auto copy = event;
                if (transform (copy))
                    emitEvent (copy);
            }
            else
            {
                // A bypassed note-on is recorded as well, with its own pitch. Its note-off then
                // leaves at that pitch even if the node is enabled in between.
                emitEvent (event);
            }

            captureTarget = previousTarget;
            // If key 60 sent out 60, 64 and 67, these three form one record, and the single
            // note-off for 60 later becomes three.
            if (! outputPitches.empty())
                notePairs.push (key, std::move (outputPitches));
            else
                noteHandled.push (key, true); // dropped by transform: its note-off is transformed too
            return;
        }

        // Found pitches are released without calling transform, so a changed setting cannot alter
        // them. Without a record the note-off takes the ordinary path below.
        if (auto pitches = notePairs.take (key))
        {
            emitPairedNoteOffs (event, *pitches);
            return;
        }
    }

    if (handlesEvent (event))
    {
        auto copy = event;
        if (transform (copy))
            emitEvent (copy);
    }
    else
    {
        emitEvent (event);
    }
}

bool Transformer::handlesEvent (const NoteEvent& event)
{
    const int key = SoundingNoteMap<bool>::keyOf (event.note);

    if (event.isNoteOn)
    {
        // The switch is atomic and read once, so the remembered value and the returned one cannot
        // differ.
        const bool handled = enabled;
        noteHandled.push (key, handled);
        return handled;
    }

    // A note-off whose note-on is unknown follows the switch as it stands now.
    return noteHandled.take (key).value_or (enabled);
}

//==============================================================================
void Transformer::advance (double beats)
{
    if (! pendingEvents.empty())
    {
        // If an emitted event leads to another advance of this node, the inner call uses its own
        // list; clearing dueList would pull it away from the outer loop.
        std::vector<NoteEvent> nestedDue;
        auto& due = releasing ? nestedDue : dueList;
        due.clear();

        // Driven by the clock, an event with a due beat leaves in the step it falls due in.
        const auto stepEnd = dueBeatBeforeStepEnd (0.0);
        // Events still waiting are moved to the front in their old order and the rest is cut off.
        // Nothing is emitted until that is done, because an emitted event may add to pendingEvents
        // and invalidate the iterators.
        auto kept = pendingEvents.begin();
        for (auto& pending : pendingEvents)
        {
            pending.remainingBeats -= beats;
            // The due beat decides when the event has one and the step end is finite; in all other
            // cases the countdown does.
            const bool isDue = pending.event.hasDueBeat() && std::isfinite (stepEnd)
                                   ? pending.event.dueBeat <= stepEnd + dueToleranceBeats
                                   : pending.remainingBeats <= 0.0;
            if (isDue)
                due.push_back (pending.event);
            else
                *kept++ = std::move (pending);
        }
        pendingEvents.erase (kept, pendingEvents.end());

        // The old value is restored afterwards, so a nested call does not clear the flag while the
        // outer one is still emitting.
        const bool wasReleasing = std::exchange (releasing, true);
        for (size_t i = 0; i < due.size(); ++i)
            emitEvent (due[i]);
        releasing = wasReleasing;
    }

    if (frozen)
    {
        freezeBeatAccumulator += beats;
        // A loop length of 0 or less never reseeds and never reaches fmod, where a zero divisor
        // would give NaN.
        if (freezeBeatAccumulator >= freezeLoopBeats && freezeLoopBeats > 0.0)
        {
            // The overshoot is kept so the loop does not drift: 4.15 beats with a loop of 4 leaves
            // 0.15. A step that spans several loops reseeds once.
            freezeBeatAccumulator = std::fmod (freezeBeatAccumulator, freezeLoopBeats);
            beginRandomCycle();
        }
    }
}

void Transformer::reset()
{
    // Remapped notes that still sound are released at their output pitches:
    // their note-offs may never come through here again once the source resets.
    std::vector<NoteEvent> noteOffs;
    // Makes one note-off per output pitch, on the channel the original note-on came in with, which
    // is read back from the key.
    notePairs.forEach (
        [&] (int key, const std::vector<int>& pitches)
        {
            for (int pitch : pitches)
            {
                NoteEvent off; // due at once
                off.isNoteOn = false;
                off.note.channel = SoundingNoteMap<std::vector<int>>::channelOfKey (key);
                off.note.pitch = pitch;
                noteOffs.push_back (off);
            }
        });
    notePairs.clear();
    noteHandled.clear();

    // Held note-offs go out now, not at the beat they were meant for.
    for (auto& pending : pendingEvents)
        if (! pending.event.isNoteOn)
        {
            noteOffs.push_back (pending.event);
            noteOffs.back().dueBeat = std::numeric_limits<double>::quiet_NaN();
        }
    // Pending note-ons vanish here. All records are empty before the first note-off is emitted, so
    // an event that comes back to this node meets its cleared state.
    pendingEvents.clear();

    for (const auto& off : noteOffs)
        emitEvent (off);
}

//==============================================================================
juce::ValueTree Transformer::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = CompositionNode::saveState();
    tree.setProperty (NodeTreeIds::transformerType, transformerType, nullptr);
    tree.setProperty ("enabled", enabled.load(), nullptr);
    return tree;
}

void Transformer::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    CompositionNode::loadState (state);
    // A state without this property loads as enabled.
    enabled = (bool) state.getProperty ("enabled", true);
}

//==============================================================================
size_t Transformer::chooseWeighted (const std::vector<float>& weights)
{
    if (weights.empty())
        return 0;

    float total = 0.0f;
    for (auto w : weights)
        total += w;

    const float u = (float) (rng() >> 40) * (1.0f / 16777216.0f) * total;
    // With weights 1 and 3 the total is 4: u = 0.5 picks index 0, u = 2.5 picks index 1. The last
    // index is returned if no running sum reaches u, as happens with a NaN weight.
    float running = 0.0f;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        running += weights[i];
        if (running >= u)
            return i;
    }
    return weights.size() - 1;
}

juce::String Transformer::formatTrimmed (double value)
{
    auto text = juce::String (value, 3);
    // Zeros go first, then the point: "0.250" becomes "0.25", and "2.000" becomes "2." and then
    // "2". The test for a point keeps the zeros of a whole number such as "100".
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

} // namespace kalvo
