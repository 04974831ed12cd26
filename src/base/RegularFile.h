#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kalvo
{

/** Reading files from outside only when they are plain files of a bounded size.
    A path may name a folder, a named pipe (which blocks the reader until a
    writer comes, perhaps for ever), a device such as /dev/zero (which never
    ends) or a socket; none of them is read. Symbolic links are followed.

    The reasons read "the file is a named pipe, not a regular file", "the file
    is larger than 256 MB", ... Any thread. */
namespace RegularFile
{
/** True when the path names a regular file. */
bool isRegular (const juce::File&);

/** Why the file is not read: empty when it is a regular file of at most maxBytes. */
juce::String checkReadable (const juce::File&, juce::int64 maxBytes);

/** Reads the whole file when it is a regular file of at most maxBytes. The
    check is made on the opened file, which is opened without waiting, so a
    path swapped for a pipe in between cannot block the reader. */
bool readAll (const juce::File&, juce::int64 maxBytes, juce::MemoryBlock& bytes, juce::String& reason);

/** Reads at most maxBytes from the start of a regular file of any size. */
bool readStart (const juce::File&, juce::int64 maxBytes, juce::MemoryBlock& bytes, juce::String& reason);

/** Reads at most maxBytes from the end of a regular file of any size (the
    tail of a log). fileSize tells how large the whole file was. */
bool readEnd (const juce::File&, juce::int64 maxBytes, juce::MemoryBlock& bytes, juce::int64& fileSize,
              juce::String& reason);

/** readAll as text (UTF-8, or UTF-16 after its mark). */
bool readText (const juce::File&, juce::int64 maxBytes, juce::String& text, juce::String& reason);

/** A stream over a regular file of at most maxBytes (negative: any size),
    for readers that take a stream (audio formats, hashing): opened and
    checked as readAll does it, so a pipe cannot block the opening. Null with
    the reason when the file is refused. */
std::unique_ptr<juce::InputStream> openStream (const juce::File&, juce::int64 maxBytes, juce::String& reason);

/** Renames the file (whatever kind it is) to its name with the suffix added,
    replacing an earlier one there, and never copies it as a failed rename
    would have juce::File::moveFileTo do (a pipe would block the copy, a
    device never end it). The file it became, or none when it could not. */
juce::File setAside (const juce::File&, const juce::String& suffix);

/** Copies a regular file of at most maxBytes through the crash-safe writer
    (a temporary file beside the destination, then one rename). The checks
    are made on the opened source, as readAll makes them; a destination that
    exists is replaced only once the copy is complete. */
bool copy (const juce::File& source, const juce::File& destination, juce::int64 maxBytes, juce::String& reason);
} // namespace RegularFile

} // namespace kalvo
