/*
 * Checks that one copy of the program runs per program folder, and what a new copy does with
 * whatever it finds at the lock. Each claim uses fresh temporary folders, and the other copy is
 * played by a second thread or by a lock held in the test itself. A later copy reaches the first
 * through a socket, so the first must run its event loop while the later one claims. The remaining
 * tests cover the choice of the lock folder and the dialog shown when the lock cannot settle the
 * matter.
 */
#include "app/single_instance.h"

#include "dialogs/lock_problem_dialog.h"
#include "wintools/modal_runner.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QLabel>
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

// Giving a file to this user takes privileges that an ordinary account lacks, so the cases that
// use it are passed over when chown fails.
constexpr uid_t kOtherUid = 54321;

// A 0700 folder for the locks, as $XDG_RUNTIME_DIR is.
struct LockFolder {
    LockFolder() { ::chmod(dir.path().toLocal8Bit().constData(), 0700); }
    QString path() const { return dir.path(); }
    QTemporaryDir dir;
};

TEST(SingleInstance, ASecondClaimFailsAndBringsTheFirstForward)
{
    QTemporaryDir folder;
    LockFolder locks;
    SingleInstance first(folder.path(), locks.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First) << first.problem().toStdString();
    // The spy is connected before the thread starts, so that an early request is not missed.
    QSignalSpy raised(&first, &SingleInstance::activationRequested);

    // The second copy asks over the socket; the first answers from its event loop.
    std::thread second([&] {
        SingleInstance other(folder.path(), locks.path());
        EXPECT_EQ(other.claim(), SingleInstance::Claim::Second);
    });
    // The wait runs the event loop in which the first copy answers. Joining the thread first would
    // block that loop and leave the second copy without an answer.
    EXPECT_TRUE(raised.wait(5000));
    second.join();

    // The lock folder is the same, so only the program folder can be what sets the two apart.
    SingleInstance elsewhere(folder.path() + QStringLiteral("/other"), locks.path());
    EXPECT_NE(elsewhere.serverName(), first.serverName()) << "one copy per program folder";
    EXPECT_EQ(elsewhere.claim(), SingleInstance::Claim::First);
}

