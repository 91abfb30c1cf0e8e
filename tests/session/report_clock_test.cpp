#include "session/report_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace owl {
namespace {

// Sixty reports 16.7 ms apart, each arriving latenessMs after its time (the first one least late);
// the raw clock reads rawMinusMonoMs ahead of the monotonic clock.
std::vector<ReportArrival> reports(double firstTimeOnMonoMs, double latenessMs, double rawMinusMonoMs)
{
    std::vector<ReportArrival> out;
    for (int i = 0; i < 60; ++i) {
        const double arrived = 1000.0 + i * 16.7 + latenessMs + (i == 0 ? 0.0 : 0.4 + 0.1 * (i % 7));
        out.push_back({firstTimeOnMonoMs + i * 16.7, arrived, arrived + rawMinusMonoMs});
    }
    return out;
}

TEST(ReportClock, NamesTheClockTheReportsAreOn)
{
    struct Case {
        const char* name;
        double firstReportMs; // as read on the monotonic clock's scale
        double latenessMs;
        double rawMinusMonoMs;
        ReportClock::Kind kind;
    };
    const std::vector<Case> cases = {
        {"monotonic, 50 us late", 1000.0, 0.05, -266.0, ReportClock::Monotonic},
        {"monotonic, 4 ms late at best", 1000.0, 4.0, -266.0, ReportClock::Monotonic},
        // The report carries the raw clock's reading: 266 ms behind the monotonic one here.
        {"raw clock 266 ms behind", 1000.0 - 266.0, 0.05, -266.0, ReportClock::MonotonicRaw},
        {"raw clock 30 ms ahead", 1000.0 + 30.0, 0.05, 30.0, ReportClock::MonotonicRaw},
        // Two clocks a fraction of a millisecond apart cannot be told apart: the times are ours to that.
        {"clocks 0.3 ms apart", 1000.0, 0.05, 0.3, ReportClock::Monotonic},
        {"reports from the future", 1010.0, 0.05, -266.0, ReportClock::Unknown},
        {"a clock of its own, far behind", 1000.0 - 5000.0, 0.05, -266.0, ReportClock::Unknown},
        {"never within 5 ms", 1000.0, 9.0, -266.0, ReportClock::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeReportClock(reports(c.firstReportMs, c.latenessMs, c.rawMinusMonoMs)).kind, c.kind)
            << c.name;
    EXPECT_EQ(judgeReportClock({}).kind, ReportClock::Unknown);
}

TEST(ReportClock, OffsetIsTheLeastLateness)
{
    EXPECT_NEAR(judgeReportClock(reports(1000.0, 0.25, -266.0)).offsetMs, 0.25, 1e-9);
}

} // namespace
} // namespace owl
