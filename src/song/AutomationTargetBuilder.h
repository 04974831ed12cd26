#pragma once

#include "song/ParameterRuntimePlan.h"

namespace kalvo::song
{

class SongDocument;
class SongParameterRegistry;

/** Builds the plan target of one binding from a song document, by the owner O
    and parameter id P of its (resolved) address:

    - clip envelopes, only for values that are not primary mix controls: for
      every clip that plays (not muted, not live) on a part whose endpoint is
      O, the recipe's captured "SongRuntimeParameters" value of (O, P) over the
      whole clip, then the recipe's own lanes of (O, P) placed pass by pass
      (looping clips repeat them from their source offset), each cut to the
      clip; then the clip-bound song lanes of (O, P), cut to their clip;
    - song envelopes: every envelope of the enabled song-level lanes of (O, P).

    baseValue is the binding's cached value. Lane addresses are resolved
    through the registry's aliases. Message thread (reads the document). */
AutomationTarget buildAutomationTarget (const SongDocument&, const SongParameterRegistry&, const ParameterBindingPtr&,
                                        RuntimeParameterOverridePtr, ControlStreamPtr);

/** The passes of a recipe lane in a looping clip are capped at this many. */
inline constexpr int maxRecipePasses = 100000;

/** The child of a recipe's captured graph holding the values captured with it,
    one child ("ownerId", "parameterId", "value") per parameter. */
inline const juce::Identifier songRuntimeParametersType ("SongRuntimeParameters");

} // namespace kalvo::song
