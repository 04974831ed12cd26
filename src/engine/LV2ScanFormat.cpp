/*
 * Records the folders of each search before handing it to JUCE, and returns them joined to the
 * default locations. The lock guards the recorded list, which one thread may extend while another
 * reads it.
 */
#include "engine/LV2ScanFormat.h"

namespace kalvo::engine
{

juce::StringArray LV2ScanFormat::searchPathsForPlugins (const juce::FileSearchPath& directoriesToSearch, bool recursive,
                                                        bool allowAsync)
{
    {
        // The inner scope frees the lock before the search, so getSearchedLocations does not wait
        // for a long scan.
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < directoriesToSearch.getNumPaths(); ++i)
            searched.addIfNotAlreadyThere (directoriesToSearch[i]);
    }

    return juce::LV2PluginFormat::searchPathsForPlugins (directoriesToSearch, recursive, allowAsync);
}

juce::FileSearchPath LV2ScanFormat::getSearchedLocations()
{
    auto locations = getDefaultLocationsToSearch();
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < searched.getNumPaths(); ++i)
        locations.addIfNotAlreadyThere (searched[i]);

    return locations;
}

} // namespace kalvo::engine
