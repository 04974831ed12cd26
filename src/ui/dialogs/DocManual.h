#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The built-in manual's sections: a section starts with a line "=== title ===" and
    runs to the next line that starts with "=== ". Pure text; any thread. */
struct DocManual
{
    juce::StringArray titles, bodies;

    static DocManual parse (const juce::String& text);
    /** The manual built into the application (the "DOCUMENTATION_txt" resource). */
    static juce::String loadBuiltInText();

    /** One piece of a section body: text, or the file name of an image marker "[IMG:name]". */
    struct Piece
    {
        bool isImage = false;
        juce::String text;
    };

    /** Splits a body into trimmed, non-empty texts and image names; an unterminated
        marker and everything after it are dropped. */
    static juce::Array<Piece> splitBody (const juce::String& body);
};

} // namespace kalvo
