/*
 * Times recovery writes from repeated polls: a change first seen at 1000 ms with a 60000 ms
 * interval is due from 61000 ms until markWritten is called.
 */
#include "core/prefs/RecoverySchedule.h"

namespace kalvo
{

bool RecoverySchedule::isDue (int changeCount, bool unsaved, double nowMs) noexcept
{
    if (! unsaved || changeCount == writtenCount)
    {
        waiting = false;
        return false;
    }

    if (! waiting)
    {
        waiting = true;
        firstUnwrittenMs = nowMs;
    }

    return nowMs - firstUnwrittenMs >= interval;
}

void RecoverySchedule::markWritten (int changeCount) noexcept
{
    writtenCount = changeCount;
    waiting = false;
}

} // namespace kalvo
