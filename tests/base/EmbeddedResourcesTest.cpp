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
    for (const char* name : { "app_icon.png", "", "no_such_resource" })
    {
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedResources, EveryIdentifierReturnsItsOwnBytes)
{
    ASSERT_GT (BinaryData::namedResourceListSize, 0);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        EXPECT_NE (data, nullptr) << BinaryData::namedResourceList[i];
        EXPECT_GT (size, 0);
    }

    int size = 0;
    const auto* text = BinaryData::getNamedResource ("DOCUMENTATION_txt", size);
    const juce::String guide (text, (size_t) size);
    EXPECT_TRUE (guide.startsWith ("=== Quick Start Guide ==="));
}
