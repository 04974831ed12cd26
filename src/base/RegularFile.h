#pragma once

#include <juce_core/juce_core.h>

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
} // namespace RegularFile

} // namespace kalvo
