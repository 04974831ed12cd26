/*
 * Stores bindings and their specs in two parallel vectors, with a map from address key to the
 * shared index. Lookups and notifications first send an address through the aliases, then drop its
 * occurrence to find the index. Registering an address again replaces its entry in place, so
 * indices stay valid until clear empties everything.
 */
#include "song/parameters/SongParameterRegistry.h"

#include <cmath>

namespace kalvo::song
{

ParameterBindingPtr SongParameterRegistry::registerBinding (const SongParameterSpec& given)
{
    if (given.address.ownerId.isNull() || given.address.parameterId.isEmpty())
        return {};

    // A parameter is one for the whole song; lookups ignore the occurrence as well.
    auto spec = given;
    spec.address = given.address.withoutOccurrence();
    auto binding = std::make_shared<ParameterBinding> (spec);
    const auto key = spec.address.toKey();

    // The old binding may still be held elsewhere, so it is marked dead before its slot is reused;
    // from then on its setValue returns false. Both vectors must change together, because one
    // index serves them both.
    if (const auto found = indexByKey.find (key); found != indexByKey.end())
    {
        bindings[found->second]->alive.store (false, std::memory_order_release);
        bindings[found->second] = binding;
        specs[found->second] = spec;
    }
    else
    {
        indexByKey.emplace (key, bindings.size());
        bindings.push_back (binding);
        specs.push_back (spec);
    }

    return binding;
}

void SongParameterRegistry::addAlias (const ParameterAddress& from, const ParameterAddress& to)
{
    const auto source = from.withoutOccurrence(), target = to.withoutOccurrence();
    const auto key = source.toKey();

    // A second alias from the same address overwrites the target, so each source has one target.
    if (const auto found = aliasIndex.find (key); found != aliasIndex.end())
    {
        aliases[found->second].second = target;
        return;
    }

    aliasIndex.emplace (key, aliases.size());
    aliases.emplace_back (source, target);
}

// Follows a single alias step: with A to B and B to C, A resolves to B. An alias also takes
// precedence over a binding registered under its own source address.
ParameterAddress SongParameterRegistry::resolve (const ParameterAddress& address) const
{
    if (aliases.empty())
        return address;

    const auto found = aliasIndex.find (address.withoutOccurrence().toKey());

    if (found == aliasIndex.end())
        return address;

    const auto& target = aliases[found->second].second;
    // The caller's occurrence is kept, so listeners still learn which one was meant although
    // lookups ignore it.
    return { target.ownerId, target.parameterId, address.occurrenceId };
}

int SongParameterRegistry::indexOf (const ParameterAddress& address) const
{
    const auto found = indexByKey.find (address.withoutOccurrence().toKey());
    return found != indexByKey.end() ? (int) found->second : -1;
}

// The pointer refers into the specs vector: a later registerBinding may move or overwrite the
// element, and clear destroys it, so it must not be kept across those calls.
const SongParameterSpec* SongParameterRegistry::findSpec (const ParameterAddress& address) const
{
    const auto index = indexOf (resolve (address));
    return index >= 0 ? &specs[(size_t) index] : nullptr;
}

ParameterBindingPtr SongParameterRegistry::findBinding (const ParameterAddress& address) const
{
    const auto index = indexOf (resolve (address));
    return index >= 0 ? bindings[(size_t) index] : ParameterBindingPtr();
}

void SongParameterRegistry::notifyGesture (const ParameterAddress& address, int phase, float value, int origin)
{
    if (! onGesture || ! std::isfinite (value) || findSpec (address) == nullptr)
        return;

    onGesture (resolve (address), phase, value, origin);
}

void SongParameterRegistry::notifyValueChanged (const ParameterAddress& address)
{
    if (onValueChanged && findSpec (address) != nullptr)
        onValueChanged (resolve (address));
}

std::vector<ParameterValue> SongParameterRegistry::snapshotValues (bool onlyPrimary) const
{
    std::vector<ParameterValue> values;

    for (const auto& b : bindings)
    {
        if (! b->alive.load() || b->spec.category != ParameterCategory::mixControl
            || (onlyPrimary && ! b->spec.primaryMixControl))
            continue;

        // The first callback that is set decides, with the last applied value as the fallback when
        // neither is. A result that is not finite leaves the parameter out of the snapshot.
        const auto value = b->getLiveValue ? b->getLiveValue()
                           : b->getValue   ? b->getValue()
                                           : b->lastAppliedValue.load();

        if (std::isfinite (value))
            values.push_back ({ b->spec.address, value });
    }

    return values;
}

void SongParameterRegistry::refreshCachedValues()
{
    for (const auto& b : bindings)
        if (b->alive.load() && b->getValue)
            b->cachedValue.store (b->getValue());
}

void SongParameterRegistry::clear()
{
    // Marking comes before the vectors are emptied, since bindings shared with other holders
    // outlive the registry's references and could no longer be reached from here.
    for (const auto& b : bindings)
        b->alive.store (false, std::memory_order_release);

    bindings.clear();
    specs.clear();
    aliases.clear();
    aliasIndex.clear();
    indexByKey.clear();
}

} // namespace kalvo::song
