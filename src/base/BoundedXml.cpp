#include "base/BoundedXml.h"

#include "base/Logger.h"
#include "base/RegularFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kalvo::BoundedXml
{

namespace
{
constexpr char utf8ByteOrderMark[] = { '\xef', '\xbb', '\xbf', '\0' };

bool startsWith (const char* text, size_t length, size_t at, const char* prefix) noexcept
{
    const auto n = std::strlen (prefix);
    return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
}

/** Whitespace (and a UTF-8 byte-order mark) only, up to the index. */
bool onlyWhitespaceBefore (const char* text, size_t end) noexcept
{
    size_t i = startsWith (text, end, 0, utf8ByteOrderMark) ? 3 : 0;

    for (; i < end; ++i)
        if (const auto c = text[i]; ! (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
            return false;

    return true;
}

/** The index just past the terminator, or length when it never comes. */
size_t skipPast (const char* text, size_t length, size_t from, const char* terminator) noexcept
{
    const auto n = std::strlen (terminator);

    for (auto i = from; i + n <= length; ++i)
        if (std::memcmp (text + i, terminator, n) == 0)
            return i + n;

    return length;
}

/** False for "&#x" that hex digits and a ";" do not follow: JUCE's parser
    steps over the character after such a reference, so one at the end of the
    text would have it read past the end. Anything else is true. */
bool isWholeHexReference (const char* text, size_t length, size_t at) noexcept
{
    if (! (startsWith (text, length, at, "&#x") || startsWith (text, length, at, "&#X")))
        return true;

    auto i = at + 3;
    while (i < length && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i]) >= 0)
        ++i;

    return i > at + 3 && i < length && text[i] == ';';
}

/** The index of the ">" that ends the tag starting at from, outside quoted
    attribute values; length when it never comes. */
size_t findTagEnd (const char* text, size_t length, size_t from) noexcept
{
    char quote = 0;
    auto j = from + 1;

    for (; j < length; ++j)
    {
        const auto c = text[j];

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            break;
        }
    }

    return j;
}
}

bool checkShape (const char* text, size_t length, const Limits& limits, juce::String& reason)
{
    // JUCE's parser never returns from a processing instruction that text
    // follows. Documents Kalvo writes escape every "<" of their values, so
    // beyond the declaration there is none anywhere, quoted or not.
    for (size_t at = 0; at + 1 < length; ++at)
    {
        if (text[at] != '<' || text[at + 1] != '?')
            continue;

        if (! onlyWhitespaceBefore (text, at))
        {
            reason = "it holds a processing instruction";
            return false;
        }

        at = skipPast (text, length, at + 2, "?>") - 1;
    }

    // Anywhere, values included: the parser reads references in attributes too.
    for (size_t at = 0; at < length; ++at)
        if (text[at] == '&' && ! isWholeHexReference (text, length, at))
        {
            reason = "it holds a character reference cut short";
            return false;
        }

    int depth = 0, elements = 0;
    size_t i = 0;

    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (text, length, i, "<!--"))
        {
            i = skipPast (text, length, i + 4, "-->");
            continue;
        }

        if (startsWith (text, length, i, "<![CDATA["))
        {
            i = skipPast (text, length, i + 9, "]]>");
            continue;
        }

        if (startsWith (text, length, i, "<?"))
        {
            i = skipPast (text, length, i + 2, "?>");
            continue;
        }

        if (startsWith (text, length, i, "<!"))
        {
            reason = "it holds a DOCTYPE or ENTITY declaration";
            return false;
        }

        // JUCE's parser takes a closing tag without its ">" as the end of every
        // open element, so a file cut short there would load as a smaller project.
        if (startsWith (text, length, i, "</"))
        {
            i = skipPast (text, length, i + 2, ">");

            if (text[i - 1] != '>')
            {
                reason = "it is cut short";
                return false;
            }

            depth = std::max (0, depth - 1);
            continue;
        }

        // An opening tag: find its end outside quoted attribute values.
        if (++elements > limits.maxElements)
        {
            reason = "it holds more than " + juce::String (limits.maxElements) + " elements";
            return false;
        }

        const auto j = findTagEnd (text, length, i);

        const auto selfClosing = j < length && j > i + 1 && text[j - 1] == '/';

        if (! selfClosing && ++depth > limits.maxDepth)
        {
            reason = "its elements are nested deeper than " + juce::String (limits.maxDepth) + " levels";
            return false;
        }

        if (j >= length)
        {
            reason = "it is cut short";
            return false;
        }

        i = j + 1;
    }

    if (depth > 0)
    {
        reason = "it is cut short";
        return false;
    }

    return true;
}

