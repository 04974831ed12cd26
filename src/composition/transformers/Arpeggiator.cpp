/*
 * Turns held notes into a stepped sequence of single notes. Incoming events only update the list
 * of held pitches, from which the sequence is rebuilt; advance then counts beats in phase and
 * plays one entry for each full step. A change to the held notes, the pattern or the octave range
 * has to be followed by rebuildSequence, which also keeps stepIndex inside the new sequence.
 * Setters and state methods take the graph lock, while transform and advance take none themselves.
 */
#include "composition/transformers/Arpeggiator.h"

#include "base/SavedValues.h"

#include <algorithm>

namespace kalvo
{

namespace
{
constexpr double minRate = 0.0625, maxRate = 2.0;
constexpr float maxSavedGateLength = 1.0e6f; // steps
constexpr float stepVelocity = 0.8f;
}

Arpeggiator::Arpeggiator() : Transformer ("Arpeggiator")
{
    rateParameter = addParameter ("rate", "Rate", (float) minRate, (float) maxRate, 0.25f);
}

void Arpeggiator::setPattern (int newPattern)
{
    const ScopedGraphLock lock (*this);
    pattern = newPattern;
    rebuildSequence();
}

void Arpeggiator::setRate (double beatsPerStep)
{
    const ScopedGraphLock lock (*this);
    storeValue (rateParameter, rate, std::max (minRate, beatsPerStep));
}

void Arpeggiator::setOctaveRange (int octaves)
{
    const ScopedGraphLock lock (*this);
    octaveRange = juce::jlimit (0, maxOctaveRange, octaves);
    rebuildSequence();
}

void Arpeggiator::setGateLength (float fractionOfStep)
{
    const ScopedGraphLock lock (*this);
    gateLength = fractionOfStep;
}

double Arpeggiator::getRate() const { return storedValue (rateParameter, rate); }

std::vector<int> Arpeggiator::copySequence() const
{
    const ScopedGraphLock lock (*this);
    return sequence;
}

std::int64_t Arpeggiator::getStepIndex() const
{
    const ScopedGraphLock lock (*this);
    return stepIndex;
}

void Arpeggiator::rebuildSequence()
{
    sequence.clear();
    // stepIndex is left alone here, so the next held notes continue from the old position if it
    // still fits.
    if (heldNotes.empty())
        return;

    auto ordered = heldNotes;
    if (pattern == up || pattern == upDown)
        std::sort (ordered.begin(), ordered.end());
    else if (pattern == down || pattern == downUp)
        std::sort (ordered.begin(), ordered.end(), std::greater<>());

    // Octaves always stack upwards, even for descending patterns: 60 and 64 played down over two
    // octaves give 64, 60, 76, 72.
    for (int octave = 0; octave < octaveRange; ++octave)
        for (int pitch : ordered)
            sequence.push_back (pitch + 12 * octave);

    // Appends the way back without repeating either end: 60, 64, 67 becomes 60, 64, 67, 64. Below
    // three entries nothing lies between the ends, and size() - 2 could wrap around.
    if ((pattern == upDown || pattern == downUp) && sequence.size() >= 3)
        for (size_t i = sequence.size() - 2; i >= 1; --i)
            sequence.push_back (sequence[i]);

    if (stepIndex >= (std::int64_t) sequence.size())
        stepIndex = 0;
}

bool Arpeggiator::transform (NoteEvent& event)
{
    const int pitch = event.note.pitch;

    if (event.isNoteOn)
    {
        // A repeated note-on changes nothing, so one note-off is enough to remove the pitch.
        if (std::find (heldNotes.begin(), heldNotes.end(), pitch) != heldNotes.end())
            return false;
        heldNotes.push_back (pitch);
    }
    else
    {
        heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), pitch), heldNotes.end());
    }

    rebuildSequence();
    return false;
}

// Needs a non-empty sequence, which advance checks before each call.
void Arpeggiator::playStep (double stepRate, double dueBeat)
{
    int pitch = 0;
    if (pattern == randomOrder)
    {
        pitch = sequence[(size_t) nextRandomIndex (sequence.size())];
    }
    else
    {
        pitch = sequence[(size_t) stepIndex];
        stepIndex = (stepIndex + 1) % (std::int64_t) sequence.size();
    }

    // The position has already moved on, so a pitch beyond the MIDI range becomes a rest: 120 in
    // the second octave is 132 and stays silent for its step.
    if (pitch < 0 || pitch > 127)
        return;

    NoteEvent on;
    on.note.start = 0.0;
    // In beats: a gate of 0.8 at a rate of 0.25 sounds for 0.2 beat.
    on.note.duration = gateLength * stepRate;
    on.note.pitch = pitch;
    on.note.velocity = stepVelocity;
    on.note.channel = 1;
    on.dueBeat = dueBeat;
    emitEvent (on);
    scheduleEvent (makeNoteOff (on), on.note.duration);
}

void Arpeggiator::advance (double beats)
{
    Transformer::advance (beats);

    if (sequence.empty() || ! enabled)
        return;

    // The lower limit is applied again because the loop subtracts this value from phase and would
    // never end with 0.
    const double stepRate = std::max (minRate, effectiveValue (rateParameter, rate));
    phase += beats;
    while (phase >= stepRate && ! sequence.empty())
    {
        // What remains in phase is the time since this step fell due. With a rate of 0.25, a phase
        // of 0.1 and 0.5 beats added, two steps play, 0.35 and 0.1 beat before the end.
        phase -= stepRate;
        playStep (stepRate, dueBeatBeforeStepEnd (phase));
    }
}

void Arpeggiator::reset()
{
    Transformer::reset();
    heldNotes.clear();
    sequence.clear();
    stepIndex = 0;
    phase = 0.0;
}

juce::String Arpeggiator::getStatusText() const
{
    static const char* const names[] { "Up", "Down", "Up/Dn", "Dn/Up", "Rnd", "Order" };
    // The labels follow the order of Pattern. The limit is needed because pattern is stored
    // unchecked; 9 shows "Order", which is also how it plays.
    auto text = juce::String (names[juce::jlimit (0, 5, pattern)]) + " " + formatTrimmed (getRate());
    if (octaveRange > 1)
        text << juce::String (juce::CharPointer_UTF8 (" \xc3\x97")) << octaveRange;
    return text;
}

juce::ValueTree Arpeggiator::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("pattern", pattern, nullptr);
    tree.setProperty ("rate", getRate(), nullptr);
    tree.setProperty ("octaveRange", octaveRange, nullptr);
    tree.setProperty ("gateLength", (double) gateLength, nullptr);
    return tree;
}

void Arpeggiator::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    pattern = SavedValues::readInt (state, "pattern", (int) up);
    setRate (state.getProperty ("rate", 0.25));
    octaveRange = SavedValues::readInt (state, "octaveRange", 1, 0, maxOctaveRange);
    // Taken as saved, except what a damaged file makes unplayable.
    gateLength = SavedValues::readFloat (state, "gateLength", 0.8f, -maxSavedGateLength, maxSavedGateLength);
    // Comes last, since it reads the pattern and the octave range loaded above.
    rebuildSequence();
}

} // namespace kalvo