TEST(SingleInstance, ALaterCopyHandsItsFileToTheFirst)
{
    QTemporaryDir folder;
    LockFolder locks;
    SingleInstance first(folder.path(), locks.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    QSignalSpy opened(&first, &SingleInstance::openRequested);
    // Blanks, a line break and non-ASCII in the name cannot split or spoil the request.
    const QString file = folder.filePath(QStringLiteral("結果 1\nR.OWL"));
    std::thread second([&] {
        SingleInstance other(folder.path(), locks.path());
        // The file has to be set before the claim, because the claim is what sends the request to
        // the first copy.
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
    LockFolder locks;
    {
        // The inner block ends the first copy's life, and its destructor has to let go of the
        // lock.
        SingleInstance first(folder.path(), locks.path());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    }
    SingleInstance next(folder.path(), locks.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::First);
}

TEST(SingleInstance, WhatAlreadyStandsAtTheLockDecidesBetweenStartingAndAskingTheExaminer)
{
    // Root may write to a file of mode 0400, so the unwritable case gives a different result under
    // that user.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        // Puts something at the lock's path before the claim, and returns false when the current
        // user has no right to create it; the case is then skipped, not failed.
        std::function<bool(const QByteArray& path)> make;
        SingleInstance::Claim claim;
    };
    const auto file = [](const QByteArray& path, const QByteArray& bytes) {
        QFile f(QString::fromLocal8Bit(path));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    // Kept outside the case's function because a flock lasts only as long as its descriptor is
    // open, and it has to last through the claim.
    int heldFd = -1;
    const Case cases[] = {
        // A crashed copy leaves a file behind: its content does not matter, only whether it is locked.
        {"empty", [&](const QByteArray& p) { return file(p, ""); }, SingleInstance::Claim::First},
        {"garbage", [&](const QByteArray& p) { return file(p, "\x01\xff not a pid\n"); },
         SingleInstance::Claim::First},
        {"directory", [](const QByteArray& p) { return ::mkdir(p.constData(), 0700) == 0; },
         SingleInstance::Claim::Unusable},
        {"unwritable",
         [&](const QByteArray& p) { return file(p, "1\n") && ::chmod(p.constData(), 0400) == 0; },
         root ? SingleInstance::Claim::First : SingleInstance::Claim::Unusable},
        {"another user's",
         [&](const QByteArray& p) {
             return file(p, "1\n") && ::chown(p.constData(), kOtherUid, kOtherUid) == 0;
         },
         SingleInstance::Claim::Unusable},
        {"link", [](const QByteArray& p) { return ::symlink("/etc/passwd", p.constData()) == 0; },
         SingleInstance::Claim::Unusable},
        {"fifo", [](const QByteArray& p) { return ::mkfifo(p.constData(), 0600) == 0; },
         SingleInstance::Claim::Unusable},
        {"held by a copy that does not answer",
         [&](const QByteArray& p) {
             // The lock is taken but nobody listens on the socket, as with a copy that hangs.
             // flock sets separate opens of a file against each other even within one process, so
             // no second process is needed.
             heldFd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             return heldFd >= 0 && ::flock(heldFd, LOCK_EX | LOCK_NB) == 0;
         },
         SingleInstance::Claim::Unanswered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        LockFolder locks;
        SingleInstance instance(folder.path(), locks.path());
        // The path is known before any claim is made, which lets the case put its object there
        // first.
        if (!c.make(QFile::encodeName(instance.lockPath()))) {
            std::printf("skipped (this user cannot make it): %s\n", c.name);
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(instance.claim(), c.claim) << instance.problem().toStdString();
        // Opening a fifo can block until the other end is opened, and a silent copy never replies,
        // so the time limit shows that neither one holds up the start.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
        // A reason is given exactly when the claim did not come out as First, so the caller can
        // rely on it for any message.
        EXPECT_EQ(instance.problem().isEmpty(), c.claim == SingleInstance::Claim::First)
            << instance.problem().toStdString();
        if (c.claim == SingleInstance::Claim::Unusable) {
            EXPECT_TRUE(instance.problem().contains(instance.lockPath())) << instance.problem().toStdString();
        }
        // Closing the descriptor releases the lock, and the -1 after it keeps the next case from
        // closing the same number twice.
        if (heldFd >= 0)
            ::close(heldFd);
        heldFd = -1;
    }
}

TEST(SingleInstance, TheLockFolderIsOnlyEverOneOfTheUsersOwn)
{
    QTemporaryDir base;
    const QByteArray root = base.path().toLocal8Bit();
    const QByteArray runtime = root + "/run";
    ::mkdir(runtime.constData(), 0700);
    const QByteArray home = root + "/home";
    ::mkdir(home.constData(), 0755);
    QString problem;

    // The runtime folder is used as it stands because it is the user's own with mode 0700, and
    // nothing is added to its path.
    EXPECT_EQ(SingleInstance::folderFor(runtime.constData(), nullptr, home.constData(), &problem),
              QString::fromLocal8Bit(runtime));

    // A runtime folder others may enter, or another user's, is passed over for one of the user's own,
    // made 0700.
    const QByteArray open = root + "/open";
    ::mkdir(open.constData(), 0777);
    ::chmod(open.constData(), 0777);
    // The open folder was set to 0777 with chmod as well as mkdir, since the umask takes bits away
    // from the mode given to mkdir.
    const QString fallback = SingleInstance::folderFor(open.constData(), nullptr, home.constData(), &problem);
    EXPECT_EQ(fallback, QString::fromLocal8Bit(home + "/.cache/owlwatch"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fallback).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A relative path would depend on the current directory, so it is passed over too. By now the
    // fallback exists, so this also shows that it is accepted when found and not only when newly
    // made.
    EXPECT_EQ(SingleInstance::folderFor("relative/run", nullptr, home.constData(), &problem), fallback);

    // The user's own folder made by another user, or left open to others: no lock, and the reason.
    const QByteArray theirs = root + "/theirs";
    ::mkdir(theirs.constData(), 0755);
    ::mkdir((theirs + "/owlwatch").constData(), 0700);
    if (::chown((theirs + "/owlwatch").constData(), kOtherUid, kOtherUid) == 0) {
        // The reason is cleared before each refusal, or a text left by an earlier call could
        // satisfy the check.
        problem.clear();
        EXPECT_TRUE(SingleInstance::folderFor(nullptr, theirs.constData(), nullptr, &problem).isEmpty());
        EXPECT_TRUE(problem.contains(QStringLiteral("ほかのユーザー"))) << problem.toStdString();
    }
    // With neither a runtime folder nor a home given, there is nothing to fall back on, so the
    // loose mode has to end in a refusal.
    const QByteArray loose = root + "/loose";
    ::mkdir(loose.constData(), 0755);
    ::mkdir((loose + "/owlwatch").constData(), 0777);
    ::chmod((loose + "/owlwatch").constData(), 0777);
    problem.clear();
    EXPECT_TRUE(SingleInstance::folderFor(nullptr, loose.constData(), nullptr, &problem).isEmpty());
    EXPECT_FALSE(problem.isEmpty());
    problem.clear();
    // With none of the three folders known there is no place for a lock, and this too needs a
    // reason.
    EXPECT_TRUE(SingleInstance::folderFor(nullptr, nullptr, nullptr, &problem).isEmpty());
    EXPECT_FALSE(problem.isEmpty());
}

TEST(LockProblemDialog, ShowsWhyAndStartsOrQuits)
{
    // Both variants are closed once by the close box, which quits in either case, and once with
    // Enter, which presses the default button.
    for (const bool another : {false, true}) {
        ModalRunner::queueTestAction([](QDialog& d) {
            EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("problem"))->text(), QStringLiteral("理由"));
            d.reject(); // the close box
        });
        EXPECT_EQ(LockProblemDialog::run(QStringLiteral("理由"), another), LockProblemDialog::kQuit);
        ModalRunner::queueTestAction([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); });
        // Enter may start the program only when no other copy is suspected, so that a hasty key
        // press does not set two copies to work on one folder.
        EXPECT_EQ(LockProblemDialog::run(QStringLiteral("理由"), another),
                  another ? LockProblemDialog::kQuit : LockProblemDialog::kStart)
            << "Enter quits when another copy may be running";
    }
    ModalRunner::clearTestActions();
}

} // namespace
} // namespace owl
