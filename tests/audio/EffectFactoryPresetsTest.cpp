/*
 * Applies factory presets by type id and row index and checks the values that reach each effect. A
 * row can set automatable parameters and plain stored settings, so both are read back. A request
 * is refused, with the plugin left as it was, if the id has no presets, the index lies outside the
 * table or the plugin is of another class than the id calls for.
 */
#include "InstrumentTestHelpers.h"

#include "audio/UtilityPlugin.h"
#include "audio/presets/FactoryPresets.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "engine/plugins/PhaserPlugin.h"
#include "engine/plugins/ReverbPlugin.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct EffectFactoryPresetsTest : public ::testing::Test, public InstrumentFixture
{
};
}

TEST (EffectFactoryPresetCount, EachTypeHasItsNumberOfPresets)
{
    // Ids must match exactly: "reverb" has presets and "Reverb" has none. A known type may also
    // have no presets of this kind, as "marzel" does.
    const std::pair<const char*, int> cases[] = {
        { "quadrel", 10 }, { "tabora", 12 }, { "lirune", 12 }, { "dromko", 8 },     { "reverb", 8 },
        { "delay", 8 },    { "eq", 8 },      { "chorus", 8 },  { "compressor", 8 }, { "phaser", 8 },
        { "utility", 8 },  { "filter", 10 }, { "marzel", 0 },  { "", 0 },           { "Reverb", 0 },
    };

    for (const auto& [id, count] : cases)
        EXPECT_EQ (getFactoryPresetCount (id), count) << id;
}

TEST_F (EffectFactoryPresetsTest, ARowSetsTheEffectsParametersAndSettings)
{
    auto filter = create<engine::LowPassPlugin>();
    ASSERT_NE (filter, nullptr);
    // Rows count from 0, so 8 is the ninth of the ten filter presets.
    ASSERT_TRUE (applyFactoryPreset (filter.get(), "filter", 8)); // "Vocal Focus"
    EXPECT_NEAR (filter->frequency->getCurrentValue(), 1200.0f, 0.5f);
    EXPECT_EQ (filter->mode.get(), "bandpass");

    auto delay = create<engine::DelayPlugin>();
    ASSERT_TRUE (applyFactoryPreset (delay.get(), "delay", 1)); // "Quarter Note"
    EXPECT_NEAR (delay->feedbackDb->getCurrentValue(), -6.0f, 0.01f);
    EXPECT_NEAR (delay->mixProportion->getCurrentValue(), 0.25f, 0.001f);
    // A plain setting rather than a parameter. 500 ms is one quarter note at 120 bpm.
    EXPECT_EQ (delay->lengthMs.get(), 500);

    auto reverb = create<engine::ReverbPlugin>();
    ASSERT_TRUE (applyFactoryPreset (reverb.get(), "reverb", 2)); // "Cathedral"
    EXPECT_NEAR (reverb->roomSizeParam->getCurrentValue(), 0.95f, 0.001f);
    EXPECT_NEAR (reverb->widthParam->getCurrentValue(), 1.0f, 0.001f);

    auto eq = create<engine::EqualiserPlugin>();
    ASSERT_TRUE (applyFactoryPreset (eq.get(), "eq", 5)); // "Telephone"
    EXPECT_NEAR (eq->loGain->getCurrentValue(), -12.0f, 0.01f);
    EXPECT_NEAR (eq->hiFreq->getCurrentValue(), 4000.0f, 1.0f);

    auto phaser = create<engine::PhaserPlugin>();
    ASSERT_TRUE (applyFactoryPreset (phaser.get(), "phaser", 2)); // "Fast Jet"
    EXPECT_FLOAT_EQ (phaser->rate.get(), 4.0f);

    auto utility = create<UtilityPlugin>();
    ASSERT_NE (utility, nullptr);
    ASSERT_TRUE (applyFactoryPreset (utility.get(), "utility", 6)); // "Swap L/R"
    EXPECT_FLOAT_EQ (utility->swapParam->getCurrentValue(), 1.0f);
    EXPECT_FLOAT_EQ (utility->monoParam->getCurrentValue(), 0.0f);
}

TEST_F (EffectFactoryPresetsTest, AnIndexOutOfRangeOrAPluginOfAnotherClassIsRefused)
{
    auto reverb = create<engine::ReverbPlugin>();
    // Compared again after the refused calls, to prove that a refusal happens before anything is
    // written.
    const auto roomBefore = reverb->roomSizeParam->getCurrentValue();

    // The table has eight rows, 0 to 7, so 8 is the first index beyond it.
    EXPECT_FALSE (applyFactoryPreset (reverb.get(), "reverb", 8));
    EXPECT_FALSE (applyFactoryPreset (reverb.get(), "reverb", -1));
    // The row exists, but the plugin is a reverb: the id must fit the class of the plugin as well.
    EXPECT_FALSE (applyFactoryPreset (reverb.get(), "delay", 0));
    EXPECT_FALSE (applyFactoryPreset (reverb.get(), "quadrel", 0));
    EXPECT_FALSE (applyFactoryPreset (reverb.get(), "marzel", 0));
    EXPECT_FALSE (applyFactoryPreset (nullptr, "reverb", 0));
    EXPECT_FLOAT_EQ (reverb->roomSizeParam->getCurrentValue(), roomBefore);

    auto synth = create<engine::FourOscPlugin>();
    // Row 9 is the last of ten and row 10 is the first refused, which pins down the end of the
    // table.
    EXPECT_TRUE (applyFactoryPreset (synth.get(), "quadrel", 9));
    EXPECT_FALSE (applyFactoryPreset (synth.get(), "quadrel", 10));
}
