/*
 * Checks the lookup and text rules behind the view actions through tables of inputs and expected
 * answers. Menu ids turn into a theme, a UI scale or a tuning mode, and an id that stands for none
 * gives std::nullopt instead of a default. Requested scales are clamped first and then tested for
 * being close enough to 1 to count as the identity. The tuning texts depend on the mode, the state
 * of the service and whether its library is there.
 */
#include "ui/dialogs/ViewActionRules.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (ViewActionRules, ScalesAreClampedAndNearOneKeepsTheIdentity)
{
    struct Case
    {
        float requested, applied;
        bool identity;
    };

    // The limits are 0.5 and 2, so 3 becomes 2 and 0.3 becomes 0.5. A value near 1 counts as the
    // identity but is handed back as it was: 1.005 stays 1.005, while 1.02 is already too far off.
    const Case cases[] = { { 3.0f, 2.0f, false },  { 0.3f, 0.5f, false },   { 1.005f, 1.005f, true },
                           { 0.99f, 0.99f, true }, { 1.02f, 1.02f, false }, { 0.5f, 0.5f, false },
                           { 2.0f, 2.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        EXPECT_FLOAT_EQ (ViewActionRules::clampUiScale (c.requested), c.applied);
        EXPECT_EQ (ViewActionRules::isIdentityScale (ViewActionRules::clampUiScale (c.requested)), c.identity);
    }
}

TEST (ViewActionRules, MenuIdsMapToThemesScalesAndTuningModes)
{
    EXPECT_EQ (ViewActionRules::themeForMenuId (50), 0);
    EXPECT_EQ (ViewActionRules::themeForMenuId (51), 1);
    EXPECT_EQ (ViewActionRules::themeForMenuId (52), 2);
    EXPECT_EQ (ViewActionRules::themeForMenuId (53), std::nullopt);

    const std::pair<int, float> scales[] = { { 695, 0.5f },  { 696, 0.67f }, { 697, 0.75f },
                                             { 698, 0.85f }, { 700, 1.0f },  { 701, 1.25f },
                                             { 702, 1.5f },  { 703, 1.75f }, { 704, 2.0f } };
    for (const auto& [id, scale] : scales)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (ViewActionRules::uiScaleForMenuId (id), scale);
        // The tick allows a small difference: the item for 1.25 is ticked at 1.30 but not at 1.32.
        EXPECT_TRUE (ViewActionRules::isScaleItemTicked (id, scale + 0.05f));
        EXPECT_FALSE (ViewActionRules::isScaleItemTicked (id, scale + 0.07f));
    }
    // 699 is a gap between 698 and 700, so it has no scale and is not ticked even at 1.
    EXPECT_EQ (ViewActionRules::uiScaleForMenuId (699), std::nullopt);
    EXPECT_FALSE (ViewActionRules::isScaleItemTicked (699, 1.0f));

    EXPECT_EQ (ViewActionRules::tuningModeForMenuId (35), 0);
    EXPECT_EQ (ViewActionRules::tuningModeForMenuId (37), 2);
    EXPECT_EQ (ViewActionRules::tuningModeForMenuId (38), std::nullopt);
}

TEST (ViewActionRules, TuningStatusesSayWhatTheServiceBecame)
{
    struct Case
    {
        int mode;
        bool masterNow, masterPresent, libraryMissing;
        std::optional<juce::String> status;
    };

    const juce::String missing ("MTS-ESP: libMTS.so is missing; tuning stays off");
    // With the library missing, client mode gets only the missing text, but master mode still
    // names the tuning and adds a warning.
    const Case cases[] = {
        { 0, false, false, false, juce::String ("MTS-ESP: Off") },
        { 1, false, true, false, juce::String ("MTS-ESP Client - Just") },
        { 1, false, false, false, juce::String ("MTS-ESP Client - No master detected") },
        { 2, true, false, false, juce::String ("MTS-ESP Master - Just") },
        { 2, false, true, false, juce::String ("MTS-ESP: Failed to register as master") },
        { 0, false, false, true, juce::String ("MTS-ESP: Off") },
        { 1, false, false, true, missing },
        { 2, true, false, true,
          juce::String ("MTS-ESP Master - Just (libMTS.so is missing: other programs will not see this tuning)") },
        { 3, false, false, false, std::nullopt },
        { -1, false, false, false, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + (c.libraryMissing ? " without the library" : ""));
        EXPECT_EQ (ViewActionRules::tuningModeStatus (c.mode, c.masterNow, c.masterPresent, "Just", c.libraryMissing),
                   c.status);
    }
}
