#pragma once

#include "mastering/MasteringCandidate.h"
#include "mastering/MeasurementReport.h"

#include <vector>

namespace kalvo::mastering
{

/** The three proposals derived from a measured take and the live state: only the
    maximizer and the glue compressor change, and never a locked module. Not sanitised. */
std::vector<MasteringCandidate> makeProposals (const MeasurementReport&, const MasteringState& live);

/** The live state with every unlocked module taken from the candidate, sanitised. */
MasteringState mergeCandidate (const MasteringState& live, const MasteringState& candidate);

/** Copies one module (its enabled entry and its fields) from `from`; nothing else changes. */
void copyModule (MasteringState& to, const MasteringState& from, int module);

/** The modules whose saved form differs between the two states. */
std::array<bool, numModules> changedModules (const MasteringState& before, const MasteringState& after);

/** The user's text of a measurement: name, loudness, true peak, range, length and up to 12 events. */
juce::String measurementReportText (const MeasurementReport&);

/** The value with one decimal and the suffix, or "-" when it is not finite or at -90 or below. */
juce::String formatLevel (float value, const juce::String& suffix);

} // namespace kalvo::mastering
