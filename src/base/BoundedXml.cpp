#include "base/BoundedXml.h"

#include "base/Logger.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kalvo::BoundedXml
{

namespace
{
bool startsWith (const char* text, size_t length, size_t at, const char* prefix) noexcept
{
    const auto n = std::strlen (prefix);
    return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
}

/** Whitespace (and a UTF-8 byte-order mark) only, up to the index. */
bool onlyWhitespaceBefore (const char* text, size_t end) noexcept
{
    size_t i = startsWith (text, end, 0, "\xef\xbb\xbf") ? 3 : 0;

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

        if (startsWith (text, length, i, "</"))
        {
            depth = std::max (0, depth - 1);
            i = skipPast (text, length, i + 2, ">");
            continue;
        }

        // An opening tag: find its end outside quoted attribute values.
        if (++elements > limits.maxElements)
        {
            reason = "it holds more than " + juce::String (limits.maxElements) + " elements";
            return false;
        }

        char quote = 0;
        auto j = i + 1;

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

        const auto selfClosing = j < length && j > i + 1 && text[j - 1] == '/';

        if (! selfClosing && ++depth > limits.maxDepth)
        {
            reason = "its elements are nested deeper than " + juce::String (limits.maxDepth) + " levels";
            return false;
        }

        i = j + 1;
    }

    return true;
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
    if (! file.existsAsFile())
    {
        reason = "the file does not exist";
        return {};
    }

    const auto size = file.getSize();

    if (size > limits.maxFileBytes)
    {
        reason = "the file is larger than " + juce::File::descriptionOfSizeInBytes (limits.maxFileBytes);
        return {};
    }

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
    {
        reason = "the file cannot be read";
        return {};
    }

    return parse (textOf (bytes.getData(), bytes.getSize()), limits, reason);
}

bool setAsideIfRefused (const juce::File& file, const Limits& limits)
{
    if (! file.existsAsFile())
        return true;

    juce::String reason;

    if (parseFile (file, limits, reason) != nullptr)
        return true;

    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
    const auto outcome = aside.deleteFile() && file.moveFileTo (aside) ? "it was kept as " + aside.getFileName()
                                                                       : juce::String ("it could not be moved aside");
    KALVO_LOG_WARN ("%s is not read (%s); %s", file.getFullPathName().toRawUTF8(), reason.toRawUTF8(),
                    outcome.toRawUTF8());
    return false;
}

} // namespace kalvo::BoundedXml
