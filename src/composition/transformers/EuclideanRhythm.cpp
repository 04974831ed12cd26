/*
 * Spreads a number of hits as evenly as possible over a number of steps and replays the held note
 * on each hit. The setters and loadState change the shape and rebuild the pattern; transform only
 * records which note is held. advance adds up beats in phase and moves stepIndex one step at a
 * time, on rests as well as on hits. Pattern and position belong together: a rebuild has to leave
 * stepIndex inside the new pattern.
 */
#include "composition/transformers/EuclideanRhythm.h"

#include "base/SavedValues.h"

#include <cmath>

namespace kalvo
{

namespace
{
// A hit on a 0.5 beat step sounds for 0.4 beat, leaving a gap before the next step.
constexpr float hitDurationFactor = 0.8f;
}

EuclideanRhythm::EuclideanRhythm() : Transformer ("Euclidean Rhythm") { rebuildPattern(); }

std::vector<bool> EuclideanRhythm::makePattern (int numSteps, int numHits, int rotationSteps)
{
    if (numSteps <= 0)
        return {};
    if (numHits <= 0)
        return std::vector<bool> ((size_t) numSteps, false);
    // Also keeps the subtraction below positive; a negative count would turn into a huge size. A
    // pattern of equal steps needs no rotation, so returning early loses nothing.
    if (numHits >= numSteps)
        return std::vector<bool> ((size_t) numSteps, true);

    std::vector<std::vector<bool>> front ((size_t) numHits, std::vector<bool> { true });
    std::vector<std::vector<bool>> remainder ((size_t) (numSteps - numHits), std::vector<bool> { false });

    // Each pass appends remainder groups to front groups, and whatever finds no partner becomes
    // the new remainder. For 3 hits in 8 steps: 1 1 1 with five 0s, then 10 10 10 with 0 0, then
    // 100 100 with 10, which joins to 10010010.
    while (remainder.size() > 1)
    {
        const size_t paired = std::min (front.size(), remainder.size());
        std::vector<std::vector<bool>> unpaired;

        if (front.size() > paired)
            unpaired.assign (front.begin() + (std::ptrdiff_t) paired, front.end());
        else
            unpaired.assign (remainder.begin() + (std::ptrdiff_t) paired, remainder.end());

        // Cuts off the surplus front groups, so they must already have been copied to unpaired.
        front.resize (paired);
        for (size_t i = 0; i < paired; ++i)
            front[i].insert (front[i].end(), remainder[i].begin(), remainder[i].end());

        remainder = std::move (unpaired);
    }

    std::vector<bool> result;
    for (const auto* groups : { &front, &remainder })
        for (const auto& group : *groups)
            result.insert (result.end(), group.begin(), group.end());

    if (rotationSteps > 0)
    {
        const auto length = result.size();
        std::vector<bool> rotated (length);
        // Rotating 10010010 by 1 gives 00100101. The modulo lets a rotation beyond the length
        // wrap: 9 acts like 1 on eight steps.
        for (size_t i = 0; i < length; ++i)
            rotated[i] = result[(i + (size_t) rotationSteps) % length];
        result = std::move (rotated);
    }

    return result;
}

std::vector<bool> EuclideanRhythm::copyPattern() const
{
    const ScopedGraphLock lock (*this);
    return pattern;
}

std::int64_t EuclideanRhythm::getStepIndex() const
{
    const ScopedGraphLock lock (*this);
    return stepIndex;
}

void EuclideanRhythm::rebuildPattern()
{
    pattern = makePattern (steps, hits, rotation);
    // The position survives an edit unless it falls off the end: at step 6, a change to four steps
    // starts again at 0.
    if (stepIndex >= (std::int64_t) pattern.size())
        stepIndex = 0;
}

void EuclideanRhythm::setPatternShape (int numSteps, int numHits, int rotationSteps)
{
    const ScopedGraphLock lock (*this);
    // Steps are set first because the limits for hits and rotation depend on the new value.
    steps = juce::jlimit (0, maxSteps, numSteps);
    hits = juce::jlimit (0, steps, numHits);
    // With 0 steps the upper limit would be -1, below the lower one, hence the inner max.
    rotation = juce::jlimit (0, std::max (0, steps - 1), rotationSteps);
    rebuildPattern();
}

void EuclideanRhythm::setSteps (int numSteps)
{
    const ScopedGraphLock lock (*this);
    steps = juce::jlimit (0, maxSteps, numSteps);
    rebuildPattern();
}

void EuclideanRhythm::setHits (int numHits)
{
    const ScopedGraphLock lock (*this);
    hits = juce::jlimit (0, steps, numHits);
    rebuildPattern();
}

void EuclideanRhythm::setRotation (int rotationSteps)
{
    const ScopedGraphLock lock (*this);
    rotation = std::max (0, rotationSteps);
    rebuildPattern();
}

void EuclideanRhythm::setStepLength (double beats)
{
    const ScopedGraphLock lock (*this);
    stepLength = std::max (minStepLength, beats);
}

bool EuclideanRhythm::transform (NoteEvent& event)
{
    if (event.isNoteOn)
    {
        // One note is remembered at a time: a newer note-on replaces it, and a note-off of any
        // pitch ends the hold.
        heldNote = event.note;
        noteHeld = true;
    }
    else
    {
        noteHeld = false;
    }
    return false;
}

void EuclideanRhythm::advance (double beats)
{
    Transformer::advance (beats);

    // While no note is held, phase and stepIndex stand still, so the rhythm resumes where it
    // stopped. The check for an empty pattern also protects the index and the modulo below.
    if (pattern.empty() || ! enabled || ! noteHeld || stepLength <= 0.0)
        return;

    phase += beats;
    while (phase >= stepLength)
    {
        phase -= stepLength;

        if (pattern[(size_t) stepIndex])
        {
            NoteEvent on;
            // Takes over the whole held note; only its duration is replaced.
            on.note = heldNote;
            on.note.duration = stepLength * hitDurationFactor;
            on.dueBeat = dueBeatBeforeStepEnd (phase);
            emitEvent (on);
            scheduleEvent (makeNoteOff (on), on.note.duration);
        }

        stepIndex = (stepIndex + 1) % (std::int64_t) pattern.size();
    }
}

// The pattern stays, as it depends on the settings alone.
void EuclideanRhythm::reset()
{
    Transformer::reset();
    stepIndex = 0;
    phase = 0.0;
    noteHeld = false;
}

juce::String EuclideanRhythm::getStatusText() const
{
    auto text = juce::String (hits) + "/" + juce::String (steps);
    if (rotation != 0)
        text << " r" << rotation;
    return text;
}

juce::ValueTree EuclideanRhythm::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("steps", steps, nullptr);
    tree.setProperty ("hits", hits, nullptr);
    tree.setProperty ("rotation", rotation, nullptr);
    tree.setProperty ("stepLength", stepLength, nullptr);
    return tree;
}

void EuclideanRhythm::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    // A file may hold any number here; sizes past the editor's ranges would
    // allocate without bound, and a step length of 0 would never advance.
    steps = SavedValues::readInt (state, "steps", 8, 0, maxSteps);
    // Hits and rotation need no limits here: makePattern treats hits of 0 or less as all rests,
    // too many as all hits, and a negative rotation as none.
    hits = SavedValues::readInt (state, "hits", 3);
    rotation = SavedValues::readInt (state, "rotation", 0);
    stepLength = std::max (minStepLength, (double) state.getProperty ("stepLength", 0.5));
    // Catches infinity. NaN never gets this far, because std::max returns its first argument when
    // the comparison fails, giving 1/64.
    if (! std::isfinite (stepLength))
        stepLength = 0.5;
    rebuildPattern();
}

} // namespace kalvo
