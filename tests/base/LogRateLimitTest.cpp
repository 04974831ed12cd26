/*
 * Feeds one LogRateLimit a series of times, where each step depends on those before it.
 */
#include "base/LogRateLimit.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

TEST (LogRateLimit, WritesOneLineAnIntervalAndCountsWhatItHeldBack)
{
    LogRateLimit limit (1000.0);

    struct Step
    {
        double nowMs;
        bool logged;
        int heldBack;
    };

    // A flood from t = 5000 ms on, then quiet, then one more.
    const Step steps[] = {
        { 5000.0, true, 0 }, { 5001.0, false, 0 }, { 5500.0, false, 0 }, { 5999.0, false, 0 },
        { 6000.0, true, 3 }, { 6400.0, false, 0 }, { 90000.0, true, 1 }, { 90000.5, false, 0 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.nowMs);
        // Starts at -1 to prove that refused calls set the count too, to 0.
        int heldBack = -1;
        // 6000 is exactly one interval after 5000, so it logs and reports the three refused
        // between them.
        EXPECT_EQ (limit.shouldLog (s.nowMs, heldBack), s.logged);
        EXPECT_EQ (heldBack, s.heldBack);
    }
}

} // namespace
} // namespace kalvo
