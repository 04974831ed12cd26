#pragma once

#include "composition/mininotation/Token.h"

#include <vector>

namespace kalvo::mininotation
{

/** Cuts a mini-notation text into tokens, one call of next() each; at the end
    it keeps returning end tokens. The text is held by reference: it must live
    as long as the lexer (the parser owns both). Time linear in the text. */
class Lexer
{
public:
    using Text = std::vector<juce::juce_wchar>;

    /** baseOffset is added to every position (the outer index of a nested text's
        first character). */
    Lexer (const Text& text, int baseOffset);

    Token next();

    /** The 17 keywords, compared case-sensitively. */
    static bool isKeyword (const juce::String& word);

    /** Pitch of a note name such as "c", "eb3", "f#-1" (octave 3 holds MIDI 60),
        clamped to 0..127; for a text that is no note name, 60. */
    static int pitchOfNoteName (const juce::String& name);

    static Text toText (const juce::String& text);
    static bool isSpace (juce::juce_wchar c) noexcept;
    static bool isLetter (juce::juce_wchar c) noexcept;
    static bool isDigit (juce::juce_wchar c) noexcept;

private:
    Token makeToken (Token::Kind kind, size_t from, size_t to) const;
    Token lexWord (size_t from);
    Token lexNumber (size_t from);
    Token lexString (size_t from);
    juce::juce_wchar at (size_t index) const noexcept { return index < text.size() ? text[index] : 0; }

    const Text& text;
    const int base;
    size_t cursor = 0;

    JUCE_DECLARE_NON_COPYABLE (Lexer)
};

} // namespace kalvo::mininotation
