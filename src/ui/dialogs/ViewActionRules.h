#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kalvo
{

/** The rules behind the View menu's theme, UI-scale and microtuning items:
    menu ids, clamps and the tuning status texts. Pure. */
namespace ViewActionRules
{
inline constexpr float minUiScale = 0.5f, maxUiScale = 2.0f;
/** Scales this close to 1 leave the transform at the identity. */
inline constexpr float identityScaleTolerance = 0.01f;
/** The View menu ticks the scale item within this of the current scale. */
inline constexpr float scaleTickTolerance = 0.06f;

enum TuningMenuId : int
{
    tuningOff = 35,
    tuningClient = 36,
    tuningMaster = 37,
    tuningLoadScale = 38,
    tuningLoadKeyboardMap = 39,
    tuningReset = 40,
    tuningScaleName = 100,
    tuningClients = 101
};

float clampUiScale (float scale);
bool isIdentityScale (float scale);

/** The theme id of a View menu id (50, 51, 52), or none. */
std::optional<int> themeForMenuId (int menuId);
/** The scale of a View menu id (695..704), or none. */
std::optional<float> uiScaleForMenuId (int menuId);
/** Whether the scale item of this menu id is ticked at the current scale. */
bool isScaleItemTicked (int menuId, float currentScale);
/** The tuning mode of a menu id (35, 36, 37), or none. */
std::optional<int> tuningModeForMenuId (int menuId);

/** The status after switching to mode; none for a mode other than 0, 1, 2.
    isMasterNow: the service ended in master mode; masterPresent: a client sees a master;
    libraryMissing: the MTS-ESP library is not installed, so a client stays off and a
    master retunes Kalvo's own instruments only. */
std::optional<juce::String> tuningModeStatus (int mode, bool isMasterNow, bool masterPresent,
                                              const juce::String& scaleName, bool libraryMissing);
/** "MTS-ESP Master - " and the scale; without the library it says that no other program sees the tuning. */
juce::String masterStatus (const juce::String& scaleName, bool libraryMissing);
} // namespace ViewActionRules

} // namespace kalvo
