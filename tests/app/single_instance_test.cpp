/*
 * Checks that one copy of the program runs per program folder. claim() takes a lock on the folder;
 * a copy that finds it held asks the holder over a local socket to come forward or open a file,
 * and problem() explains a claim that could not be settled. The tests play several copies inside
 * one process, which works because flock belongs to the open file description and not to the
 * process. The asking copy runs on a second thread while the test's own event loop answers.
 */
#include "app/single_instance.h"

#include "dialogs/lock_problem_dialog.h"
#include "wintools/modal_runner.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {
namespace {

TEST(SingleInstance, ASecondClaimFailsAndBringsTheFirstForward)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First) << first.problem().toStdString();
    QSignalSpy raised(&first, &SingleInstance::activationRequested);

    // The second copy asks over the socket; the first answers from its event loop. The folder named
    // through a link is the same folder.
    const QString link = folder.path() + QStringLiteral("-link");
    // The link lies beside the temporary folder, not in it, so the folder's clean-up does not
    // cover it and it is unlinked below.
    ASSERT_EQ(::symlink(QFile::encodeName(folder.path()).constData(), QFile::encodeName(link).constData()),
              0);
    std::thread second([&] {
        SingleInstance other(link);
        EXPECT_EQ(other.claim(), SingleInstance::Claim::Second) << other.problem().toStdString();
    });
    // wait runs the event loop that answers the second copy, so it must come before join. It is an
    // EXPECT because leaving the test with the thread unjoined would end the program through
    // std::terminate.
    EXPECT_TRUE(raised.wait(5000));
    second.join();
    ::unlink(QFile::encodeName(link).constData());

    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("other")));
    SingleInstance elsewhere(folder.path() + QStringLiteral("/other"));
    EXPECT_NE(elsewhere.serverName(), first.serverName()) << "one copy per program folder";
    EXPECT_EQ(elsewhere.claim(), SingleInstance::Claim::First);
}

TEST(SingleInstance, ALaterCopyHandsItsFileToTheFirst)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    QSignalSpy opened(&first, &SingleInstance::openRequested);
    // Blanks, a line break and non-ASCII in the name cannot split or spoil the request.
    const QString file = folder.filePath(QStringLiteral("結果 1\nR.OWL"));
    std::thread second([&] {
        SingleInstance other(folder.path());
        // Must be set before claim, which is the call that hands the file over.
        other.setFileToOpen(file);
        EXPECT_EQ(other.claim(), SingleInstance::Claim::Second);
    });
    EXPECT_TRUE(opened.wait(5000));
    second.join();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toString(), file);
}

TEST(SingleInstance, TheLockOfAFinishedCopyIsFreeAgain)
{
    QTemporaryDir folder;
    {
        // The inner scope destroys the first copy, and its lock goes with it.
        SingleInstance first(folder.path());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
        EXPECT_TRUE(first.holdsLock());
    }
    SingleInstance next(folder.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::First);
}

TEST(SingleInstance, AFolderThatCannotBeLockedOrACopyThatDoesNotAnswerIsPutToTheExaminer)
{
    QTemporaryDir base;
    // Read-only to this user: the lock needs no writing, so a read-only folder is locked all the same.
    const QString readOnly = base.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir(base.path()).mkdir(QStringLiteral("read-only")));
    ::chmod(QFile::encodeName(readOnly).constData(), 0555);
    {
        SingleInstance instance(readOnly);
        EXPECT_EQ(instance.claim(), SingleInstance::Claim::First) << instance.problem().toStdString();
        EXPECT_TRUE(instance.problem().isEmpty());
    }

    // This folder is never created, so there is nothing to lock: the result is Unusable, not
    // Second, and the problem names the path.
    SingleInstance missing(base.filePath(QStringLiteral("gone")));
    EXPECT_EQ(missing.claim(), SingleInstance::Claim::Unusable);
    EXPECT_TRUE(missing.problem().contains(base.filePath(QStringLiteral("gone"))))
        << missing.problem().toStdString();
    EXPECT_FALSE(missing.holdsLock());

    // Held by something that never listens, as a copy that hangs at start.
    const int held = ::open(QFile::encodeName(base.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // This descriptor stands for the hanging copy: the lock is taken but no socket listens, so
    // claim must give up after a bounded wait and report neither First nor Second.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    SingleInstance instance(base.path());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::Unanswered);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(instance.problem().contains(QStringLiteral("応答がありません")))
        << instance.problem().toStdString();
    EXPECT_FALSE(instance.holdsLock());
    ::close(held);
}

TEST(SingleInstance, LockFilesOfEarlierVersionsGoUnlessACopyHoldsThem)
{
    QTemporaryDir folder;
    const QString uid = QString::number(::geteuid());
    const auto make = [&](const QString& name) {
        QFile f(folder.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write("1\n") == 2;
    };
    // Of these names only stale may go, since nobody locks it. running is locked below, other
    // carries the next uid up, as a different user's file would, and notOurs lacks the uid and the
    // 16 hex digits.
    const QString stale = QStringLiteral("owlwatch-%1-0123456789abcdef").arg(uid);
    const QString running = QStringLiteral("owlwatch-%1-fedcba9876543210").arg(uid);
    const QString other = QStringLiteral("owlwatch-%1-0123456789abcdef.lock").arg(uid.toInt() + 1);
    const QString notOurs = QStringLiteral("owlwatch-notes.lock");
    for (const QString& name : {stale + ".lock", running + ".lock", running + ".sock", other, notOurs})
        ASSERT_TRUE(make(name)) << name.toStdString();
    // The old socket beside the stale lock.
    QLocalServer oldServer;
    ASSERT_TRUE(oldServer.listen(folder.filePath(stale + ".sock")));
    const int held =
        ::open(QFile::encodeName(folder.filePath(running + ".lock")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(SingleInstance::removeEarlierLockFiles(folder.path()),
              (QStringList{stale + ".lock", stale + ".sock"}));
    // System makes entryList report sockets too; with Files alone a socket left behind would go
    // unnoticed.
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::System);
    QStringList expected{other, notOurs, running + ".lock", running + ".sock"};
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    ::close(held);
}

TEST(LockProblemDialog, ShowsWhyAndStartsOrQuits)
{
    for (const bool another : {false, true}) {
        ModalRunner::queueTestAction([](QDialog& d) {
            EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("problem"))->text(), QStringLiteral("理由"));
            d.reject(); // the close box
        });
        EXPECT_EQ(LockProblemDialog::run(QStringLiteral("理由"), another), LockProblemDialog::kQuit);
        // Return presses the default button: start when no other copy is suspected, quit
        // otherwise. The action is queued first because run blocks until the dialog closes.
        ModalRunner::queueTestAction([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); });
        EXPECT_EQ(LockProblemDialog::run(QStringLiteral("理由"), another),
                  another ? LockProblemDialog::kQuit : LockProblemDialog::kStart)
            << "Enter quits when another copy may be running";
    }
    ModalRunner::clearTestActions();
}

} // namespace
} // namespace owl
