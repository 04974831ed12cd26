#include "composition/generators/Generator.h"
#include "composition/theory/MusicTheory.h"

#include <gtest/gtest.h>

#include <functional>

namespace kalvo
{
namespace
{

/** The note-on pitches of a seeded generator over 16 beats, after a setup. */
std::vector<int> pitchesWith (const std::function<void (Generator&)>& setup)
{
    Generator generator;
    std::vector<int> pitches;
    generator.setNoteEventCallback (
        [&] (const NoteEvent& e)
        {
            if (e.isNoteOn)
                pitches.push_back (e.note.pitch);
        });
    generator.setRandomSeed (4321);
    generator.reset();
    setup (generator);

    for (int i = 0; i < 16 * 128; ++i)
        generator.advance (1.0 / 128.0);

    return pitches;
}

// "Pitch Center" moves the line and "Pitch Range" spreads it around the register,
// set or modulated; at their defaults the line is the one the seed gives.
TEST (GeneratorPitchWindow, PitchCenterAndRangeShapeTheGeneratedLine)
{
    const auto plain = pitchesWith ([] (Generator&) {});
    ASSERT_GT (plain.size(), 8u);
    const auto& major = MusicTheory::findScale ("Major");

    const auto shiftedBy = [&] (int semitones)
    {
        auto expected = plain;

        for (auto& p : expected)
            p += semitones;

        return expected;
    };

    EXPECT_EQ (pitchesWith ([] (Generator& g) { g.setParameterValue ("pitchCenter", 60.0f); }), plain);
    EXPECT_EQ (pitchesWith ([] (Generator& g) { g.setParameterValue ("pitchCenter", 72.0f); }), shiftedBy (12));
    EXPECT_EQ (pitchesWith ([] (Generator& g) { g.setParameterModulation ("pitchCenter", -12.0f); }), shiftedBy (-12));

    // A move by less than an octave stays in the key.
    for (auto p : pitchesWith ([] (Generator& g) { g.setParameterValue ("pitchCenter", 65.0f); }))
        EXPECT_GE (major.degreeOf (p, 0), 0) << p;

    // No range: one pitch; twice the range: twice as far from the register's middle (C4 + 6).
    const auto narrow = pitchesWith ([] (Generator& g) { g.setParameterValue ("pitchRange", 0.0f); });
    ASSERT_EQ (narrow.size(), plain.size());

    for (auto p : narrow)
        EXPECT_EQ (p, narrow.front());

    const auto wide = pitchesWith ([] (Generator& g) { g.setParameterValue ("pitchRange", 48.0f); });
    ASSERT_EQ (wide.size(), plain.size());

    for (size_t i = 0; i < plain.size(); ++i)
    {
        EXPECT_NEAR (wide[i] - 54, 2 * (plain[i] - 54), 1) << i;
        EXPECT_GE (major.degreeOf (wide[i], 0), 0) << wide[i];
    }
}

} // namespace
} // namespace kalvo
