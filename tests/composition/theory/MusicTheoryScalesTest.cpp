/*
 * Pins the scale table, then the pitch arithmetic built on it: degree to pitch, pitch to degree,
 * snapping to a scale, and choosing chord tones within a range. Scales are looked up by exact name
 * and an unknown name yields Major, so tests that loop over names also compare the name of the
 * scale they got. Expected pitches are semitone numbers with 60 as middle C, and roots may be
 * given as a pitch class or as a full pitch.
 */
#include <gtest/gtest.h>

#include "composition/theory/MusicTheory.h"

namespace mt = kalvo::MusicTheory;

namespace
{
// Supplies the vector type that a bare braced list lacks inside a macro or a case table.
std::vector<int> ints (std::initializer_list<int> values) { return values; }
}

TEST (MusicTheoryScales, TableHoldsThirtyFiveScalesInCodePointOrder)
{
    // The comparison covers order as well as content, so a new scale belongs at its sorted place
    // and not at the end. "Major" comes before "Maqam Bayati" because j sorts before q.
    const juce::StringArray expected { "Aeolian",
                                       "Altered",
                                       "Bebop Dominant",
                                       "Blues",
                                       "Chromatic",
                                       "Diminished",
                                       "Dorian",
                                       "Double Harmonic",
                                       "Enigmatic",
                                       "Harmonic Minor",
                                       "Hirajoshi",
                                       "Hungarian Minor",
                                       "In-Sen",
                                       "Iwato",
                                       "Kafi",
                                       "Locrian",
                                       "Lydian",
                                       "Major",
                                       "Maqam Bayati",
                                       "Maqam Hijaz",
                                       "Maqam Nahawand",
                                       "Maqam Rast",
                                       "Melodic Minor",
                                       "Minor",
                                       "Mixolydian",
                                       "Neapolitan Major",
                                       "Neapolitan Minor",
                                       "Pentatonic Major",
                                       "Pentatonic Minor",
                                       "Phrygian",
                                       "Phrygian Dominant",
                                       "Raga Bhairav",
                                       "Todi",
                                       "Whole Tone",
                                       "Yaman Kalyan" };
    EXPECT_EQ (mt::getScaleNames(), expected);
}

TEST (MusicTheoryScales, EveryScaleStartsOnTheRootAndAscendsWithinAnOctave)
{
    for (const auto& name : mt::getScaleNames())
    {
        const auto& scale = mt::findScale (name);
        SCOPED_TRACE (name.toStdString());
        // Without this check a name that the lookup misses would go unnoticed, since the Major it
        // falls back to passes all the interval checks below.
        EXPECT_EQ (scale.name, name);
        ASSERT_FALSE (scale.intervals.empty());
        EXPECT_EQ (scale.intervals.front(), 0);
        // The octave itself is not listed. An interval of 12 would repeat the root and make the
        // scale one degree too long when degrees wrap.
        EXPECT_LT (scale.intervals.back(), 12);
        // less_equal makes the order strict, so a repeated interval fails as well.
        EXPECT_TRUE (std::is_sorted (scale.intervals.begin(), scale.intervals.end(), std::less_equal<int>()));
    }
}

TEST (MusicTheoryScales, ScalesMatchHandCheckedIntervals)
{
    const struct
    {
        const char* name;
        const char* category;
        std::vector<int> intervals;
    } cases[] = {
        { "Major", "Western Modes", ints ({ 0, 2, 4, 5, 7, 9, 11 }) },
        { "Locrian", "Western Modes", ints ({ 0, 1, 3, 5, 6, 8, 10 }) },
        { "Pentatonic Major", "Common", ints ({ 0, 2, 4, 7, 9 }) },
        { "Pentatonic Minor", "Common", ints ({ 0, 3, 5, 7, 10 }) },
        { "Blues", "Common", ints ({ 0, 3, 5, 6, 7, 10 }) },
        { "Chromatic", "Common", ints ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }) },
        { "Diminished", "Common", ints ({ 0, 2, 3, 5, 6, 8, 9, 11 }) },
        { "Hirajoshi", "Japanese", ints ({ 0, 2, 3, 7, 8 }) },
        { "Iwato", "Japanese", ints ({ 0, 1, 5, 6, 10 }) },
        { "Enigmatic", "European Exotic", ints ({ 0, 1, 4, 6, 8, 10, 11 }) },
        { "Altered", "Jazz", ints ({ 0, 1, 3, 4, 6, 8, 10 }) },
        { "Bebop Dominant", "Jazz", ints ({ 0, 2, 4, 5, 7, 9, 10, 11 }) },
        { "Todi", "Indian", ints ({ 0, 1, 3, 6, 7, 8, 11 }) },
        { "Maqam Nahawand", "Arabic", ints ({ 0, 2, 3, 5, 7, 8, 11 }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& scale = mt::findScale (c.name);
        EXPECT_EQ (scale.name, c.name);
        EXPECT_EQ (scale.category, c.category);
        EXPECT_EQ (scale.intervals, c.intervals);
    }
}

