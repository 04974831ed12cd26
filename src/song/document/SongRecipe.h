#pragma once

#include "song/automation/SongAutomationLane.h"

namespace kalvo::song
{

/** A captured node graph with a seed, from which the song compiler makes
    performances. revision counts its changes; a performance remembers the
    revision it was made from. Copies deep-copy the graph. */
struct SongRecipe
{
    static inline const juce::Identifier graphTreeType { "SongRecipeGraph" };

    SongRecipe() = default;
    SongRecipe (const SongRecipe& other) { *this = other; }
    SongRecipe& operator= (const SongRecipe& other)
    {
        id = other.id;
        revision = other.revision;
        name = other.name;
        graph = other.graph.createCopy();
        seed = other.seed;
        lengthBeats = other.lengthBeats;
        automation = other.automation;
        return *this;
    }
    SongRecipe (SongRecipe&&) noexcept = default;
    SongRecipe& operator= (SongRecipe&&) noexcept = default;

    juce::Uuid id;
    juce::uint64 revision = 1;
    juce::String name { "Variation" };
    /** The captured graph ("SongRecipeGraph"); invalid when a stored recipe had none. */
    juce::ValueTree graph { graphTreeType };
    juce::int64 seed = 1;
    double lengthBeats = 32.0;
    /** The recipe's control lanes, in recipe beats. */
    SongAutomationLanes automation;
};

} // namespace kalvo::song
