/*
 * Checks the table that maps parameter ids to fields of MasteringState: its order, its exact write
 * and read-back, and its rounding. Setters store out-of-range values as they come, and
 * sanitizeState() brings them into range afterwards.
 */
#include "audio/mastering/MasteringParameterTable.h"

#include <gtest/gtest.h>

#include <set>

using namespace kalvo::mastering;

namespace
{
const ParameterSpec& row (const char* id)
{
    // EXPECT_GE records a failure but does not return, so a negative index is replaced by row 0 to
    // keep the access in bounds.
    const auto i = findParameterRow (id);
    EXPECT_GE (i, 0) << id;
    return parameterSpecs()[(size_t) std::max (0, i)];
}
} // namespace

TEST (MasteringParameterTable, HasItsRowsInTheDocumentedOrder)
{
    const auto& t = parameterSpecs();
    ASSERT_EQ (t.size(), 152u);
    EXPECT_GE (t.capacity(), parameterTableCapacity);

    // Mostly the edges of blocks, so an inserted or removed row shows up as a shift. The eight EQ
    // bands fill rows 9 to 88, ten rows each.
    const std::pair<size_t, const char*> ids[] = {
        { 0, "enabled" },
        { 1, "inputGainDb" },
        { 2, "eq.enabled" },
        { 8, "maximizer.enabled" },
        { 9, "eq.0.frequency" },
        { 88, "eq.7.channel" },
        { 89, "clean.amount" },
        { 97, "dynamics.multiband" },
        { 98, "glue.thresholdDb" },
        { 105, "dynamics.0.thresholdDb" },
        { 133, "dynamics.crossover.0" },
        { 134, "imager.crossover.0" },
        { 139, "imager.width.0" },
        { 143, "dynamics.detectorHighPassHz" },
        { 147, "color.clipEnabled" },
        { 151, "maximizer.stereoLink" },
    };

    for (const auto& [i, id] : ids)
        EXPECT_EQ (t[i].id, id) << i;

    // Display names count from 1 where ids count from 0.
    EXPECT_EQ (t[9].name, "EQ 1 frequency");
    EXPECT_EQ (t[105].name, "Dynamics 1 threshold");
    EXPECT_EQ (t[133].name, "Dynamics crossover 1");
    EXPECT_EQ (t[149].unit, "dB");

    std::set<juce::String> unique;
    for (const auto& r : t)
        EXPECT_TRUE (unique.insert (r.id).second) << r.id;
}

TEST (MasteringParameterTable, EveryRowReadsBackWhatItWrote)
{
    for (const auto& r : parameterSpecs())
    {
        auto s = initDefaultState();
        // A point 37 per cent into the range avoids both ends, where a clamped value could pass by
        // chance.
        const auto v = r.discrete ? r.maximum : r.minimum + 0.37f * (r.maximum - r.minimum);
        r.set (s, v);
        EXPECT_EQ (r.get (s), v) << r.id;
        EXPECT_GE (r.get (sanitizeState (initDefaultState())), r.minimum) << r.id;
        EXPECT_LE (r.get (sanitizeState (initDefaultState())), r.maximum) << r.id;
    }
}

TEST (MasteringParameterTable, SwitchesAndChoicesRoundAsDocumented)
{
    auto s = initDefaultState();
    // This row is stored inverted, as globalBypassed, and switches at 0.5.
    row ("enabled").set (s, 0.49f);
    EXPECT_TRUE (s.globalBypassed);
    EXPECT_EQ (row ("enabled").get (s), 0.0f);
    row ("enabled").set (s, 0.5f);
    EXPECT_FALSE (s.globalBypassed);

    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    row ("eq.3.type").set (s, 2.5f);
    EXPECT_EQ (s.eq[3].type, 2);
    row ("eq.3.type").set (s, 3.5f);
    EXPECT_EQ (s.eq[3].type, 4);
    row ("eq.3.type").set (s, 7.0f);
    EXPECT_EQ (s.eq[3].type, 7);
    EXPECT_EQ (sanitizeState (s).eq[3].type, EQBand::bell);

    row ("clean.enabled").set (s, 0.5f);
    EXPECT_TRUE (s.enabled[cleanModule]);

    row ("maximizer.ceilingDb").set (s, 3.0f);
    EXPECT_EQ (s.ceilingDb, 3.0f);
    EXPECT_EQ (sanitizeState (s).ceilingDb, 0.0f);
}
