/*
 * Pins down the default MasteringState and the repairs that sanitizeState() makes to damaged ones.
 * Each repair case starts from the defaults, damages a field or a few related ones, and checks the
 * sanitised copy. Finite values out of range are clamped, whereas NaN and infinity fall back to a
 * default.
 */
#include "audio/mastering/MasteringState.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kalvo::mastering;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

TEST (MasteringState, DefaultChainLayoutHasTheFixedEqBands)
{
    const auto s = initDefaultState();
    const float frequencies[] = { 30, 100, 400, 1000, 2500, 6000, 12000, 16000 };
    const int types[] = { 0, 1, 2, 2, 2, 2, 3, 4 };

    for (size_t b = 0; b < 8; ++b)
    {
        EXPECT_EQ (s.eq[b].frequency, frequencies[b]);
        EXPECT_EQ (s.eq[b].type, types[b]);
        // Only the outermost bands, at 30 Hz and 16 kHz, start switched off.
        EXPECT_EQ (s.eq[b].enabled, b != 0 && b != 7);
        EXPECT_EQ (s.eq[b].q, 0.70710677f);
        EXPECT_EQ (s.eq[b].gainDb, 0.0f);
    }

    // Indexed by module number, where 0 is the EQ and 6 the maximizer.
    EXPECT_EQ (s.enabled, (std::array<bool, 7> { true, false, false, true, false, true, true }));
    EXPECT_EQ (s.glue.rangeDb, 1.0f);
    // The defaults have to be valid already, or sanitising a fresh state would change it.
    EXPECT_EQ (sanitizeState (s), s);
}

