/*
 * Checks the lookup functions of JUCE's generated BinaryData: known identifiers, unknown names,
 * and the bytes behind each entry. The expected bytes come from the source files themselves, whose
 * paths the build passes in KALVO_TEST_EMBEDDED_FILES.
 */
#include <BinaryData.h>
#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstring>

TEST (EmbeddedResources, AppIconIsFoundByIdentifierAndIsAPng)
{
    int size = -1;
    const auto* data = BinaryData::getNamedResource ("app_icon_png", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (size, BinaryData::app_icon_pngSize);
    EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);
}

TEST (EmbeddedResources, UnknownNamesGiveNothing)
{
    // Lookup goes by identifier, so the file name "app_icon.png" is as unknown as a name that was
    // made up.
    for (const char* name : { "app_icon.png", "", "no_such_resource" })
    {
        // Starts at -1 so that the 0 expected below must have been written by the call.
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedResources, EveryIdentifierReturnsItsOwnBytes)
{
    const auto sources = juce::StringArray::fromTokens (KALVO_TEST_EMBEDDED_FILES, "|", {});
    ASSERT_GT (BinaryData::namedResourceListSize, 0);
    EXPECT_EQ (BinaryData::namedResourceListSize, sources.size());

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* name = BinaryData::namedResourceList[i];
        SCOPED_TRACE (name);
        const juce::String fileName (BinaryData::getNamedResourceOriginalFilename (name));
        int index = -1;

        // The table gives a bare file name and the sources are full paths, so only the last part
        // is compared. The first source with that name is taken.
        for (int s = 0; s < sources.size() && index < 0; ++s)
            if (juce::File (sources[s]).getFileName() == fileName)
                index = s;

        ASSERT_GE (index, 0) << fileName;
        juce::MemoryBlock expected;
        ASSERT_TRUE (juce::File (sources[index]).loadFileAsData (expected));

        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (juce::MemoryBlock (data, (size_t) size), expected);
    }

    int size = 0;
    const auto* text = BinaryData::getNamedResource ("DOCUMENTATION_txt", size);
    // The length is passed along because the resource is a pointer and a size.
    const juce::String guide (text, (size_t) size);
    EXPECT_TRUE (guide.startsWith ("=== Quick Start Guide ==="));
}
