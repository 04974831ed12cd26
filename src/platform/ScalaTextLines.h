#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

/** The lines of a Scala scale or keyboard-mapping file that are not comments
    (comments begin with "!"), each with its 1-based line number. */
struct ScalaTextLine
{
    int number = 0;
    juce::String text; // without the line ending; surrounding blanks kept

    /** The first blank-separated word. */
    juce::String firstWord() const
    {
        return text.trimStart().upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
    }
};

inline std::vector<ScalaTextLine> readScalaTextLines (const juce::String& text)
{
    std::vector<ScalaTextLine> lines;
    juce::StringArray raw;
    raw.addLines (text);

    for (int i = 0; i < raw.size(); ++i)
        if (! raw[i].startsWithChar ('!'))
            lines.push_back ({ i + 1, raw[i].trimCharactersAtEnd ("\r") });

    return lines;
}

/** Reads a whole number of the form [sign]digits; false for anything else or
    a value beyond the int range. */
inline bool parseScalaInteger (const juce::String& word, int& result)
{
    auto digits = word.startsWithChar ('-') || word.startsWithChar ('+') ? word.substring (1) : word;

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
        return false;

    result = word.startsWithChar ('-') ? -digits.getIntValue() : digits.getIntValue();
    return true;
}

} // namespace kalvo
