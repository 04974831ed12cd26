/*
 * Pins how a node stores, clamps, modulates and finds its parameters. Each test registers
 * parameters on a fresh TestNode, changes them by id, then reads them back by id, by handle or
 * straight from the parameters list. The base value and the modulation offset are kept apart and
 * meet only when the effective value is read. Lookups that match nothing give a null pointer, an
 * invalid handle or the caller's fallback.
 */
#include "TestNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kalvo::test::TestNode;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The name becomes the test's suffix, so it must be unique and hold only characters GoogleTest
// accepts in test names.
struct ValueCase
{
    const char* name;
    float input;
    float expected;
};

class ParameterValue : public ::testing::TestWithParam<ValueCase>
{
};
}

TEST_P (ParameterValue, SetterClampsToRangeAndTakesDefaultForNaN)
{
    TestNode node;
    // The default 0.25 differs from both bounds, so the NaN case can't pass by being clamped.
    node.addParameter ("density", "Note Density", 0.0f, 1.0f, 0.25f);

    auto* p = node.setParameterValue ("density", GetParam().input);
    ASSERT_NE (p, nullptr);
    EXPECT_FLOAT_EQ (p->getValue(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ParameterValue,
    ::testing::Values (ValueCase { "AboveMaximum", 5.0f, 1.0f }, ValueCase { "BelowMinimum", -3.0f, 0.0f },
                       ValueCase { "InRange", 0.7f, 0.7f }, ValueCase { "PlusInfinity", inf, 1.0f },
                       ValueCase { "MinusInfinity", -inf, 0.0f }, ValueCase { "NaN", notANumber, 0.25f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (NodeParameter, EffectiveValueAddsOffsetThenClamps)
{
    TestNode node;
    node.addParameter ("x", "X", 0.0f, 1.0f, 0.5f);
    node.setParameterValue ("x", 0.9f);

    // 0.9 + 0.3 = 1.2, which is cut to the maximum 1.0.
    node.setParameterModulation ("x", 0.3f);
    EXPECT_FLOAT_EQ (node.findParameter ("x")->getEffectiveValue(), 1.0f);

    // This replaces the 0.3 rather than adding to it: 0.9 - 1.2 = -0.3, cut to 0.0.
    node.setParameterModulation ("x", -1.2f);
    EXPECT_FLOAT_EQ (node.findParameter ("x")->getEffectiveValue(), 0.0f);
    EXPECT_FLOAT_EQ (node.findParameter ("x")->getModulationOffset(), -1.2f); // stored unclamped

    // The base value was never overwritten, so 0.9 returns as soon as the offset is gone.
    node.clearParameterModulation();
    EXPECT_FLOAT_EQ (node.getParameterValue ("x"), 0.9f);
}

TEST (NodeParameter, NaNModulationIsIgnoredAndNeverReachesNodeLogic)
{
    TestNode node;
    node.addParameter ("x", "X", 0.0f, 1.0f, 0.5f);
    node.setParameterValue ("x", 0.9f);

    node.setParameterModulation ("x", notANumber);
    EXPECT_FLOAT_EQ (node.getParameterValue ("x"), 0.9f);

    // inf - inf would make a NaN sum: the default stands in.
    node.setParameterValue ("x", inf);
    node.setParameterModulation ("x", -inf);
    EXPECT_FALSE (std::isnan (node.getParameterValue ("x")));
}

TEST (NodeParameter, UnknownIdFindsNothingAndChangesNothing)
{
    TestNode node;
    node.addParameter ("x", "X", 0.0f, 1.0f, 0.5f);

    // "X" is the display name; ids are matched exactly, including case.
    EXPECT_EQ (node.findParameter ("X"), nullptr);
    EXPECT_EQ (node.setParameterValue ("y", 1.0f), nullptr);
    EXPECT_EQ (node.setParameterModulation ("y", 1.0f), nullptr);
    EXPECT_FLOAT_EQ (node.parameters[0].getValue(), 0.5f);
    EXPECT_FLOAT_EQ (node.parameters[0].getModulationOffset(), 0.0f);
}

TEST (NodeParameter, DuplicateIdsAddressOnlyTheFirst)
{
    TestNode node;
    node.addParameter ("x", "First", 0.0f, 1.0f, 0.5f);
    node.addParameter ("x", "Second", 0.0f, 1.0f, 0.5f);

    node.setParameterValue ("x", 0.1f);
    EXPECT_EQ (node.findParameter ("x")->name, "First");
    EXPECT_FLOAT_EQ (node.parameters[0].getValue(), 0.1f);
    // Still the default: the write stopped at the first match.
    EXPECT_FLOAT_EQ (node.parameters[1].getValue(), 0.5f);
}

TEST (NodeParameter, HandleNamesItsOwnParameterWhateverIsAddedLater)
{
    TestNode node;
    // Handles are taken before the list grows; a pointer kept from here could dangle after the
    // additions below.
    const auto first = node.addParameter ("x", "First", 0.0f, 1.0f, 0.5f);
    const auto second = node.addParameter ("x", "Second", 0.0f, 1.0f, 0.5f);

    // Enough more that the list moves in memory.
    for (int i = 0; i < 64; ++i)
        node.addParameter ("p" + juce::String (i), "P", 0.0f, 1.0f, 0.0f);

    node.setParameterValue ("x", 0.9f);
    node.setParameterModulation ("x", 0.05f);

    EXPECT_EQ (node.getParameter (first), node.findParameter ("x"));
    // 0.9 + 0.05, both written through the shared id, which reaches only the first parameter.
    EXPECT_FLOAT_EQ (node.getParameterValue (first), 0.95f);
    EXPECT_EQ (node.getParameter (second)->name, "Second");
    EXPECT_FLOAT_EQ (node.getParameterValue (second), 0.5f);
    EXPECT_EQ (node.getParameter (node.findParameterHandle ("p63")), &node.parameters.back());
}

TEST (NodeParameter, DefaultHandleNamesNoParameter)
{
    TestNode node;
    node.addParameter ("x", "X", 0.0f, 1.0f, 0.5f);

    const kalvo::CompositionNode::ParameterHandle none;
    EXPECT_FALSE (none.isValid());
    EXPECT_EQ (node.getParameter (none), nullptr);
    // The second argument comes back when the handle names nothing; 0.25 can't be confused with
    // the parameter's own 0.5.
    EXPECT_FLOAT_EQ (node.getParameterValue (none, 0.25f), 0.25f);
    EXPECT_FALSE (node.findParameterHandle ("X").isValid());
}