juce::String checkWritable (const juce::String& text, const Limits& limits)
{
    const auto bytes = text.getNumBytesAsUTF8();

    if ((juce::int64) bytes > limits.maxFileBytes)
        return "it would be " + juce::File::descriptionOfSizeInBytes ((juce::int64) bytes) + ", larger than the "
               + juce::File::descriptionOfSizeInBytes (limits.maxFileBytes) + " Kalvo opens";

    juce::String reason;
    return checkShape (text.toRawUTF8(), bytes, limits, reason) ? juce::String() : reason;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const Limits& limits, juce::String& reason)
{
    const auto* utf8 = text.toRawUTF8();

    if (! checkShape (utf8, std::strlen (utf8), limits, reason))
        return {};

    // Without an input source the parser can never open another file.
    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (element == nullptr)
    {
        reason = document.getLastParseError().isNotEmpty() ? "it is not XML (" + document.getLastParseError() + ")"
                                                           : juce::String ("it is not XML");
        return {};
    }

    return element;
}

juce::String textOf (const void* data, size_t numBytes)
{
    // JUCE reads the byte after a lone mark.
    if (data == nullptr || (numBytes == 3 && juce::CharPointer_UTF8::isByteOrderMark (data)))
        return {};

    return juce::String::createStringFromData (data,
                                               (int) std::min (numBytes, (size_t) std::numeric_limits<int>::max()));
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, const Limits& limits, juce::String& reason)
{
    juce::MemoryBlock bytes;

    if (! RegularFile::readAll (file, limits.maxFileBytes, bytes, reason))
        return {};

    return parse (textOf (bytes.getData(), bytes.getSize()), limits, reason);
}

bool setAsideIfRefused (const juce::File& file, const Limits& limits)
{
    if (! file.existsAsFile())
        return true;

    juce::String reason;

    if (parseFile (file, limits, reason) != nullptr)
        return true;

    const auto aside = RegularFile::setAside (file, ".unreadable");
    const auto outcome =
        aside != juce::File() ? "it was kept as " + aside.getFileName() : juce::String ("it could not be moved aside");
    KALVO_LOG_WARN ("%s is not read (%s); %s", file.getFullPathName().toRawUTF8(), reason.toRawUTF8(),
                    outcome.toRawUTF8());
    return false;
}

std::unique_ptr<juce::XmlElement> parseOuterElement (const juce::File& file, juce::String& reason)
{
    juce::MemoryBlock bytes;

    if (! RegularFile::readStart (file, maxOuterElementBytes, bytes, reason))
        return {};

    const auto text = textOf (bytes.getData(), bytes.getSize());
    const auto* utf8 = text.toRawUTF8();
    const auto length = std::strlen (utf8);
    size_t i = startsWith (utf8, length, 0, utf8ByteOrderMark) ? 3 : 0;

    // Past the declaration, comments and white space to the first tag.
    for (;;)
    {
        while (i < length && juce::CharacterFunctions::isWhitespace (utf8[i]))
            ++i;

        if (startsWith (utf8, length, i, "<?xml") && onlyWhitespaceBefore (utf8, i))
            i = skipPast (utf8, length, i + 5, "?>");
        else if (startsWith (utf8, length, i, "<!--"))
            i = skipPast (utf8, length, i + 4, "-->");
        else
            break;
    }

    if (i >= length || utf8[i] != '<' || i + 1 >= length || ! juce::CharacterFunctions::isLetter (utf8[i + 1]))
    {
        reason = "it does not begin with an element";
        return {};
    }

    const auto end = findTagEnd (utf8, length, i);

    if (end >= length)
    {
        reason = "its first element does not end within " + juce::File::descriptionOfSizeInBytes (maxOuterElementBytes);
        return {};
    }

    // The start tag alone, closed, is a whole document.
    auto tag = juce::String::fromUTF8 (utf8 + i, (int) (end - i)).trimEnd();

    if (tag.endsWithChar ('/'))
        tag = tag.dropLastCharacters (1);

    return parse (tag + "/>", {}, reason);
}

} // namespace kalvo::BoundedXml
