/*
 * Maps menu ids to themes, scales and tuning modes, and words the tuning status. The functions
 * keep no state: callers pass in the current scale or tuning situation. An id or mode outside the
 * known ones gives an empty optional, so a caller can try one mapping after another.
 */
#include "ui/dialogs/ViewActionRules.h"

#include "platform/LibMTSLoader.h"

#include <array>
#include <utility>

namespace kalvo::ViewActionRules
{

namespace
{
// The ids are not consecutive, 699 being absent, so they are looked up rather than calculated.
constexpr std::array<std::pair<int, float>, 9> scaleItems { { { 695, 0.5f },
                                                              { 696, 0.67f },
                                                              { 697, 0.75f },
                                                              { 698, 0.85f },
                                                              { 700, 1.0f },
                                                              { 701, 1.25f },
                                                              { 702, 1.5f },
                                                              { 703, 1.75f },
                                                              { 704, 2.0f } } };
}

float clampUiScale (float scale) { return juce::jlimit (minUiScale, maxUiScale, scale); }

bool isIdentityScale (float scale) { return std::abs (scale - 1.0f) <= identityScaleTolerance; }

std::optional<int> themeForMenuId (int menuId)
{
    if (menuId >= 50 && menuId <= 52)
        return menuId - 50;
    return std::nullopt;
}

std::optional<float> uiScaleForMenuId (int menuId)
{
    for (const auto& [id, scale] : scaleItems)
        if (id == menuId)
            return scale;
    return std::nullopt;
}

// At a current scale of 0.9, item 698 is ticked because 0.85 is 0.05 away, but item 700 is not, at
// 0.1 away. An id without a scale is not ticked.
bool isScaleItemTicked (int menuId, float currentScale)
{
    const auto scale = uiScaleForMenuId (menuId);
    return scale.has_value() && std::abs (*scale - currentScale) < scaleTickTolerance;
}

std::optional<int> tuningModeForMenuId (int menuId)
{
    // Relies on the three ids being consecutive: 35, 36 and 37 become modes 0, 1 and 2, the cases
    // tuningModeStatus knows.
    if (menuId >= tuningOff && menuId <= tuningMaster)
        return menuId - tuningOff;
    return std::nullopt;
}

juce::String masterStatus (const juce::String& scaleName, bool libraryMissing)
{
    return "MTS-ESP Master - " + scaleName
           + (libraryMissing ? " (" + juce::String (LibMTSLoader::libraryName)
                                   + " is missing: other programs will not see this tuning)"
                             : juce::String());
}

std::optional<juce::String> tuningModeStatus (int mode, bool isMasterNow, bool masterPresent,
                                              const juce::String& scaleName, bool libraryMissing)
{
    // Comes before the switch so that a missing library outranks masterPresent for a client. Mode
    // 2 is left to masterStatus, which still names the scale and adds the warning.
    if (mode == 1 && libraryMissing)
        return "MTS-ESP: " + juce::String (LibMTSLoader::libraryName) + " is missing; tuning stays off";

    switch (mode)
    {
        case 0: return juce::String ("MTS-ESP: Off");
        case 1: return "MTS-ESP Client" + (masterPresent ? " - " + scaleName : juce::String (" - No master detected"));
        case 2:
            return isMasterNow ? masterStatus (scaleName, libraryMissing)
                               : juce::String ("MTS-ESP: Failed to register as master");
        default: return std::nullopt;
    }
}

} // namespace kalvo::ViewActionRules
