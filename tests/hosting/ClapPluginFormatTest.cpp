/*
 * Checks how CLAP modules are found, listed and opened through CLAPPluginFormat, using real test
 * modules on disk. Control goes from a search path to module files, from a module to its
 * descriptions, and from a description, matched by file and id hash, to an instance. The module's
 * counters belong to the whole process, so a test that reads them also sees what earlier tests in
 * the same run did.
 */
#include "ClapTestHelpers.h"
#include "hosting/ClapDescriptions.h"
#include "hosting/DLLHandleCache.h"
#include "support/ChildProcessHelpers.h"

using namespace kalvo::test;

TEST (ClapPluginFormat, SearchPathTakesClapPathFoldersThenTheUserAndSystemFolders)
{
    // Splitting at the colons gives four pieces, two of them empty. The empty ones are dropped, so
    // two folders remain and the two default ones bring the count to four.
    const auto path = juce::CLAPPluginFormat::getSearchPathFrom ("/opt/a::/opt/b:");
    ASSERT_EQ (path.getNumPaths(), 4);
    EXPECT_EQ (path[0], juce::File ("/opt/a"));
    EXPECT_EQ (path[1], juce::File ("/opt/b"));
    EXPECT_EQ (path[2], juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".clap"));
    EXPECT_EQ (path[3], juce::File ("/usr/lib/clap"));
}

TEST (ClapPluginFormat, ModulesOnClapPathAreFoundAndFoldersNamedClapAreSearchedInto)
{
    juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    // The outer folder carries the module extension on purpose: a search must descend into it and
    // report the file inside, not the folder itself.
    const auto nested = root.getChildFile ("Bundle.clap").getChildFile ("inner");
    ASSERT_TRUE (nested.createDirectory());
    ASSERT_TRUE (getTestClapModule().copyFileTo (nested.getChildFile ("Copy.clap")));

    // Has to be in place before getDefaultLocationsToSearch runs below, since that call is what
    // turns the variable into search folders.
    ScopedEnvironmentVariable clapPath ("CLAP_PATH",
                                        getTestClapFolder().getFullPathName() + ":" + root.getFullPathName());
    juce::CLAPPluginFormat format;
    const auto found = format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false);

    EXPECT_TRUE (found.contains (getTestClapModule().getFullPathName()));
    EXPECT_TRUE (found.contains (nested.getChildFile ("Copy.clap").getFullPathName()));
    EXPECT_FALSE (found.contains (root.getChildFile ("Bundle.clap").getFullPathName()));

    // The second argument turns recursion off. The root directly holds nothing but the Bundle.clap
    // folder, which is no module, so the result is empty.
    const auto flat = format.searchPathsForPlugins (juce::FileSearchPath (root.getFullPathName()), false, false);
    EXPECT_TRUE (flat.isEmpty());
    root.deleteRecursively();
}

TEST (ClapPluginFormat, DescriptionsCarryTheDescriptorAndTheIdHash)
{
    auto gain = findClapDescription ("Kalvo Test Gain");
    auto synth = findClapDescription ("Kalvo Test Synth");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (synth, nullptr);

    EXPECT_EQ (gain->pluginFormatName, "CLAP");
    EXPECT_EQ (gain->manufacturerName, "Kalvo Tests");
    EXPECT_EQ (gain->descriptiveName, "A stereo gain");
    EXPECT_EQ (gain->category, "stereo"); // the second feature
    EXPECT_EQ (gain->version, "1.0.0");
    EXPECT_FALSE (gain->isInstrument);
    EXPECT_EQ (gain->fileOrIdentifier, getTestClapModule().getFullPathName());
    EXPECT_EQ (gain->uniqueId, juce::juce_clap_helpers::clapIdHash ("com.kalvo.test.gain"));
    EXPECT_TRUE (synth->isInstrument);
    EXPECT_EQ (synth->category, "synthesizer");
}

