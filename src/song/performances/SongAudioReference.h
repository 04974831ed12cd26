#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace kalvo::song
{

/** The file in the sample store that a sample reference tree ("sampleHash",
    "sampleExt") names. When the store has no such file, the audio of an older
    document's "embeddedAudio" is stored first and the tree updated in place
    (new hash and extension, "embeddedAudio" removed). An empty file when
    neither works; the caller tests whether the result exists. Any thread. */
juce::File resolveAudioReference (juce::ValueTree& reference);

/** Decodes JUCE's MemoryBlock text form (the byte count, ".", then 6 bits per
    character of ".ABC...xyz0123456789+"), checking that the text is exactly
    as long as the count needs and holds only that alphabet; no bytes for
    anything else. maxBytes bounds the count before anything is allocated. */
std::optional<juce::MemoryBlock> decodeMemoryBlockText (const juce::String& text, size_t maxBytes);

} // namespace kalvo::song
