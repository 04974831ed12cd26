/*
 * Builds onset patterns from two sources: a fixed table of named styles measured in beats, and
 * generators that place onsets on numbered steps. Both fill the parallel vectors of a
 * RhythmPattern, where one index describes one onset. The style table is built once and handed out
 * by reference; the generators return a new pattern per call and leave it without onsets when the
 * step count is too large. The fractal generator first grows a string by rewriting, then reads it
 * as steps. metricWeight stands apart and rates a single beat position.
 */
#include "composition/theory/MusicTheory.h"

#include <map>
#include <string>

namespace kalvo::MusicTheory
{

namespace
{
using StyleTable = std::map<juce::String, RhythmPattern>;

RhythmPattern makeStyle (const char* name, double length, std::vector<double> onsets, std::vector<float> probabilities,
                         std::vector<float> accents)
{
    // The three lists must have equal length, since an onset's chance and accent are found by its
    // index. The braces below follow the member order of RhythmPattern, where length comes last.
    jassert (onsets.size() == probabilities.size() && onsets.size() == accents.size());
    return { name, std::move (onsets), std::move (probabilities), std::move (accents), length };
}

RhythmPattern makeSixteenthsStyle()
{
    constexpr int sixteenthsPerBar = 16;
    RhythmPattern style;
    style.name = "Sixteenths";

    // Sixteen steps of 0.25 fill the default length of 4 beats. For example, i = 2 lands at 0.5
    // with chance 0.6 and accent 0.7, and i = 1 at 0.25 with 0.4 and 0.5.
    for (int i = 0; i < sixteenthsPerBar; ++i)
    {
        const bool onBeat = i % 4 == 0;
        const bool onEighth = i % 4 == 2;
        style.addOnset (i * 0.25, onBeat ? 1.0f : (onEighth ? 0.6f : 0.4f), onBeat ? 1.0f : (onEighth ? 0.7f : 0.5f));
    }

    return style;
}

StyleTable buildStyleTable()
{
    // Swung offbeats sit exactly 0.67 beats after the beat, not at two thirds.
    const RhythmPattern styles[] = {
        makeStyle ("Straight Quarters", 4.0, { 0, 1, 2, 3 }, { 1, 1, 1, 1 }, { 1.0f, 0.8f, 0.9f, 0.8f }),
        makeStyle ("Straight Eighths", 4.0, { 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5 },
                   { 1.0f, 0.7f, 1.0f, 0.7f, 1.0f, 0.7f, 1.0f, 0.7f },
                   { 1.0f, 0.6f, 0.8f, 0.6f, 0.9f, 0.6f, 0.8f, 0.6f }),
        makeSixteenthsStyle(),
        makeStyle ("Swung Eighths", 4.0, { 0, 0.67, 1, 1.67, 2, 2.67, 3, 3.67 },
                   { 1.0f, 0.8f, 1.0f, 0.8f, 1.0f, 0.8f, 1.0f, 0.8f },
                   { 1.0f, 0.7f, 0.9f, 0.7f, 0.9f, 0.7f, 0.9f, 0.7f }),
        makeStyle ("Funk", 4.0, { 0, 0.25, 0.75, 1, 1.5, 2, 2.25, 2.75, 3, 3.5 },
                   { 1.0f, 0.9f, 0.8f, 0.9f, 0.7f, 1.0f, 0.9f, 0.8f, 0.9f, 0.7f },
                   { 1.0f, 0.7f, 0.6f, 0.8f, 0.5f, 0.9f, 0.7f, 0.6f, 0.8f, 0.5f }),
        makeStyle ("Bossa Nova", 4.0, { 0, 1.5, 3, 3.5 }, { 1.0f, 0.9f, 1.0f, 0.9f }, { 1.0f, 0.8f, 0.9f, 0.7f }),
        makeStyle ("Clave 3-2", 8.0, { 0, 1.5, 2.5, 4, 5 }, { 1, 1, 1, 1, 1 }, { 1.0f, 0.9f, 0.9f, 0.9f, 0.8f }),
        makeStyle ("Clave 2-3", 8.0, { 0, 1, 4, 5.5, 6.5 }, { 1, 1, 1, 1, 1 }, { 1.0f, 0.8f, 0.9f, 0.9f, 0.8f }),
    };

    StyleTable table;

    for (const auto& style : styles)
        table.emplace (style.name, style);

    return table;
}

const StyleTable& styleTable()
{
    // Never changed after this, so references to its patterns stay valid for callers of
    // findRhythmStyle.
    static const StyleTable table = buildStyleTable();
    return table;
}

float stepAccent (int step) noexcept { return step == 0 ? 1.0f : 0.8f; }

struct LSystem
{
    char axiom;
    std::map<char, std::string> rules;
};

LSystem lSystemFor (const juce::String& preset)
{
    // Names match exactly, including case. "Binary" has no branch of its own and takes the final
    // return, which grows X, XA, XABX, XABXABXA.
    if (preset == "Fibonacci")
        return { 'A', { { 'A', "AB" }, { 'B', "A" } } };
    if (preset == "Cantor")
        return { 'A', { { 'A', "ABA" }, { 'B', "BBB" } } };
    if (preset == "Koch")
        return { 'A', { { 'A', "ABBA" }, { 'B', "BB" } } };
    if (preset == "Thue-Morse")
        return { 'A', { { 'A', "AB" }, { 'B', "BA" } } };

    return { 'X', { { 'X', "XA" }, { 'A', "BX" }, { 'B', "AB" } } };
}

std::string rewrite (const std::string& text, const LSystem& system)
{
    std::string next;
    // The longest rule, "ABBA", yields four characters per symbol, so the string never has to
    // reallocate while it grows.
    next.reserve (text.size() * 4);

    for (const char c : text)
    {
        if (const auto rule = system.rules.find (c); rule != system.rules.end())
            next += rule->second;
        else
            next += c;
    }

    return next;
}
}

//==============================================================================
void RhythmPattern::addOnset (double position, float probability, float accent)
{
    onsets.push_back (position);
    probabilities.push_back (probability);
    accents.push_back (accent);
}

const RhythmPattern& findRhythmStyle (const juce::String& name)
{
    const auto& table = styleTable();

    if (const auto found = table.find (name); found != table.end())
        return found->second;

    // The lookup throws if the key is missing, so the table must keep an entry of exactly this
    // name.
    static const auto& straightQuarters = table.at ("Straight Quarters");
    return straightQuarters;
}

RhythmPattern makeEuclideanRhythm (int hits, int steps, int rotation)
{
    RhythmPattern pattern;
    pattern.name = juce::String::formatted ("Euclidean %d/%d", hits, steps);
    pattern.length = steps;

    // Name and length are already set, so a rejected request still carries both and merely has no
    // onsets.
    if (hits < 1 || steps < 1 || hits > steps || steps > maxRhythmSteps)
        return pattern;

    // Bucket method: the bucket overflows on the last cell of each group.
    std::vector<bool> row ((size_t) steps, false);
    int bucket = 0;

    for (int k = 0; k < steps; ++k)
    {
        // For 3 hits in 8 steps the bucket reaches 9, 10 and 8 at k = 2, 5 and 7, which become the
        // onsets. Because hits never exceeds steps, a single subtraction always brings the bucket
        // back below steps.
        bucket += hits;

        if (bucket >= steps)
        {
            row[(size_t) k] = true;
            bucket -= steps;
        }
    }

    // The remainder of a negative rotation is negative in C++, so steps is added and reduced
    // again: -1 of 8 becomes 7. Rotation 2 turns the onsets 2, 5, 7 into 0, 3, 5. The accent is
    // chosen after rotating, so it follows the new step 0.
    const int shift = ((rotation % steps) + steps) % steps;

    for (int i = 0; i < steps; ++i)
        if (row[(size_t) ((i + shift) % steps)])
            pattern.addOnset (i, 1.0f, stepAccent (i));

    return pattern;
}

RhythmPattern makeNestedEuclideanRhythm (int outerHits, int outerSteps, int innerHits, int innerSteps)
{
    constexpr float nestedAccent = 0.8f;

    const auto outer = makeEuclideanRhythm (outerHits, outerSteps, 0);
    const auto inner = makeEuclideanRhythm (innerHits, innerSteps, 0);

    RhythmPattern pattern;
    pattern.name = juce::String::formatted ("Nested E(%d/%d,%d/%d)", outerHits, outerSteps, innerHits, innerSteps);
    pattern.length = outer.length;

    for (const double outerOnset : outer.onsets)
    {
        for (const double innerOnset : inner.onsets)
        {
            // The inner pattern is squeezed into one outer step: with outer 2/4 (onsets 1 and 3)
            // and inner 1/2 (onset 1), the results are 1.5 and 3.5. An innerSteps of 0 gives no
            // inner onsets, so the division is never reached.
            const double position = (1.0 / innerSteps) * innerOnset + outerOnset;

            if (position < pattern.length)
                pattern.addOnset (position, 1.0f, nestedAccent);
        }
    }

    return pattern;
}

RhythmPattern makeDensityCurveRhythm (int steps, float shape)
{
    RhythmPattern pattern;
    pattern.name = "Density Curve";
    pattern.length = steps;

    if (steps > maxRhythmSteps)
        return pattern;

    // 32-bit float arithmetic throughout, so the run's end is reproducible.
    const float exponent = (1.0f - shape) * 2.0f + 0.1f;

    for (int i = 0; i < steps; ++i)
    {
        // Shape 0 gives exponent 2.1, so of 16 steps 0 to 11 stay above one half; shape 0.5 gives
        // 1.1 and keeps 0 to 8. The same value serves as chance and accent, so both stay above
        // 0.5.
        const float density = 1.0f - std::pow ((float) i / (float) steps, exponent);

        if (density > 0.5f)
            pattern.addOnset (i, density, density);
    }

    return pattern;
}

RhythmPattern makeFractalRhythm (const juce::String& preset, int iterations, int steps)
{
    RhythmPattern pattern;
    pattern.name = "L-System " + preset;
    pattern.length = steps;

    if (steps > maxRhythmSteps)
        return pattern;

    const auto system = lSystemFor (preset);
    std::string text (1, system.axiom);

    // Every rule set rewrites its axiom into a string that begins with the axiom, so
    // each pass only extends the string before it. Once it covers all steps, further
    // passes cannot change the rhythm: stopping there keeps a huge iteration count
    // (from an edited file) from growing the string up to fourfold per pass.
    jassert (system.rules.at (system.axiom).front() == system.axiom);

    // Cantor over 16 steps grows 1, 3, 9, 27 characters and stops after three passes. Zero
    // iterations leave the bare axiom, which makes every step sound.
    for (int pass = 0; pass < iterations && (int) text.size() < steps; ++pass)
        text = rewrite (text, system);

    for (int i = 0; i < steps; ++i)
    {
        // A string shorter than steps repeats: Fibonacci after two passes is ABA, so 8 steps sound
        // at 0, 2, 3, 5 and 6.
        const char symbol = text[(size_t) i % text.size()];

        if (symbol == 'A' || symbol == 'X')
            pattern.addOnset (i, 1.0f, stepAccent (i));
    }

    return pattern;
}

// Apart from "Binary", each name needs its branch in lSystemFor, or it plays the Binary rules.
juce::StringArray getFractalRhythmNames() { return { "Binary", "Fibonacci", "Cantor", "Koch", "Thue-Morse" }; }

float metricWeight (double beat)
{
    constexpr double beatsPerBar = 4.0;
    constexpr double tolerance = 0.001;

    // The remainder keeps the sign of beat, so -1 stays -1 and is lifted to 3, weighing 0.6.
    double a = std::fmod (beat, beatsPerBar);

    if (a < 0.0)
        a += beatsPerBar;

    const auto near = [] (double x, double target) { return std::abs (x - target) < tolerance; };

    // The second test catches positions just short of the next bar, such as 3.9995.
    if (near (a, 0.0) || near (a, 4.0))
        return 1.0f;
    if (near (a, 2.0))
        return 0.8f;
    if (near (a, 1.0) || near (a, 3.0))
        return 0.6f;

    // Whole beats are also multiples of 0.5, so they must be handled before this. Testing against
    // 0.5 as well accepts 1.4995 as an eighth; a swung 0.67 leaves 0.17 and gets 0.1.
    const double withinEighth = std::fmod (a, 0.5);

    if (near (withinEighth, 0.0) || near (withinEighth, 0.5))
        return 0.3f;

    return 0.1f;
}

} // namespace kalvo::MusicTheory
