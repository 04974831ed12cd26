/*
 * Scans a lyric once from left to right and turns each token into syllables whose phonemes are
 * rows of PhonemeTable with shares of the duration. compileLyric owns the cursor and picks the
 * branch by the first character of a token. Plain words and the pieces of quoted ones go through
 * wordToSyllable, which strips the marks, tries the dictionary and falls back to single letters,
 * while brackets name their phonemes directly. Nothing here reports an error, as odd input still
 * gives some result. The only state kept between calls is the dictionary, built on first use and
 * constant after that.
 */
#include "audio/lirune/LyricCompiler.h"

#include "audio/lirune/PhonemeTable.h"

#include <utility>
#include <vector>

namespace kalvo
{

namespace
{
constexpr int maxRepeats = 32;

using Dictionary = std::vector<std::pair<juce::String, juce::String>>;

// The 17 consonants and 5 vowels give 85 entries, and the listed words follow them. findWord
// returns the first match, so where a word stands in both groups, as "ha" does, the entry from the
// consonant loop wins and a change to the later one has no effect.
Dictionary makeDictionary()
{
    Dictionary words;

    // A consonant and a vowel: the consonant, then its vowel sound.
    const char* consonants[] = { "l", "d", "n", "m", "r", "s", "t", "k", "f", "b", "g", "h", "p", "w", "y", "v", "z" };
    const char* vowels[] = { "a", "e", "i", "o", "u" };
    const char* vowelSounds[] = { "aa", "eh", "iy", "ow", "uw" };

    for (auto* c : consonants)
    {
        for (int v = 0; v < 5; ++v)
        {
            const juce::String word = juce::String (c) + vowels[v];
            juce::String sound = juce::String (c) + " " + vowelSounds[v];

            // The vowel pattern alone would sing these two as "d ow" and "m eh".
            if (word == "do")
                sound = "d uw";
            else if (word == "me")
                sound = "m iy";

            words.emplace_back (word, sound);
        }
    }

    const std::pair<const char*, const char*> others[] = {
        { "ah", "aa" },          { "oh", "ow" },          { "oo", "uw" },        { "ee", "iy" },
        { "ay", "ay" },          { "hey", "h ey" },       { "ha", "h aa" },      { "hum", "h ah m" },
        { "mm", "m" },           { "sha", "sh aa" },      { "she", "sh iy" },    { "sho", "sh ow" },
        { "chi", "ch iy" },      { "cha", "ch aa" },      { "sol", "s ow l" },   { "fa", "f aa" },
        { "hel", "h eh l" },     { "wor", "w er" },       { "good", "g uh d" },  { "bye", "b ay" },
        { "world", "w er l d" }, { "love", "l ah v" },    { "sing", "s ih ng" }, { "song", "s ao ng" },
        { "day", "d ey" },       { "night", "n ay t" },   { "sun", "s ah n" },   { "moon", "m uw n" },
        { "star", "s t aa r" },  { "sky", "s k ay" },     { "fly", "f l ay" },   { "free", "f r iy" },
        { "dream", "d r iy m" }, { "heart", "h aa r t" }, { "soul", "s ow l" },  { "fire", "f ay er" },
        { "rain", "r ey n" },    { "wind", "w ih n d" },  { "sea", "s iy" },     { "blue", "b l uw" },
        { "red", "r eh d" },     { "green", "g r iy n" }, { "light", "l ay t" }, { "dark", "d aa r k" },
        { "high", "h ay" },      { "low", "l ow" },       { "rise", "r ay z" },  { "fall", "f ao l" },
        { "come", "k ah m" },    { "run", "r ah n" },     { "walk", "w ao k" },  { "stay", "s t ey" },
        { "way", "w ey" },       { "home", "h ow m" },    { "time", "t ay m" },  { "life", "l ay f" },
        { "you", "y uw" },
    };

    for (const auto& [word, sound] : others)
        words.emplace_back (word, sound);

    return words;
}

const Dictionary& dictionary()
{
    // A static local is built once even when several threads arrive together. The list is not
    // changed afterwards, so the pointers findWord returns stay valid.
    static const Dictionary words = makeDictionary();
    return words;
}

// Linear search with an exact comparison, so callers lower-case the word first. Null means the
// word is not there.
const juce::String* findWord (const juce::String& lowerCaseWord)
{
    for (const auto& [word, sound] : dictionary())
        if (word == lowerCaseWord)
            return &sound;

    return nullptr;
}

bool isBlank (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "y" counts as a vowel here, so splitWord does not cut at it, though letterRow sings it as the
// phoneme "y".
bool isSyllableVowel (juce::juce_wchar c) { return juce::String ("aeiouy").containsChar (c); }

juce::StringArray cutAtSpaces (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, " ", {});
    pieces.removeEmptyStrings();
    return pieces;
}

/** Shares by phoneme weight, when the weights sum to more than 0. */
void weighFractions (std::vector<PhonemeStep>& steps)
{
    float total = 0.0f;

    for (const auto& s : steps)
        total += PhonemeTable::get (s.row).weight;

    // With a total of 0 the steps keep the fraction they came with, which also avoids dividing by
    // zero.
    if (total > 0.0f)
        for (auto& s : steps)
            s.fraction = PhonemeTable::get (s.row).weight / total;
}

void shareEqually (std::vector<PhonemeStep>& steps)
{
    // A single step keeps the 1.0 it was created with, and an empty list is left alone. Four steps
    // get 0.25 each.
    if (steps.size() >= 2)
        for (auto& s : steps)
            s.fraction = 1.0f / (float) steps.size();
}

int letterRow (juce::juce_wchar c)
{
    switch (c)
    {
        case 'b': return PhonemeTable::findRow ("b");
        case 'c':
        case 'k':
        case 'q': return PhonemeTable::findRow ("k");
        case 'd': return PhonemeTable::findRow ("d");
        case 'e': return PhonemeTable::findRow ("eh");
        case 'f': return PhonemeTable::findRow ("f");
        case 'g': return PhonemeTable::findRow ("g");
        case 'h': return PhonemeTable::findRow ("h");
        case 'i': return PhonemeTable::findRow ("iy");
        case 'l': return PhonemeTable::findRow ("l");
        case 'm': return PhonemeTable::findRow ("m");
        case 'n': return PhonemeTable::findRow ("n");
        case 'o': return PhonemeTable::findRow ("ao");
        case 'p': return PhonemeTable::findRow ("p");
        case 'r': return PhonemeTable::findRow ("r");
        case 's': return PhonemeTable::findRow ("s");
        case 't': return PhonemeTable::findRow ("t");
        case 'u': return PhonemeTable::findRow ("uw");
        case 'v': return PhonemeTable::findRow ("v");
        case 'w': return PhonemeTable::findRow ("w");
        case 'y': return PhonemeTable::findRow ("y");
        case 'z': return PhonemeTable::findRow ("z");
        default: return 0; // "a", "j", "x", digits and punctuation sing "aa"
    }
}

/** The whole number after the first "*", clamped to 1..32. */
int repeatCount (const juce::String& token)
{
    // Reading stops at the first character that is not a digit. "la*3x" gives 3, "la*" has no
    // digits and gives 0, which is raised to 1, "la*-4" also ends at 1, and "la*99" at 32.
    const auto text = token.fromFirstOccurrenceOf ("*", false, false);
    int i = 0, sign = 1;
    long long value = 0;

    if (i < text.length() && (text[i] == '-' || text[i] == '+'))
        sign = text[i++] == '-' ? -1 : 1;

    // Capping at every digit keeps a long run of digits from overflowing the product and lets the
    // result fit the int cast below.
    for (; i < text.length() && juce::CharacterFunctions::isDigit (text[i]); ++i)
        value = juce::jmin (value * 10 + (text[i] - '0'), (long long) 1000000);

    return juce::jlimit (1, maxRepeats, (int) (sign * value));
}
}

//==============================================================================
bool LyricCompiler::lookupWord (const juce::String& word, std::vector<PhonemeStep>& steps)
{
    if (const auto* sound = findWord (word.toLowerCase()))
    {
        // The fractions are weighed over this word alone. Steps already in the list keep theirs.
        const auto found = parsePhonemeList (*sound);
        steps.insert (steps.end(), found.begin(), found.end());
        return true;
    }

    return false;
}

std::vector<PhonemeStep> LyricCompiler::parsePhonemeList (const juce::String& names)
{
    std::vector<PhonemeStep> steps;

    // The 1.0 is provisional until weighFractions sees the whole list, since a share depends on
    // the total weight.
    for (const auto& name : cutAtSpaces (names))
        steps.push_back ({ PhonemeTable::findRow (name), 1.0f });

    weighFractions (steps);
    return steps;
}

std::vector<PhonemeStep> LyricCompiler::lettersToPhonemes (const juce::String& word)
{
    std::vector<PhonemeStep> steps;

    // Spaces and hyphens take no time. Other characters each get a step, even those letterRow has
    // no case for.
    for (auto c : word.toLowerCase())
        if (c != ' ' && c != '-')
            steps.push_back ({ letterRow (c), 1.0f });

    shareEqually (steps);
    return steps;
}

juce::StringArray LyricCompiler::splitWord (const juce::String& word)
{
    const auto lower = word.toLowerCase();

    // Dictionary words stay whole. Without this test "fire" would be cut at its "r" into "fir" and
    // "e" and lose its own entry.
    if (findWord (lower) != nullptr)
        return { word };

    juce::StringArray pieces;
    juce::String piece;

    // The consonant closes the piece on its left, so "banana" becomes "ban", "an", "a". Two
    // consonants in a row do not cut: in "hello" neither "l" has a vowel on both sides, and the
    // word stays in one piece. The tests read the lower-cased copy while the pieces keep the
    // original case, which wordToSyllable needs to detect an accent.
    for (int i = 0; i < word.length(); ++i)
    {
        piece += juce::String::charToString (word[i]);
        const bool consonant = ! isSyllableVowel (lower[i]);
        const bool afterVowel = i > 0 && isSyllableVowel (lower[i - 1]);
        const bool beforeVowel = i + 1 < lower.length() && isSyllableVowel (lower[i + 1]);

        if (consonant && afterVowel && beforeVowel && piece.length() > 1)
        {
            pieces.add (piece);
            piece.clear();
        }
    }

    if (piece.isNotEmpty())
        pieces.add (piece);

    if (pieces.size() <= 1)
        return { word };

    return pieces;
}

// The order of steps matters: the capitals are tested before the text is lower-cased, and the
// marks come off before the lookup, which needs the bare word. "LA_" thus ends as "la" with both
// accent and hold set.
Syllable LyricCompiler::wordToSyllable (const juce::String& text)
{
    Syllable syllable;
    auto piece = text;

    // A token such as "*3" arrives here empty, once its repeat mark is cut off, and gives a
    // syllable without steps or marks.
    if (piece.isEmpty())
        return syllable;

    if (piece == "~")
    {
        syllable.blank = true;
        return syllable;
    }

    if (piece == "_")
    {
        syllable.hold = true;
        syllable.steps.push_back ({ 0, 1.0f });
        return syllable;
    }

    // Digits and punctuation equal their own upper case, so at least one capital letter is
    // required. Otherwise "12" would count as accented.
    if (piece == piece.toUpperCase() && piece.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
    {
        syllable.accent = true;
        piece = piece.toLowerCase();
    }

    if (piece.endsWithChar ('_'))
    {
        syllable.hold = true;
        piece = piece.dropLastCharacters (1);
    }

    // compileLyric has already cut the "*" from plain words, so this serves quoted ones, where the
    // mark is dropped without repeating.
    if (piece.containsChar ('*'))
        piece = piece.upToFirstOccurrenceOf ("*", false, false);

    if (! lookupWord (piece, syllable.steps))
        syllable.steps = lettersToPhonemes (piece);

    // A piece made of hyphens alone yields no letters. It sings row 0 for the full duration
    // instead.
    if (syllable.steps.empty())
        syllable.steps.push_back ({ 0, 1.0f });

    return syllable;
}

Syllable LyricCompiler::parseBracketSyllable (const juce::String& text)
{
    Syllable syllable;
    juce::StringArray names;

    // One ">" makes the whole syllable glide and its shares equal, whatever the weights. A segment
    // may hold several names: "[s aa > iy]" gives three steps of a third each.
    if (text.containsChar ('>'))
    {
        syllable.glide = true;
        juce::StringArray segments;
        segments.addTokens (text, ">", {});

        for (const auto& segment : segments)
            names.addArray (cutAtSpaces (segment.trim()));
    }
    else
    {
        names = cutAtSpaces (text);
    }

    for (const auto& name : names)
        syllable.steps.push_back ({ PhonemeTable::findRow (name), 1.0f });

    // A single phoneme keeps its full share, and empty brackets leave a syllable with no steps.
    if (syllable.steps.size() >= 2)
    {
        if (syllable.glide)
            shareEqually (syllable.steps);
        else
            weighFractions (syllable.steps);
    }

    return syllable;
}

SyllableList LyricCompiler::compileLyric (const juce::String& lyric)
{
    // Indexing a juce::String walks its UTF-8 from the start; a long lyric is read once into code points.
    std::vector<juce::juce_wchar> text;

    for (auto p = lyric.getCharPointer(); ! p.isEmpty();)
        text.push_back (p.getAndAdvance());

    // The closing 0 is not counted in length. It gives a substring that starts at the very end, as
    // after a final "[", an element to point at.
    text.push_back (0);
    const int length = (int) text.size() - 1;

    auto substring = [&text] (int from, int to)
    { return juce::String (juce::CharPointer_UTF32 (text.data() + from), juce::CharPointer_UTF32 (text.data() + to)); };

    SyllableList syllables;
    int i = 0;

    // Expects i just past the opening character and leaves it past the closing one. When that is
    // missing, the rest of the lyric is the content. Blanks and commas inside are plain content.
    auto readUpTo = [&] (juce::juce_wchar closing)
    {
        const int start = i;

        while (i < length && text[(size_t) i] != closing)
            ++i;

        const auto content = substring (start, i);

        if (i < length)
            ++i; // the closing character

        return content;
    };

    // Each branch moves i on by at least one character, which is what ends the loop.
    while (i < length)
    {
        const auto c = text[(size_t) i];

        if (isBlank (c))
        {
            ++i;
        }
        else if (c == ',')
        {
            Syllable blank;
            blank.blank = true;
            syllables.push_back (blank);
            ++i;
        }
        else if (c == '[')
        {
            ++i;
            syllables.push_back (parseBracketSyllable (readUpTo (']').trim()));
        }
        else if (c == '"')
        {
            ++i;

            for (const auto& word : cutAtSpaces (readUpTo ('"')))
                for (const auto& piece : splitWord (word))
                    syllables.push_back (wordToSyllable (piece));
        }
        else
        {
            const int start = i;

            // A word also ends at a comma, bracket or quote without a blank, so "la,la" gives
            // three syllables, the middle one blank.
            while (i < length && ! isBlank (text[(size_t) i]) && text[(size_t) i] != ',' && text[(size_t) i] != '['
                   && text[(size_t) i] != '"')
                ++i;

            auto token = substring (start, i);
            int count = 1;

            if (token.containsChar ('*'))
            {
                count = repeatCount (token);
                token = token.upToFirstOccurrenceOf ("*", false, false);
            }

            // Compiled once and copied: "la*3" appends three equal syllables, each taken by its
            // own note.
            const auto syllable = wordToSyllable (token);

            for (int n = 0; n < count; ++n)
                syllables.push_back (syllable);
        }
    }

    return syllables;
}

} // namespace kalvo
