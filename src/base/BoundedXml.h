#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kalvo
{

/** Reads XML from outside (project files, presets, edits) within bounds, so
    that a damaged or hostile file is refused with a reason instead of
    exhausting the stack or the memory: files above a size, elements nested
    too deeply or too many elements, any DOCTYPE or ENTITY declaration
    (entities could expand without bound or name local files) and processing
    instructions after the XML declaration (JUCE's parser never returns from
    one that text follows) are refused before the parser sees the text.
    Kalvo's own documents never hold them.

    Any thread.
*/
namespace BoundedXml
{
struct Limits
{
    juce::int64 maxFileBytes = 256 * 1024 * 1024;
    int maxDepth = 128;
    int maxElements = 4000000;
};

/** Checks the text's shape against the limits without parsing it; the reason
    (without the document's name) when it is refused. */
bool checkShape (const char* text, size_t numBytes, const Limits&, juce::String& reason);

/** Why a document about to be written would be refused when it is read back
    within the limits ("it would be 307.4 MB, larger than the 256.0 MB Kalvo
    opens", "it holds more than 4000000 elements"), empty when it would be read. */
juce::String checkWritable (const juce::String& text, const Limits&);

/** The document element, or null with the reason. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const Limits&, juce::String& reason);

/** Bytes from a file as text: UTF-8 or UTF-16 after a byte-order mark
    (which is left out), UTF-8 when valid, else Windows-1252. Unlike
    juce::String::createStringFromData it reads nothing past the end of a file
    that holds only a UTF-8 mark. Bytes beyond 2 GB are left out. */
juce::String textOf (const void* data, size_t numBytes);

/** Reads and parses a file; null with the reason (missing, not a regular
    file, too large, unreadable, refused or not XML). */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File&, const Limits&, juce::String& reason);

/** For a file that a JUCE class reads itself (juce::PropertiesFile): when it
    exists and is refused, it is renamed with ".unreadable" added (replacing an
    earlier one) and the reason logged, so that the class starts afresh instead
    of reading it. Returns whether the file was left where it is. */
bool setAsideIfRefused (const juce::File&, const Limits& = {});

/** How much of a file parseOuterElement reads at most. */
inline constexpr juce::int64 maxOuterElementBytes = 64 * 1024;

/** The document element's name and attributes, without its content: only the
    start of the file is read, up to the end of the first tag, so a file the
    bounded parser refuses (too deep, too large, cut short) still tells what it
    says it is. Null with the reason when no element begins the document (a
    DOCTYPE before it is refused as parse refuses it). */
std::unique_ptr<juce::XmlElement> parseOuterElement (const juce::File&, juce::String& reason);
} // namespace BoundedXml

} // namespace kalvo
