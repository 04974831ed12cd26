/*
 * Gathers everything that automates one parameter into an AutomationTarget. The binding's address
 * is resolved to an owner and a parameter, and each lane is matched against that pair. Recipe
 * values and lanes are placed at the clips that play them; the document's own lanes go in whole or
 * are cut to a single clip. Results are in song beats, with clip envelopes kept apart from song
 * envelopes.
 */
#include "song/AutomationTargetBuilder.h"

#include "song/SongDocument.h"
#include "song/SongParameterRegistry.h"
#include "song/SongUuid.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
const juce::Identifier ownerIdProperty ("ownerId");
const juce::Identifier parameterIdProperty ("parameterId");
const juce::Identifier valueProperty ("value");

// The lane's address is resolved like the binding's own, so the two are compared in the same
// canonical form.
bool isFor (const SongParameterRegistry& registry, const ParameterAddress& address, const juce::Uuid& owner,
            const juce::String& parameter)
{
    const auto resolved = registry.resolve (address);
    return resolved.ownerId == owner && resolved.parameterId == parameter;
}

/** A constant step envelope over a clip. */
AutomationEnvelope constantOver (const SongClip& clip, float normalised)
{
    // Point times count from the envelope's start, so they run from 0 to the clip's length while
    // startBeat holds the song position.
    AutomationEnvelope e;
    e.startBeat = clip.startBeat;
    e.lengthBeats = clip.lengthBeats;
    e.points = { { 0.0, normalised, AutomationInterpolation::step, 0.0f, 0.0f, 1.0f },
                 { clip.lengthBeats, normalised, AutomationInterpolation::step, 0.0f, 0.0f, 1.0f } };
    return e;
}

/** A recipe envelope (recipe beats) placed in a clip, one slice per pass. */
void placeRecipeEnvelope (std::vector<AutomationEnvelope>& out, const AutomationEnvelope& e, const SongClip& clip,
                          double recipeLength)
{
    // Example: a looped clip at beat 16, 10 beats long with offset 1, plays a 4-beat recipe. That
    // takes ceil(11 / 4) = 3 passes, with f = 15, 19 and 23. An envelope over the whole recipe is
    // cut to 1..4, 0..4 and 0..3, landing at song beats 16..19, 19..23 and 23..26.
    const auto c = clip.startBeat, a = clip.lengthBeats;
    auto s = clip.sourceOffsetBeats;

    if (recipeLength <= 0.0 || a <= 0.0)
        return;

    int passes = 1;

    if (clip.loop)
    {
        // An offset past the recipe's end wraps into it. Passes beyond maxRecipePasses get no
        // envelope.
        s = std::fmod (s, recipeLength);
        passes = (int) std::min ((double) maxRecipePasses, std::ceil ((a + s) / recipeLength));
    }

    for (int i = 0; i < passes; ++i)
    {
        const auto f = i * recipeLength + c - s; // the song beat of recipe beat 0 in this pass
        const auto from = std::max (c - f, e.startBeat);
        const auto to = std::min (c + a - f, e.startBeat + e.lengthBeats);

        // Skips passes in which the clip does not reach the envelope; written this way round, it
        // also skips NaN bounds.
        if (! (to > from))
            continue;

        auto piece = e.slice (from, to);
        piece.startBeat += f;
        out.push_back (std::move (piece));
    }
}
}

AutomationTarget buildAutomationTarget (const SongDocument& document, const SongParameterRegistry& registry,
                                        const ParameterBindingPtr& binding, RuntimeParameterOverridePtr runtimeOverride,
                                        ControlStreamPtr controlStream)
{
    AutomationTarget target;
    target.binding = binding;
    target.runtimeOverride = std::move (runtimeOverride);
    target.controlStream = std::move (controlStream);

    // Without a binding there is no address to match, but the override and control stream are
    // still handed on.
    if (binding == nullptr)
        return target;

    target.baseValue = binding->cachedValue.load();
    const auto canonical = registry.resolve (binding->spec.address);
    const auto& owner = canonical.ownerId;
    const auto& parameter = canonical.parameterId;

    // A clip counts only if it is neither muted nor live and its part plays into the node that
    // owns the parameter.
    const auto plays = [&] (const SongClip& clip)
    {
        const auto* part = document.findPart (clip.partId);
        return ! clip.muted && ! clip.live && part != nullptr && part->endpointNodeId == owner;
    };

    // Primary mix controls take nothing from recipes; the document's lanes below still apply to
    // them.
    if (! binding->spec.primaryMixControl)
    {
        for (const auto& clip : document.clips)
        {
            const auto* recipe = document.findRecipe (clip.recipeId);

            if (recipe == nullptr || ! plays (clip))
                continue;

            for (const auto& captured : recipe->graph.getChildWithName (songRuntimeParametersType))
            {
                if (SongUuid::fromDigits (captured[ownerIdProperty].toString()) != owner
                    || captured[parameterIdProperty].toString() != parameter)
                    continue;

                // Captured values are in the parameter's own units and are converted to 0..1 for
                // the envelope. One without a value falls back to the base value.
                const auto value = (float) (double) captured.getProperty (valueProperty, target.baseValue);
                target.clipEnvelopes.push_back (constantOver (clip, binding->convertTo0to1 (value)));
            }

            for (const auto& lane : recipe->automation)
                if (lane.enabled && isFor (registry, lane.address, owner, parameter))
                    for (const auto& e : lane.envelopes)
                        placeRecipeEnvelope (target.clipEnvelopes, e, clip, recipe->lengthBeats);
        }
    }

    for (const auto& lane : document.automation)
    {
        if (! lane.enabled || ! isFor (registry, lane.address, owner, parameter))
            continue;

        // A null occurrence id means the lane belongs to the whole song; otherwise it names one
        // clip.
        if (lane.address.occurrenceId.isNull())
        {
            target.songEnvelopes.insert (target.songEnvelopes.end(), lane.envelopes.begin(), lane.envelopes.end());
            continue;
        }

        const auto* clip = document.findClip (lane.address.occurrenceId);

        if (clip == nullptr || ! plays (*clip))
            continue;

        // These envelopes are already in song beats, so they are cut to the clip without being
        // shifted, and empty pieces are dropped.
        for (const auto& e : lane.envelopes)
            if (auto piece = e.slice (clip->startBeat, clip->getEndBeat()); piece.lengthBeats > 0.0)
                target.clipEnvelopes.push_back (std::move (piece));
    }

    return target;
}

} // namespace kalvo::song
