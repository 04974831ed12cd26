#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The fade lengths a scene change may take, as the scene chooser offers them:
    ids 1..6 for "Instant", 1, 2, 4, 8 and 16 beats. */
namespace SceneFadeChoices
{
constexpr int defaultId = 4;

/** Fills the chooser with the six lengths and selects "4 beats" (without notification). */
void fill (juce::ComboBox& chooser);
/** The length in beats of a chooser id; 0 for any other id (no selection). */
double beatsForId (int id) noexcept;
} // namespace SceneFadeChoices

} // namespace kalvo
