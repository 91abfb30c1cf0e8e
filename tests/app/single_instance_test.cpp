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

TEST(SingleInstance, ALaterCopyHandsItsFileToTheFirst)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    QSignalSpy opened(&first, &SingleInstance::openRequested);
    // Blanks, a line break and non-ASCII in the name cannot split or spoil the request.
    const QString file = folder.filePath(QStringLiteral("結果 1\nR.OWL"));
    bool reached = false;
    std::thread second([&] {
        SingleInstance other(folder.path());
        other.setFileToOpen(file);
        EXPECT_FALSE(other.claim());
        reached = other.reachedFirstCopy();
    });
    EXPECT_TRUE(opened.wait(5000));
    second.join();
    EXPECT_TRUE(reached);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toString(), file);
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
