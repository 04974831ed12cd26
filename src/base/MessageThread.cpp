/*
 * Keeps one process-wide handler in an atomic, so that it can be replaced while other threads load
 * and call it; null is turned into the default, so the stored pointer is never null.
 */
#include "base/MessageThread.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace kalvo
{

namespace
{
void assertInDebugBuilds (const char*) { jassertfalse; }

std::atomic<MessageThreadViolationHandler> violationHandler { &assertInDebugBuilds };
} // namespace

MessageThreadViolationHandler setMessageThreadViolationHandler (MessageThreadViolationHandler handler) noexcept
{
    return violationHandler.exchange (handler != nullptr ? handler : &assertInDebugBuilds);
}

bool isOnMessageThreadOrNone() noexcept
{
    // Asking without creating keeps this check from bringing a message manager into being.
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}

void reportMessageThreadViolation (const char* function) noexcept { violationHandler.load() (function); }

} // namespace kalvo
