/*
 * Cuts the manual's plain text into sections, and a section's body into text and image pieces, by
 * searching for fixed markers. parse adds one title and one body per section, so both arrays keep
 * the same length.
 */
#include "ui/dialogs/DocManual.h"

#include <BinaryData.h>

namespace kalvo
{

DocManual DocManual::parse (const juce::String& text)
{
    DocManual manual;
    int position = 0;

    for (;;)
    {
        const auto open = text.indexOf (position, "=== ");
        if (open < 0)
            break;

        const auto close = text.indexOf (open + 4, " ===");
        if (close < 0)
            break;

        const auto title = text.substring (open + 4, close).trim();
        const auto newline = text.indexOf (close, "\n");
        // Without a newline after the header the body starts just behind the 4 characters of "
        // ===".
        const auto bodyStart = newline >= 0 ? newline + 1 : close + 4;
        auto bodyEnd = text.indexOf (bodyStart, "\n=== ");
        if (bodyEnd < 0)
            bodyEnd = text.length();

        manual.titles.add (title);
        manual.bodies.add (text.substring (bodyStart, bodyEnd).trim());
        // This is the newline before the next header, or the text's end, so the next search finds
        // that header at once.
        position = bodyEnd;
    }

    return manual;
}

juce::String DocManual::loadBuiltInText()
{
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource ("DOCUMENTATION_txt", size); data != nullptr && size > 0)
        return juce::String::fromUTF8 (data, size);
    return {};
}

juce::Array<DocManual::Piece> DocManual::splitBody (const juce::String& body)
{
    juce::Array<Piece> pieces;
    int i = 0;

    const auto addText = [&pieces] (const juce::String& text)
    {
        if (const auto trimmed = text.trim(); trimmed.isNotEmpty())
            pieces.add ({ false, trimmed });
    };

    // For "Intro [IMG:a.png] more" the loop gives the text "Intro", the image "a.png" and the text
    // "more".
    for (;;)
    {
        const auto marker = body.indexOf (i, "[IMG:");
        if (marker < 0)
        {
            addText (body.substring (i));
            break;
        }

        addText (body.substring (i, marker));
        const auto close = body.indexOf (marker + 5, "]");
        if (close < 0)
            break;

        pieces.add ({ true, body.substring (marker + 5, close) });
        i = close + 1;
    }

    return pieces;
}

} // namespace kalvo
