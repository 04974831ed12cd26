#pragma once

namespace kalvo
{

/** What a call made off the message thread reports; function is the caller's name.
    The default is a debug assertion (nothing in a release build); the test
    programs install one that fails the running test. */
using MessageThreadViolationHandler = void (*) (const char* function);

/** Any thread, before the threads that could report start. Null restores the
    default. Returns the handler it replaces. */
MessageThreadViolationHandler setMessageThreadViolationHandler (MessageThreadViolationHandler) noexcept;

/** True on the message thread, and while no message manager exists (a tool or a
    fuzzer without one has no message thread to keep to). */
bool isOnMessageThreadOrNone() noexcept;

/** Hands the violation to the installed handler. */
void reportMessageThreadViolation (const char* function) noexcept;

} // namespace kalvo

/** For the functions a header declares message thread only: reports a call from
    any other thread, in release builds too (the check compares two thread ids). */
#define KALVO_ASSERT_MESSAGE_THREAD                           \
    do                                                        \
    {                                                         \
        if (! ::kalvo::isOnMessageThreadOrNone())             \
            ::kalvo::reportMessageThreadViolation (__func__); \
    } while (false)
