/*
 * Converts an address to a lookup key and to and from a ValueTree, passing both ids through
 * SongUuid so that key and tree share one text form.
 */
#include "song/automation/ParameterAddress.h"

#include "song/document/SongUuid.h"

namespace kalvo::song
{

namespace
{
const juce::Identifier ownerIdProperty ("ownerId");
const juce::Identifier parameterIdProperty ("parameterId");
const juce::Identifier occurrenceIdProperty ("occurrenceId");
}

const juce::Identifier ParameterAddress::treeType ("ParameterAddress");

juce::String ParameterAddress::toKey() const
{
    // Hexadecimal ids contain no colon, so the first and last colons still delimit a parameter id
    // that has its own, such as "song:tempo".
    return SongUuid::toHex (ownerId) + ":" + parameterId + ":" + SongUuid::toHex (occurrenceId);
}

juce::ValueTree ParameterAddress::toValueTree() const
{
    juce::ValueTree tree (treeType);
    tree.setProperty (ownerIdProperty, SongUuid::toHex (ownerId), nullptr);
    tree.setProperty (parameterIdProperty, parameterId, nullptr);
    tree.setProperty (occurrenceIdProperty, SongUuid::toHex (occurrenceId), nullptr);
    return tree;
}

ParameterAddress ParameterAddress::fromValueTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (treeType))
        return {};

    // A missing parameterId property reads as an empty string.
    return { SongUuid::readProperty (tree, ownerIdProperty), tree[parameterIdProperty].toString(),
             SongUuid::readProperty (tree, occurrenceIdProperty) };
}

} // namespace kalvo::song
