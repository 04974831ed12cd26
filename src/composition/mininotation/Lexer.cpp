/*
 * Splits mini-notation text into tokens, one per call of next, which skips blanks and picks the
 * token from the first character. Letters, digits and quotes go on to lexWord, lexNumber and
 * lexString, and each of these moves cursor past what it took before returning. A character that
 * fits nothing becomes a token of kind other, so lexing doesn't stop on bad input. makeToken gives
 * tokens their offsets and records whether blanks surround them.
 */
#include "composition/mininotation/Lexer.h"

#include "composition/mininotation/SafeNumbers.h"

#include <array>

namespace kalvo::mininotation
{

namespace
{
// The array size must equal the number of words: a spare entry would be a null pointer, which
// isKeyword would compare with the word.
constexpr std::array<const char*, 17> keywords { "fast",        "slow",    "rev",    "off",       "degrade", "every",
                                                 "sine",        "saw",     "square", "tri",       "rand",    "perlin",
                                                 "sometimesBy", "whenmod", "struct", "degradeBy", "note" };
// Must grow with the list, because lexWord looks up no run longer than this.
constexpr size_t longestKeyword = 11; // "sometimesBy"
constexpr double octaveLimit = 1.0e6; // far beyond any pitch, well inside int

bool isNoteLetter (juce::juce_wchar c) noexcept
{
    const auto lower = c | 0x20;
    return lower >= 'a' && lower <= 'g';
}

// The letter must pass isNoteLetter first, as it indexes the table unchecked.
int pitchClassOf (juce::juce_wchar letter) noexcept
{
    constexpr int classes[] = { 9, 11, 0, 2, 4, 5, 7 }; // a b c d e f g
    return classes[(letter | 0x20) - 'a'];
}

/** Reads a note name from text[from]; returns its end and stores its pitch. */
template <typename CharAt>
size_t readNoteName (CharAt&& charAt, size_t from, size_t size, int& pitch)
{
    auto i = from;
    auto cls = pitchClassOf (charAt (i++));

    // After the first letter a b is a flat, so "bb" is B flat (10) and "cb" gives -1. cls may
    // leave 0..11, because the octave is added to it without wrapping.
    for (; i < size && (charAt (i) == '#' || charAt (i) == 'b'); ++i)
        cls += charAt (i) == '#' ? 1 : -1;

    bool negative = false;

    if (i < size && charAt (i) == '-')
    {
        negative = true;
        ++i;
    }

    double octave = 0.0;
    bool hasDigits = false;

    for (; i < size && Lexer::isDigit (charAt (i)); ++i)
    {
        hasDigits = true;
        octave = std::min (octaveLimit, octave * 10.0 + (double) (charAt (i) - '0'));
    }

    // Octave 3 starts at 60: "c5" is 0 + 12 * 7 = 84, "a3" is 69 and "c-1" is 12. A name without
    // digits gets octave 3.
    const auto raw = hasDigits ? (double) cls + 12.0 * ((negative ? -octave : octave) + 2.0) : (double) cls + 60.0;
    pitch = (int) juce::jlimit (0.0, 127.0, raw);
    return i;
}
}

//==============================================================================
Lexer::Lexer (const Text& source, int baseOffset) : text (source), base (baseOffset) {}

Lexer::Text Lexer::toText (const juce::String& source)
{
    Text result;
    result.reserve ((size_t) source.length());

    // One element per character, so token offsets count characters, not UTF-8 bytes.
    for (auto p = source.getCharPointer(); ! p.isEmpty();)
        result.push_back (p.getAndAdvance());

    return result;
}

bool Lexer::isSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
           || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool Lexer::isLetter (juce::juce_wchar c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool Lexer::isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

bool Lexer::isKeyword (const juce::String& word)
{
    for (const auto* keyword : keywords)
        if (word == keyword)
            return true;

    return false;
}

int Lexer::pitchOfNoteName (const juce::String& name)
{
    const auto chars = toText (name);

    // Text that doesn't start with a note letter gives 60. Characters after the name are ignored,
    // so "c5x" is still 84.
    if (chars.empty() || ! isNoteLetter (chars[0]))
        return 60;

    int pitch = 60;
    readNoteName ([&] (size_t i) { return chars[i]; }, 0, chars.size(), pitch);
    return pitch;
}

//==============================================================================
Token Lexer::makeToken (Token::Kind kind, size_t from, size_t to) const
{
    Token token;
    token.kind = kind;
    token.text = juce::String (juce::CharPointer_UTF32 (text.data() + from), to - from);
    token.start = base + (int) from;
    token.end = base + (int) to;
    token.spaceBefore = from == 0 || isSpace (text[from - 1]);
    token.spaceAfter = to >= text.size() || isSpace (text[to]);
    return token;
}

Token Lexer::next()
{
    while (cursor < text.size() && isSpace (text[cursor]))
        ++cursor;

    if (cursor >= text.size())
    {
        // cursor stays at the end, so further calls return the same empty token.
        Token token;
        token.start = token.end = base + (int) text.size();
        token.spaceBefore = token.spaceAfter = true;
        return token;
    }

    const auto from = cursor;
    const auto c = text[from];

    const auto single = [&] (Token::Kind kind)
    {
        cursor = from + 1;
        return makeToken (kind, from, cursor);
    };

    switch (c)
    {
        case '!': return single (Token::Kind::bang);
        case '%': return single (Token::Kind::percent);
        case '(': return single (Token::Kind::openParen);
        case ')': return single (Token::Kind::closeParen);
        case '*': return single (Token::Kind::star);
        case ',': return single (Token::Kind::comma);
        case '-': return single (Token::Kind::minus);
        case '/': return single (Token::Kind::slash);
        case ':': return single (Token::Kind::colon);
        case '<': return single (Token::Kind::openAngle);
        case '>': return single (Token::Kind::closeAngle);
        case '?': return single (Token::Kind::question);
        case '@': return single (Token::Kind::at);
        case '[': return single (Token::Kind::openBracket);
        case ']': return single (Token::Kind::closeBracket);
        case '_': return single (Token::Kind::underscore);
        case '{': return single (Token::Kind::openBrace);
        case '|': return single (Token::Kind::bar);
        case '}': return single (Token::Kind::closeBrace);
        case '"': return lexString (from);

        case '.':
            // "0..3" becomes integer, dotDot, integer, since lexNumber leaves a dot alone unless a
            // digit follows it.
            if (at (from + 1) == '.')
            {
                cursor = from + 2;
                return makeToken (Token::Kind::dotDot, from, cursor);
            }
            return single (Token::Kind::dot);

        case '~':
        {
            // The tilde's meaning depends on what it touches: "c~" gives attachedTilde, "c ~"
            // gives other.
            const auto before = from > 0 ? text[from - 1] : 0;
            const auto attached = isLetter (before) || isDigit (before) || before == ')' || before == '>'
                                  || before == ']' || before == '}';
            return single (attached ? Token::Kind::attachedTilde : Token::Kind::other);
        }

        default: break;
    }

    if (isLetter (c))
        return lexWord (from);

    if (isDigit (c))
        return lexNumber (from);

    return single (Token::Kind::other);
}

Token Lexer::lexWord (size_t from)
{
    // A keyword is at most longestKeyword letters, so a longer run is never one;
    // reading no further keeps the lexer linear on long runs of letters.
    auto runEnd = from;

    // Reads at most twelve letters, one more than the longest keyword, which is enough to see that
    // a run is too long.
    while (runEnd < text.size() && runEnd - from <= longestKeyword && isLetter (text[runEnd]))
        ++runEnd;

    const auto isWholeRun = runEnd >= text.size() || ! isLetter (text[runEnd]);

    if (isWholeRun && runEnd - from <= longestKeyword)
    {
        // Keywords are tried before notes because "fast" and "degrade" also begin with a note
        // letter. The whole run must match: "faster" is no keyword and comes out one letter at a
        // time.
        auto token = makeToken (Token::Kind::keyword, from, runEnd);

        if (isKeyword (token.text))
        {
            cursor = runEnd;
            return token;
        }
    }

    if (! isNoteLetter (text[from]))
    {
        cursor = from + 1;
        return makeToken (Token::Kind::other, from, cursor);
    }

    int pitch = 60;
    // A hyphen right after the letter belongs to the name: "c-1" is one note, while "c -1" is
    // note, minus and integer.
    cursor = readNoteName ([this] (size_t i) { return text[i]; }, from, text.size(), pitch);
    auto token = makeToken (Token::Kind::note, from, cursor);
    token.pitch = pitch;
    return token;
}

Token Lexer::lexNumber (size_t from)
{
    auto i = from;
    double integerValue = 0.0;

    // The cap keeps the value of a very long run of digits finite.
    for (; i < text.size() && isDigit (text[i]); ++i)
        integerValue = std::min (1.0e300, integerValue * 10.0 + (double) (text[i] - '0'));

    if (at (i) == '.' && isDigit (at (i + 1)))
    {
        for (i += 1; i < text.size() && isDigit (text[i]); ++i)
        {
        }

        cursor = i;
        auto token = makeToken (Token::Kind::decimal, from, i);
        // Parsed from the text, since integerValue holds just the digits before the dot.
        token.value = safe::toFloat (token.text.getDoubleValue());
        token.isDecimal = true;
        return token;
    }

    cursor = i;
    auto token = makeToken (Token::Kind::integer, from, i);
    token.value = safe::toFloat (integerValue);
    token.pitch = (int) juce::jlimit (0.0, 127.0, integerValue);
    return token;
}

Token Lexer::lexString (size_t from)
{
    // There are no escapes: the next quote ends the string, and without one it runs to the end of
    // the text.
    auto close = from + 1;

    while (close < text.size() && text[close] != '"')
        ++close;

    const auto terminated = close < text.size();
    cursor = terminated ? close + 1 : close;

    auto token = makeToken (Token::Kind::string, from, cursor);
    // The text leaves out the quotes while start and end include them: for "c e" at the start of
    // the source, the text has 3 characters and the token spans 5.
    token.text = juce::String (juce::CharPointer_UTF32 (text.data() + from + 1), close - (from + 1));
    token.unterminated = ! terminated;
    return token;
}

} // namespace kalvo::mininotation
