#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

class Pattern;

/** MIDI files into and out of a pattern's active state, for its editor panel.
    Message thread. */
namespace PatternMidiFiles
{
/** What a failed import says to the user. */
inline constexpr const char* importFailureText =
    "It isn't a Standard MIDI File Kalvo can read, or it has no notes in it.";

/** A file a drop or the open dialog may import: ".mid" or ".midi", any case. */
bool isMidiFile (const juce::File& file);

/** Reads every track of the file aside (bounded, refusing pipes and devices) and, when
    it yields notes, replaces the active state's notes and length (whole 4-beat bars) in
    one step under the graph lock. False with the pattern untouched otherwise, with the
    reason in refusal when the file holds more than an import may bring in. */
bool importInto (Pattern& pattern, const juce::File& file, juce::String* refusal = nullptr);

/** The file with the extension ".mid" (another one is replaced, none is added to). */
juce::File withMidiExtension (const juce::File& file);

/** Where a node's drag-out file goes: its legal name (the fallback for none) + ".mid"
    in the temporary folder. */
juce::File dragFileLocation (const juce::String& nodeName, const juce::String& fallback);

/** The drag-out file of the node: its legal name ("pattern" for none) + ".mid" in the
    temporary folder, written from the loop range; an empty file when the state has no
    notes or writing failed. */
juce::File writeDragFile (const Pattern& pattern, const juce::String& nodeName);
} // namespace PatternMidiFiles

} // namespace kalvo
