/*
 * Collects the envelopes that drive a binding from clips, recipes and song lanes. The constructor
 * indexes them by canonical key, holding pointers into the document; build looks up one key and
 * walks the document again beside the indexed lists. Walking in document order matters because
 * later envelopes win where they overlap. Primary mix controls skip the recipe stage but still
 * receive song lanes.
 */
#include "song/bridge/AutomationTargetBuilder.h"

#include "song/document/SongDocument.h"
#include "song/parameters/SongParameterRegistry.h"
#include "song/document/SongUuid.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
const juce::Identifier ownerIdProperty ("ownerId");
const juce::Identifier parameterIdProperty ("parameterId");
const juce::Identifier valueProperty ("value");

/** The owner and parameter of an address, aliases resolved, as one key. */
juce::String canonicalKey (const SongParameterRegistry& registry, const ParameterAddress& address)
{
    // Dropping the occurrence puts clip-bound and song-level lanes of one parameter under the same
    // key; the constructor then separates them within the entry.
    return registry.resolve (address).withoutOccurrence().toKey();
}

/** A constant step envelope over a clip. */
AutomationEnvelope constantOver (const SongClip& clip, float normalised)
{
    AutomationEnvelope e;
    e.startBeat = clip.startBeat;
    e.lengthBeats = clip.lengthBeats;
    // Point beats count from the envelope's start, so they run from 0 to the clip length and not
    // in song beats.
    e.points = { { 0.0, normalised, AutomationInterpolation::step, 0.0f, 0.0f, 1.0f },
                 { clip.lengthBeats, normalised, AutomationInterpolation::step, 0.0f, 0.0f, 1.0f } };
    return e;
}

/** A recipe envelope (recipe beats) placed in a clip, one slice per pass. */
void placeRecipeEnvelope (std::vector<AutomationEnvelope>& out, const AutomationEnvelope& e, const SongClip& clip,
                          double recipeLength)
{
    const auto c = clip.startBeat, a = clip.lengthBeats;
    auto s = clip.sourceOffsetBeats;

    // The fmod and the division below need a positive recipe length.
    if (recipeLength <= 0.0 || a <= 0.0)
        return;

    int passes = 1;

    if (clip.loop)
    {
        // Looping wraps the offset into one recipe length. For a clip of 10 beats with offset 5
        // and a recipe of 4 beats, s becomes 1 and ceil(11 / 4) gives 3 passes. The cap is applied
        // as a double, before the conversion to int could overflow.
        s = std::fmod (s, recipeLength);
        passes = (int) std::min ((double) maxRecipePasses, std::ceil ((a + s) / recipeLength));
    }

    for (int i = 0; i < passes; ++i)
    {
        // Continuing that example with the clip at beat 8, the passes put recipe beat 0 at song
        // beats 7, 11 and 15. The limits below cut each piece to the clip, here [8, 18).
        const auto f = i * recipeLength + c - s; // the song beat of recipe beat 0 in this pass
        const auto from = std::max (c - f, e.startBeat);
        const auto to = std::min (c + a - f, e.startBeat + e.lengthBeats);

        // Written as a negation so that NaN bounds are skipped along with empty pieces.
        if (! (to > from))
            continue;

        auto piece = e.slice (from, to);
        // The slice is still in recipe beats; adding f moves it to song beats.
        piece.startBeat += f;
        out.push_back (std::move (piece));
    }
}
}

AutomationTargetBuilder::AutomationTargetBuilder (const SongDocument& d, const SongParameterRegistry& r)
    : document (d), registry (r)
{
    for (const auto& clip : document.clips)
    {
        const auto* part = document.findPart (clip.partId);
        const auto* recipe = document.findRecipe (clip.recipeId);

        // Clips that cannot sound add nothing to the index, so on their own they do not make
        // hasEntries true.
        if (recipe == nullptr || part == nullptr || clip.muted || clip.live)
            continue;

        for (const auto& captured : recipe->graph.getChildWithName (songRuntimeParametersType))
        {
            const ParameterAddress address { SongUuid::fromDigits (captured[ownerIdProperty].toString()),
                                             captured[parameterIdProperty].toString() };
            // The clip's address in document.clips is kept, and build compares these addresses to
            // match entries to clips.
            entries[address.toKey()].captured.push_back ({ &clip, captured[valueProperty] });
        }

        for (const auto& lane : recipe->automation)
            if (lane.enabled)
                for (const auto& e : lane.envelopes)
                    entries[canonicalKey (registry, lane.address)].recipeEnvelopes.push_back (
                        { &clip, &e, recipe->lengthBeats });
    }

    for (const auto& lane : document.automation)
    {
        if (! lane.enabled)
            continue;

        auto& entry = entries[canonicalKey (registry, lane.address)];

        // A null occurrence means song level; any other occurrence names the clip that limits the
        // lane.
        if (lane.address.occurrenceId.isNull())
            entry.songLanes.push_back (&lane);
        else
            entry.clipLanes.push_back (&lane);
    }
}