TEST (MasteringState, SanitizingRepairsEachFieldByItsRule)
{
    struct Case
    {
        const char* what;
        // Plain function pointers, so the lambdas in the table cannot capture anything. They can
        // still use the constants above, which have static storage.
        void (*damage) (MasteringState&);
        bool (*repaired) (const MasteringState&);
    };

    // An order must contain each of the modules 0 to 5 once. Anything else is replaced as a whole,
    // because a partly repaired order could still repeat or lose a module. The maximizer, 6, is
    // not allowed in it.
    const Case cases[] = {
        { "repeated module resets the whole order", [] (MasteringState& s) { s.order = { 0, 1, 1, 3, 4, 5 }; },
          [] (const MasteringState& s) { return s.order == std::array<int, 6> { 0, 1, 2, 3, 4, 5 }; } },
        { "the maximizer in the order resets it", [] (MasteringState& s) { s.order = { 5, 4, 3, 2, 1, 6 }; },
          [] (const MasteringState& s) { return s.order == std::array<int, 6> { 0, 1, 2, 3, 4, 5 }; } },
        { "a negative module resets the order", [] (MasteringState& s) { s.order = { -1, 4, 3, 2, 1, 0 }; },
          [] (const MasteringState& s) { return s.order == std::array<int, 6> { 0, 1, 2, 3, 4, 5 }; } },
        { "a permutation stays", [] (MasteringState& s) { s.order = { 5, 0, 1, 2, 3, 4 }; },
          [] (const MasteringState& s) { return s.order == std::array<int, 6> { 5, 0, 1, 2, 3, 4 }; } },
        { "band type -1 becomes a bell", [] (MasteringState& s) { s.eq[2].type = -1; },
          [] (const MasteringState& s) { return s.eq[2].type == EQBand::bell; } },
        { "band type 9 becomes a bell", [] (MasteringState& s) { s.eq[2].type = 9; },
          [] (const MasteringState& s) { return s.eq[2].type == EQBand::bell; } },
        { "channel 3 becomes stereo", [] (MasteringState& s) { s.eq[2].channel = 3; },
          [] (const MasteringState& s) { return s.eq[2].channel == EQBand::stereo; } },
        { "NaN frequency becomes 1000 Hz", [] (MasteringState& s) { s.eq[0].frequency = notANumber; },
          [] (const MasteringState& s) { return s.eq[0].frequency == 1000.0f; } },
        { "infinite gain becomes 0 dB", [] (MasteringState& s) { s.eq[0].gainDb = inf; },
          [] (const MasteringState& s) { return s.eq[0].gainDb == 0.0f; } },
        { "Q 0.05 becomes 0.1", [] (MasteringState& s) { s.eq[0].q = 0.05f; },
          [] (const MasteringState& s) { return s.eq[0].q == 0.1f; } },
        { "input gain -80 becomes -60", [] (MasteringState& s) { s.inputGainDb = -80.0f; },
          [] (const MasteringState& s) { return s.inputGainDb == -60.0f; } },
        { "ceiling 0.5 becomes 0", [] (MasteringState& s) { s.ceilingDb = 0.5f; },
          [] (const MasteringState& s) { return s.ceilingDb == 0.0f; } },
        { "clean high never below clean low",
          [] (MasteringState& s)
          {
              // The low limit is clamped first, from 17000 to 16000, and the high limit is then
              // raised from 500 to meet it.
              s.cleanLowHz = 17000.0f;
              s.cleanHighHz = 500.0f;
          },
          [] (const MasteringState& s) { return s.cleanLowHz == 16000.0f && s.cleanHighHz == 16000.0f; } },
        { "crossovers clamp, fall back and sort",
          [] (MasteringState& s) {
              // Each slot is repaired before the sort: 20000 clamps to 18000, NaN in the middle
              // slot becomes 1000 and 50 stays. Sorting then gives 50, 1000, 18000.
              s.dynamicsCrossoverHz = { 20000.0f, notANumber, 50.0f };
          },
          [] (const MasteringState& s) {
              return s.dynamicsCrossoverHz == std::array<float, 3> { 50.0f, 1000.0f, 18000.0f };
          } },
        { "crossovers keep ten per cent apart",
          [] (MasteringState& s) {
              // The first crossover clamps to 14000 and each later one ends up 1.1 times its
              // predecessor, about 15400 and 16940. The spacing can therefore carry them above
              // 14000.
              s.imagerCrossoverHz = { 15000.0f, 15000.0f, 15000.0f };
          },
          [] (const MasteringState& s) {
              // Compared exactly, so the products are written as repeated float multiplications; a
              // single factor of 1.21 could round differently.
              return s.imagerCrossoverHz == std::array<float, 3> { 14000.0f, 14000.0f * 1.1f, 14000.0f * 1.1f * 1.1f };
          } },
        { "quality 2 becomes performance", [] (MasteringState& s) { s.quality = 2; },
          [] (const MasteringState& s) { return s.quality == MasteringState::performance; } },
        { "a band of NaNs takes the defaults",
          [] (MasteringState& s)
          { s.glue = { notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber }; },
          [] (const MasteringState& s) { return s.glue == DynamicsBand {}; } },
        { "width NaN becomes 1", [] (MasteringState& s) { s.imagerWidth[2] = notANumber; },
          [] (const MasteringState& s) { return s.imagerWidth[2] == 1.0f; } },
    };

    for (const auto& c : cases)
    {
        // A fresh state for each case, so one case's damage cannot hide or cause another's.
        auto s = initDefaultState();
        c.damage (s);
        const auto repaired = sanitizeState (s);
        EXPECT_TRUE (c.repaired (repaired)) << c.what;
        // A repair must itself be a valid state. This would catch a rule whose result breaks
        // another rule, such as a spacing that a second pass would clamp or sort differently.
        EXPECT_EQ (sanitizeState (repaired), repaired) << c.what << ": sanitising twice changes nothing";
    }
}

// Numbers on either side of 0 to 6 must give the fallback text, so callers can pass an unchecked
// module number.
TEST (MasteringState, ModuleNamesCoverTheSevenModules)
{
    EXPECT_STREQ (moduleId (0), "eq");
    EXPECT_STREQ (moduleId (6), "maximizer");
    EXPECT_STREQ (moduleId (7), "unknown");
    EXPECT_STREQ (moduleId (-1), "unknown");
    EXPECT_STREQ (moduleDisplayName (4), "Color");
    EXPECT_STREQ (moduleDisplayName (7), "Unknown");
}
