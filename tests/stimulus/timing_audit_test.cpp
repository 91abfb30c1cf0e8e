/*
 * Fills a TimingAudit by hand and checks the text it makes: a header, one line per presentation,
 * then two lines starting with # for the presentation mode and the tick summary. Rows are fetched
 * by number and written through the returned reference, and csv() is called again after a later
 * setting to show that it reports the current state. Naming and writing the file are checked last.
 */
#include "stimulus/timing_audit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace owl {
namespace {

TEST(TimingAudit, OneRowPerPresentationWithEveryKeyAndTheTickSummary)
{
    TimingAudit audit;
    TimingAudit::Row& first = audit.row(1);
    first.kind = 1;
    first.position = 4;
    first.scheduledOnsetMs = 1000;
    first.drawStartMs = 1000.25;
    first.flushedMs = 1000.5;
    first.setExposureMs = 300;
    first.exposureEndMs = 1301;
    first.intervalMs = 700;
    // Each key holds three times. The CSV regroups them into three columns, joining the keys'
    // values with semicolons, so the number of commas does not depend on the number of keys.
    first.keys = {{1200, 1200.4, 1200.2}, {1250, 1250.1, 1250.05}};
    first.loggedReactionMs = 199;
    first.outcome = 2;
    TimingAudit::Row& second = audit.row(2);
    second.flushedMs = 1701;
    // A frame-locked presentation: queued late, shown at frame 143 for 18 frames.
    second.plannedOnsetMs = 1700;
    second.targetFrame = 143;
    second.shownFrame = 143;
    second.requestedFrames = 18;
    second.shownFrames = 18;
    second.trueOnsetMs = 1701;
    second.trueOffsetMs = 2001.25;
    second.lateQueue = true;
    second.expectedOnsetMs = 1700.5;
    // The samples come out divided by 1000: 10000, 20000 and 30000 give a median of 20.0 us and a
    // maximum of 30.0 us.
    audit.setTicks({5000, 2, true, {10000, 20000, 30000}});

    QStringList lines = audit.csv().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].count(QLatin1Char(',')), 22);
    EXPECT_EQ(lines[1],
              QStringLiteral("1,1,4,1000.000,1000.250,1000.500,300,1301.000,700,1200.000;1250.000,"
                             "1200.400;1250.100,1200.200;1250.050,199,2,0.000,0,0,0,0,0.000,0.000,0,0.000"));
    EXPECT_EQ(lines[2].count(QLatin1Char(',')), 22) << "a row without keys keeps its columns";
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",1700.000,143,143,18,18,1701.000,2001.250,1,1700.500")));
    // This is the state before setPresentation() has been called.
    EXPECT_EQ(lines[3], QStringLiteral("# presentation=unsynchronised reason="));
    audit.setPresentation({true, {}, 1000.0 / 60, 1, true});
    lines = audit.csv().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(
        lines[3],
        QStringLiteral("# presentation=frame-locked refresh_period_ms=16.6667 late_queues=1 realtime=1"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("# ticks=5000 skipped=2 realtime=1 lateness_samples=3")));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("lateness_median_us=20.0")));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("lateness_max_us=30.0")));

    EXPECT_EQ(TimingAudit::pathFor(QStringLiteral("/x/MASKDATA/PC-ID-20261218.OWL")),
              QStringLiteral("/x/MASKDATA/PC-ID-20261218.timing.csv"));
    QTemporaryDir dir;
    QString error;
    EXPECT_TRUE(audit.write(dir.filePath(QStringLiteral("a.timing.csv")), &error)) << error.toStdString();
    // The folder "missing" does not exist and write() does not create it, so the call fails and
    // fills in the error.
    EXPECT_FALSE(audit.write(dir.filePath(QStringLiteral("missing/a.timing.csv")), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace owl
