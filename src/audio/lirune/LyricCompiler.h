#pragma once

#include "audio/lirune/Syllable.h"

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Turns a lyric text into the syllables the vocal synth sings, one per note.

    Notation: words separated by blanks, each one syllable ("la la la"); a word
    followed by "*n" repeats n times (1..32); "," or "~" is a blank syllable; "_"
    or a trailing "_" holds; a word in capitals is accented; "[s > aa]" spells a
    syllable in phoneme names, ">" gliding between them; inside double quotes
    words are split into syllables ("lalala" sings "lal", "al", "a"). Words are
    found in a small dictionary, else read letter by letter.

    Pure functions of their input; any thread (they allocate).
*/
namespace LyricCompiler
{
/** The whole text; an empty text gives no syllables. */
SyllableList compileLyric (const juce::String& text);

/** Appends a dictionary word's phonemes (the word lower-cased first); false when it is not there. */
bool lookupWord (const juce::String& word, std::vector<PhonemeStep>& steps);

/** Names separated by blanks, shares of the duration by phoneme weight. */
std::vector<PhonemeStep> parsePhonemeList (const juce::String& names);

/** A quoted word cut into syllables at a consonant between two vowels. */
juce::StringArray splitWord (const juce::String& word);

/** One phoneme per letter, equal shares. */
std::vector<PhonemeStep> lettersToPhonemes (const juce::String& word);

/** One word or piece as a syllable, with its accent and hold marks. */
Syllable wordToSyllable (const juce::String& piece);

/** The inside of "[...]". */
Syllable parseBracketSyllable (const juce::String& text);
}

} // namespace kalvo
