#include "composition/mininotation/ParseResult.h"
#include "composition/mininotation/PatternQuery.h"
#include "mininotation/MiniNotationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

namespace kalvo::mininotation
{
namespace
{

using test::parsed;

struct Expected
{
    double start, duration;
    int note;
    float velocity = 0.8f;
};

struct QueryCase
{
    const char* text;
    int cycle;
    std::vector<Expected> events;
    double cycleLength = 1.0;
};

std::vector<PatternEvent> wholeCycle (const PatternNode& root, int cycle, double cycleLength = 1.0)
{
    return queryEvents (root, cycleLength, cycle * cycleLength, (cycle + 1) * cycleLength, cycle);
}

void expectEvents (const QueryCase& c)
{
    const auto root = parsed (c.text);
    const auto events = wholeCycle (*root, c.cycle, c.cycleLength);
    const auto where = std::string (c.text) + " cycle " + std::to_string (c.cycle);

    ASSERT_EQ (events.size(), c.events.size()) << where;

    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_NEAR (events[i].start, c.events[i].start, 1e-9) << where << " event " << i;
        EXPECT_NEAR (events[i].duration, c.events[i].duration, 1e-6) << where << " event " << i;
        EXPECT_EQ (events[i].note, c.events[i].note) << where << " event " << i;
        EXPECT_FLOAT_EQ (events[i].velocity, c.events[i].velocity) << where << " event " << i;
    }
}

// Each row is worked out by hand: a span is divided among its steps, a note
// sounds for 0.9 of its span, and absolute starts add cycle × cycle length.
TEST (MiniNotationQuery, EachKindYieldsItsEvents)
{
    constexpr double third = 1.0 / 3.0;

    const QueryCase cases[] = {
        // Note, Sequence, Silence, Group
        { "a b c d", 0, { { 0.0, 0.225, 69 }, { 0.25, 0.225, 71 }, { 0.5, 0.225, 60 }, { 0.75, 0.225, 62 } } },
        { "~ a", 0, { { 0.5, 0.45, 69 } } },
        { "[a b] c", 0, { { 0.0, 0.9, 69 }, { 1.0, 0.9, 71 }, { 2.0, 1.8, 60 } }, 4.0 },
        { "c:0.5 e~0.2", 3, { { 3.0, 0.45, 60, 0.5f }, { 3.5, 0.1, 64 } } },
        // FastStep by count and by factor (child cycles whose start falls in another cycle belong to it)
        { "a*2 b", 0, { { 0.0, 0.225, 69 }, { 0.25, 0.225, 69 }, { 0.5, 0.45, 71 } } },
        { "a*1.5", 0, { { 0.0, 0.6, 69 }, { 2.0 * third, 0.6, 69 } } },
        { "a*1.5", 1, { { 4.0 * third, 0.6, 69 } } },
        // SlowStep: even cycles only, sounding over two
        { "a/2", 0, { { 0.0, 1.8, 69 } } },
        { "a/2", 1, {} },
        { "a/2", 2, { { 2.0, 1.8, 69 } } },
        { "[a b]/2", 1, { { 1.0, 0.9, 71 } } },
        // Alternation, in turn; cycle -1 plays the last step
        { "<a b c>", 0, { { 0.0, 0.9, 69 } } },
        { "<a b c>", 1, { { 1.0, 0.9, 71 } } },
        { "<a b c>", 3, { { 3.0, 0.9, 69 } } },
        { "<a b c>", -1, { { -1.0, 0.9, 60 } } },
        { "a <b <c d>>", 3, { { 3.0, 0.45, 69 }, { 3.5, 0.45, 62 } } },
        // Weighted alternation: a over two cycles, then b
        { "<a@2 b>", 0, { { 0.0, 1.8, 69 } } },
        { "<a@2 b>", 1, {} },
        { "<a@2 b>", 2, { { 2.0, 0.9, 71 } } },
        { "<a@2 b>", 3, { { 3.0, 1.8, 69 } } },
        // Stack
        { "[a, c e]", 0, { { 0.0, 0.9, 69 }, { 0.0, 0.45, 60 }, { 0.5, 0.45, 64 } } },
        // Euclid on its pulses
        { "a(3,8)", 0, { { 0.0, 0.1125, 69 }, { 0.375, 0.1125, 69 }, { 0.75, 0.1125, 69 } } },
        { "a(3,8,2)", 0, { { 0.125, 0.1125, 69 }, { 0.5, 0.1125, 69 }, { 0.75, 0.1125, 69 } } },
        { "a(<3 1>,4)", 1, { { 1.0, 0.225, 69 } } },
        // Maybe, Choice and Degrade decide by chanceValue (cycle, start): at cycle 0 the
        // values at 0, 1/4, 1/2, 3/4 are 0.3089, 0.6919, 0.0714, 0.2380; the choice among
        // three takes chanceHash mod 3: 0, 1, 2, 1 at cycle 0 and 1, 1, 0, 0 at cycle 2.
        { "a?0.5 b?0.5 c?0.5 d?0.5", 0, { { 0.0, 0.225, 69 }, { 0.5, 0.225, 60 }, { 0.75, 0.225, 62 } } },
        { "a?1 b?0", 0, { { 0.0, 0.45, 69 } } },
        { "a|b|c a|b|c a|b|c a|b|c",
          0,
          { { 0.0, 0.225, 69 }, { 0.25, 0.225, 71 }, { 0.5, 0.225, 60 }, { 0.75, 0.225, 71 } } },
        { "a|b|c a|b|c a|b|c a|b|c",
          2,
          { { 2.0, 0.225, 71 }, { 2.25, 0.225, 71 }, { 2.5, 0.225, 69 }, { 2.75, 0.225, 69 } } },
        { "degradeBy 0.5 \"a b c d\"", 0, { { 0.25, 0.225, 71 } } },
        { "degradeBy 0 \"a b\"", 0, { { 0.0, 0.45, 69 }, { 0.5, 0.45, 71 } } },
        { "degradeBy 1 \"a b\"", 0, {} },
        // Weight
        { "a@3 b", 0, { { 0.0, 0.675, 69 }, { 0.75, 0.225, 71 } } },
        { "a _ _ b", 0, { { 0.0, 0.675, 69 }, { 0.75, 0.225, 71 } } },
        { "a@<1 3> b", 1, { { 1.0, 0.675, 69 }, { 1.75, 0.225, 71 } } },
        // Fast, Reverse (mirrored, in the child's order), Offset
        { "fast 2 \"a b\"", 0, { { 0.0, 0.225, 69 }, { 0.25, 0.225, 71 }, { 0.5, 0.225, 69 }, { 0.75, 0.225, 71 } } },
        { "rev \"a b c d\"", 0, { { 0.75, 0.225, 69 }, { 0.5, 0.225, 71 }, { 0.25, 0.225, 60 }, { 0.0, 0.225, 62 } } },
        { "off 0.25 \"a b\"", 0, { { 0.0, 0.45, 69 }, { 0.5, 0.45, 71 }, { 0.25, 0.45, 69 }, { 0.75, 0.45, 71 } } },
        // Every: the transformed child on cycles divisible by the period
        { "every 2 (rev) \"a b\"", 0, { { 0.5, 0.45, 69 }, { 0.0, 0.45, 71 } } },
        { "every 2 (rev) \"a b\"", 1, { { 1.0, 0.45, 69 }, { 1.5, 0.45, 71 } } },
        // Signal: one event per span at the phase of its start
        { "sine", 0, { { 0.0, 0.9, 63, 0.5f } } },
        { "square", 0, { { 0.0, 0.9, 127, 1.0f } } },
        { "a saw@2", 0, { { 0.0, 0.3, 69 }, { third, 0.6, 63, 0.5f } } },
        // Polymeter: each layer goes on with its own steps across cycles
        { "{a b c}%4", 0, { { 0.0, 0.225, 69 }, { 0.25, 0.225, 71 }, { 0.5, 0.225, 60 }, { 0.75, 0.225, 69 } } },
        { "{a b c}%4", 1, { { 1.0, 0.225, 71 }, { 1.25, 0.225, 60 }, { 1.5, 0.225, 69 }, { 1.75, 0.225, 71 } } },
        { "{a b, c d e}", 1, { { 1.0, 0.45, 69 }, { 1.0, 0.45, 64 }, { 1.5, 0.45, 71 }, { 1.5, 0.45, 60 } } },
        { "{a b c}%<2 4>", 1, { { 1.0, 0.225, 71 }, { 1.25, 0.225, 60 }, { 1.5, 0.225, 69 }, { 1.75, 0.225, 71 } } },
        // Sometimes decides once per cycle by chanceValue (cycle, 0): 0.3089 at 0, 0.4100 at 1
        { "sometimesBy 0.35 (fast 2) a", 0, { { 0.0, 0.45, 69 }, { 0.5, 0.45, 69 } } },
        { "sometimesBy 0.35 (fast 2) a", 1, { { 1.0, 0.9, 69 } } },
        // WhenMod: transformed when cycle mod 4 is at least 2
        { "whenmod 4 2 (fast 2) a", 1, { { 1.0, 0.9, 69 } } },
        { "whenmod 4 2 (fast 2) a", 2, { { 2.0, 0.45, 69 }, { 2.5, 0.45, 69 } } },
        { "whenmod 4 2 (fast 2) a", 4, { { 4.0, 0.9, 69 } } },
        // Struct: the values where the structure holds a note of at least 1
        { "struct \"1 0 1 1\" \"c e g b\"", 0, { { 0.0, 0.225, 60 }, { 0.5, 0.225, 67 }, { 0.75, 0.225, 71 } } },
        // Patterned factor: twice as fast, then three times
        { "a*<2 3>", 0, { { 0.0, 0.45, 69 }, { 0.5, 0.45, 69 } } },
        { "a*<2 3>", 1, { { 1.0, 0.3, 69 }, { 1.0 + third, 0.3, 69 }, { 1.0 + 2.0 * third, 0.3, 69 } } },
    };

    for (const auto& c : cases)
        expectEvents (c);
}

// A chance decision taken once per cycle comes out either way about as often,
// and never sticks for long: over 1,000 cycles it holds in 40 to 60 % of them
// with no run of more than 20 cycles the same way.
TEST (MiniNotationQuery, ChanceDecisionsVaryFromCycleToCycle)
{
    struct Case
    {
        const char* text;
        std::function<bool (const std::vector<PatternEvent>&)> holds;
    };

    const Case cases[] = {
        { "0?", [] (const auto& events) { return ! events.empty(); } },
        { "a? b?", [] (const auto& events) { return ! events.empty() && events.front().note == 69; } },
        { "a|b", [] (const auto& events) { return events.size() == 1 && events.front().note == 69; } },
        { "sometimesBy 0.5 (fast 2) a", [] (const auto& events) { return events.size() == 2; } },
        { "degradeBy 0.5 \"a b\"", [] (const auto& events) { return ! events.empty() && events.front().note == 69; } },
    };

    constexpr int cycles = 1000, longestRunAllowed = 20;

    for (const auto& c : cases)
    {
        const auto root = parsed (c.text);
        int held = 0, run = 0, longestRun = 0;
        bool previous = false;

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            const auto now = c.holds (wholeCycle (*root, cycle));
            held += now ? 1 : 0;
            run = (cycle > 0 && now == previous) ? run + 1 : 1;
            longestRun = std::max (longestRun, run);
            previous = now;
        }

        EXPECT_GE (held, 400) << c.text;
        EXPECT_LE (held, 600) << c.text;
        EXPECT_LE (longestRun, longestRunAllowed) << c.text;
    }
}

