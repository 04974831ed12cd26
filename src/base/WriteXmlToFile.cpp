/*
 * Leaves the target alone until the last step: each check before it returns early, and the
 * temporary file is deleted with its object.
 */
#include "base/WriteXmlToFile.h"

namespace kalvo
{

bool writeXmlToFile (const juce::File& target, const char* bytes, size_t length)
{
    if (target == juce::File() || (bytes == nullptr && length > 0))
        return false;

    if (! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        // Closed at the end of this block, before the file is measured and moved.
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk() || ! out.write (bytes, length))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    if (temp.getFile().getSize() != (juce::int64) length)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

} // namespace kalvo
