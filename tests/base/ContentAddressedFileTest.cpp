#include "base/ContentAddressedFile.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

struct ContentAddressedFileTest : public ::testing::Test
{
    ContentAddressedFileTest() { folder.createDirectory(); }
    ~ContentAddressedFileTest() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("kalvo_content_addressed");
};

TEST_F (ContentAddressedFileTest, ACopyOfTheWrongLengthIsWrittenAgain)
{
    const juce::MemoryBlock sample ("RIFF-sample-bytes", 17);
    struct Case
    {
        const char* name;
        juce::MemoryBlock onDisk;
    };
    const Case cases[] = {
        { "cut short", juce::MemoryBlock ("RIFF-sam", 8) },
        { "grown", juce::MemoryBlock ("RIFF-sample-bytes and more", 26) },
        { "emptied", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto stored = ContentAddressedFile::writeBytes (sample, "kick.wav", folder);
        ASSERT_TRUE (stored.existsAsFile());
        {
            juce::FileOutputStream out (stored);
            ASSERT_TRUE (out.openedOk());
            out.setPosition (0);
            ASSERT_TRUE (out.truncate().wasOk());
            ASSERT_TRUE (out.write (c.onDisk.getData(), c.onDisk.getSize()));
        }
        ASSERT_EQ (stored.getSize(), (juce::int64) c.onDisk.getSize());

        const auto again = ContentAddressedFile::writeBytes (sample, "kick.wav", folder);
        EXPECT_EQ (again, stored);
        EXPECT_EQ (again.loadFileAsString(), sample.toString());
    }
}

} // namespace
} // namespace kalvo