TEST (MiniNotationQuery, DegradingEightStepsByHalfKeepsADifferentNumberFromCycleToCycle)
{
    const auto root = parsed ("degradeBy 0.5 \"a*8\"");
    std::array<int, 9> cyclesKeeping {};
    int kept = 0;

    for (int cycle = 0; cycle < 1000; ++cycle)
    {
        const auto n = wholeCycle (*root, cycle).size();
        ++cyclesKeeping[std::min<size_t> (n, 8)];
        kept += (int) n;
    }

    // Each step by itself: about half of the 8,000 are kept, and exactly four
    // in about 27 % of cycles (as for eight coin tosses), not in nearly all.
    EXPECT_NEAR (kept, 4000, 250);
    EXPECT_LT (cyclesKeeping[4], 400);
    EXPECT_GT (cyclesKeeping[2] + cyclesKeeping[6], 150);
}


TEST (MiniNotationQuery, TheWindowIncludesItsStartAndExcludesItsEnd)
{
    const auto root = parsed ("a b");
    const auto first = queryEvents (*root, 1.0, 0.0, 0.5, 0);
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first[0].note, 69);

    const auto second = queryEvents (*root, 1.0, 0.5, 1.0, 0);
    ASSERT_EQ (second.size(), 1u);
    EXPECT_EQ (second[0].note, 71);

    // Reverse keeps to the window after mirroring.
    const auto reversed = queryEvents (*parsed ("rev \"a b c d\""), 1.0, 0.5, 1.0, 0);
    ASSERT_EQ (reversed.size(), 2u);
    EXPECT_EQ (reversed[0].note, 69);
    EXPECT_EQ (reversed[1].note, 71);
}