AutomationTargetBuilder::~AutomationTargetBuilder() = default;

const AutomationTargetBuilder::Entries* AutomationTargetBuilder::find (const ParameterAddress& canonical) const
{
    const auto found = entries.find (canonical.toKey());
    return found != entries.end() ? &found->second : nullptr;
}

AutomationTarget AutomationTargetBuilder::build (const ParameterBindingPtr& binding,
                                                 RuntimeParameterOverridePtr runtimeOverride,
                                                 ControlStreamPtr controlStream) const
{
    AutomationTarget target;
    target.binding = binding;
    target.runtimeOverride = std::move (runtimeOverride);
    target.controlStream = std::move (controlStream);

    if (binding == nullptr)
        return target;

    target.baseValue = binding->cachedValue.load();
    const auto canonical = registry.resolve (binding->spec.address).withoutOccurrence();
    const auto* entry = find (canonical);

    // Without an entry the target still carries its base value, override and control stream, just
    // no envelopes.
    if (entry == nullptr)
        return target;

    // Clip-bound lanes are indexed without looking at their clip, so muted and live are tested
    // here too. The endpoint can be compared only now, when the binding's owner is known.
    const auto plays = [&] (const SongClip& clip)
    {
        const auto* part = document.findPart (clip.partId);
        return ! clip.muted && ! clip.live && part != nullptr && part->endpointNodeId == canonical.ownerId;
    };

    if (! binding->spec.primaryMixControl)
    {
        // Per clip in document order: its captured values, then its recipe's lanes.
        size_t captured = 0, placed = 0;

        // Both lists were filled in this same clip order, so one forward cursor for each finds all
        // entries of a clip without searching.
        for (const auto& clip : document.clips)
        {
            const auto has = [&clip] (const auto& list, size_t index)
            { return index < list.size() && list[index].clip == &clip; };

            if (! has (entry->captured, captured) && ! has (entry->recipeEnvelopes, placed))
                continue;

            const auto playing = plays (clip);

            // The cursor moves on even when the clip does not play. If it stopped here, the
            // entries of later clips would never be reached.
            for (; has (entry->captured, captured); ++captured)
                if (playing)
                    target.clipEnvelopes.push_back (constantOver (
                        clip, binding->convertTo0to1 (entry->captured[captured].value.isVoid()
                                                          ? target.baseValue
                                                          : (float) (double) entry->captured[captured].value)));

            for (; has (entry->recipeEnvelopes, placed); ++placed)
                if (playing)
                    placeRecipeEnvelope (target.clipEnvelopes, *entry->recipeEnvelopes[placed].envelope, clip,
                                         entry->recipeEnvelopes[placed].recipeLength);
        }
    }

    // Song lanes in document order: clip-bound ones cut to their clip, song-level ones whole.
    size_t clipLane = 0, songLane = 0;

    // The same cursor technique applies to lanes. Disabled lanes and lanes of other addresses
    // match neither cursor and are passed over.
    for (const auto& lane : document.automation)
    {
        if (clipLane < entry->clipLanes.size() && entry->clipLanes[clipLane] == &lane)
        {
            // Advances before the checks below can skip the lane, so that the next clip-bound lane
            // can match.
            ++clipLane;
            const auto* clip = document.findClip (lane.address.occurrenceId);

            if (clip == nullptr || ! plays (*clip))
                continue;

            // Pieces without positive length lie outside the clip and are dropped.
            for (const auto& e : lane.envelopes)
                if (auto piece = e.slice (clip->startBeat, clip->getEndBeat()); piece.lengthBeats > 0.0)
                    target.clipEnvelopes.push_back (std::move (piece));
        }
        else if (songLane < entry->songLanes.size() && entry->songLanes[songLane] == &lane)
        {
            ++songLane;
            // Song-level lanes are not tied to a clip, so no playing test applies.
            target.songEnvelopes.insert (target.songEnvelopes.end(), lane.envelopes.begin(), lane.envelopes.end());
        }
    }

    return target;
}

AutomationTarget buildAutomationTarget (const SongDocument& document, const SongParameterRegistry& registry,
                                        const ParameterBindingPtr& binding, RuntimeParameterOverridePtr runtimeOverride,
                                        ControlStreamPtr controlStream)
{
    // Indexes the whole document for a single binding; code that builds many targets should keep
    // one AutomationTargetBuilder instead.
    return AutomationTargetBuilder (document, registry)
        .build (binding, std::move (runtimeOverride), std::move (controlStream));
}

} // namespace kalvo::song