TEST (MusicTheoryScales, SharedIntervalsStaySeparateEntries)
{
    // Both names of a pair hold the same intervals. The table therefore cannot be keyed or
    // deduplicated by intervals without losing names.
    const std::pair<const char*, const char*> aliases[] = {
        { "Minor", "Aeolian" },
        { "Minor", "Maqam Bayati" },
        { "Dorian", "Kafi" },
        { "Lydian", "Yaman Kalyan" },
        { "Mixolydian", "Maqam Rast" },
        { "Harmonic Minor", "Maqam Nahawand" },
        { "Phrygian Dominant", "Maqam Hijaz" },
        { "Double Harmonic", "Raga Bhairav" },
    };

    for (const auto& [first, second] : aliases)
    {
        SCOPED_TRACE (juce::String (first) + " / " + second);
        EXPECT_EQ (mt::findScale (first).intervals, mt::findScale (second).intervals);
        // Makes sure that the second name finds its own entry and is not redirected to the first.
        EXPECT_EQ (mt::findScale (second).name, second);
    }
}

TEST (MusicTheoryScales, UnknownOrMiscasedNameFallsBackToMajor)
{
    // "major" differs from a real entry only in its capital, so names must match in case.
    for (const char* name : { "major", "", "Klingon" })
        EXPECT_EQ (mt::findScale (name).name, "Major") << name;
}

TEST (MusicTheoryScales, CategoriesComeInFixedOrderWithTheirScales)
{
    const auto categories = mt::getScaleCategories();
    const char* names[] = { "Western Modes", "Common", "Japanese", "European Exotic", "Jazz", "Indian", "Arabic" };
    // The sizes add up to 8 + 8 + 3 + 6 + 2 + 4 + 4 = 35, the whole scale table, so a new scale
    // must raise one of them.
    const int sizes[] = { 8, 8, 3, 6, 2, 4, 4 };

    // Ends the test on a wrong count, since names and sizes are indexed by category below.
    ASSERT_EQ (categories.size(), 7u);

    for (size_t i = 0; i < categories.size(); ++i)
    {
        EXPECT_EQ (categories[i].name, names[i]);
        EXPECT_EQ (categories[i].names.size(), sizes[i]) << names[i];
    }

    EXPECT_EQ (categories[0].names, juce::StringArray ({ "Aeolian", "Dorian", "Locrian", "Lydian", "Major", "Minor",
                                                         "Mixolydian", "Phrygian" }));
}