TEST (MiniNotationQuery, ACycleLengthNotAboveZeroYieldsNothing)
{
    const auto root = parsed ("a b c");
    EXPECT_TRUE (queryEvents (*root, 0.0, 0.0, 1.0, 0).empty());
    EXPECT_TRUE (queryEvents (*root, -1.0, -1.0, 1.0, 0).empty());
}

TEST (MiniNotationQuery, EuclidDistributesPulsesAsBjorklund)
{
    struct Case
    {
        int hits, steps, rotation;
        const char* bits;
    };
    const Case cases[] = {
        { 3, 8, 0, "10010010" },  { 5, 8, 0, "10110110" }, { 3, 8, 2, "01001010" },
        { -3, 8, 0, "01101101" }, { 0, 8, 0, "00000000" }, { 8, 8, 0, "11111111" },
        { 9, 8, 0, "11111111" },  { 2, 5, -1, "01010" },   { 7, 12, 0, "101101011010" },
    };

    for (const auto& c : cases)
    {
        const auto rhythm = euclidPattern (c.hits, c.steps, c.rotation);
        std::string bits;

        for (int i = 0; i < rhythm.length; ++i)
            bits += rhythm.isHit (i) ? '1' : '0';

        EXPECT_EQ (bits, c.bits) << c.hits << "," << c.steps << "," << c.rotation;
    }

    EXPECT_EQ (euclidPattern (3, 100000, 0).length, EuclidRhythm::maxSteps);
    EXPECT_EQ (euclidPattern (3, 0, 0).length, 0);
}

