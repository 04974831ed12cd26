#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** What a file dropped on the canvas is, by its extension (case ignored). */
struct FileDropRules
{
    enum class Kind
    {
        midi, // .mid .midi
        audio, // .wav .aif .aiff .flac .mp3 .ogg
        rexLoop, // .rex .rx2: audio for the canvas, but only the REX loader reads it
        other
    };

    static Kind classify (const juce::String& path);
    /** At least one path is MIDI, audio or a REX loop. */
    static bool isInteresting (const juce::StringArray& paths);
};

} // namespace kalvo
