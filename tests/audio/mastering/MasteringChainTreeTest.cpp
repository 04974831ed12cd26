#include "audio/mastering/MasteringChainTree.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kalvo::mastering;

namespace
{
/** A state with every field moved away from its default, some out of range. */
MasteringState unusualState (int seed)
{
    juce::Random r (seed);
    auto s = initDefaultState();
    const auto any = [&r] (float lo, float hi) { return lo + (hi - lo) * r.nextFloat(); };
    s.quality = 1;
    s.globalBypassed = true;
    s.inputGainDb = any (-70.0f, 30.0f);
    for (size_t m = 0; m < 7; ++m)
    {
        s.enabled[m] = r.nextBool();
        s.locked[m] = r.nextBool();
    }
    s.order = { 3, 5, 0, 4, 1, 2 };
    for (auto& b : s.eq)
        b = {
            any (10.0f, 22000.0f), any (-20.0f, 20.0f), any (0.05f, 13.0f), r.nextInt (6) - 1,   r.nextInt (4),
            r.nextBool(),          any (-20.0f, 20.0f), any (-70.0f, 5.0f), any (0.05f, 250.0f), any (5.0f, 2500.0f)
        };
    s.cleanAmount = any (0.0f, 1.0f);
    s.cleanMaxCutDb = any (0.0f, 12.0f);
    s.cleanLowHz = any (20.0f, 5000.0f);
    s.cleanHighHz = any (100.0f, 20000.0f);
    s.bassWeightDb = any (-6.0f, 6.0f);
    s.bassPunch = any (-1.0f, 1.0f);
    s.bassSustain = any (-1.0f, 1.0f);
    s.bassHarmonics = any (0.0f, 1.0f);
    s.multiband = true;
    for (auto* b : { &s.glue, &s.dynamicsBands[0], &s.dynamicsBands[1], &s.dynamicsBands[2], &s.dynamicsBands[3] })
        *b = { any (-60.0f, 0.0f), any (1.0f, 20.0f),   any (0.1f, 200.0f), any (10.0f, 2000.0f),
               any (0.0f, 24.0f),  any (-24.0f, 24.0f), any (0.0f, 36.0f) };
    s.dynamicsCrossoverHz = { any (30.0f, 300.0f), any (500.0f, 3000.0f), any (5000.0f, 15000.0f) };
    s.detectorHighPassHz = any (20.0f, 500.0f);
    s.colorDriveDb = any (0.0f, 24.0f);
    s.colorMix = any (0.0f, 1.0f);
    s.clipDriveDb = any (0.0f, 18.0f);
    s.clipEnabled = true;
    s.imagerCrossoverHz = { any (30.0f, 300.0f), any (500.0f, 3000.0f), any (5000.0f, 15000.0f) };
    s.imagerWidth = { any (0.0f, 2.0f), any (0.0f, 2.0f), any (0.0f, 2.0f), any (0.0f, 2.0f) };
    s.maximizerDriveDb = any (-12.0f, 24.0f);
    s.ceilingDb = any (-12.0f, 0.0f);
    s.maximizerReleaseMs = any (10.0f, 2000.0f);
    s.stereoLink = any (0.0f, 1.0f);
    return s;
}

MasteringState readBack (const juce::ValueTree& t)
{
    MasteringState s;
    EXPECT_TRUE (readState (t, s));
    return s;
}

juce::ValueTree throughXml (const juce::ValueTree& t) { return juce::ValueTree::fromXml (t.toXmlString()); }

juce::ValueTree withOrder (const juce::String& order)
{
    auto t = writeState (initDefaultState());
    t.setProperty ("order", order, nullptr);
    return t;
}
} // namespace

TEST (MasteringChainTree, AnyStateReadsBackAsItsSanitisedSelfFromTheTreeAndFromXml)
{
    for (int seed = 1; seed <= 50; ++seed)
    {
        const auto s = unusualState (seed);
        EXPECT_EQ (readBack (writeState (s)), sanitizeState (s)) << "seed " << seed;
        EXPECT_EQ (readBack (throughXml (writeState (s))), sanitizeState (s)) << "seed " << seed << " through XML";
    }
}

TEST (MasteringChainTree, WritesTheDocumentedLayout)
{
    const auto t = writeState (initDefaultState());
    EXPECT_EQ (t.getType().toString(), "MasteringChain");
    EXPECT_EQ ((int) t["engineVersion"], 2);
    EXPECT_EQ (t["quality"].toString(), "performance");
    EXPECT_EQ (t["order"].toString(), "eq,clean,bass,dynamics,color,imager");
    ASSERT_EQ (t.getNumChildren(), 7);
    EXPECT_EQ (t.getChild (6).getType().toString(), "maximizer");
    EXPECT_EQ (t.getChildWithName ("eq").getNumChildren(), 8);
    EXPECT_EQ (t.getChildWithName ("dynamics").getChild (0).getType().toString(), "Glue");
    EXPECT_EQ (t.getChildWithName ("dynamics").getNumChildren(), 5);
    EXPECT_TRUE (t.getChildWithName ("imager").hasProperty ("crossover0"));
    EXPECT_TRUE (t.getChildWithName ("imager").hasProperty ("width3"));
}