//==============================================================================
const char* const randomPatterns[] = {
    "a? b? c? d? e? f? g? a?",
    "a|b|c d|e|f g|a|b c|d|e",
    "degrade \"a*16\"",
    "sometimesBy 0.5 (rev) \"a b c d\"",
    "[a b c d] | [e f g a]",
    "rand*8",
    "perlin*8",
};

TEST (MiniNotationQuery, RandomDecisionsRepeatForTheSameCycleAndVaryBetweenCycles)
{
    for (const auto* text : randomPatterns)
    {
        const auto root = parsed (text);
        bool anyDifference = false;
        const auto reference = wholeCycle (*root, 0);

        // Decisions taken once per cycle change slowly with the cycle index.
        for (int cycle = 0; cycle < 256; ++cycle)
        {
            const auto once = wholeCycle (*root, cycle);
            const auto again = wholeCycle (*root, cycle);
            ASSERT_EQ (once.size(), again.size()) << text;

            for (size_t i = 0; i < once.size(); ++i)
            {
                EXPECT_EQ (once[i].start, again[i].start) << text;
                EXPECT_EQ (once[i].note, again[i].note) << text;
                EXPECT_EQ (once[i].velocity, again[i].velocity) << text;
            }

            // The same structure shifted by a cycle, or something else altogether.
            if (once.size() != reference.size())
                anyDifference = true;
            else
                for (size_t i = 0; i < once.size(); ++i)
                    anyDifference |= once[i].note != reference[i].note || once[i].velocity != reference[i].velocity
                                     || std::abs ((once[i].start - cycle) - reference[i].start) > 1e-9;
        }

        EXPECT_TRUE (anyDifference) << text;
    }
}

