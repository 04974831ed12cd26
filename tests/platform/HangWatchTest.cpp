/*
 * Starts a child that waits in the place named by its argument and checks that HangWatch marks the
 * test for the "jack" child and not for the "other" one. A mark is a text file in the folder given
 * by KALVO_TEST_RETRY_MARKERS, with the test's name on its first line and the reason on its
 * second.
 */
#include "support/ChildProcessHelpers.h"
#include "support/HangWatch.h"
#include "support/TestChildProcess.h"

#include <gtest/gtest.h>

using namespace kalvo::test;

// scripts/test.sh runs a failed test again only where this marked it: a child
// found inside libjack's client close, and nothing else.
TEST (HangWatch, OnlyAChildHungInsideJacksClientCloseMarksTheTestForARetry)
{
    struct Case
    {
        const char* waitsIn;
        bool marked;
    };

    for (const auto& c : { Case { "jack", true }, Case { "other", false } })
    {
        SCOPED_TRACE (c.waitsIn);
        juce::TemporaryFile folder;
        ASSERT_TRUE (folder.getFile().createDirectory());
        ScopedEnvironmentVariable markers ("KALVO_TEST_RETRY_MARKERS", folder.getFile().getFullPathName());

        TestChildProcess child;
        ASSERT_TRUE (child.start ({ getBinary ("kalvo_hung_child").getFullPathName(), c.waitsIn },
                                  TestChildProcess::Output::standardOutput));
        // The child reports that it is about to wait; without this its stack could be read too
        // early.
        ASSERT_TRUE (child.readUntil ("waiting", childProcessWaitMs));
        ASSERT_FALSE (HangWatch::threadStacksOf (child.getProcessId()).empty()) << "gdb could not read the child";

        EXPECT_EQ (HangWatch::markChildrenInTheDeadlock(), c.marked ? 1 : 0);

        const auto written = folder.getFile().findChildFiles (juce::File::findFiles, false, "*.txt");
        ASSERT_EQ (written.size(), c.marked ? 1 : 0);
        if (c.marked)
        {
            const auto lines = juce::StringArray::fromLines (written[0].loadFileAsString());
            // This is the suite and name of the test above, so renaming the test means changing
            // this text too.
            EXPECT_EQ (lines[0], "HangWatch.OnlyAChildHungInsideJacksClientCloseMarksTheTestForARetry");
            EXPECT_TRUE (lines[1].contains ("hung inside libjack's jack_client_close")) << lines[1];
        }

        folder.getFile().deleteRecursively();
    }
}
