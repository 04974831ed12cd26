#include "base/RegularFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kalvo
{
namespace
{

struct RegularFileTest : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (small.replaceWithText ("twelve bytes"));
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("kalvo_regular_file");
    juce::File small = folder.getChildFile ("small.txt");
    juce::File fifo = folder.getChildFile ("song.klv");
};

TEST_F (RegularFileTest, OnlyRegularFilesWithinTheSizeAreRead)
{
    struct Case
    {
        const char* name;
        juce::File file;
        juce::int64 maxBytes;
        const char* reason; // empty: read
    };

    // A pipe with no writer and /dev/zero would block or never end if they were read.
    const Case cases[] = {
        { "regular file", small, 12, "" },
        { "one byte too large", small, 11, "the file is larger than 11 bytes" },
        { "named pipe", fifo, 1024, "the file is a named pipe, not a regular file" },
        { "endless device", juce::File ("/dev/zero"), 1024, "the file is a device, not a regular file" },
        { "folder", folder, 1024, "the file is a folder" },
        { "missing", folder.getChildFile ("gone.wav"), 1024, "the file does not exist" },
        { "no path", juce::File(), 1024, "the file does not exist" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String expected (c.reason);
        EXPECT_EQ (RegularFile::checkReadable (c.file, c.maxBytes), expected);
        EXPECT_EQ (RegularFile::isRegular (c.file), c.file == small);

        juce::MemoryBlock bytes ("left over", 9);
        juce::String reason;
        EXPECT_EQ (RegularFile::readAll (c.file, c.maxBytes, bytes, reason), expected.isEmpty());
        EXPECT_EQ (reason, expected);
        EXPECT_EQ (bytes.toString(), expected.isEmpty() ? juce::String ("twelve bytes") : juce::String());
    }
}

TEST_F (RegularFileTest, TheStartOfALargeFileIsReadAndNothingMore)
{
    struct Case
    {
        juce::int64 maxBytes;
        const char* read;
    };

    for (const auto& c : { Case { 6, "twelve" }, Case { 12, "twelve bytes" }, Case { 4096, "twelve bytes" } })
    {
        juce::MemoryBlock bytes;
        juce::String reason;
        ASSERT_TRUE (RegularFile::readStart (small, c.maxBytes, bytes, reason)) << reason;
        EXPECT_EQ (bytes.toString(), c.read);
    }

    juce::MemoryBlock bytes;
    juce::String reason;
    EXPECT_FALSE (RegularFile::readStart (fifo, 6, bytes, reason));
    EXPECT_EQ (reason, "the file is a named pipe, not a regular file");
}

} // namespace
} // namespace kalvo
