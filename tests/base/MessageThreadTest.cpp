#include "base/MessageThread.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <string>
#include <thread>

namespace kalvo
{
namespace
{

std::atomic<int> violations { 0 };

void messageThreadOnly() { KALVO_ASSERT_MESSAGE_THREAD; }

/** Counts the reports for its lifetime instead of failing the test. */
struct CountingHandler
{
    CountingHandler() { violations = 0; }
    ~CountingHandler() { setMessageThreadViolationHandler (previous); }

    // Replaces the test programs' own handler, which fails the running test.
    const MessageThreadViolationHandler previous = setMessageThreadViolationHandler (
        [] (const char* function) { violations += std::string (function) == "messageThreadOnly" ? 1 : 100; });
};

TEST (MessageThreadAssertion, ACallFromAnotherThreadIsReportedWithItsFunctionName)
{
    ASSERT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr) << "the test main makes one";
    CountingHandler counting;

    messageThreadOnly();
    EXPECT_EQ (violations.load(), 0) << "the test's main thread is the message thread";

    std::thread other ([] { messageThreadOnly(); });
    other.join();
    EXPECT_EQ (violations.load(), 1);
}

} // namespace
} // namespace kalvo
