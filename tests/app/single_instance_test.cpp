#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace owl {
namespace {

TEST(SingleInstance, ASecondClaimFailsAndBringsTheFirstForward)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    QSignalSpy raised(&first, &SingleInstance::activationRequested);

    // The second copy asks over the socket; the first answers from its event loop.
    std::thread second([&] {
        SingleInstance other(folder.path());
        EXPECT_FALSE(other.claim());
    });
    EXPECT_TRUE(raised.wait(5000));
    second.join();

    SingleInstance elsewhere(folder.path() + QStringLiteral("/other"));
    EXPECT_NE(elsewhere.serverName(), first.serverName()) << "one copy per program folder";
}

TEST(SingleInstance, TheLockOfAFinishedCopyIsFreeAgain)
{
    QTemporaryDir folder;
    {
        SingleInstance first(folder.path());
        ASSERT_TRUE(first.claim());
    }
    SingleInstance next(folder.path());
    EXPECT_TRUE(next.claim());
}

} // namespace
} // namespace owl
