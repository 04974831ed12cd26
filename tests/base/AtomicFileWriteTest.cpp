/*
 * Checks that a file is either replaced completely or left as it was, that no temporary file stays
 * behind, and that a failure names its reason. The write is tried in three forms: a buffer handed
 * over whole, a callback that fills a stream, and an AtomicFileWriter that stays open until it is
 * committed, aborted or destroyed. Failures come from injected faults, from writers that report
 * one and from a disk that is really full. Most tests share a fixture that gives each of them a
 * fresh folder and deletes it afterwards.
 */
#include "base/AtomicFileWrite.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

// Members are initialized before the constructor body runs, so folder already has its path when
// createDirectory() is called. createTempFile() only picks an unused name; the constructor makes
// it a directory.
struct AtomicFileWriteTest : public ::testing::Test
{
    AtomicFileWriteTest() { folder.createDirectory(); }
    ~AtomicFileWriteTest() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("kalvo_atomic_write");

    // Searches subfolders too but returns bare file names, so a leftover temporary file shows up
    // wherever below the folder it was written.
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
            names.add (f.getFileName());

        return names;
    }
};

TEST_F (AtomicFileWriteTest, WritesIntoAFolderThatDoesNotExistYet)
{
    // Neither a nor b exists, so the write has to create both levels before it can place the file.
    const auto target = folder.getChildFile ("a/b/project.klv");
    const juce::String text ("<KalvoProject/>");

    ASSERT_TRUE (writeFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8()));
    EXPECT_EQ (target.loadFileAsString(), text);
    EXPECT_EQ (filesInFolder(), juce::StringArray ("project.klv")); // no temporary file left behind
}

TEST_F (AtomicFileWriteTest, AnEmptyBufferGivesAnEmptyFile)
{
    const auto target = folder.getChildFile ("empty.klv");
    target.replaceWithText ("old");

    // A null pointer is accepted along with a size of 0, and the old content must still go.
    ASSERT_TRUE (writeFileAtomically (target, nullptr, 0));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), 0);
}

TEST_F (AtomicFileWriteTest, AFailureAtAnyStepKeepsThePreviousFileAndNamesTheStep)
{
    const auto target = folder.getChildFile ("project.klv");
    const juce::String previous ("<KalvoProject tempo=\"90\"/>"), next ("<KalvoProject tempo=\"140\"/>");

    // Walks the steps by number, so they have to run from 0 without gaps; a step added before
    // numAtomicWriteSteps is then tested as well.
    for (int i = 0; i < numAtomicWriteSteps; ++i)
    {
        const auto step = (AtomicWriteStep) i;
        ASSERT_TRUE (target.replaceWithText (previous));

        juce::String reason;
        {
            // The fault lasts to the end of this block. It has to be gone before the next round
            // and before the write after the loop, which must succeed.
            const ScopedAtomicWriteFault fault (step);
            EXPECT_FALSE (writeFileAtomically (target, next.toRawUTF8(), next.getNumBytesAsUTF8(), &reason));
        }

        // After each fault the old text is intact, the reason holds both the step and the full
        // path, and the folder contains the target alone.
        EXPECT_EQ (target.loadFileAsString(), previous) << describeAtomicWriteStep (step);
        EXPECT_TRUE (reason.contains (describeAtomicWriteStep (step))) << reason;
        EXPECT_TRUE (reason.contains (target.getFullPathName())) << reason;
        EXPECT_EQ (filesInFolder(), juce::StringArray ("project.klv")) << describeAtomicWriteStep (step);
    }

    // Without a fault the same write goes through.
    EXPECT_TRUE (writeFileAtomically (target, next.toRawUTF8(), next.getNumBytesAsUTF8()));
    EXPECT_EQ (target.loadFileAsString(), next);
}

TEST_F (AtomicFileWriteTest, AStreamedWriterThatSeeksBackPassesTheSizeCheck)
{
    const auto target = folder.getChildFile ("take.bin");

    // The stream ends at position 4 while the file is 12 bytes long, so a size check that took the
    // final position for the length would refuse this write.
    const auto ok = writeFileAtomically (target,
                                         [] (std::unique_ptr<juce::OutputStream>& stream)
                                         {
                                             stream->writeInt (0); // header, rewritten at the end
                                             stream->writeString ("payload");
                                             stream->setPosition (0);
                                             return stream->writeInt (12345);
                                         });

    ASSERT_TRUE (ok);
    juce::FileInputStream in (target);
    EXPECT_EQ (in.readInt(), 12345);
    EXPECT_EQ (in.readString(), "payload");
    // Four bytes for the int, then the seven letters of the string and its terminating zero.
    EXPECT_EQ (target.getSize(), 4 + 8);
}