TEST (ClapPluginFormat, IdHashWrapsIn32Bits)
{
    using juce::juce_clap_helpers::clapIdHash;
    EXPECT_EQ (clapIdHash (""), 0);
    // Each step multiplies by 31 and adds the next byte: 97, then 97 * 31 + 98 = 3105, then 3105 *
    // 31 + 99 = 96354.
    EXPECT_EQ (clapIdHash ("abc"), (97 * 31 + 98) * 31 + 99);

    const char* longId = "com.example.a-rather-long-plugin-identifier";
    // Unsigned arithmetic wraps by definition, while signed overflow would be undefined. The sum
    // is therefore built unsigned and converted to int only for the comparison.
    uint32_t expected = 0;
    for (auto* c = longId; *c != 0; ++c)
        expected = expected * 31u + (uint32_t) (int32_t) (signed char) *c;
    EXPECT_EQ (clapIdHash (longId), (int) expected);
    // Read as a signed char, 0xe9 is 233 - 256 = -23. An unsigned reading would give 233 and
    // change the id of a plug-in with such a byte.
    EXPECT_EQ (clapIdHash ("\xe9"), -23); // bytes are signed
}

TEST (ClapPluginFormat, AModuleListingTwoThousandDescriptorsYieldsTheFirst1024)
{
    juce::CLAPPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, getTestClapModule ("KalvoTestClapMany").getFullPathName());
    EXPECT_EQ (found.size(), 1024);
}

TEST (ClapPluginFormat, AModuleThatRefusesToInitialiseListsNothingAndCannotBeCreated)
{
    juce::CLAPPluginFormat format;
    const auto path = getTestClapModule ("KalvoTestClapNoEntry").getFullPathName();
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);
    EXPECT_TRUE (found.isEmpty());

    juce::PluginDescription d;
    d.pluginFormatName = "CLAP";
    d.fileOrIdentifier = path;
    d.uniqueId = juce::juce_clap_helpers::clapIdHash ("com.kalvo.test.gain");
    juce::String error;
    EXPECT_EQ (format.createInstanceForDescription (d, error), nullptr);
    EXPECT_EQ (error, "Unable to load CLAP plug-in file");
}

TEST (ClapPluginFormat, ListingTwiceLoadsAndInitialisesTheModuleOnce)
{
    auto& stats = getTestClapStats();
    findClapDescription ("Kalvo Test Gain");
    // Sampled after a first listing, so the module is already loaded and the second listing must
    // leave both numbers unchanged. The check for exactly 1 also covers the tests that ran earlier
    // in this process.
    const auto inits = stats.entryInits.load();
    const auto handles = juce::juce_clap_helpers::DLLHandleCache::getInstance()->getNumHandles();
    findClapDescription ("Kalvo Test Gain");
    EXPECT_EQ (stats.entryInits.load(), inits);
    EXPECT_EQ (inits, 1);
    EXPECT_EQ (juce::juce_clap_helpers::DLLHandleCache::getInstance()->getNumHandles(), handles);
}

TEST (ClapPluginFormat, ADescriptionWhoseIdHashMatchesNoDescriptorCannotBeCreated)
{
    auto d = findClapDescription ("Kalvo Test Gain");
    ASSERT_NE (d, nullptr);
    // XOR with a nonzero mask always changes the hash, while the file path stays valid. The module
    // is therefore found and the lookup by id is what fails, with the same message as a module
    // that cannot be loaded.
    d->uniqueId ^= 0x5a5a;

    juce::CLAPPluginFormat format;
    juce::String error;
    EXPECT_EQ (format.createInstanceForDescription (*d, error), nullptr);
    EXPECT_EQ (error, "Unable to load CLAP plug-in file");
}

TEST (ClapPluginFormat, FileTestWantsAnExistingClapFile)
{
    juce::CLAPPluginFormat format;
    EXPECT_TRUE (format.fileMightContainThisPluginType (getTestClapModule().getFullPathName()));
    EXPECT_FALSE (format.fileMightContainThisPluginType ("/nonexistent/Missing.clap"));
    // Existing is not enough: this path is a real folder, yet it is refused.
    EXPECT_FALSE (format.fileMightContainThisPluginType (getTestClapFolder().getFullPathName()));
}

TEST (ClapPluginFormat, CreationLeavesTheWorkingFolderAlone)
{
    // The working folder is shared by the whole process, so a change made while loading a plug-in
    // would alter how relative paths resolve everywhere else.
    const auto before = juce::File::getCurrentWorkingDirectory();
    auto instance = createClapInstance ("Kalvo Test Gain");
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), before);
}
