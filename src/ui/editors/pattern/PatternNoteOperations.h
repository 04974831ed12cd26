#pragma once

#include <juce_core/juce_core.h>

#include <random>

namespace kalvo
{

class Pattern;

/** Whole-pattern edits of the active state, as the pattern editor's toolbar and
    Transform menu offer them. Rewrites of the note list hold the graph lock, so the
    clock thread never plays a half-changed state. Message thread. */
class PatternNoteOperations
{
public:
    /** Every pitch moved by the semitones, clamped to 0..127. */
    static void transpose (Pattern&, int semitones);
    /** Mirrors the notes in the length; a note reaching past the end starts at 0. */
    static void reverse (Pattern&);
    /** Doubles starts, durations and the length. */
    static void stretch (Pattern&);
    /** Starts to the nearest quarter beat (halfway away from zero). */
    static void quantize (Pattern&);
    /** The whole length loops again. */
    static void resetLoop (Pattern&);

    /** The key a random melody keeps to; an empty scale name: one drawn from the table. */
    struct Key
    {
        juce::String scaleName;
        int root = 0;
    };

    /** Replaces the notes with a melody drawn from the generator, in the key or a drawn one;
        length, loop and lanes stay. */
    static void randomMelody (Pattern&, std::mt19937_64& random, const Key& key);
};

} // namespace kalvo
