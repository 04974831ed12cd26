#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::mininotation
{

/** One lexeme of a mini-notation text. Positions are character indices in the
    text given to the parser (a nested string's tokens point into the outer text). */
struct Token
{
    enum class Kind
    {
        note,
        integer,
        decimal,
        other, // a lone "~" or any character that starts nothing else
        attachedTilde, // a "~" written right after a step
        openBracket,
        closeBracket,
        star,
        slash,
        openAngle,
        closeAngle,
        comma,
        openParen,
        closeParen,
        question,
        bar,
        colon,
        at,
        keyword,
        string,
        openBrace,
        closeBrace,
        percent,
        bang,
        underscore,
        dot,
        dotDot,
        minus,
        end
    };

    Kind kind = Kind::end;
    juce::String text; // the lexeme; a string's content without its quotes
    int start = 0, end = 0; // end exclusive
    int pitch = 60;
    float value = 0.0f;
    bool isDecimal = false;
    bool spaceBefore = false; // starts the text or follows white space
    bool spaceAfter = false; // ends the text or is followed by white space
    bool unterminated = false; // a string without its closing quote

    bool isNumber() const noexcept { return kind == Kind::integer || kind == Kind::decimal; }
};

} // namespace kalvo::mininotation
