/*
 * Measures each direct child against one cut-off taken at the start; a folder is judged by its own
 * modification time, not its contents', and only successful deletions are counted.
 */
#include "base/PurgeOldFiles.h"

namespace kalvo
{

int purgeOldFiles (const juce::File& folder, juce::RelativeTime maxAge)
{
    if (! folder.isDirectory())
        return 0;

    const auto cutOff = juce::Time::getCurrentTime() - maxAge;
    int deleted = 0;

    for (const auto& child :
         folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (child.getLastModificationTime() < cutOff && child.deleteRecursively (false))
            ++deleted;

    return deleted;
}

} // namespace kalvo