/** Events of a cycle with their starts made relative to it. */
std::vector<PatternEvent> relativeCycle (const PatternNode& root, int cycle, double cycleLength)
{
    auto events = wholeCycle (root, cycle, cycleLength);

    for (auto& e : events)
        e.start -= cycle * cycleLength;

    return events;
}

TEST (MiniNotationQuery, CycleOneMillionHasTheStructureOfItsEarlyTwin)
{
    // Each pattern repeats every `period` cycles; cycle 1,000,000 must then look
    // exactly like cycle 1,000,000 mod period, with no drift in the times.
    struct Case
    {
        const char* text;
        int period;
    };
    const Case cases[] = {
        { "c3 [e3 g3]*2 <a3 b3>, c2(3,8)", 2 },
        { "a*1.5 <b c d>", 6 },
        { "[a b c]/3", 3 },
        { "{a b c}%4 {d e}%5", 6 },
        { "<a@2 b c>", 4 },
        { "every 3 (fast 2) \"a b\"", 3 },
        { "whenmod 8 5 (rev) \"a b c\"", 8 },
        { "a*<2 3 5>", 3 },
        { "a(<3 5>,8,<0 2>)", 2 },
        { "slow 1.5 \"a b c\"", 3 },
    };
    constexpr int farCycle = 1000000;

    for (const auto& c : cases)
    {
        const auto root = parsed (c.text);

        for (const auto cycleLength : { 1.0, 4.0, 3.0 / 7.0 })
        {
            const auto near = relativeCycle (*root, farCycle % c.period, cycleLength);
            const auto far = relativeCycle (*root, farCycle, cycleLength);
            ASSERT_EQ (near.size(), far.size()) << c.text;
            ASSERT_FALSE (far.empty()) << c.text;

            for (size_t i = 0; i < near.size(); ++i)
            {
                EXPECT_NEAR (near[i].start, far[i].start, 1e-6) << c.text << " event " << i;
                EXPECT_NEAR (near[i].duration, far[i].duration, 1e-9) << c.text << " event " << i;
                EXPECT_EQ (near[i].note, far[i].note) << c.text << " event " << i;
            }
        }
    }
}

