/*
 * Pins the chord progression templates and the chord transition rows to known values. Templates
 * are reached by index and transition rows by degree and mode, so the tests check both the
 * contents and what comes back for an index or degree outside the table. Two helpers reduce a row
 * to its degrees in listed order or to its total weight.
 */
#include <gtest/gtest.h>

#include "composition/theory/MusicTheory.h"

#include <numeric>

namespace mt = kalvo::MusicTheory;

namespace
{
std::vector<int> degreesOf (const std::vector<mt::ChordTransition>& row)
{
    std::vector<int> degrees;

    for (const auto& transition : row)
        degrees.push_back (transition.degree);

    return degrees;
}

float weightSum (const std::vector<mt::ChordTransition>& row)
{
    // The start value must be a float: with a plain 0 the running sum would be an int and a weight
    // such as 0.5 would be cut to 0 at each addition.
    return std::accumulate (row.begin(), row.end(), 0.0f,
                            [] (float sum, const mt::ChordTransition& t) { return sum + t.weight; });
}
}

TEST (MusicTheoryHarmony, ProgressionsKeepTheirTemplateIndices)
{
    const auto& progressions = mt::getChordProgressions();
    // The position in this array is the template index, so inserting a progression anywhere but at
    // the end changes what a given index means.
    const char* names[] = { "I-IV-V-I",   "I-V-vi-IV", "ii-V-I",    "12-bar Blues",
                            "Andalusian", "I-vi-IV-V", "vi-IV-I-V", "I-IV-vi-V" };

    // Stops the test on a mismatch, because the loop below indexes names by progression.
    ASSERT_EQ (progressions.size(), std::size (names));

    for (size_t i = 0; i < progressions.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (progressions[i].name, names[i]);
        EXPECT_EQ (progressions[i].degrees.size(), i == 3 ? 12u : 4u);

        for (const int degree : progressions[i].degrees)
        {
            EXPECT_GE (degree, 1);
            EXPECT_LE (degree, 7);
        }
    }

    EXPECT_EQ (progressions[1].degrees, std::vector<int> ({ 1, 5, 6, 4 }));
    EXPECT_EQ (progressions[2].degrees, std::vector<int> ({ 2, 5, 1, 1 }));
    EXPECT_EQ (progressions[4].degrees, std::vector<int> ({ 6, 5, 4, 3 }));
}

TEST (MusicTheoryHarmony, OutOfRangeTemplateIndexGivesTheFirstProgression)
{
    // With eight templates 7 is the last valid index, so 8 is the nearest one past the end.
    for (const int index : { -1, 8, 1000 })
        EXPECT_EQ (mt::getChordProgression (index).name, "I-IV-V-I") << index;

    const auto& blues = mt::getChordProgression (3);
    EXPECT_EQ (blues.name, "12-bar Blues");
    EXPECT_EQ (blues.degrees, std::vector<int> ({ 1, 1, 1, 1, 4, 4, 1, 1, 5, 4, 1, 5 }));
    // Compares addresses, so the lookup has to return a reference into the table and not to a
    // copy.
    EXPECT_EQ (&mt::getChordProgression (7), &mt::getChordProgressions()[7]);
}

TEST (MusicTheoryHarmony, EveryTransitionRowIsAWeightedListOfDegrees)
{
    for (const bool minorMode : { false, true })
    {
        // Degrees 0 and 8 lie just outside 1 to 7, which holds the fallback row to the same rules.
        for (int degree = 0; degree <= 8; ++degree)
        {
            const auto row = mt::chordTransitions (degree, minorMode);
            SCOPED_TRACE ((minorMode ? "minor " : "major ") + std::to_string (degree));
            ASSERT_FALSE (row.empty());
            EXPECT_NEAR (weightSum (row), 1.0f, 1.0e-5f);

            for (const auto& transition : row)
            {
                EXPECT_GE (transition.degree, 1);
                EXPECT_LE (transition.degree, 7);
                EXPECT_GT (transition.weight, 0.0f);
            }
        }
    }
}

TEST (MusicTheoryHarmony, TransitionRowsKeepTheirListedOrder)
{
    EXPECT_EQ (degreesOf (mt::chordTransitions (4, false)), std::vector<int> ({ 5, 1, 2, 7 }));
    EXPECT_EQ (degreesOf (mt::chordTransitions (4, true)), std::vector<int> ({ 5, 1, 7, 2 }));
    EXPECT_EQ (degreesOf (mt::chordTransitions (1, false)), std::vector<int> ({ 4, 5, 6, 2, 3 }));
    EXPECT_EQ (degreesOf (mt::chordTransitions (1, true)), std::vector<int> ({ 4, 5, 6, 3, 7 }));

    const auto dominant = mt::chordTransitions (5, false);
    EXPECT_EQ (dominant.front().degree, 1);
    EXPECT_FLOAT_EQ (dominant.front().weight, 0.5f);

    const auto leadingTone = mt::chordTransitions (7, true);
    EXPECT_EQ (degreesOf (leadingTone), std::vector<int> ({ 1, 3, 6, 4 }));
    EXPECT_FLOAT_EQ (leadingTone[1].weight, 0.3f);
}

TEST (MusicTheoryHarmony, DegreeOutsideTheScaleFallsBackToTonicRow)
{
    for (const bool minorMode : { false, true })
    {
        for (const int degree : { 0, 9, -3 })
        {
            const auto row = mt::chordTransitions (degree, minorMode);
            // With weights 0.5 and 0.25 and a row sum of 1, degree 5 is left with 0.25.
            EXPECT_EQ (degreesOf (row), std::vector<int> ({ 1, 4, 5 }));
            EXPECT_FLOAT_EQ (row[0].weight, 0.5f);
            EXPECT_FLOAT_EQ (row[1].weight, 0.25f);
        }
    }
}
