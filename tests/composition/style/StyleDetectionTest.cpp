/*
 * Checks the separate detectors for key, contour and phrase length, and the correlation function,
 * on small inputs with known answers. Each takes plain data and returns a result, so no state
 * passes between the tests. Much of the checking concerns inputs too short or too flat to measure,
 * which must give a fixed fallback.
 */
#include <gtest/gtest.h>

#include "composition/style/StyleDetection.h"

using namespace kalvo;

namespace
{
// The notes follow one another without gaps, each lasting one step, so a test that needs a rest
// has to move a note itself.
std::vector<Note> notesAt (std::initializer_list<int> pitches, double step = 1.0)
{
    std::vector<Note> notes;
    double start = 0.0;
    for (int pitch : pitches)
    {
        Note n;
        n.start = start;
        n.duration = step;
        n.pitch = pitch;
        notes.push_back (n);
        start += step;
    }
    return notes;
}

std::array<float, 12> rotatedTo (int root, const std::array<float, 12>& profile)
{
    std::array<float, 12> histogram {};
    // Moves entry 0 to the root and wraps past 11: with root 7, entry 5 lands on index 0.
    for (int i = 0; i < 12; ++i)
        histogram[(size_t) ((root + i) % 12)] = profile[(size_t) i];
    return histogram;
}
}

TEST (StyleDetection, EmptyHistogramIsCMajor)
{
    const auto key = detectKey ({});
    EXPECT_EQ (key.scaleName, "Major");
    EXPECT_EQ (key.root, 0);
}

TEST (StyleDetection, KeyProfilesAreFoundAtTheirRoot)
{
    const std::array<float, 12> major { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                        2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
    const std::array<float, 12> minor { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                        2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };

    // The first entry of each profile is its largest, so it marks the root after rotation. The
    // pentatonic case uses five pitch classes that also belong to C major, and must still be told
    // apart from it.
    const struct
    {
        std::array<float, 12> histogram;
        const char* scale;
        int root;
    } cases[] {
        { rotatedTo (7, major), "Major", 7 },
        { rotatedTo (9, minor), "Minor", 9 },
        { rotatedTo (0, { 2.0f, 0, 1.0f, 0, 1.0f, 0, 0, 1.5f, 0, 1.0f, 0, 0 }), "Pentatonic Major", 0 },
    };

    for (const auto& c : cases)
    {
        const auto key = detectKey (c.histogram);
        EXPECT_EQ (key.scaleName, c.scale);
        EXPECT_EQ (key.root, c.root);
    }
}

TEST (StyleDetection, ContourShapesOfSimpleOutlines)
{
    // Steady motion one way has full strength. Octave leaps back and forth have no direction and
    // count as a random walk. Repeated pitches, or just two notes, give the free shape with
    // strength 0.
    const struct
    {
        std::vector<Note> notes;
        int shape;
        float strength;
    } cases[] {
        { notesAt ({ 60, 61, 62, 63, 64, 65, 66, 67 }), contourAscending, 1.0f },
        { notesAt ({ 67, 66, 65, 64, 63, 62, 61, 60 }), contourDescending, 1.0f },
        { notesAt ({ 60, 72, 60, 72, 60, 72 }), contourRandomWalk, 1.0f },
        { notesAt ({ 60, 60, 60, 60 }), contourFree, 0.0f },
        { notesAt ({ 60, 72 }), contourFree, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto contour = detectContour (c.notes);
        EXPECT_EQ (contour.shape, c.shape);
        EXPECT_NEAR (contour.strength, c.strength, 1.0e-4f);
    }
}

TEST (StyleDetection, PhraseLengthIsTheNearestPowerOfTwoOfTheMiddlePhrase)
{
    auto gapped = notesAt ({ 60, 62, 64, 65 });
    // The third note ends at 3, so a rest of 7 beats splits the list into phrases of 3 beats and 1
    // beat, which come out as 2.
    gapped[3].start = 10.0;
    EXPECT_DOUBLE_EQ (estimatePhraseLength (gapped), 2.0);
    // Two notes are too few to measure: they last 2 beats, but the result is the default of 4.
    EXPECT_DOUBLE_EQ (estimatePhraseLength (notesAt ({ 60, 62 })), 4.0);
    EXPECT_DOUBLE_EQ (estimatePhraseLength (notesAt ({ 60, 62, 64, 65, 67, 69, 71, 72 })), 8.0);
}

TEST (StyleDetection, CorrelationOfMismatchedOrFlatListsIsZero)
{
    EXPECT_EQ (pearsonCorrelation ({ 1.0f, 2.0f }, { 1.0f }), 0.0f);
    EXPECT_EQ (pearsonCorrelation ({}, {}), 0.0f);
    // A flat list has no variance, and the formula would divide by zero, so the result is defined
    // as exactly 0.
    EXPECT_EQ (pearsonCorrelation ({ 1.0f, 1.0f, 1.0f }, { 1.0f, 2.0f, 3.0f }), 0.0f);
    EXPECT_NEAR (pearsonCorrelation ({ 1.0f, 2.0f, 3.0f }, { 2.0f, 4.0f, 6.0f }), 1.0f, 1.0e-6f);
}