TEST (MusicTheoryScales, DegreeToPitchWrapsDegreesIntoOctaves)
{
    const auto& major = mt::findScale ("Major");
    // Degrees divide by the scale length rounding down, not toward zero as C++ integer division
    // does. Degree -1 in a seven-note scale is octave -1, degree 6: 60 - 12 + 11 = 59. Degree -8
    // is octave -2, degree 6: 60 - 24 + 11 = 47. With plain / and % the remainder would be
    // negative and index before the first interval.
    const struct
    {
        int degree, octave, expected;
    } cases[] = {
        { 0, 0, 60 },  { 6, 0, 71 },  { 7, 0, 72 }, { -1, 0, 59 }, { -7, 0, 48 },
        { -8, 0, 47 }, { 14, 0, 84 }, { 0, 1, 72 }, { 2, -1, 52 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (major.degreeToPitch (c.degree, 60, c.octave), c.expected) << c.degree << " octave " << c.octave;

    const auto& pentatonic = mt::findScale ("Pentatonic Minor");
    // The wrap follows the length of the scale, so in a five-note scale degree 5 is already the
    // next octave: 0 + 4 * 12 + 12 = 60.
    EXPECT_EQ (pentatonic.degreeToPitch (5, 0, 4), 60);
    EXPECT_EQ (pentatonic.degreeToPitch (-5, 0, 4), 36);
    EXPECT_EQ (pentatonic.degreeToPitch (-1, 0, 4), 46);
}

TEST (MusicTheoryScales, ScaleWithoutIntervalsMapsEveryDegreeToTheRootOctave)
{
    // A scale with no intervals would make the degree arithmetic divide by zero. Instead each
    // tested degree gives the root moved by the octave: 62 + 12 = 74.
    const mt::Scale empty { "Empty", "Common", {} };

    for (const int degree : { -9, 0, 3, 12 })
        EXPECT_EQ (empty.degreeToPitch (degree, 62, 1), 74);

    EXPECT_EQ (empty.degreeOf (62, 62), -1);
    // With no tone to snap to, the pitch comes back unchanged.
    EXPECT_EQ (empty.snapPitch (61, 0), 61);
}

TEST (MusicTheoryScales, DegreeOfDependsOnlyOnPitchClassAboveRoot)
{
    const auto& major = mt::findScale ("Major");
    // 61 - 2 = 59, which is 11 modulo 12, and 11 is the seventh interval of the major scale, index
    // 6.
    EXPECT_EQ (major.degreeOf (61, 2), 6); // C sharp in D major
    // 60 - 2 = 58 leaves 10 modulo 12, which major does not contain; -1 marks a pitch outside the
    // scale.
    EXPECT_EQ (major.degreeOf (60, 2), -1);
    EXPECT_EQ (major.degreeOf (62, 62), 0);
    // 1 - 14 = -13 has to become 11 and not the -1 that % gives in C++.
    EXPECT_EQ (major.degreeOf (1, 14), 6); // below the root wraps upwards
    EXPECT_EQ (major.degreeOf (0, 0), 0);
}

TEST (MusicTheoryScales, SnapPitchTakesTheNearestToneAndTheLowerOnATie)
{
    // In C pentatonic major, 66 lies two above 64 and one below 67, so it goes up. 63 lies one
    // from both 62 and 64, and the tie goes down. The search also has to look into the
    // neighbouring octaves, as 71 in pentatonic minor does with 70 and 72.
    const struct
    {
        const char* scale;
        int pitch, root, expected;
    } cases[] = {
        { "Major", 61, 0, 60 },
        { "Major", 66, 0, 65 },
        { "Major", 64, 0, 64 },
        { "Pentatonic Major", 65, 0, 64 },
        { "Pentatonic Major", 70, 0, 69 },
        { "Pentatonic Major", 66, 0, 67 },
        { "Pentatonic Major", 63, 0, 62 },
        { "Pentatonic Minor", 62, 0, 63 },
        { "Pentatonic Minor", 61, 0, 60 },
        { "Pentatonic Minor", 71, 0, 70 }, // tie across the octave line still goes down
        { "Major", 63, 62, 62 }, // D major: D sharp ties between D and E
        { "Major", 59, 62, 59 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (mt::findScale (c.scale).snapPitch (c.pitch, c.root), c.expected)
            << c.scale << " pitch " << c.pitch << " root " << c.root;
}

TEST (MusicTheoryScales, SnapPitchKeepsMidiPitchesInRange)
{
    // Pentatonic major on C sharp: 127 (G) lies a semitone under G sharp (128) and two over F (125).
    EXPECT_EQ (mt::findScale ("Pentatonic Major").snapPitch (127, 1), 125);
    // Pentatonic major on G: 0 (C) lies a semitone over B (-1) and two under D (2).
    EXPECT_EQ (mt::findScale ("Pentatonic Major").snapPitch (0, 7), 2);

    for (const auto& name : mt::getScaleNames())
    {
        const auto& scale = mt::findScale (name);

        // Covers all 12 roots and all 128 MIDI pitches, because trouble at the ends of the range
        // shows up only for certain pairs of scale and root.
        for (int root = 0; root < 12; ++root)
        {
            for (int pitch = 0; pitch <= 127; ++pitch)
            {
                const int snapped = scale.snapPitch (pitch, root);
                ASSERT_GE (snapped, 0) << name << " root " << root << " pitch " << pitch;
                ASSERT_LE (snapped, 127) << name << " root " << root << " pitch " << pitch;
                // Keeping the result within 0 to 127 is not enough. Simply clamping 128 to 127
                // would satisfy the range checks but leave a pitch that is not in the scale.
                ASSERT_NE (scale.degreeOf (snapped, root), -1) << name << " root " << root << " pitch " << pitch;
                // The root alone recurs every 12 semitones, so away from the ends of the range a
                // scale tone is at most 6 semitones off.
                ASSERT_LE (std::abs (snapped - pitch), 6) << name << " root " << root << " pitch " << pitch;
            }
        }
    }
}

TEST (MusicTheoryScales, SnapPitchIgnoresTheRootsOctave)
{
    const auto& dorian = mt::findScale ("Dorian");

    // Roots 2 and 62 are both D, five octaves apart. The pitches run from below 62 to above it, so
    // the distance to the root is negative for some of them.
    for (int pitch = 30; pitch < 90; ++pitch)
        EXPECT_EQ (dorian.snapPitch (pitch, 2), dorian.snapPitch (pitch, 62)) << pitch;
}

TEST (MusicTheoryScales, ChordToneNearPrefersTheRootOnATieAndFollowsTheScalesThird)
{
    // The triad on 60 is 60, 64, 67 in major, so 62 is two away from both root and third and the
    // root wins. In minor the third is 63, only one away, and it beats the root.
    EXPECT_EQ (mt::chordToneNear (62, 60, mt::findScale ("Major"), 48, 84), 60);
    EXPECT_EQ (mt::chordToneNear (62, 60, mt::findScale ("Minor"), 48, 84), 63);
    // The search goes beyond the first octave of the chord: 72 is two from the target and 67 is
    // three.
    EXPECT_EQ (mt::chordToneNear (70, 60, mt::findScale ("Major"), 0, 127), 72);
    EXPECT_EQ (mt::chordToneNear (66, 60, mt::findScale ("Major"), 0, 127), 67);
    // A scale holding both thirds (Altered has 3 and 4) builds the major triad.
    EXPECT_EQ (mt::chordToneNear (63, 60, mt::findScale ("Altered"), 0, 127), 64);
    // Chord root given as a pitch class, search bounded by the range.
    EXPECT_EQ (mt::chordToneNear (100, 7, mt::findScale ("Major"), 0, 90), 86);
}

TEST (MusicTheoryScales, ChordToneNearReturnsTheTargetWhenNoToneFitsTheRange)
{
    // The range 61 to 62 contains none of 60, 64 and 67, so the target itself is returned.
    EXPECT_EQ (mt::chordToneNear (61, 60, mt::findScale ("Major"), 61, 62), 61);
    // The lower limit is above the upper one, which makes the range empty. The target comes back
    // even though it lies outside both limits, so a caller cannot assume that the result is in
    // range.
    EXPECT_EQ (mt::chordToneNear (50, 0, mt::findScale ("Major"), 80, 70), 50);
}

TEST (MusicTheoryScales, ChordPitchesFoldIntoRangeWithoutPreviousChord)
{
    const mt::Chord triad { "Major", { 0, 4, 7 } };
    // An empty previous chord switches off voice leading; the tones are only moved by octaves
    // until they fit.
    EXPECT_EQ (mt::buildChordPitches ({}, 60, triad, 55, 78), ints ({ 60, 64, 67 }));
    // The plain tones 36, 40, 43 go up in octaves until they reach 55 or more: 60, 64 and 55. They
    // are folded one by one, so the fifth ends up below the root.
    EXPECT_EQ (mt::buildChordPitches ({}, 36, triad, 55, 78), ints ({ 60, 64, 55 }));
    EXPECT_EQ (mt::buildChordPitches ({}, 84, triad, 55, 78), ints ({ 72, 76, 67 })); // chord order, unsorted

    const mt::Chord ninth { "Add9", { 0, 4, 7, 14 } };
    // The added 14 gives 74, which is above 70 and folds down to 62, while its place at the end of
    // the list is kept.
    EXPECT_EQ (mt::buildChordPitches ({}, 60, ninth, 60, 70), ints ({ 60, 64, 67, 62 }));
    // Even with a previous chord to lead from, a chord without intervals gives no pitches.
    EXPECT_TRUE (mt::buildChordPitches ({ 60 }, 60, mt::Chord { "None", {} }, 0, 127).empty());
}

TEST (MusicTheoryScales, ChordPitchesLeadFromThePreviousChordAndSort)
{
    const mt::Chord triad { "Major", { 0, 4, 7 } };
    // With a previous chord the result is sorted by pitch and no longer follows chord order. In
    // the F major case below, the tones 65, 69 and 72 become 65, 69 and 60 and are returned as 60,
    // 65, 69.
    EXPECT_EQ (mt::buildChordPitches ({ 59, 62, 67 }, 60, triad, 55, 78), ints ({ 60, 64, 67 }));

    // F major after C major around middle C: C stays, A and F move to the nearest octave.
    EXPECT_EQ (mt::buildChordPitches ({ 60, 64, 67 }, 65, triad, 48, 84), ints ({ 60, 65, 69 }));

    // No octave in range keeps the plain chord tone.
    EXPECT_EQ (mt::buildChordPitches ({ 60 }, 60, triad, 95, 96), ints ({ 60, 64, 67 }));
}
