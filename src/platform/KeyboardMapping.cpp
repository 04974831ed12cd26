/*
 * Turns the text of a keyboard mapping into a checked KeyboardMapping. Blank lines are dropped
 * first, so that the seven header values can be read by position; the remaining lines are map
 * entries. Everything is gathered in a local object and handed over at the end, so a failed parse
 * leaves the caller's result untouched and only sets the error.
 */
#include "platform/KeyboardMapping.h"

#include "platform/ScalaTextLines.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr int numHeaderValues = 7;
constexpr int maxMapSize = 2048;
}

bool KeyboardMapping::parse (const juce::String& text, KeyboardMapping& result, juce::String& error)
{
    std::vector<ScalaTextLine> lines;

    for (auto& line : readScalaTextLines (text))
        if (line.text.trim().isNotEmpty())
            lines.push_back (line);

    if ((int) lines.size() < numHeaderValues)
    {
        error = "The mapping file has " + juce::String ((int) lines.size()) + " of its "
                + juce::String (numHeaderValues) + " header values";
        return false;
    }

    KeyboardMapping mapping;
    mapping.entries.clear();

    // Returns false in every case, so that a check can report and leave in one return statement.
    const auto fail = [&error] (const ScalaTextLine& line, const juce::String& what)
    {
        error = "Line " + juce::String (line.number) + ": " + what + ", not '" + line.firstWord() + "'";
        return false;
    };

    // Both bounds are inclusive, and value may already be overwritten when the range test fails.
    const auto readInt = [&] (size_t index, int minimum, int maximum, int& value, const char* what)
    {
        if (! parseScalaInteger (lines[index].firstWord(), value) || value < minimum || value > maximum)
            return fail (lines[index],
                         juce::String (what) + " must be " + juce::String (minimum) + " to " + juce::String (maximum));
        return true;
    };

    // The chain stops at the first bad value, so the error names the earliest faulty line of these
    // five.
    if (! readInt (0, 0, maxMapSize, mapping.mapSize, "the map size")
        || ! readInt (1, 0, 127, mapping.firstKey, "the first key")
        || ! readInt (2, 0, 127, mapping.lastKey, "the last key")
        || ! readInt (3, 0, 127, mapping.middleKey, "the middle key")
        || ! readInt (4, 0, 127, mapping.referenceKey, "the reference key"))
        return false;

    const auto frequencyWord = lines[5].firstWord();
    mapping.referenceHz = frequencyWord.getDoubleValue();

    // getDoubleValue reads a leading number and ignores what follows, so "440Hz" would pass as 440
    // without the character test. The finite test catches an exponent too large for a double.
    if (frequencyWord.isEmpty() || ! frequencyWord.containsOnly ("0123456789.+-eE")
        || ! std::isfinite (mapping.referenceHz) || mapping.referenceHz <= 0.0 || mapping.referenceHz > 1.0e6)
        return fail (lines[5], "the reference frequency must be a number of Hz above 0");

    if (! readInt (6, 0, 1000000, mapping.octaveDegree, "the formal octave degree"))
        return false;

    // Equal keys are accepted and give a range of one key.
    if (mapping.firstKey > mapping.lastKey)
        return fail (lines[2], "the last key must not lie below the first key");

    // Stops at mapSize entries and ignores further lines. A size of 12 with 7 entry lines gives 7
    // entries, so entries can be shorter than mapSize and an index needs checking against its own
    // size. A size of 0 reads none.
    for (size_t i = numHeaderValues; i < lines.size() && (int) mapping.entries.size() < mapping.mapSize; ++i)
    {
        const auto word = lines[i].firstWord();
        int degree = 0;

        // An unmapped key still takes a place as an empty optional, which keeps later entries at
        // their positions.
        if (word.equalsIgnoreCase ("x"))
            mapping.entries.emplace_back();
        else if (parseScalaInteger (word, degree) && std::abs (degree) <= 1000000)
            mapping.entries.emplace_back (degree);
        else
            return fail (lines[i], "a map entry must be a scale degree or x");
    }

    result = std::move (mapping);
    return true;
}

bool KeyboardMapping::load (const juce::File& file, KeyboardMapping& result, juce::String& error)
{
    juce::String text;
    return loadScalaText (file, text, error) && parse (text, result, error);
}

} // namespace kalvo
