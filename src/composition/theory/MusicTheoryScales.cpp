/*
 * Holds one fixed table of named scales and does the pitch arithmetic built on semitone offsets
 * from a root. The table is built on first use and is read-only afterwards; lookup by name, the
 * name list and the category list all read that one copy, so references into it stay valid while
 * the program runs. The Scale methods convert between degrees and pitches and move stray pitches
 * onto the scale. The chord functions at the end place chord tones inside a pitch range, close to
 * a target pitch or to the previous chord.
 */
#include "composition/theory/MusicTheory.h"

#include <algorithm>
#include <map>

namespace kalvo::MusicTheory
{

namespace
{
constexpr int lowestMidiPitch = 0;
constexpr int highestMidiPitch = 127;

// getScaleCategories walks this array, so it decides the order of the groups. The text must match
// a table entry's category exactly; a category used in the table but absent here would show up in
// no group.
const char* const categoryOrder[] = { "Western Modes", "Common", "Japanese", "European Exotic",
                                      "Jazz",          "Indian", "Arabic" };

// juce::String's operator< compares code points, case-sensitively, which is the table's order.
using ScaleTable = std::map<juce::String, Scale>;

ScaleTable buildScaleTable()
{
    struct Entry
    {
        const char* name;
        const char* category;
        std::vector<int> intervals;
    };

    // Entries that share intervals ("Minor", "Aeolian", "Maqam Bayati", ...) stay
    // separate: users and saved files pick them by name.
    const Entry entries[] = {
        { "Major", "Western Modes", { 0, 2, 4, 5, 7, 9, 11 } },
        { "Minor", "Western Modes", { 0, 2, 3, 5, 7, 8, 10 } },
        { "Dorian", "Western Modes", { 0, 2, 3, 5, 7, 9, 10 } },
        { "Phrygian", "Western Modes", { 0, 1, 3, 5, 7, 8, 10 } },
        { "Lydian", "Western Modes", { 0, 2, 4, 6, 7, 9, 11 } },
        { "Mixolydian", "Western Modes", { 0, 2, 4, 5, 7, 9, 10 } },
        { "Aeolian", "Western Modes", { 0, 2, 3, 5, 7, 8, 10 } },
        { "Locrian", "Western Modes", { 0, 1, 3, 5, 6, 8, 10 } },
        { "Pentatonic Major", "Common", { 0, 2, 4, 7, 9 } },
        { "Pentatonic Minor", "Common", { 0, 3, 5, 7, 10 } },
        { "Blues", "Common", { 0, 3, 5, 6, 7, 10 } },
        { "Chromatic", "Common", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "Whole Tone", "Common", { 0, 2, 4, 6, 8, 10 } },
        { "Diminished", "Common", { 0, 2, 3, 5, 6, 8, 9, 11 } },
        { "Harmonic Minor", "Common", { 0, 2, 3, 5, 7, 8, 11 } },
        { "Melodic Minor", "Common", { 0, 2, 3, 5, 7, 9, 11 } },
        { "Hirajoshi", "Japanese", { 0, 2, 3, 7, 8 } },
        { "In-Sen", "Japanese", { 0, 1, 5, 7, 10 } },
        { "Iwato", "Japanese", { 0, 1, 5, 6, 10 } },
        { "Hungarian Minor", "European Exotic", { 0, 2, 3, 6, 7, 8, 11 } },
        { "Phrygian Dominant", "European Exotic", { 0, 1, 4, 5, 7, 8, 10 } },
        { "Double Harmonic", "European Exotic", { 0, 1, 4, 5, 7, 8, 11 } },
        { "Enigmatic", "European Exotic", { 0, 1, 4, 6, 8, 10, 11 } },
        { "Neapolitan Minor", "European Exotic", { 0, 1, 3, 5, 7, 8, 11 } },
        { "Neapolitan Major", "European Exotic", { 0, 1, 3, 5, 7, 9, 11 } },
        { "Altered", "Jazz", { 0, 1, 3, 4, 6, 8, 10 } },
        { "Bebop Dominant", "Jazz", { 0, 2, 4, 5, 7, 9, 10, 11 } },
        { "Raga Bhairav", "Indian", { 0, 1, 4, 5, 7, 8, 11 } },
        { "Yaman Kalyan", "Indian", { 0, 2, 4, 6, 7, 9, 11 } },
        { "Todi", "Indian", { 0, 1, 3, 6, 7, 8, 11 } },
        { "Kafi", "Indian", { 0, 2, 3, 5, 7, 9, 10 } },
        { "Maqam Hijaz", "Arabic", { 0, 1, 4, 5, 7, 8, 10 } },
        { "Maqam Bayati", "Arabic", { 0, 2, 3, 5, 7, 8, 10 } },
        { "Maqam Rast", "Arabic", { 0, 2, 4, 5, 7, 9, 10 } },
        { "Maqam Nahawand", "Arabic", { 0, 2, 3, 5, 7, 8, 11 } },
    };

    ScaleTable table;

    // emplace keeps the first entry for a name and ignores later ones, so names have to be unique
    // across categories.
    for (const auto& entry : entries)
        table.emplace (entry.name, Scale { entry.name, entry.category, entry.intervals });

    return table;
}

const ScaleTable& scaleTable()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const ScaleTable table = buildScaleTable();
    return table;
}

// Gives 0..11 for pitches below the root too, where C++'s remainder is negative: pitch 59 over
// root 60 gives -1, which becomes 11.
int pitchClassAbove (int pitch, int root) noexcept
{
    const int difference = (pitch - root) % 12;
    return difference < 0 ? difference + 12 : difference;
}

bool containsInterval (const std::vector<int>& intervals, int interval)
{
    return std::find (intervals.begin(), intervals.end(), interval) != intervals.end();
}

// Rounds towards minus infinity, where C++ division truncates towards zero: -1 / 7 is 0 with a
// remainder, so the result is -1. The divisor must not be 0.
int floorDivide (int value, int divisor) noexcept
{
    const int quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Moves p by whole octaves: up until it reaches minPitch, then down while above maxPitch.
int foldIntoRange (int p, int minPitch, int maxPitch) noexcept
{
    // Adding 11 before dividing rounds up to whole octaves: with a minimum of 60, both 48 and 50
    // rise by one octave, to 60 and 62.
    if (p < minPitch)
        p += 12 * ((minPitch - p + 11) / 12);

    // Coming second, the upper limit wins when the range holds fewer than twelve pitches: in
    // 60..65, 58 rises to 70 and then drops back to 58.
    if (p > maxPitch)
        p -= 12 * ((p - maxPitch + 11) / 12);

    return p;
}
}

//==============================================================================
int Scale::degreeToPitch (int degree, int root, int octave) const
{
    const int n = (int) intervals.size();

    // Without intervals there are no degrees, so each degree lands on the octave's root; this also
    // keeps 0 out of the division below.
    if (n == 0)
        return root + 12 * octave;

    // Flooring keeps index within 0..n-1 for negative degrees. In Major with root 0 and octave 5,
    // degree -1 gives shift -1 and index 6, so 48 + 11 = 59, the tone just below 60.
    const int octaveShift = floorDivide (degree, n);
    const int index = degree - octaveShift * n;
    return root + 12 * (octave + octaveShift) + intervals[(size_t) index];
}

// Returns a position in intervals, not a semitone count, and -1 for a pitch outside the scale. The
// octave is dropped: in Major over root 60, both 64 and 76 give 2.
int Scale::degreeOf (int pitch, int root) const
{
    const auto found = std::find (intervals.begin(), intervals.end(), pitchClassAbove (pitch, root));
    return found == intervals.end() ? -1 : (int) std::distance (intervals.begin(), found);
}

int Scale::snapPitch (int pitch, int root) const
{
    const int pitchClass = pitchClassAbove (pitch, root);

    if (intervals.empty() || containsInterval (intervals, pitchClass))
        return pitch;

    // A MIDI pitch must stay a MIDI pitch: near 0 and 127 the nearest tone can lie
    // outside the range, so such candidates are passed over for in-range input.
    const bool keepInMidiRange = pitch >= lowestMidiPitch && pitch <= highestMidiPitch;
    // The closest root at or below pitch; the candidates are built up from it.
    const int octaveBase = pitch - pitchClass;
    int best = pitch;
    int bestDistance = std::numeric_limits<int>::max();

    // The nearest tone may belong to a neighbouring octave: for 71 in Pentatonic Major over 60,
    // this octave offers 69 at best, the next one 72. The octave below matters for a scale that
    // lacks 0.
    for (int octave = -1; octave <= 1; ++octave)
    {
        for (const int interval : intervals)
        {
            const int candidate = octaveBase + 12 * octave + interval;

            // For 127 in Pentatonic Major over root 1, the nearest tone is 128; it is skipped and
            // 125 is chosen.
            if (keepInMidiRange && (candidate < lowestMidiPitch || candidate > highestMidiPitch))
                continue;

            // Strictly nearer only, so the lower candidate keeps a tie.
            if (const int distance = std::abs (candidate - pitch); distance < bestDistance)
            {
                best = candidate;
                bestDistance = distance;
            }
        }
    }

    return best;
}

//==============================================================================
const Scale& findScale (const juce::String& name)
{
    // An unknown name yields Major instead of an error. Matching is case-sensitive, so "minor" is
    // unknown too. The "Major" entry must stay in the table, since at() throws without it.
    const auto& table = scaleTable();

    if (const auto found = table.find (name); found != table.end())
        return found->second;

    // Looked up once: a generator asks for its scale on every note.
    static const auto& major = table.at ("Major");
    return major;
}

juce::StringArray getScaleNames()
{
    juce::StringArray names;

    for (const auto& [name, scale] : scaleTable())
        names.add (name);

    return names;
}

std::vector<ScaleCategory> getScaleCategories()
{
    std::vector<ScaleCategory> categories;

    for (const auto* categoryName : categoryOrder)
    {
        ScaleCategory category { categoryName, {} };

        // Walking the sorted table leaves the names inside each group sorted as well.
        for (const auto& [name, scale] : scaleTable())
            if (scale.category == category.name)
                category.names.add (name);

        if (! category.names.isEmpty())
            categories.push_back (std::move (category));
    }

    return categories;
}

int chordToneNear (int target, int chordRoot, const Scale& scale, int minPitch, int maxPitch)
{
    // Eleven octaves reach pitch class + 120, which covers 0..127 for pitch classes 0..11.
    constexpr int octavesSearched = 11;

    // The scale alone decides the third, whatever chordRoot is: minor if it has 3 but not 4.
    // Chromatic has both and In-Sen neither, so both get a major third.
    const bool minorThird = containsInterval (scale.intervals, 3) && ! containsInterval (scale.intervals, 4);
    const int chordTones[] = { 0, minorThird ? 3 : 4, 7 };

    // Returned unchanged when no chord tone lies between minPitch and maxPitch.
    int best = target;
    int bestDistance = std::numeric_limits<int>::max();

    for (const int tone : chordTones)
    {
        // C++'s remainder keeps the sign of a negative sum, as intended here.
        const int pitchClass = (chordRoot + tone) % 12;

        for (int octave = 0; octave < octavesSearched; ++octave)
        {
            const int candidate = pitchClass + 12 * octave;

            if (candidate < minPitch)
                continue;

            if (candidate > maxPitch)
                break;

            // On a tie the tone tried first stays: for target 62 over a C major triad, 60 and 64
            // are equally near and the root 60 wins.
            if (const int distance = std::abs (candidate - target); distance < bestDistance)
            {
                best = candidate;
                bestDistance = distance;
            }
        }
    }

    return best;
}

std::vector<int> buildChordPitches (const std::vector<int>& previous, int root, const Chord& chord, int minPitch,
                                    int maxPitch)
{
    std::vector<int> pitches;
    pitches.reserve (chord.intervals.size());

    // With no previous chord to follow, the tones are only folded into range and keep the order of
    // the chord's intervals, unsorted.
    if (previous.empty() || chord.intervals.empty())
    {
        for (const int interval : chord.intervals)
            pitches.push_back (foldIntoRange (root + interval, minPitch, maxPitch));

        return pitches;
    }

    constexpr int noDistanceYet = 999;

    for (const int interval : chord.intervals)
    {
        const int base = root + interval;
        // Stays the choice if all four candidates fall outside the range, so the result can then
        // lie outside it too.
        int choice = base;
        int bestDistance = noDistanceYet;

        for (const int candidate : { base - 12, base, base + 12, base + 24 })
        {
            if (candidate < minPitch || candidate > maxPitch)
                continue;

            // Each tone is placed on its own, next to whichever earlier pitch is closest. From {
            // 60, 64, 67 } to a major triad on 65 within 48..84, the choices are 65, 69 and 60.
            for (const int earlier : previous)
            {
                if (const int distance = std::abs (candidate - earlier); distance < bestDistance)
                {
                    choice = candidate;
                    bestDistance = distance;
                }
            }
        }

        pitches.push_back (choice);
    }

    // Tones chosen separately can come out of order, as 65, 69, 60 does; sorting returns 60, 65,
    // 69.
    std::sort (pitches.begin(), pitches.end());
    return pitches;
}

} // namespace kalvo::MusicTheory
