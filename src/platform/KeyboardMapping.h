#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace kalvo
{

/** A Scala keyboard mapping (".kbm"): which scale degree each MIDI key plays
    and which key sounds at which frequency.

    The text format, after dropping lines beginning with "!": the map size (0
    for a linear mapping, every key the next degree), the first and last key to
    retune, the middle key (where the first entry of the map plays), the
    reference key and its frequency in Hz, the degree that counts as the formal
    octave (0: the scale's period), then one entry per key of the map: a
    degree, or "x" for a key that plays nothing. Entries left out at the end
    are unmapped.
*/
struct KeyboardMapping
{
    static constexpr double middleCHz = 261.625565300598634; // MIDI note 60 at A = 440 Hz

    int mapSize = 0;
    int firstKey = 0, lastKey = 127;
    int middleKey = 60;
    int referenceKey = 60;
    double referenceHz = middleCHz;
    int octaveDegree = 0;
    std::vector<std::optional<int>> entries; // empty: unmapped

    /** Key 60 plays 1/1 at middle C, every key the next degree. */
    static KeyboardMapping standard() { return {}; }

    /** False, with a message that names the line, when the text is no valid mapping. */
    static bool parse (const juce::String& text, KeyboardMapping& result, juce::String& error);
    static bool load (const juce::File& file, KeyboardMapping& result, juce::String& error);
};

} // namespace kalvo