TEST_F (AtomicFileWriteTest, AWriterThatReportsFailureReplacesNothing)
{
    const auto target = folder.getChildFile ("keep.txt");
    target.replaceWithText ("kept");

    juce::String reason;
    const auto ok = writeFileAtomically (
        target,
        [] (std::unique_ptr<juce::OutputStream>& stream)
        {
            stream->writeString ("half");
            // The stream itself took the text without trouble; the callback's return value alone
            // makes the write fail, and the half-written content must not reach the target.
            return false;
        },
        &reason);

    EXPECT_FALSE (ok);
    EXPECT_EQ (target.loadFileAsString(), "kept");
    EXPECT_TRUE (reason.contains ("write the content")) << reason;
}

TEST_F (AtomicFileWriteTest, AWriterOpenOverTimeReplacesTheTargetOnlyWhenCommitted)
{
    // The ways a writer can end. destroy stands for leaving the scope with neither commit() nor
    // abort(), which has to discard the content just as abort() does.
    enum class End
    {
        commit,
        commitAfterFailedWrite,
        abort,
        destroy
    };

    const std::pair<End, bool> cases[] = {
        { End::commit, true },
        { End::commitAfterFailedWrite, false },
        { End::abort, false },
        { End::destroy, false },
    };

    for (const auto& [end, replaces] : cases)
    {
        SCOPED_TRACE ((int) end);
        const auto target = folder.getChildFile ("take.wav");
        ASSERT_TRUE (target.replaceWithText ("old"));

        {
            // The writer lives in a scope of its own because its destructor has to run before the
            // folder is checked.
            AtomicFileWriter writer (target);
            ASSERT_TRUE (writer.open());

            // Written in pieces, as an export writes block by block.
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE (writer.getStream()->writeText ("part", false, false, nullptr));

            EXPECT_EQ (target.loadFileAsString(), "old") << "nothing replaces the target before the commit";

            if (end == End::commit || end == End::commitAfterFailedWrite)
            {
                juce::String reason;
                // The first argument tells the writer whether the caller's own writes succeeded.
                // With false the commit must be refused and give a reason, though the stream
                // reported no error.
                EXPECT_EQ (writer.commit (end == End::commit, &reason), replaces);
                EXPECT_EQ (reason.isEmpty(), replaces) << reason;
            }
            else if (end == End::abort)
            {
                writer.abort();
            }
        }

        EXPECT_EQ (target.loadFileAsString(), replaces ? "partpartpart" : "old");
        EXPECT_EQ (filesInFolder(), juce::StringArray ("take.wav")) << "no temporary file stays";
    }
}

TEST_F (AtomicFileWriteTest, FlushToDiskNeedsAnExistingFile)
{
    const auto file = folder.getChildFile ("project.klv");
    EXPECT_FALSE (flushFileToDisk (file));
    file.replaceWithText ("<KalvoProject/>");
    EXPECT_TRUE (flushFileToDisk (file));
}

TEST (AtomicFileWriteOnAFullDisk, SaysTheDiskIsFullAndWhereAndKeepsThePreviousFile)
{
    // Without a small disk to work on, the test passes its own name as a filter to
    // runOnASmallDisk() and returns; the checks below run only when a folder is given.
    const auto disk = test::smallDiskFolder();

    if (disk.isEmpty())
        return test::runOnASmallDisk ("AtomicFileWriteOnAFullDisk.*", 256);

    const juce::File folder (disk);
    const auto target = folder.getChildFile ("songs/project.klv");
    const juce::String saved ("<KalvoProject/>");
    // This first write fits and creates the songs folder, so that the failures below have a file
    // to preserve.
    ASSERT_TRUE (writeFileAtomically (target, saved.toRawUTF8(), saved.getNumBytesAsUTF8()));

    struct Case
    {
        const char* name;
        size_t bytes;
    };

    // Larger than the whole disk, and just larger than what is left of it.
    for (const auto& c : { Case { "far too large", 1024 * 1024 }, Case { "just too large", 254 * 1024 } })
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock content (c.bytes, true);
        juce::String reason;
        EXPECT_FALSE (writeFileAtomically (target, content.getData(), content.getSize(), &reason));
        // Compared up to the first opening bracket, so whatever detail follows in brackets is left
        // open.
        EXPECT_EQ (reason.upToFirstOccurrenceOf (" (", false, false),
                   "Could not save " + target.getFullPathName() + ": the disk holding "
                       + target.getParentDirectory().getFullPathName() + " is full");
        EXPECT_EQ (target.loadFileAsString(), saved);
        // The target is the single file left, so the partly written data was removed and does not
        // go on filling the disk.
        EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);
    }
}

} // namespace
} // namespace kalvo
