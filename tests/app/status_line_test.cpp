/*
 * Checks how the status line routes a text by its kind to the clock or message field, which
 * background it gives the message, and how the timed clearing reacts to later texts. The steps
 * within a test build on one another, since the same line object keeps its text and pending clear
 * between calls.
 */
#include "app/status_line.h"

#include <gtest/gtest.h>

#include <QTest>

namespace owl {
namespace {

TEST(StatusLine, KindsChooseTheFieldAndItsColour)
{
    StatusLine line;
    line.showText(StatusLine::Clock, QStringLiteral("12:00:00"));
    EXPECT_EQ(line.clockText(), QStringLiteral("12:00:00"));
    EXPECT_TRUE(line.messageText().isEmpty());

    line.showText(StatusLine::Warning, QStringLiteral("短すぎます"));
    EXPECT_EQ(line.messageText(), QStringLiteral("短すぎます"));
    EXPECT_EQ(line.messageBackground(), QColor(255, 0, 0));
    EXPECT_TRUE(line.clearPending());

    line.showText(4, QStringLiteral("ignored"));
    EXPECT_EQ(line.messageText(), QStringLiteral("短すぎます")) << "an unknown kind changes nothing";

    line.showText(StatusLine::Plain, QStringLiteral("plain"));
    EXPECT_EQ(line.messageBackground(), QColor(192, 192, 192));
    EXPECT_TRUE(line.clearPending()) << "plain text leaves a running clear alone";
}

TEST(StatusLine, ALaterNoticeMovesTheClearingTo20SecondsAfterIt)
{
    StatusLine line;
    line.showText(StatusLine::Warning, QStringLiteral("warning"));
    QTest::qWait(300);
    const int before = line.clearRemainingMs();
    line.showText(StatusLine::Notice, QStringLiteral("notice"));
    QTest::qWait(1); // the event loop takes its time reading afresh
    // About 300 ms of the warning's count are gone by now, so a count that merely ran on would
    // miss both bounds. The 100 ms allowance covers the short wait and the time between the calls.
    EXPECT_GT(line.clearRemainingMs(), before);
    EXPECT_GT(line.clearRemainingMs(), StatusLine::kClearMs - 100);
    EXPECT_EQ(line.messageBackground(), QColor(192, 192, 192));
}

} // namespace
} // namespace owl
