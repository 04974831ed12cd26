#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Files named by what they hold, so that a file never stands for other
    content than its own: a copy of some bytes lies in a sub-folder named by
    their hash, under whatever name it should bear. Two different sounds of one
    name get two files, and a file a plug-in is reading is never overwritten
    with other audio. Any thread. */
namespace ContentAddressedFile
{
/** The SHA-256 of the bytes as 64 lower-case hexadecimal digits. */
juce::String hashOf (const void* data, size_t numBytes);
/** The same for a file's content; empty when it cannot be read. */
juce::String hashOfFile (const juce::File& file);

/** Whether the file exists and holds exactly these bytes; it is read to tell, since a
    file in a content's folder may have been damaged or replaced since it was written. */
bool holdsBytes (const juce::File& file, const void* data, size_t numBytes);
/** The same for the content of another file. */
bool holdsContentOf (const juce::File& file, const juce::File& source);

/** The sub-folder of the base folder for content of that hash. */
juce::File folderFor (const juce::File& baseFolder, const juce::String& hash);

/** The name made into one plain file name (no folders, no leading dots), or "sample". */
juce::String makePlainFileName (const juce::String& name);

/** Writes the bytes as the named file in their content's sub-folder of the
    base folder, through writeFileAtomically; an existing copy there that holds
    the same content is reused, any other file of that name replaced. An empty
    file when there are no bytes or the write fails. */
juce::File writeBytes (const juce::MemoryBlock& bytes, const juce::String& fileName, const juce::File& baseFolder);
} // namespace ContentAddressedFile

} // namespace kalvo
