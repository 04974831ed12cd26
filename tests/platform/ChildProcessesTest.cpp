/*
 * Checks how ChildProcesses finds a child of this process and ends it. The child is identified by
 * comparing the lists taken before and after its start, and its id is then used to end it;
 * afterwards it must be neither listed nor a zombie.
 */
#include "platform/ChildProcesses.h"
#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kalvo
{
namespace
{

bool listed (int processId)
{
    const auto children = ChildProcesses::list();
    return std::find (children.begin(), children.end(), processId) != children.end();
}

TEST (ChildProcesses, AChildIsFoundAndLeavesNoZombieWhetherItQuitsOrHangs)
{
    struct Case
    {
        const char* name;
        juce::StringArray command;
        const char* ended;
    };
    const Case cases[] = {
        { "quits", { "sh", "-c", "exit 3" }, "ended with exit code 3" },
        { "hangs", { "sleep", "600" }, "did not end within 200 ms and was killed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = ChildProcesses::list();
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (c.command, 0));

        const auto started = ChildProcesses::startedBetween (before, ChildProcesses::list());
        ASSERT_EQ (started.size(), 1u);
        const auto id = started.front();

        // One that quits stays in the process table until it is waited for.
        if (juce::String (c.name) == "quits")
        {
            // Waiting for the zombie state makes sure that endAndReap meets a child that has
            // already exited, not one still on its way out.
            ASSERT_TRUE (test::waitUntil ([id] { return ChildProcesses::isZombie (id); }, test::childProcessWaitMs));
        }

        // The sleep of 600 s outlasts the 200 ms by far, so that case has to end in a kill.
        EXPECT_EQ (ChildProcesses::endAndReap (id, 200), c.ended);
        EXPECT_FALSE (listed (id));
        EXPECT_FALSE (ChildProcesses::isZombie (id));
    }
}

} // namespace
} // namespace kalvo
