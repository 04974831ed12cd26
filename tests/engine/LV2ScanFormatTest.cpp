/*
 * Runs two searches over temporary folders and checks that getSearchedLocations starts as the
 * default locations, then adds each searched folder once, after the defaults and in the order it
 * was first searched.
 */
#include "engine/LV2ScanFormat.h"

#include <gtest/gtest.h>

namespace kalvo::engine
{
namespace
{

TEST (LV2ScanFormat, RemembersEveryFolderItSearchedBesideTheDefaultOnes)
{
    juce::TemporaryFile first, second;
    ASSERT_TRUE (first.getFile().createDirectory());
    ASSERT_TRUE (second.getFile().createDirectory());

    LV2ScanFormat format;
    const auto defaults = format.getDefaultLocationsToSearch();
    EXPECT_EQ (format.getSearchedLocations().toString(), defaults.toString());

    juce::FileSearchPath searched;
    searched.add (first.getFile());
    searched.add (second.getFile());
    format.searchPathsForPlugins (searched, true, false);
    // This repeats the first folder alone, so the total stays at the defaults plus two, and the
    // order stays first then second, only if a known folder is not added again.
    format.searchPathsForPlugins (juce::FileSearchPath (first.getFile().getFullPathName()), true, false);

    const auto locations = format.getSearchedLocations();
    EXPECT_EQ (locations.getNumPaths(), defaults.getNumPaths() + 2);
    EXPECT_TRUE (
        locations.toString().endsWith (first.getFile().getFullPathName() + ";" + second.getFile().getFullPathName()));

    // What a worker is given reads back as the same folders.
    EXPECT_EQ (juce::FileSearchPath (locations.toString()).toString(), locations.toString());

    first.getFile().deleteRecursively();
    second.getFile().deleteRecursively();
}

} // namespace
} // namespace kalvo::engine
