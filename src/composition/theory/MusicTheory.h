#pragma once

#include "composition/nodes/RandomDraws.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <vector>

/** Kalvo's built-in music tables and the pitch and rhythm operations built on them.

    Every table is built on first use (safe when several threads ask first at
    once) and is read-only afterwards, so any thread may query it. All
    operations are free functions or const members of the records; none keeps
    state between calls.
*/
namespace kalvo::MusicTheory
{

//==============================================================================
// Scales and chords

/** A named scale: semitone intervals above its root, ascending, from 0, all below 12. */
struct Scale
{
    juce::String name;
    juce::String category;
    std::vector<int> intervals;

    /** root + 12 * octave + the interval of degree; degrees outside 0..n-1 move by
        octaves (degree -1 is the top step one octave down). The root is added as
        given, so pass a MIDI pitch, or a pitch class with an octave. No clamping. */
    int degreeToPitch (int degree, int root, int octave) const;

    /** The degree index of the pitch's pitch class above root, or -1 when it is not in the scale. */
    int degreeOf (int pitch, int root) const;

    /** The nearest scale tone to pitch (the lower one on a tie); a pitch already in
        the scale is returned unchanged. A pitch inside the MIDI range 0..127 snaps
        to a tone inside it. */
    int snapPitch (int pitch, int root) const;
};

/** A chord as semitones above its root, in voicing order; intervals may exceed 12. */
struct Chord
{
    juce::String name;
    std::vector<int> intervals;
};

/** One category of the scale table with the names of its scales in table order. */
struct ScaleCategory
{
    juce::String name;
    juce::StringArray names;
};

/** The scale of exactly that name (case-sensitive), else "Major". */
const Scale& findScale (const juce::String& name);

/** All 35 scale names in code-point order. */
juce::StringArray getScaleNames();

/** The seven categories in their fixed order, each with its scales' names in code-point order. */
std::vector<ScaleCategory> getScaleCategories();

/** The root, third or fifth of the triad on chordRoot nearest to target within
    minPitch..maxPitch (the root first on a tie); the third is minor when the scale
    has a minor third and no major third. target itself when no tone lies in range. */
int chordToneNear (int target, int chordRoot, const Scale& scale, int minPitch, int maxPitch);

/** The chord's pitches on root. Without previous pitches each tone is folded into
    minPitch..maxPitch and the result keeps chord order; with previous pitches each
    tone takes the octave nearest to any of them and the result is sorted. */
std::vector<int> buildChordPitches (const std::vector<int>& previous, int root, const Chord& chord, int minPitch,
                                    int maxPitch);

//==============================================================================
// Rhythms

/** Onset positions with per-onset chance and accent over a cycle of length.
    The style table is in beats, generated patterns in steps (step i at position i). */
struct RhythmPattern
{
    juce::String name;
    std::vector<double> onsets;
    std::vector<float> probabilities;
    std::vector<float> accents;
    double length = 4.0;

    void addOnset (double position, float probability, float accent);
};

/** Step counts above this give an empty pattern: a corrupt saved node must not
    make the generators allocate gigabytes. */
constexpr int maxRhythmSteps = 65536;

/** The style of exactly that name, else "Straight Quarters". */
const RhythmPattern& findRhythmStyle (const juce::String& name);

/** Hits spread over steps by the bucket method (onsets at the end of each group),
    rotated left by rotation; empty when hits < 1, steps < 1 or hits > steps. */
RhythmPattern makeEuclideanRhythm (int hits, int steps, int rotation);

/** Every sounding step of the outer rhythm cut into innerSteps parts filled with the inner rhythm. */
RhythmPattern makeNestedEuclideanRhythm (int outerHits, int outerSteps, int innerHits, int innerSteps);

/** One run of onsets from step 0 whose chance and accent fall with i / steps; shape 0
    sounds about 72 % of the steps, shape 1 only step 0. */
RhythmPattern makeDensityCurveRhythm (int steps, float shape);

/** An L-system rhythm: the preset's axiom rewritten iterations times, 'A' and 'X'
    sounding, 'B' resting, read cyclically over steps. Unknown presets play "Binary". */
RhythmPattern makeFractalRhythm (const juce::String& preset, int iterations, int steps);

/** "Binary", "Fibonacci", "Cantor", "Koch", "Thue-Morse". */
juce::StringArray getFractalRhythmNames();

/** Weight of a position in a 4/4 bar: 1.0 downbeat, 0.8 beat 3, 0.6 beats 2 and 4,
    0.3 other eighths, 0.1 anything else. */
float metricWeight (double beat);

/** A generator giving full-range 64-bit outputs, such as a node's std::mt19937_64. */
template <typename Random>
concept Random64 = std::uniform_random_bit_generator<Random> && std::same_as<typename Random::result_type,
                                                                             std::uint64_t> && Random::min()
== 0 && Random::max() == std::numeric_limits<std::uint64_t>::max();

namespace detail
{
/** Polar method: pairs of uniforms in -1..1 until 0 < u^2 + v^2 < 1 with neither 0;
        unit maps one 64-bit output to 0..1. The second deviate of the pair is dropped. */
template <typename Real, typename Random, typename Unit>
Real normalDeviate (Random& random, Unit unit, Real standardDeviation)
{
    for (;;)
    {
        const Real u = unit (random()) * (Real) 2 - (Real) 1;
        const Real v = unit (random()) * (Real) 2 - (Real) 1;
        const Real s = u * u + v * v;

        if (s < (Real) 1 && u != (Real) 0 && v != (Real) 0)
            return u * std::sqrt ((Real) -2 * std::log (s) / s) * standardDeviation;
    }
}
}

/** base plus the magnitude of a normal deviate of standard deviation amount * 0.03 beats,
    so never earlier than base. Draws whole pairs of outputs from random, even for amount 0. */
template <Random64 Random>
double humanizeTiming (double base, float amount, Random& random)
{
    const double deviate = detail::normalDeviate<double> (random, RandomDraws::unitDouble, (double) amount * 0.03);
    return base + std::abs (deviate);
}

/** velocity plus a normal deviate of standard deviation amount * 0.1, clamped to 0..1.
    Draws whole pairs of outputs from random. */
template <Random64 Random>
float humanizeVelocity (float velocity, float amount, Random& random)
{
    const float deviate = detail::normalDeviate<float> (random, RandomDraws::unitFloat, amount * 0.1f);
    return juce::jlimit (0.0f, 1.0f, velocity + deviate);
}

//==============================================================================
// Harmony

/** Chords by scale degree (1..7) in playing order. */
struct ChordProgression
{
    juce::String name;
    std::vector<int> degrees;
};

/** A candidate next chord of the harmony walk with its relative weight. */
struct ChordTransition
{
    int degree = 1;
    float weight = 0.0f;
};

/** The eight progressions; the index is the template index that callers store. */
const std::vector<ChordProgression>& getChordProgressions();

/** The progression at index, or "I-IV-V-I" for an index outside the list. */
const ChordProgression& getChordProgression (int index);

/** The weighted next-chord candidates from degree in major or minor, in table order;
    a degree outside 1..7 gives the tonic-heavy row 1, 4, 5. */
std::vector<ChordTransition> chordTransitions (int degree, bool minorMode);

} // namespace kalvo::MusicTheory
