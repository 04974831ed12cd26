/*
 * Checks when ContentAddressedFile::writeBytes keeps a file already at its target path and when it
 * writes it again. The first test lets writeBytes create the file, damages it and calls again with
 * the same bytes. The second places the file itself, at the path built from hashOf and folderFor,
 * and tells reuse from rewriting by the modification time.
 */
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
            // JUCE opens an existing file for appending, and truncate() cuts at the current
            // position. Without going back to 0 first, the old 17 bytes would stay in front of the
            // new ones.
            out.setPosition (0);
            ASSERT_TRUE (out.truncate().wasOk());
            // An empty block has no data pointer, and JUCE copies from it all the same.
            if (c.onDisk.getSize() > 0)
            {
                ASSERT_TRUE (out.write (c.onDisk.getData(), c.onDisk.getSize()));
            }
        }
        // The inner block has closed the stream by now, so its buffer is on disk and the size is
        // the damaged one, 8 of 17 bytes in the first case.
        ASSERT_EQ (stored.getSize(), (juce::int64) c.onDisk.getSize());

        const auto again = ContentAddressedFile::writeBytes (sample, "kick.wav", folder);
        EXPECT_EQ (again, stored);
        EXPECT_EQ (again.loadFileAsString(), sample.toString());
    }
}

TEST (ContentAddressedFile, AnExistingCopyIsReusedOnlyWhenItHoldsTheSameBytes)
{
    struct Case
    {
        const char* name;
        const char* existing;
        bool reused;
    };

    // "snare hit" has 9 bytes like "kick drum", so a comparison of sizes alone would wrongly reuse
    // it.
    const Case cases[] = {
        { "the same bytes", "kick drum", true }, { "other bytes of the same size", "snare hit", false },
        { "a shorter file", "kick", false },     { "a longer file", "kick drum roll", false },
        { "an empty file", "", false },
    };

    juce::TemporaryFile base;
    const juce::MemoryBlock bytes ("kick drum", 9);
    const auto target = ContentAddressedFile::folderFor (base.getFile(), ContentAddressedFile::hashOf ("kick drum", 9))
                            .getChildFile ("kick.wav");
    // Months count from 0 here, so this is 1 January 2001. A rewrite would move the file's time to
    // the present, which makes it visible even where the content comes out the same.
    const auto longAgo = juce::Time (2001, 0, 1, 0, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (target.replaceWithText (c.existing));
        ASSERT_TRUE (target.setLastModificationTime (longAgo));

        EXPECT_EQ (ContentAddressedFile::writeBytes (bytes, "kick.wav", base.getFile()), target);
        EXPECT_EQ (target.loadFileAsString(), "kick drum");
        EXPECT_EQ (target.getLastModificationTime() == longAgo, c.reused);
    }

    base.getFile().deleteRecursively();
}

} // namespace
} // namespace kalvo
