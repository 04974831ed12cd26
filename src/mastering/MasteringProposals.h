#pragma once

#include "mastering/CancelFlag.h"
#include "mastering/MasteringCandidate.h"
#include "mastering/MeasurementReport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace kalvo::mastering
{

/** The three proposals derived from a measured take and the live state: only the
    maximizer and the glue compressor change, and never a locked module. Not sanitised. */
std::vector<MasteringCandidate> makeProposals (const MeasurementReport&, const MasteringState& live);

/** Length of the clip a proposal's drive is fitted on. */
inline constexpr double proposalFitSeconds = 20.0;

/** Where the clip a proposal's drive is fitted on starts: around the loudest
    moment of the measurement, so that the limiter works there as on the take. */
double proposalFitStartSeconds (const MeasurementReport&);

/** Sets the drives of makeProposals' three proposals so that each raises the take
    to its aim. The glue compressor and the limiter take away part of the drive, so
    each drive is found by playing `clip` (a part of the take at `rate`) through the
    proposal and measuring how much louder it came out. Drives stay within 0 to 9 dB;
    a locked maximizer or an unusable measurement leaves them as they are. Returns a
    line for each proposal that cannot come within half a LU of its aim, saying why;
    empty when all can. Job thread. */
juce::String fitProposalDrives (std::vector<MasteringCandidate>&, const MeasurementReport&,
                                const juce::AudioBuffer<float>& clip, double rate, const CancelFlag* cancel);

/** The live state with every unlocked module taken from the candidate, sanitised. */
MasteringState mergeCandidate (const MasteringState& live, const MasteringState& candidate);

/** Copies one module (its enabled entry and its fields) from `from`; nothing else changes. */
void copyModule (MasteringState& to, const MasteringState& from, int module);

/** Copies one module's fields from `from`, leaving its enabled and locked entries as they are. */
void copyModuleFields (MasteringState& to, const MasteringState& from, int module);

/** The modules whose saved form differs between the two states. */
std::array<bool, numModules> changedModules (const MasteringState& before, const MasteringState& after);

/** The user's text of a measurement: name, loudness, true peak, range, length and up to 12 events. */
juce::String measurementReportText (const MeasurementReport&);

/** The value with one decimal and the suffix, or "-" when it is not finite or at -90 or below. */
juce::String formatLevel (float value, const juce::String& suffix);

} // namespace kalvo::mastering
