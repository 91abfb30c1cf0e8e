/*
 * Checks when losing the window ends a run. Guarded ties a shown window to a RunGuard and records
 * its lost signal; the tests close, hide, minimise or cover the window and count the reports.
 * Closing and hiding count at once, covering only after a grace.
 */
#include "stimulus/run_guard.h"

#include "settings/task_conditions.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace owl {
namespace {

struct Guarded {
    explicit Guarded(int graceMs = 60) : guard(window, graceMs), spy(&guard, &RunGuard::lost)
    {
        window.resize(200, 150);
        window.show();
    }
    // Reads the first recorded signal, so the count has to be checked beforehand.
    WindowLoss only() const { return spy.at(0).at(0).value<WindowLoss>(); }
    // The order matters: the guard is built on the window and the spy on the guard, and they are
    // destroyed in reverse.
    QWidget window;
    RunGuard guard;
    QSignalSpy spy;
};

TEST(RunGuard, ACloseRequestIsRefusedAndEndsTheRun)
{
    Guarded g;
    // A close event starts out accepted, so finding it not accepted means it was refused on the
    // way.
    QCloseEvent request;
    QCoreApplication::sendEvent(&g.window, &request);
    EXPECT_FALSE(request.isAccepted());
    EXPECT_TRUE(g.window.isVisible()) << "the window stays until the run's end closes it";
    ASSERT_EQ(g.spy.count(), 1);
    EXPECT_EQ(g.only(), WindowLoss::Closed);
    // Reported once; after that the window closes as usual.
    EXPECT_FALSE(g.guard.armed());
    QCloseEvent again;
    QCoreApplication::sendEvent(&g.window, &again);
    EXPECT_EQ(g.spy.count(), 1);
}

TEST(RunGuard, HidingOrMinimisingEndsTheRunAtOnce)
{
    {
        Guarded g;
        g.window.hide();
        ASSERT_EQ(g.spy.count(), 1);
        EXPECT_EQ(g.only(), WindowLoss::Hidden);
    }
    {
        Guarded g;
        g.window.showMinimized();
        // Minimising may pass through the window system first, so this waits where hide() needs no
        // wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return g.spy.count() == 1; }, 1000));
        EXPECT_EQ(g.only(), WindowLoss::Hidden);
    }
    {
        // Before it has been shown, the window is not yet the subject's.
        QWidget window;
        RunGuard guard(window, 60);
        QSignalSpy spy(&guard, &RunGuard::lost);
        guard.hidden();
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST(RunGuard, CoveringEndsTheRunOnlyWhenItOutlastsTheGrace)
{
    Guarded g(80);
    g.guard.setObscured(true);
    QTest::qWait(30);
    g.guard.setObscured(false); // a window that came and went within a presentation
    // Longer than the 80 ms grace, so a timer left running would fire within it.
    QTest::qWait(120);
    EXPECT_EQ(g.spy.count(), 0);

    g.guard.setObscured(true);
    g.guard.setObscured(true); // a second report does not restart the grace
    EXPECT_TRUE(g.guard.coverPending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return g.spy.count() == 1; }, 1000));
    EXPECT_EQ(g.only(), WindowLoss::Covered);
}

TEST(RunGuard, NothingIsReportedOnceTheRunHasEnded)
{
    Guarded g(20);
    g.guard.setObscured(true);
    g.guard.disarm();
    EXPECT_FALSE(g.guard.coverPending());
    g.guard.closeRequested();
    g.window.hide();
    QTest::qWait(60);
    EXPECT_EQ(g.spy.count(), 0);
}

TEST(RunGuard, GraceIsTheLongestOnsetToOnsetTime)
{
    const struct {
        int appear, interval, random, grace;
    } cases[] = {
        {300, 700, 0, 1000},   // no jitter
        {500, 1000, 50, 1750}, // the interval may grow by a quarter
        {200, 1300, 50, 1825},
        {1, 1, 199, 2},
    };
    for (const auto& c : cases) {
        TaskConditions t;
        t.TargetAppear = c.appear;
        t.TargetInterval = c.interval;
        t.TargetRandom = c.random;
        EXPECT_EQ(RunGuard::graceFor(t), c.grace) << c.appear << "/" << c.interval << "/" << c.random;
    }
}

} // namespace
} // namespace owl
