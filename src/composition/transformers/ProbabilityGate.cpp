/*
 * Turns each note-on into one chance decision: transform compares a random draw with the
 * probability and drops the event when it loses. The probability is kept as a member and as a node
 * parameter, which setProbability writes together. Playback reads it with modulation, while the
 * status text and the saved state use the plain stored value.
 */
#include "composition/transformers/ProbabilityGate.h"

namespace kalvo
{

ProbabilityGate::ProbabilityGate() : Transformer ("Probability Gate")
{
    probabilityParameter = addParameter ("probability", "Probability", 0.0f, 1.0f, 0.5f);
}

void ProbabilityGate::setProbability (float newProbability)
{
    const ScopedGraphLock lock (*this);
    storeValue (probabilityParameter, probability, juce::jlimit (0.0f, 1.0f, newProbability));
}

float ProbabilityGate::getProbability() const { return storedValue (probabilityParameter, probability); }

bool ProbabilityGate::transform (NoteEvent& event)
{
    // No record of dropped note-ons is kept here, so the note-off of a dropped note goes out as
    // well.
    if (! event.isNoteOn)
        return true;

    // Every note-on draws once, so the draws stay aligned whatever the probability.
    const float draw = nextRandomFloat();
    // The comparison is strict, so a draw equal to the probability drops the note: at 0.5 a draw
    // of 0.49 passes and 0.5 does not, and at 0 even a draw of 0 is dropped.
    return effectiveValue (probabilityParameter, probability) > draw;
}

juce::String ProbabilityGate::getStatusText() const
{
    return juce::String (juce::roundToInt (getProbability() * 100.0f)) + "%";
}

juce::ValueTree ProbabilityGate::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("probability", (double) getProbability(), nullptr);
    return tree;
}

void ProbabilityGate::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    // The setter clamps the loaded value and takes the graph lock again inside this one, so the
    // lock has to be re-entrant.
    setProbability ((float) (double) state.getProperty ("probability", 0.5));
}

} // namespace kalvo
