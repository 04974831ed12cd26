/*
 * Checks that ReportOnce answers true to the first shouldReport after construction or a clear and
 * false to repeats, while isReported only looks.
 */
#include "base/ReportOnce.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

TEST (ReportOnce, ReportsAConditionOnceAndAgainOnlyAfterItCleared)
{
    ReportOnce report;
    EXPECT_FALSE (report.isReported());

    EXPECT_TRUE (report.shouldReport());
    EXPECT_FALSE (report.shouldReport());
    EXPECT_FALSE (report.shouldReport());
    EXPECT_TRUE (report.isReported());

    report.clear();
    // Clearing twice changes nothing.
    report.clear();
    EXPECT_FALSE (report.isReported());
    EXPECT_TRUE (report.shouldReport());
    EXPECT_FALSE (report.shouldReport());
}

} // namespace
} // namespace kalvo
