#include "base/OwnedThreads.h"
#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kalvo
{
namespace
{

// A detached thread would run on after its owner, into whatever the owner's end
// (or the process's) destroys.
TEST (OwnedThreads, TheOwnerGoesOnlyOnceItsWorkHasReturned)
{
    auto release = std::make_shared<juce::WaitableEvent> (true);
    auto started = std::make_shared<juce::WaitableEvent> (true);
    auto finished = std::make_shared<std::atomic<bool>> (false);
    auto threads = std::make_shared<OwnedThreads>();

    threads->launch ([] {});
    threads->launch (
        [release, started, finished]
        {
            started->signal();
            release->wait (-1);
            finished->store (true);
        });
    ASSERT_TRUE (started->wait (test::conditionWaitMs));

    // Held up for as long as the work runs: a short look here, since this work never returns by itself.
    auto destroyed = std::make_shared<juce::WaitableEvent> (true);
    std::thread owner (
        [threads = std::move (threads), destroyed]() mutable
        {
            threads.reset();
            destroyed->signal();
        });
    EXPECT_FALSE (destroyed->wait (200));
    EXPECT_FALSE (finished->load());

    release->signal();
    EXPECT_TRUE (destroyed->wait (test::conditionWaitMs));
    EXPECT_TRUE (finished->load());
    owner.join();
}

} // namespace
} // namespace kalvo
