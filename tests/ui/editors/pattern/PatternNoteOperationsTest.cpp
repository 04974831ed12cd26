/*
 * Checks the note operations on bare Pattern objects, with no panel or project. The fixed
 * operations run from a table, each on a fresh pattern, and their result is compared as text. The
 * random melody can't be compared that way, so many seeds are tried against the limits it has to
 * keep: key, pitch range, order, length and velocity.
 */
#include "ui/editors/pattern/PatternNoteOperations.h"

#include "composition/patterns/Pattern.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace kalvo;

namespace
{
std::string describe (const Pattern& p)
{
    std::ostringstream text;
    // Notes appear in stored order with a space after each one, so expected strings end in a
    // space. Velocity is left out.
    for (const auto& n : p.getActiveStateData().notes)
        text << n.start << "+" << n.duration << "@" << n.pitch << " ";
    return text.str();
}
} // namespace

TEST (PatternNoteOperations, EachOperationRewritesTheActiveState)
{
    struct Case
    {
        const char* what;
        void (*operation) (Pattern&);
        const char* expected;
        double length;
    };

    // Pitches are held within 0 to 127: 120 + 12 stops at 127 and 2 - 12 at 0. Reverse starts a
    // note at 4 minus its old end, so 1.1 + 0.5 gives 2.4, and the notes come out sorted again.
    // Quantize uses steps of 0.25, which takes 0.125 to 0.25.
    const Case cases[] = {
        { "transpose +12", [] (Pattern& p) { PatternNoteOperations::transpose (p, 12); },
          "0.125+1@72 1.1+0.5@127 3.5+1@14 ", 4.0 },
        { "transpose -12", [] (Pattern& p) { PatternNoteOperations::transpose (p, -12); },
          "0.125+1@48 1.1+0.5@108 3.5+1@0 ", 4.0 },
        // Mirrored in the length; the note reaching past the end starts at 0, not before it.
        { "reverse", PatternNoteOperations::reverse, "0+1@2 2.4+0.5@120 2.875+1@60 ", 4.0 },
        { "stretch", PatternNoteOperations::stretch, "0.25+2@60 2.2+1@120 7+2@2 ", 8.0 },
        // Halfway goes away from zero.
        { "quantize", PatternNoteOperations::quantize, "0.25+1@60 1+0.5@120 3.5+1@2 ", 4.0 },
    };

    for (const auto& c : cases)
    {
        Pattern p;
        p.addNotes ({ { 0.125, 1.0, 60 }, { 1.1, 0.5, 120 }, { 3.5, 1.0, 2 } });
        p.setLoopStart (1.0);
        p.setLoopEnd (2.0);
        c.operation (p);
        EXPECT_EQ (describe (p), c.expected) << c.what;
        EXPECT_DOUBLE_EQ (p.getActiveStateData().length, c.length) << c.what;
        EXPECT_DOUBLE_EQ (p.getActiveStateData().loopEnd, 2.0) << c.what; // the loop is left alone
    }

    Pattern p;
    p.setLoopStart (1.0);
    p.setLoopEnd (2.0);
    PatternNoteOperations::resetLoop (p);
    EXPECT_DOUBLE_EQ (p.getActiveStateData().loopStart, 0.0);
    // A loop end of -1 means that none is set.
    EXPECT_DOUBLE_EQ (p.getActiveStateData().loopEnd, -1.0);
}

TEST (PatternNoteOperations, ARandomMelodyKeepsToTheKeyAndThePattern)
{
    // Dorian steps 0 2 3 5 7 9 10 raised by the root 2; the last gives 12, which is pitch class 0.
    const std::set<int> dorianOnD { 2, 4, 5, 7, 9, 11, 0 };

    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        Pattern p;
        // Pitch 30 lies below the lowest pitch allowed, so the checks fail if the old note
        // survives.
        p.addNote ({ 0.0, 1.0, 30 });
        std::mt19937_64 random { seed };
        PatternNoteOperations::randomMelody (p, random, { "Dorian", 2 });
        const auto& notes = p.getActiveStateData().notes;

        ASSERT_LE (notes.size(), 16u) << seed;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& n = notes[i];
            EXPECT_EQ (dorianOnD.count (n.pitch % 12), 1u) << seed << " pitch " << n.pitch;
            EXPECT_GE (n.pitch, 50);
            EXPECT_LE (n.pitch, 96);
            EXPECT_GE (n.start, 0.0);
            // The small margin absorbs rounding when start and duration are added.
            EXPECT_LE (n.start + n.duration, 4.0 + 1e-9) << seed; // cut at the length
            EXPECT_GE (n.duration, 0.0625);
            EXPECT_GE (n.velocity, 0.0f);
            EXPECT_LE (n.velocity, 1.0f);
            if (i > 0)
            {
                EXPECT_GE (n.start, notes[i - 1].start);
            }
        }
    }

    // Without a key, a scale and root are drawn; the length stays.
    Pattern p;
    std::mt19937_64 random { 7 };
    PatternNoteOperations::randomMelody (p, random, {});
    EXPECT_FALSE (p.getActiveStateData().notes.empty());
    EXPECT_DOUBLE_EQ (p.getActiveStateData().length, 4.0);
}
