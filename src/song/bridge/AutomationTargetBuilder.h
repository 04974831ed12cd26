#pragma once

#include "song/playback/ParameterRuntimePlan.h"
#include "song/automation/SongAutomationLane.h"

#include <map>

namespace kalvo::song
{

class SongDocument;
class SongParameterRegistry;
struct SongClip;

/** Builds the plan targets of bindings from a song document, by the owner O
    and parameter id P of each binding's (resolved) address:

    - clip envelopes, only for values that are not primary mix controls: for
      every clip that plays (not muted, not live) on a part whose endpoint is
      O, the recipe's captured "SongRuntimeParameters" value of (O, P) over the
      whole clip, then the recipe's own lanes of (O, P) placed pass by pass
      (looping clips repeat them from their source offset), each cut to the
      clip; then the clip-bound song lanes of (O, P), cut to their clip;
    - song envelopes: every envelope of the enabled song-level lanes of (O, P).

    baseValue is the binding's cached value. Lane addresses are resolved
    through the registry's aliases. The builder indexes the document's lanes,
    recipes and clips once, so that building the targets of every binding of
    a large song costs one pass over the song. Message thread; the document
    and registry must not change while the builder is used.
*/
class AutomationTargetBuilder
{
public:
    AutomationTargetBuilder (const SongDocument&, const SongParameterRegistry&);
    ~AutomationTargetBuilder();

    AutomationTarget build (const ParameterBindingPtr&, RuntimeParameterOverridePtr, ControlStreamPtr) const;

    /** Whether the song has anything for a canonical address key (owner and
        parameter, aliases resolved, null occurrence): without it and without a
        control stream, a target has no content. */
    bool hasEntries (const juce::String& canonicalKey) const { return entries.count (canonicalKey) != 0; }

private:
    struct Placed
    {
        const SongClip* clip = nullptr;
        const AutomationEnvelope* envelope = nullptr;
        double recipeLength = 0.0;
    };

    struct Captured
    {
        const SongClip* clip = nullptr;
        juce::var value;
    };

    /** What one canonical (owner, parameter) key gets, in document order. */
    struct Entries
    {
        std::vector<Captured> captured;
        std::vector<Placed> recipeEnvelopes;
        std::vector<const SongAutomationLane*> clipLanes, songLanes;
    };

    const Entries* find (const ParameterAddress& canonical) const;

    const SongDocument& document;
    const SongParameterRegistry& registry;
    std::map<juce::String, Entries> entries;
};

/** One binding's target (see AutomationTargetBuilder). */
AutomationTarget buildAutomationTarget (const SongDocument&, const SongParameterRegistry&, const ParameterBindingPtr&,
                                        RuntimeParameterOverridePtr, ControlStreamPtr);

/** The passes of a recipe lane in a looping clip are capped at this many. */
inline constexpr int maxRecipePasses = 100000;

/** The child of a recipe's captured graph holding the values captured with it,
    one child ("ownerId", "parameterId", "value") per parameter. */
inline const juce::Identifier songRuntimeParametersType ("SongRuntimeParameters");

} // namespace kalvo::song
