#include "composition/generators/CycleWrap.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

using namespace kalvo;

namespace
{
struct WrapCase
{
    double cycle, step, from;
    int steps;
};

// Power-of-two and odd cycles, steps that add up exactly and ones that round,
// from 0, from far into a song, and from below 0 (where fmod keeps the sign).
constexpr WrapCase wrapCases[] = {
    { 4.0, 1.0 / 1920.0, 0.0, 40000 }, { 1.0, 1.0 / 128.0, 0.0, 5000 },         { 3.0, 1.0 / 1920.0, 0.0, 40000 },
    { 0.75, 0.001, 0.0, 20000 },       { 1.0 / 3.0, 1.0 / 1920.0, 0.0, 20000 }, { 7.3, 0.0123, 0.0, 20000 },
    { 16.0, 0.37, 1.0e6, 20000 },      { 4.0, 1.0 / 1920.0, 1.0e12, 20000 },    { 2.5, 1.0 / 7.0, -30.0, 2000 },
    { 5.0, 3.0, 0.0, 2000 },
};
} // namespace

TEST (CycleWrap, GivesWhatFmodGivesBitForBit)
{
    for (const auto& c : wrapCases)
    {
        CycleWrap wrap;
        double beats = c.from;

        for (int i = 0; i < c.steps; ++i)
        {
            const double last = beats;
            beats += c.step;

            // As a step asks: the old position again, then the new one.
            const double a = wrap.wrap (last, c.cycle), b = wrap.wrap (beats, c.cycle);
            ASSERT_EQ (std::bit_cast<std::uint64_t> (a), std::bit_cast<std::uint64_t> (std::fmod (last, c.cycle)))
                << "cycle " << c.cycle << " at " << last;
            ASSERT_EQ (std::bit_cast<std::uint64_t> (b), std::bit_cast<std::uint64_t> (std::fmod (beats, c.cycle)))
                << "cycle " << c.cycle << " at " << beats;
        }
    }
}

TEST (CycleWrap, ACycleChangeOrAJumpBackIsWrappedAfresh)
{
    struct Call
    {
        double beats, cycle;
    };

    // Steps inside one cycle, then a new cycle length, a jump back, not-a-number and infinities.
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Call calls[] = { { 5.0, 4.0 }, { 5.5, 4.0 },  { 5.5, 3.0 }, { 5.75, 3.0 },          { 1.0, 3.0 },
                           { 0.5, 3.0 }, { -0.0, 3.0 }, { 2.0, 3.0 }, { std::nan (""), 3.0 }, { 2.5, 3.0 },
                           { inf, 3.0 }, { 2.75, 3.0 }, { 2.9, inf }, { 2.95, inf } };
    CycleWrap wrap;

    for (const auto& call : calls)
    {
        const auto got = wrap.wrap (call.beats, call.cycle), want = std::fmod (call.beats, call.cycle);

        if (std::isnan (want))
            EXPECT_TRUE (std::isnan (got)) << call.beats << " in " << call.cycle;
        else
            EXPECT_EQ (std::bit_cast<std::uint64_t> (got), std::bit_cast<std::uint64_t> (want))
                << call.beats << " in " << call.cycle;
    }
}
