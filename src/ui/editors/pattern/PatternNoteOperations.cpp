/*
 * Edits the notes or loop of a pattern's active state, or replaces the notes with a random melody.
 * The note edits hand a small change function to one shared helper, which applies it to each note
 * under the graph lock; edits with a further step, such as sorting, hold the lock across both. The
 * melody is built in a local list and swapped in at the end. Its randomness comes from the
 * caller's generator alone, so adding, removing or reordering draws changes what a given seed
 * produces.
 */
#include "ui/editors/pattern/PatternNoteOperations.h"

#include "composition/patterns/Pattern.h"
#include "composition/theory/MusicTheory.h"

#include <cmath>

namespace kalvo
{

namespace
{
template <typename Value>
struct Weighted
{
    Value value;
    double weight;
};

const Weighted<const char*> scaleWeights[] = { { "Minor", 25 },    { "Pentatonic Minor", 20 },
                                               { "Dorian", 15 },   { "Blues", 15 },
                                               { "Major", 10 },    { "Phrygian", 10 },
                                               { "Mixolydian", 5 } };
const Weighted<int> degreeWeights[] = { { 0, 3.0 }, { 1, 1.0 }, { 2, 2.0 }, { 3, 1.5 },
                                        { 4, 2.5 }, { 5, 1.0 }, { 6, 0.8 } };
const Weighted<int> octaveWeights[] = { { 0, 60 }, { 1, 25 }, { -1, 10 }, { 2, 5 } };
const Weighted<double> durationWeights[] = { { 1.0, 40 }, { 0.5, 30 }, { 2.0, 20 }, { 3.0, 10 } };

double uniform (std::mt19937_64& random) { return std::uniform_real_distribution<double> (0.0, 1.0) (random); }

/** The first entry whose running weight reaches u times the total; the last when none does. */
template <typename Value>
Value pickWeighted (const Weighted<Value>* entries, size_t count, std::mt19937_64& random)
{
    double total = 0.0;
    for (size_t i = 0; i < count; ++i)
        total += entries[i].weight;

    // The octave weights total 100, so a draw of 0.7 gives a target of 70: the running sum reaches
    // 60, then 85, and the second entry, 1, is picked.
    const auto target = uniform (random) * total;
    double running = 0.0;

    for (size_t i = 0; i < count; ++i)
    {
        running += entries[i].weight;
        if (running >= target)
            return entries[i].value;
    }

    // The fallback needs at least one entry, so count must not be 0.
    return entries[count - 1].value;
}

template <typename Change>
void rewriteNotes (Pattern& pattern, Change change)
{
    const CompositionNode::ScopedGraphLock sl (pattern);
    auto& state = pattern.getActiveStateData();

    for (auto& note : state.notes.edit())
        change (note, state);
}
} // namespace

void PatternNoteOperations::transpose (Pattern& pattern, int semitones)
{
    // Clamping loses the distance: pitch 120 moved up 12 becomes 127, and moved down 12 again it
    // lands on 115.
    rewriteNotes (pattern,
                  [semitones] (Note& n, const PatternState&) { n.pitch = juce::jlimit (0, 127, n.pitch + semitones); });
}

void PatternNoteOperations::reverse (Pattern& pattern)
{
    // rewriteNotes takes the same lock again, so this relies on the lock being re-entrant. The
    // outer one keeps other threads from seeing mirrored but unsorted notes.
    const CompositionNode::ScopedGraphLock sl (pattern);
    // The old end becomes the new start: in 4 beats, a note at 0.5 lasting 1 moves to 2.5.
    rewriteNotes (pattern,
                  [] (Note& n, const PatternState& s) { n.start = std::max (0.0, s.length - n.start - n.duration); });
    pattern.sortNotes();
}

void PatternNoteOperations::stretch (Pattern& pattern)
{
    const CompositionNode::ScopedGraphLock sl (pattern);
    rewriteNotes (pattern,
                  [] (Note& n, const PatternState&)
                  {
                      // Doubling keeps the notes in order, so no sort follows.
                      n.start *= 2.0;
                      n.duration *= 2.0;
                  });
    pattern.setLength (2.0 * pattern.getActiveStateData().length);
}

void PatternNoteOperations::quantize (Pattern& pattern)
{
    const CompositionNode::ScopedGraphLock sl (pattern);
    // A start of 1.3 becomes 5.2, rounds to 5 and lands on 1.25; durations are left as they are.
    rewriteNotes (pattern, [] (Note& n, const PatternState&) { n.start = std::round (n.start * 4.0) / 4.0; });
    pattern.sortNotes();
}

void PatternNoteOperations::resetLoop (Pattern& pattern)
{
    const CompositionNode::ScopedGraphLock sl (pattern);
    auto& state = pattern.getActiveStateData();
    state.loopStart = std::min (0.0, state.length);
    state.loopEnd = -1.0;
}

void PatternNoteOperations::randomMelody (Pattern& pattern, std::mt19937_64& random, const Key& key)
{
    juce::String scaleName = key.scaleName;
    auto root = key.root;

    if (scaleName.isEmpty())
    {
        // Without a scale name the caller's root is ignored too, and both are drawn.
        scaleName = pickWeighted (scaleWeights, std::size (scaleWeights), random);
        root = std::uniform_int_distribution<int> (0, 11) (random);
    }

    const auto& scale = MusicTheory::findScale (scaleName);
    const auto step = uniform (random) < 0.5 ? 0.5 : 0.25;
    // The chance of a note on each step, between 0.5 and 0.85, fixed for the whole melody.
    const auto density = 0.5 + 0.35 * uniform (random);
    // A five-note scale uses only the first five weights, so no degree beyond the scale is drawn.
    const auto degrees = std::min (std::size (degreeWeights), scale.intervals.size());
    const auto length = pattern.getActiveStateData().length;
    std::vector<Note> notes;

    // Four beats in steps of 0.5 give eight starts, 0 to 3.5; a length of 0 gives an empty melody.
    for (int j = 0; j < length / step; ++j)
    {
        const auto t = j * step;

        if (uniform (random) > density)
            continue;

        const auto degree = pickWeighted (degreeWeights, degrees, random);
        const auto octave = 5 + pickWeighted (octaveWeights, std::size (octaveWeights), random);

        Note note;
        note.start = t;
        note.pitch = juce::jlimit (0, 127, scale.degreeToPitch (degree, root, octave));
        // Off the beat this ends between 0.57 and 0.93; whole beats gain 0.15, and what passes 1
        // is clamped.
        auto velocity = 0.65 + 0.2 * uniform (random);
        if (std::fmod (t, 1.0) < 0.001)
            velocity += 0.15;
        velocity += 0.16 * uniform (random) - 0.08;
        note.velocity = (float) juce::jlimit (0.0, 1.0, velocity);
        const auto multiplier = pickWeighted (durationWeights, std::size (durationWeights), random);
        // Cut at the pattern's end: at 3.5 of 4 beats with a step of 0.5, a multiplier of 3 asks
        // for 1.5 and gets 0.5. The floor of a quarter step wins when less than that is left.
        note.duration = std::max (step * 0.25, std::min (length - t, multiplier * step));
        note.channel = 1;
        notes.push_back (note);
    }

    const CompositionNode::ScopedGraphLock sl (pattern);
    pattern.clearNotes();
    pattern.addNotes (notes);
}

} // namespace kalvo
