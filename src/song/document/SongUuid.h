#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo::song
{

/** Uuid text forms of the song model. Documents, automation trees and
    parameter keys write 32 lower-case hexadecimal digits; the legacy
    arrangement writes the dashed 8-4-4-4-12 form. Readers take the
    hexadecimal digits of a text in order and skip everything else. Any thread. */
namespace SongUuid
{
/** 32 lower-case hexadecimal digits (32 zeros for the null id). */
juce::String toHex (const juce::Uuid&);

/** The dashed 8-4-4-4-12 form in lower case. */
juce::String toDashed (const juce::Uuid&);

/** The id made of the text's hexadecimal digits in order; digits missing at
    the end leave zero bytes, digits beyond 32 are ignored. An empty text, or
    one without digits, gives the null id. */
juce::Uuid fromDigits (const juce::String&);

/** A property read as text and parsed as above; absent or empty: the null id. */
juce::Uuid readProperty (const juce::ValueTree&, const juce::Identifier&);
} // namespace SongUuid

/** The name the song document's format gives the property reader. */
inline juce::Uuid readUuidProperty (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return SongUuid::readProperty (tree, name);
}

} // namespace kalvo::song
