#pragma once

#include "song/modulation/DeterministicControlStream.h"
#include "song/automation/SongAutomationLane.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kalvo::song
{

/** What one control-stream render works from: copies only, so that the
    preparation worker touches no project object. */
struct ControlStreamRequest
{
    /** The project's "ModulationMatrix" tree, snapshotted. */
    juce::ValueTree matrixTree;
    /** The song parameters that may be modulated. */
    std::vector<ParameterAddress> targets;
    /** The song's automation lanes (of modulation values among them). */
    SongAutomationLanes lanes;
    double tempoBpm = 120.0;
    double lengthBeats = 0.0;
    std::uint64_t seed = 0;
    /** The song was converted without the legacy Automation sources: they are left
        out (with their routes) instead of refusing the render. */
    bool withoutLegacyAutomation = false;
    /** Set by the message thread when the render is abandoned. */
    std::shared_ptr<std::atomic<bool>> cancelFlag;
};

/** Streams by ParameterAddress::toKey. */
using ControlStreamMap = std::map<juce::String, ControlStreamPtr>;

/** Renders the modulation that reaches song parameters over the whole song
    into deterministic control streams: a private copy of the matrix is run
    from beat 0 with the seed and the song tempo, following the song's
    automation of modulation values, and every target an active route reaches
    gets the sum of those routes as a thinned stream.

    Refused, with the text as the result, when cancelled, when tempo is
    modulated, when a needed source cannot replay offline (note-triggered
    envelopes, followers, sidechains, MIDI, OSC, legacy automation unless the
    request leaves it out) or when
    the render would exceed its budget of points. The output is filled only on
    success (empty result); nothing is published partly.

    Threads: the preparation worker (any thread); the request is its own.
*/
juce::String buildDeterministicControlStream (const ControlStreamRequest&, ControlStreamMap& output);

namespace ControlStreamTexts
{
inline constexpr const char* cancelled = "Automation preparation cancelled";
inline constexpr const char* tempoModulated = "Capture tempo-modulated performance with Record to Song";
/** A drawn Automation modulation source: what a musician sees and can do about it. */
inline constexpr const char* legacyAutomation =
    "Its modulation follows a drawn Automation source, which the song cannot replay. Press Record to play "
    "it into the song, or draw the movement in a song automation lane";
inline constexpr const char* overBudget =
    "This song's modulation exceeds the control-stream budget; capture the affected parts first";
/** "Capture is required for " + the source's name + " modulation to replay in a repeatable song". */
juce::String captureRequired (const juce::String& sourceName);
} // namespace ControlStreamTexts

} // namespace kalvo::song
