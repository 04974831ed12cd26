/*
 * Shifts handled notes later by a random delay and varies note-on velocity. receiveNoteEvent draws
 * one delay per note-on and stores it in delayOfNote under the note's key, where the matching
 * note-off takes it out again. Since delays are never negative, notes can only move later, not
 * earlier.
 */
#include "composition/transformers/Humanize.h"

namespace kalvo
{

namespace
{
constexpr double maxDelayBeats = 0.1;
constexpr float maxVelocityChange = 0.2f;
// Keeps a softened note-on above velocity zero, which MIDI reads as a note-off.
constexpr float minVelocity = 0.01f;
}

Humanize::Humanize() : Transformer ("Humanize")
{
    timingParameter = addParameter ("timing", "Timing", 0.0f, 1.0f, 0.1f);
    velocityParameter = addParameter ("velocity", "Velocity", 0.0f, 1.0f, 0.1f);
}

void Humanize::setTimingAmount (float amount)
{
    const ScopedGraphLock lock (*this);
    storeValue (timingParameter, timingAmount, juce::jlimit (0.0f, 1.0f, amount));
}

void Humanize::setVelocityAmount (float amount)
{
    const ScopedGraphLock lock (*this);
    storeValue (velocityParameter, velocityAmount, juce::jlimit (0.0f, 1.0f, amount));
}

float Humanize::getTimingAmount() const { return storedValue (timingParameter, timingAmount); }
float Humanize::getVelocityAmount() const { return storedValue (velocityParameter, velocityAmount); }

bool Humanize::transform (NoteEvent& event)
{
    if (! event.isNoteOn)
        return true;

    const float r = nextRandomFloat();
    // Maps r from 0..1 to -1..1 before scaling. At amount 0.1 the change is at most 0.02 either
    // way, so 0.5 ends up between 0.48 and 0.52.
    event.note.velocity =
        juce::jlimit (minVelocity, 1.0f,
                      event.note.velocity
                          + (2.0f * r - 1.0f) * effectiveValue (velocityParameter, velocityAmount) * maxVelocityChange);
    return true;
}

void Humanize::receiveNoteEvent (const NoteEvent& event)
{
    if (event.isNoteOn)
        countNoteOn();

    if (! handlesEvent (event))
    {
        emitEvent (event);
        return;
    }

    const int key = SoundingNoteMap<double>::keyOf (event.note);

    if (event.isNoteOn)
    {
        auto copy = event;
        transform (copy);
        // Drawn after the velocity's random number; swapping the two draws would change the result
        // for a given random sequence. At timing 0.1 the delay is at most 0.01 beats.
        const double delay = nextRandomDouble() * effectiveValue (timingParameter, timingAmount) * maxDelayBeats;
        copy.note.timingOffset = delay;
        delayOfNote.push (key, delay);
        scheduleEvent (copy, delay);
        return;
    }

    // A note-off with no recorded delay, such as one arriving after a reset, is scheduled with
    // none.
    scheduleEvent (event, delayOfNote.take (key).value_or (0.0));
}

void Humanize::reset()
{
    Transformer::reset();
    delayOfNote.clear();
}

juce::String Humanize::getStatusText() const
{
    return "T " + juce::String (getTimingAmount(), 2) + "  V " + juce::String (getVelocityAmount(), 2);
}

juce::ValueTree Humanize::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("timingAmount", (double) getTimingAmount(), nullptr);
    tree.setProperty ("velocityAmount", (double) getVelocityAmount(), nullptr);
    return tree;
}

void Humanize::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    // The setters clamp the saved values. They take the graph lock again while it is held here, so
    // it has to be re-entrant.
    setTimingAmount ((float) (double) state.getProperty ("timingAmount", 0.1));
    setVelocityAmount ((float) (double) state.getProperty ("velocityAmount", 0.1));
}

} // namespace kalvo
