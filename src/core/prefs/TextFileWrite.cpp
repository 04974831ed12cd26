/*
 * Creates the parent folder if needed, then passes the text's UTF-8 bytes, without the terminating
 * null, to the atomic writer.
 */
#include "core/prefs/TextFileWrite.h"

#include "base/AtomicFileWrite.h"

namespace kalvo
{

bool writeTextFileSafely (const juce::File& file, const juce::String& text)
{
    const auto folder = file.getParentDirectory();
    return (folder.isDirectory() || folder.createDirectory())
           && writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

} // namespace kalvo
