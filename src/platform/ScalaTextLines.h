#pragma once

#include "base/RegularFile.h"
#include "base/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <sys/stat.h>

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

/** The text of a file's bytes: UTF-8 when they are valid UTF-8, else each byte
    as one Latin-1 character (older Scala files), so that no byte sequence
    reaches a juce::String that is not valid UTF-8. */
inline juce::String decodeScalaText (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    if (isWellFormedUtf8 (bytes, size))
        return juce::String::fromUTF8 (bytes, (int) size);

    juce::String text;
    text.preallocateBytes (size * 2);

    for (size_t i = 0; i < size; ++i)
        text += juce::String::charToString ((juce::juce_wchar) (unsigned char) bytes[i]);

    return text;
}

/** Reads a file's text as decodeScalaText does; false when it cannot be read. */
inline bool loadScalaText (const juce::File& file, juce::String& text, juce::String& error)
{
    // Paths come from projects too: a FIFO or device would block the read, a huge file fill the memory.
    constexpr juce::int64 maxScalaFileBytes = 1024 * 1024;
    struct stat info
    {
    };
    const auto isPlainFile = ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);

    if (isPlainFile && info.st_size > maxScalaFileBytes)
    {
        error = file.getFullPathName() + " is larger than " + juce::File::descriptionOfSizeInBytes (maxScalaFileBytes);
        return false;
    }

    juce::MemoryBlock bytes;

    juce::String reason;

    if (! isPlainFile || ! RegularFile::readAll (file, maxScalaFileBytes, bytes, reason) || bytes.isEmpty())
    {
        error = "Cannot read " + file.getFullPathName();
        return false;
    }

    text = decodeScalaText (bytes.getData(), bytes.getSize());
    return true;
}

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
