#pragma once

namespace kalvo
{

/** SIGPIPE, which would end the whole process when a reader goes away: a
    terminal or pipe closed under the log's echo on standard error, a scan
    worker's parent that has quit, any socket peer that hangs up. */
namespace BrokenPipes
{
/** From now on a write to a pipe or socket without a reader fails with EPIPE
    instead. Children that must not inherit this get the default back
    (BrowserLauncher). Call once, at the start of the process. */
void ignoreSignal();
} // namespace BrokenPipes

} // namespace kalvo
