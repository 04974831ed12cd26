/*
 * Builds the data folder's path from JUCE's per-user location, touching nothing on disk.
 */
#include "base/AppDataDirectory.h"

namespace kalvo
{

juce::File getAppDataDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (applicationDisplayName);
}

} // namespace kalvo
