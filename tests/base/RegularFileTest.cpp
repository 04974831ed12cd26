/*
 * Tries the checks, reads, copy, stream and renaming of RegularFile on real files in a temporary
 * folder. The fixture gives each test a twelve-byte text file and a named pipe, and /dev/zero
 * stands in for a device that never ends. In the larger tables an empty reason means success, so
 * one string settles both the expected return value and the expected message. Nothing ever writes
 * to the pipe, so a call that opened it for a blocking read would hang the test instead of failing
 * it.
 */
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
        // The folder has to exist first, since mkfifo makes no parent directories.
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (small.replaceWithText ("twelve bytes"));
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    }

    // GoogleTest runs this even when an ASSERT in SetUp failed, so a half-filled folder is removed
    // as well.
    void TearDown() override { folder.deleteRecursively(); }

    // Stays above small and fifo, whose initialisers use it: members are initialised in the order
    // of their declaration. createTempFile only picks an unused name, which is why SetUp makes the
    // folder.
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
        // The kind of file does not depend on the limit: small is still regular in the case that
        // allows only 11 bytes.
        EXPECT_EQ (RegularFile::isRegular (c.file), c.file == small);

        // Filled beforehand, so that a refused read is seen to empty the block and a good one to
        // replace the old bytes, not add to them.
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

    // Unlike readAll, a file above the limit is cut and not refused: of the 12 bytes a limit of 6
    // gives "twelve", and 4096 gives them all without an error.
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

TEST_F (RegularFileTest, TheEndOfAFileIsReadWithItsWholeSize)
{
    struct Case
    {
        juce::int64 maxBytes;
        const char* read;
    };

    // The limit counts back from the end: 5 of 12 bytes start at offset 7 and give "bytes". A
    // limit of 0 succeeds with an empty block.
    for (const auto& c :
         { Case { 5, "bytes" }, Case { 12, "twelve bytes" }, Case { 4096, "twelve bytes" }, Case { 0, "" } })
    {
        juce::MemoryBlock bytes;
        // Begins at a value no file can have, so a size left unset would fail. The expected 12 is
        // the whole file, whatever the limit.
        juce::int64 size = -1;
        juce::String reason;
        ASSERT_TRUE (RegularFile::readEnd (small, c.maxBytes, bytes, size, reason)) << reason;
        EXPECT_EQ (bytes.toString(), c.read);
        EXPECT_EQ (size, 12);
    }

    juce::MemoryBlock bytes;
    juce::int64 size = -1;
    juce::String reason;
    EXPECT_FALSE (RegularFile::readEnd (fifo, 6, bytes, size, reason));
    EXPECT_EQ (reason, "the file is a named pipe, not a regular file");
    EXPECT_FALSE (RegularFile::readEnd (juce::File ("/dev/zero"), 6, bytes, size, reason));
    EXPECT_EQ (reason, "the file is a device, not a regular file");
}

TEST_F (RegularFileTest, ACopyOrAStreamComesOnlyFromARegularFileWithinTheSize)
{
    struct Case
    {
        const char* name;
        juce::File source;
        juce::int64 maxBytes;
        const char* reason; // empty: copied
    };

    // A pipe would block a copy or a reader for ever; /dev/zero would fill the disk.
    const Case cases[] = {
        { "regular file", small, 12, "" },
        { "too large", small, 11, "the file is larger than 11 bytes" },
        { "named pipe", fifo, 1024, "the file is a named pipe, not a regular file" },
        { "endless device", juce::File ("/dev/zero"), -1, "the file is a device, not a regular file" },
        { "missing", folder.getChildFile ("gone.wav"), 1024, "the file does not exist" },
    };

    // The device comes with -1 in place of a byte count, and its refusal still has to name the
    // kind of file.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String expected (c.reason);
        const auto target = folder.getChildFile ("copy.txt");
        // Written anew for each case, because a successful copy replaces it; the old text shows
        // that a refused copy left the target alone.
        ASSERT_TRUE (target.replaceWithText ("kept until replaced"));

        juce::String reason;
        EXPECT_EQ (RegularFile::copy (c.source, target, c.maxBytes, reason), expected.isEmpty());
        EXPECT_EQ (reason, expected);
        EXPECT_EQ (target.loadFileAsString(), expected.isEmpty() ? "twelve bytes" : "kept until replaced");
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);

        const auto stream = RegularFile::openStream (c.source, c.maxBytes, reason);
        EXPECT_EQ (stream != nullptr, expected.isEmpty());
        EXPECT_EQ (reason, expected);
        // EXPECT does not stop the test, so the null stream of a refused source must be kept from
        // the reads below.
        if (stream != nullptr)
        {
            EXPECT_EQ (stream->readEntireStreamAsString(), "twelve bytes");
            // Reading everything left the stream at its end. Offset 7 is just past "twelve " and
            // its space, so "bytes" remains.
            EXPECT_TRUE (stream->setPosition (7));
            EXPECT_EQ (stream->readString(), "bytes");
        }
    }
}

TEST_F (RegularFileTest, WhatIsSetAsideIsRenamedWhateverItIsAndReplacesAnEarlierOne)
{
    // This is the name setAside has to arrive at, the pipe's song.klv plus the suffix. It is taken
    // already, so the rename must replace a file.
    const auto earlier = folder.getChildFile ("song.klv.damaged");
    ASSERT_TRUE (earlier.replaceWithText ("earlier"));

    // The pipe is renamed, never opened: a copy of it would wait for a writer.
    EXPECT_EQ (RegularFile::setAside (fifo, ".damaged"), earlier);
    EXPECT_FALSE (fifo.exists());
    // Finding a pipe under the new name proves that the pipe itself moved; the earlier text file
    // would pass as readable.
    EXPECT_EQ (RegularFile::checkReadable (earlier, -1), "the file is a named pipe, not a regular file");

    const auto link = folder.getChildFile ("zero");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (link, true));
    const auto aside = RegularFile::setAside (link, ".unreadable");
    // The link is what gets renamed, not the device it points to.
    EXPECT_TRUE (aside.isSymbolicLink());
    EXPECT_FALSE (link.exists());

    EXPECT_EQ (RegularFile::setAside (folder.getChildFile ("gone"), ".damaged"), juce::File());
}

TEST_F (RegularFileTest, TextIsReadWithOrWithoutAMark)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* text;
    };

    // Lengths are in bytes: the marked line has 3 for the mark and 4 for the text, 7 in all, and
    // only the 4 come back.
    const Case cases[] = {
        { "plain", juce::MemoryBlock ("line\n", 5), "line\n" },
        { "after a mark", juce::MemoryBlock ("\xef\xbb\xbfline", 7), "line" },
        { "only a mark", juce::MemoryBlock ("\xef\xbb\xbf", 3), "" },
        { "one byte", juce::MemoryBlock ("x", 1), "x" },
        { "empty", juce::MemoryBlock(), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile ("text.txt");
        // JUCE deletes a file it is asked to fill with nothing.
        ASSERT_TRUE (c.bytes.isEmpty() ? file.deleteFile() && file.create().wasOk()
                                       : file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        juce::String text ("left over"), reason;
        ASSERT_TRUE (RegularFile::readText (file, 64, text, reason)) << reason;
        EXPECT_EQ (text, c.text);
    }

    juce::String text, reason;
    EXPECT_FALSE (RegularFile::readText (fifo, 64, text, reason));
    EXPECT_EQ (text, "");
}

} // namespace
} // namespace kalvo
