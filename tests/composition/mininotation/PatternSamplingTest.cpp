#include "composition/mininotation/ParseResult.h"
#include "composition/mininotation/PatternQuery.h"
#include "mininotation/MiniNotationTestSupport.h"

#include <gtest/gtest.h>

namespace kalvo::mininotation
{
namespace
{

using test::parsed;

TEST (MiniNotationSampling, SignalsAreSampledAtTheirTruePhase)
{
    struct Case
    {
        const char* text;
        double cycleLength, time;
        float value;
    };
    const Case cases[] = {
        { "sine", 4.0, 1.0, 1.0f }, // phase 1/4
        { "sine", 4.0, 5.0, 1.0f }, // the next cycle, same phase
        { "sine", 4.0, 3.0, 0.0f },        { "saw", 2.0, 0.5, 0.25f },        { "square", 1.0, 0.75, 0.0f },
        { "tri", 1.0, 0.25, 0.5f },        { "fast 2 saw", 1.0, 0.75, 0.5f }, // the child runs at half the cycle
        { "slow 2 saw", 1.0, 0.5, 0.25f }, { "saw tri", 1.0, 0.625, 0.5f }, // the second half plays tri from its own start
        { "sine", 0.0, 1.0, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (parsed (c.text)->signalValueAt (c.cycleLength, c.time, 0), c.value, 1e-6)
            << c.text << " at " << c.time;
}

TEST (MiniNotationSampling, OtherPatternsGiveTheirNearestEventOfTheCycle)
{
    struct Case
    {
        const char* text;
        double time;
        float value;
    };
    const Case cases[] = {
        { "c e g", 0.45, 64.0f / 127.0f }, // nearest is e, at 1/3
        { "[c e g]*2", 1.0 / 6.0, 64.0f / 127.0f }, // "*" is always queried: the first e
        { "0.25 0.75", 0.6, 0.75f }, // decimals give their value
        { "0 1 2", 0.4, 1.0f / 127.0f }, // whole numbers their note / 127
        { "<c e>", 0.9, 60.0f / 127.0f },
        { "~", 0.5, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (parsed (c.text)->signalValueAt (1.0, c.time, 0), c.value, 1e-6) << c.text;

    // The cycle index seeds randomness: the same cycle, the same value.
    const auto random = parsed ("rand");
    EXPECT_EQ (random->signalValueAt (1.0, 0.3, 7), random->signalValueAt (1.0, 0.3, 7));
    EXPECT_EQ (random->signalValueAt (1.0, 0.3, 7), signalWave (PatternNode::rand, 0.3, 7));
}

TEST (MiniNotationSampling, StepCountsFollowTheTree)
{
    struct Case
    {
        const char* text;
        int steps;
    };
    const Case cases[] = {
        { "a b c", 3 },
        { "<a b c>", 1 },
        { "a*2", 2 },
        { "a(3,8)", 3 },
        { "{a b c}%4", 4 },
        { "~", 0 },
        { "a*2.5", 2 },
        { "a*3.5", 4 },
        { "[a b c d]/2", 2 },
        { "a/4", 1 },
        { "a(-3,8)", 5 },
        { "a(<3 5>,8)", 1 },
        { "fast 2.7 \"a b\"", 4 },
        { "off 0.25 \"a b\"", 4 },
        { "{a b, c d e}", 4 },
        { "struct \"1 0 1\" \"a b\"", 2 },
        { "sine", 1 },
        { "a, b c", 3 },
        { "a|b c", 3 },
        { "every 2 (fast 2) \"a b\"", 2 },
        { "a*64*64*64*64*64*64", std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (countSteps (*parsed (c.text)), c.steps) << c.text;
}

} // namespace
} // namespace kalvo::mininotation
