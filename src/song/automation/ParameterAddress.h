#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo::song
{

/** The name of one automatable value of the project.

    ownerId is the object that owns the value (a node, a Mixer node, a
    modulation route or source, the fixed song owner for the tempo);
    parameterId the value's id within it ("volumeDb", "depth", "plugin:..."
    or "source:..." ids, "song:tempo"); occurrenceId is null for song-level
    automation and a clip's id for automation bound to that clip.

    The key, owner + ":" + parameter + ":" + occurrence with each Uuid as 32
    lower-case hexadecimal digits, is the map key wherever song automation is
    looked up. A plain value; any thread.
*/
struct ParameterAddress
{
    ParameterAddress() = default;
    /** Song level unless an occurrence is given. (Note that a juce::Uuid made
        with {} is a new random id, not the null one.) */
    ParameterAddress (const juce::Uuid& owner, const juce::String& parameter,
                      const juce::Uuid& occurrence = juce::Uuid::null())
        : ownerId (owner), parameterId (parameter), occurrenceId (occurrence)
    {
    }

    juce::Uuid ownerId = juce::Uuid::null();
    juce::String parameterId;
    juce::Uuid occurrenceId = juce::Uuid::null();

    bool operator== (const ParameterAddress& other) const noexcept
    {
        return ownerId == other.ownerId && parameterId == other.parameterId && occurrenceId == other.occurrenceId;
    }

    bool operator!= (const ParameterAddress& other) const noexcept { return ! operator== (other); }

    /** The same owner and parameter, with a null occurrence. */
    ParameterAddress withoutOccurrence() const { return { ownerId, parameterId, juce::Uuid::null() }; }

    juce::String toKey() const;

    /** "ParameterAddress" with "ownerId", "parameterId" and "occurrenceId". */
    juce::ValueTree toValueTree() const;
    /** A tree of another type gives null ids and an empty parameter id. */
    static ParameterAddress fromValueTree (const juce::ValueTree&);

    static const juce::Identifier treeType;
};

} // namespace kalvo::song