TEST (MiniNotationQuery, NarrowWindowsTogetherYieldTheWholeCycle)
{
    // The live-code node asks for a few milliseconds at a time; the slices must
    // add up to the cycle, with nothing lost or doubled at their seams.
    const char* const texts[] = {
        "c3 [e3 g3]*2 <a3 b3>, c2(3,8)",
        "a*1.5 b/3 [c d]*2.5",
        "rev \"a b [c d]*3\"",
        "off 0.125 \"a b c\"",
        "{a b c}%5 <d e>@2 f",
        "struct \"1 0 1 1 0 1\" \"c d e f g a\"",
        "a*<2 3> b(<3 5>,8)",
        "degrade \"a*16\"",
        "a|b|c d? e@3",
    };

    for (const auto* text : texts)
    {
        const auto root = parsed (text);

        for (int cycle : { 0, 5, 77 })
        {
            constexpr double cycleLength = 4.0;
            constexpr int slices = 997;
            const auto whole = wholeCycle (*root, cycle, cycleLength);
            std::vector<PatternEvent> sliced;

            for (int k = 0; k < slices; ++k)
            {
                const auto from = cycle * cycleLength + k * cycleLength / slices;
                const auto to =
                    k + 1 == slices ? (cycle + 1) * cycleLength : cycle * cycleLength + (k + 1) * cycleLength / slices;
                queryEvents (*root, cycleLength, from, to, cycle, sliced);
            }

            const auto byStartAndNote = [] (const PatternEvent& a, const PatternEvent& b)
            { return a.start != b.start ? a.start < b.start : a.note < b.note; };
            auto sortedWhole = whole;
            std::sort (sortedWhole.begin(), sortedWhole.end(), byStartAndNote);
            std::sort (sliced.begin(), sliced.end(), byStartAndNote);

            ASSERT_EQ (sliced.size(), sortedWhole.size()) << text << " cycle " << cycle;

            for (size_t i = 0; i < sliced.size(); ++i)
            {
                EXPECT_EQ (sliced[i].start, sortedWhole[i].start) << text;
                EXPECT_EQ (sliced[i].note, sortedWhole[i].note) << text;
            }
        }
    }
}

TEST (MiniNotationQuery, RunawayPatternsStayWithinTheQueryBudget)
{
    // Each of these would ask for billions of events or visits without a budget.
    const char* const texts[] = {
        "a*64*64*64*64*64",      "[~*64]*64*64*64*64",
        "fast 1000000000 a",     "slow 0.000000001 a",
        "slow 33333333333334 a", "degradeBy 1 \"a*64*64*64*64\"",
        "rev \"a*64*64*64*64\"", "struct \"a*64*64*64\" \"b*64*64*64\"",
        "a*[64*64*64]",          "a(4096,4096)*64*64",
        "a(3,4096)*64*64",       "[~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~]@2*64*64*64",
    };

    for (const auto* text : texts)
    {
        const auto root = parsed (text);
        const auto events = queryEvents (*root, 4.0, 0.0, 4.0, 0);
        EXPECT_LE ((std::int64_t) events.size(), maxEventsPerQuery) << text;
    }
}

TEST (MiniNotationQuery, AQueryWithinABudgetSpendsNoMoreAndYieldsTheFirstEventsOfTheWholeQuery)
{
    struct Case
    {
        const char* text;
        QueryBudget budget;
    };

    const Case cases[] = {
        { "[[[[a*64]*64]*64]*64]", { 100000, 50 } }, // the events run out
        { "[[[[a*64]*64]*64]*64]", { 40, 100000 } }, // the visits run out
        { "[[[[~ ~]*64]*64]*64]*64", { 1000, 10 } }, // visits with no events
        { "c e g", { 1000, 1000 } }, // plenty left
    };

    for (const auto& c : cases)
    {
        const auto root = parsed (c.text);
        const auto whole = queryEvents (*root, 4.0, 0.0, 0.01, 0);
        auto budget = c.budget;
        std::vector<PatternEvent> events;
        queryEvents (*root, 4.0, 0.0, 0.01, 0, events, budget);

        EXPECT_GE (budget.visits, 0) << c.text;
        EXPECT_GE (budget.events, 0) << c.text;
        EXPECT_EQ ((std::int64_t) events.size(), c.budget.events - budget.events) << c.text;
        ASSERT_LE (events.size(), whole.size()) << c.text;

        for (size_t i = 0; i < events.size(); ++i)
            EXPECT_DOUBLE_EQ (events[i].start, whole[i].start) << c.text << " event " << i;
    }
}

} // namespace
} // namespace kalvo::mininotation
