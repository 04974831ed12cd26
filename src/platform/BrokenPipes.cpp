/*
 * Replaces the process-wide SIGPIPE action with SIG_IGN, which children keep across exec unless it
 * is reset.
 */
#include "platform/BrokenPipes.h"

#include <csignal>

namespace kalvo::BrokenPipes
{

void ignoreSignal()
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_IGN;
    sigemptyset (&action.sa_mask);
    ::sigaction (SIGPIPE, &action, nullptr);
}

} // namespace kalvo::BrokenPipes