TEST (MasteringChainTree, OrderTextsReadAsTheirModulesOrFallBack)
{
    struct Case
    {
        const char* text;
        std::array<int, 6> order;
    };

    const Case cases[] = {
        { "eq,clean,bass,dynamics,color", { 0, 1, 2, 3, 4, 5 } },
        { "imager,eq,clean,bass,dynamics,color", { 5, 0, 1, 2, 3, 4 } },
        { "imager,eq, clean,bass,dynamics,color", { 0, 1, 2, 3, 4, 5 } },
        { "eq,eq,bass,dynamics,color,imager", { 0, 1, 2, 3, 4, 5 } },
        { "eq,clean,bass,dynamics,color,maximizer", { 0, 1, 2, 3, 4, 5 } },
        { "", { 0, 1, 2, 3, 4, 5 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readBack (withOrder (c.text)).order, c.order) << c.text;
}

TEST (MasteringChainTree, MissingBandsKeepTheDefaultLayout)
{
    auto t = writeState (unusualState (3));
    auto eq = t.getChildWithName ("eq");
    while (eq.getNumChildren() > 3)
        eq.removeChild (3, nullptr);

    const auto s = readBack (t);
    const auto written = sanitizeState (unusualState (3));
    const auto defaults = initDefaultState();

    for (size_t b = 0; b < 8; ++b)
        EXPECT_EQ (s.eq[b], b < 3 ? written.eq[b] : defaults.eq[b]) << b;
}

TEST (MasteringChainTree, OnlyTheFirstFourDynamicsBandsAreReadAndGlueIsNoBand)
{
    auto t = writeState (initDefaultState());
    auto dynamics = t.getChildWithName ("dynamics");
    dynamics.removeAllChildren (nullptr);

    for (int i = 0; i < 6; ++i)
    {
        if (i == 2)
            dynamics.appendChild (juce::ValueTree ("Glue").setProperty ("ratio", 9.0, nullptr), nullptr);
        dynamics.appendChild (juce::ValueTree ("Band").setProperty ("ratio", 2.0 + i, nullptr), nullptr);
    }

    const auto s = readBack (t);
    EXPECT_EQ (s.glue.ratio, 9.0f);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (s.dynamicsBands[k].ratio, 2.0f + (float) k);
}

TEST (MasteringChainTree, RefusesOtherTypesAndOtherVersions)
{
    auto s = unusualState (5);
    const auto before = s;
    auto t = writeState (initDefaultState());
    t.setProperty ("engineVersion", 3, nullptr);
    EXPECT_FALSE (readState (t, s));
    EXPECT_FALSE (readState (juce::ValueTree ("SomethingElse"), s));
    EXPECT_EQ (s, before);

    t.appendChild (juce::ValueTree ("LegacySnapshot"), nullptr);
    t.setProperty ("hostMasterGainDb", 3.0, nullptr);
    const auto copy = readLegacyState (t);
    EXPECT_EQ ((int) copy["engineVersion"], 3);
    EXPECT_FALSE (copy.getChildWithName ("LegacySnapshot").isValid());
    EXPECT_EQ ((double) copy["hostMasterGainDb"], 3.0);
    EXPECT_FALSE (readLegacyState (juce::ValueTree ("Other")).isValid());
}

TEST (MasteringChainTree, LegacyTreesKeepOnlyTheirBypass)
{
    juce::ValueTree allStages ("MasteringChain");
    for (int i = 0; i < 4; ++i)
        allStages.setProperty ("stageBypassed_" + juce::String (i), 1, nullptr);
    allStages.setProperty ("ceiling", -3.0, nullptr);

    auto expected = initDefaultState();
    expected.globalBypassed = true;
    EXPECT_EQ (readBack (readLegacyState (allStages)), expected);

    allStages.removeProperty ("stageBypassed_3", nullptr);
    EXPECT_FALSE (readBack (readLegacyState (allStages)).globalBypassed);

    juce::ValueTree bypassed ("MasteringChain");
    bypassed.setProperty ("globalBypassed", true, nullptr);
    bypassed.setProperty ("hostMasterGainDb", 4.0, nullptr);
    const auto upgraded = readLegacyState (bypassed);
    EXPECT_TRUE (readBack (upgraded).globalBypassed);
    EXPECT_FALSE (upgraded.hasProperty ("hostMasterGainDb"));
}

TEST (MasteringChainTree, QualityReadsFinalizeOnlyWhenSpelledExactly)
{
    auto t = writeState (initDefaultState());
    t.setProperty ("quality", "finalize", nullptr);
    EXPECT_EQ (readBack (t).quality, 1);
    t.setProperty ("quality", "Finalize", nullptr);
    EXPECT_EQ (readBack (t).quality, 0);
}

TEST (MasteringChainTree, DamagedNumbersAreRepairedNotRefused)
{
    auto t = writeState (initDefaultState());
    t.setProperty ("inputGainDb", "loud", nullptr);
    t.getChildWithName ("maximizer").setProperty ("ceiling", 1.0e300, nullptr);
    t.getChildWithName ("eq").getChild (2).setProperty ("type", 1.0e300, nullptr);
    t.setProperty ("quality", std::numeric_limits<double>::quiet_NaN(), nullptr); // a number, not a text
    t.setProperty ("order", 5.0, nullptr);
    const auto s = readBack (t);
    EXPECT_EQ (s.quality, 0);
    EXPECT_EQ (s.order, (std::array<int, 6> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (s.inputGainDb, 0.0f);
    EXPECT_EQ (s.ceilingDb, 0.0f);
    EXPECT_EQ (s.eq[2].type, EQBand::bell);
}
