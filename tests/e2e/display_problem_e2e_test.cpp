// A display that is missing, unreadable, stopped or lost: the program and the display check say so in
// Japanese and end with status 2, never with Qt's abort and never waiting for ever.
#include "x_session.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <optional>

#include <sched.h>
#include <signal.h>

namespace owle2e {
namespace {

// The longest a display that does not answer is waited for, and a margin for a busy machine.
constexpr int kAnswerTimeoutMs = 5000;
// Used alone, this is the whole limit for displays that should fail at once. Added to the answer
// time it gives 15000 ms for a server that is stopped or lost.
constexpr int kMarginMs = 10000;
constexpr int kNoDisplayExit = 2;

struct Outcome {
    int exitCode = -1; // -1: still running after the time allowed, or ended by a signal
    // After a timeout this also counts the kill and the wait for the process to end, so it can
    // exceed the limit.
    qint64 tookMs = 0;
    QString errors;
    // Stays empty when standard output holds no JSON object, and also after a timeout, when
    // neither stream is read.
    QJsonObject json;
};

// Runs a program with DISPLAY set to display (unset when empty), waiting at most limitMs.
Outcome runOn(const QString& program, const QStringList& arguments, const std::optional<QString>& display,
              const QString& runtimeDir, int limitMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Either of the next two variables could steer Qt away from the X display under test, to
    // Wayland or to another platform plugin.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("XDG_SESSION_TYPE"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // Only nullopt unsets the variable; an optional holding an empty string would set DISPLAY to
    // that empty string.
    if (display)
        env.insert(QStringLiteral("DISPLAY"), *display);
    else
        env.remove(QStringLiteral("DISPLAY"));
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Outcome outcome;
    // False also when the program could not be started, so a missing executable shows up as exit
    // code -1 rather than as a display problem.
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished(2000);
        outcome.tookMs = clock.elapsed();
        return outcome;
    }
    outcome.tookMs = clock.elapsed();
    // Qt's abort ends the process by a signal, and QProcess's exit code means nothing then.
    // Leaving -1 keeps such an end from passing for status 2.
    if (process.exitStatus() == QProcess::NormalExit)
        outcome.exitCode = process.exitCode();
    outcome.errors = QString::fromUtf8(process.readAllStandardError());
    outcome.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    return outcome;
}

const QString kTool = QStringLiteral(OWLWATCH_PROGRAM_DIR "/owlwatch-tool");
const QStringList kCheck = {QStringLiteral("display-check"), QStringLiteral("--json")};

struct StartCase {
    const char* name;
    std::optional<QString> display; // unset when empty
    const char* problem;            // the check's JSON "Problem"
    const char* words;              // in the message of both
};

// Unset, missing and unreadable displays: both end at once with the reason, and nothing of Qt's abort.
TEST(DisplayProblems, NoDisplayToStartOnIsSaidAndEndsWithStatusTwo)
{
    // The last case has no display here because its name depends on the server started below; the
    // loop fills it in.
    const std::vector<StartCase> cases = {
        {"unset", std::nullopt, "display-unset", "DISPLAY"},
        {"missing", QStringLiteral(":4987"), "display-unreachable", "接続できません"},
        {"garbage", QStringLiteral("garbage!!"), "display-name-unreadable", "画面の名前として読めません"},
        {"no such screen", std::nullopt, "display-unreachable", "この番号の画面がありません"},
    };
    XSession x(640, 480);
    ASSERT_TRUE(x.ok());
    // Taken by value, so that the display can be filled in while the table stays const.
    for (StartCase c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as std::string, since == on two char pointers would compare addresses. The
        // suffix asks a running server for screen 7: a display named :99 would become :99.7.
        if (std::string(c.name) == "no such screen")
            c.display = x.displayName() + QStringLiteral(".7");
        // A new folder for each case, so the check for result files below speaks of this start
        // alone.
        ProgramFolderCopy folder("");
        const Outcome program = runOn(folder.executable(), {}, c.display, folder.runtimeDir(), kMarginMs);
        EXPECT_EQ(program.exitCode, kNoDisplayExit) << program.errors.toStdString();
        EXPECT_TRUE(program.errors.contains(QString::fromUtf8(c.words))) << program.errors.toStdString();
        // The word comes from Qt's own message about a platform plugin it could not initialise,
        // which ends in an abort.
        EXPECT_FALSE(program.errors.contains(QStringLiteral("Reinstalling"))) << program.errors.toStdString();
        EXPECT_TRUE(folder.resultFiles().isEmpty());

        const Outcome check = runOn(kTool, kCheck, c.display, folder.runtimeDir(), kMarginMs);
        EXPECT_EQ(check.exitCode, kNoDisplayExit) << check.errors.toStdString();
        EXPECT_EQ(check.json.value(QStringLiteral("Problem")).toString().toStdString(), c.problem);
        // The key must be there with a null value: a missing key reads as undefined, for which
        // isNull() is false.
        EXPECT_TRUE(check.json.value(QStringLiteral("Presentation")).isNull());
        EXPECT_TRUE(
            check.json.value(QStringLiteral("ProblemText")).toString().contains(QString::fromUtf8(c.words)));
        EXPECT_FALSE(check.errors.contains(QStringLiteral("Reinstalling"))) << check.errors.toStdString();
    }
}

// A stopped X server takes connections and never answers them: both give up after the answer time.
TEST(DisplayProblems, AStoppedServerIsGivenUpOnAfterTheAnswerTime)
{
    XSession x(640, 480);
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder("");
    const auto server = static_cast<pid_t>(x.serverPid());
    // kill() takes 0 as the caller's whole process group and -1 as every process it may signal, so
    // a bad pid must end the test here.
    ASSERT_GT(server, 0);
    // The kernel still completes connections to a stopped process's listening socket, so clients
    // connect and then wait for a reply that does not come.
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    const Outcome program =
        runOn(folder.executable(), {}, x.displayName(), folder.runtimeDir(), kAnswerTimeoutMs + kMarginMs);
    const Outcome check =
        runOn(kTool, kCheck, x.displayName(), folder.runtimeDir(), kAnswerTimeoutMs + kMarginMs);
    // Continued before any result is judged and before x is destroyed, as a stopped process does
    // not act on a signal such as SIGTERM until it is continued.
    ASSERT_EQ(::kill(server, SIGCONT), 0);

    EXPECT_EQ(program.exitCode, kNoDisplayExit) << program.errors.toStdString();
    EXPECT_TRUE(program.errors.contains(QStringLiteral("応答しません"))) << program.errors.toStdString();
    // At least 4900 ms shows that the program did wait for an answer instead of failing at once.
    // The upper bound comes from runOn, which leaves the exit code at -1 after 15000 ms.
    EXPECT_GE(program.tookMs, kAnswerTimeoutMs - 100);
    EXPECT_EQ(check.exitCode, kNoDisplayExit) << check.errors.toStdString();
    EXPECT_EQ(check.json.value(QStringLiteral("Problem")).toString(),
              QStringLiteral("display-not-answering"));
}

// The check's window is up; then the server stops, or goes away.
class DisplayCheckInterrupted : public ::testing::TestWithParam<bool> {};

// Starts the check itself instead of through runOn, which returns only when the process has ended;
// here the display has to fail while the check is running.
TEST_P(DisplayCheckInterrupted, EndsWithStatusTwoAndTheReason)
{
    const bool stop = GetParam();
    XSession x(640, 480);
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder("");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.displayName());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.runtimeDir());
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(kTool, kCheck);
    // Without this wait the server could fail before the check had connected, which is a different
    // problem from losing a display in use. The titles are asked of the server, so this has to
    // come before it is stopped.
    ASSERT_TRUE(waitFor([&] { return x.showsTitle(QStringLiteral("画面の確認")); }, kStepTimeoutMs));
    const auto server = static_cast<pid_t>(x.serverPid());
    QElapsedTimer clock;
    clock.start();
    if (stop)
        ASSERT_EQ(::kill(server, SIGSTOP), 0);
    else
        x.killServer();
    // Kept in a variable and asserted further down, so that a check that hangs does not leave the
    // server stopped or the tool running.
    const bool ended = tool.waitForFinished(kAnswerTimeoutMs + kMarginMs);
    const qint64 took = clock.elapsed();
    // Only for the stopped server: a killed one's pid no longer belongs to it and may be in use by
    // another process.
    if (stop)
        ::kill(server, SIGCONT);
    if (!ended) {
        tool.kill();
        tool.waitForFinished(2000);
    }
    ASSERT_TRUE(ended) << "the check still waits " << took << " ms after the display "
                       << (stop ? "stopped" : "went away");
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    const QJsonObject json = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), kNoDisplayExit) << errors.toStdString();
    EXPECT_EQ(json.value(QStringLiteral("Problem")).toString(),
              stop ? QStringLiteral("display-not-answering") : QStringLiteral("display-lost"));
    // The window was already up, yet an interrupted check must give no verdict on presentation.
    EXPECT_TRUE(json.value(QStringLiteral("Presentation")).isNull());
    EXPECT_TRUE(errors.contains(stop ? QStringLiteral("応答しません") : QStringLiteral("接続が切れました")))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("XDG_RUNTIME_DIR")));
}

// The names replace gtest's numbering, so the cases end in /Stopped for true and /Lost for false.
INSTANTIATE_TEST_SUITE_P(Display, DisplayCheckInterrupted, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Stopped") : std::string("Lost");
                         });

// The check on one CPU (as taskset or a one-core virtual machine leaves it) says what that costs; on
// more, nothing of the kind. Qt's notice of an unset XDG_RUNTIME_DIR is not printed either way.
TEST(DisplayCheckAdvice, OneCpuIsWarnedOfAndNoRuntimeFolderNoticeIsPrinted)
{
    cpu_set_t own;
    ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
    // Finds the lowest CPU this process may use: with CPUs 2 and 3 allowed it is 2. A fixed CPU 0
    // could lie outside the allowed set and make taskset fail.
    int first = 0;
    while (!CPU_ISSET(first, &own))
        ++first;
    XSession x(640, 480);
    ASSERT_TRUE(x.ok());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.displayName());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Unset on purpose, unlike in the tests above, since this is the condition under which Qt
    // prints its notice.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const bool oneCpu : {true, false}) {
        SCOPED_TRACE(oneCpu ? "one CPU" : "every CPU");
        // Children inherit this process's CPU set, so with a single CPU allowed the second round
        // would rightly be warned as well.
        if (!oneCpu && CPU_COUNT(&own) < 2)
            continue;
        QProcess tool;
        tool.setProcessEnvironment(env);
        // taskset replaces itself with the tool, so the exit code and both output streams read
        // below are the tool's own.
        if (oneCpu)
            tool.start(QStringLiteral("taskset"),
                       QStringList{QStringLiteral("-c"), QString::number(first), kTool} + kCheck);
        else
            tool.start(kTool, kCheck);
        ASSERT_TRUE(tool.waitForFinished(kMarginMs + kAnswerTimeoutMs));
        const QString errors = QString::fromUtf8(tool.readAllStandardError());
        const QJsonObject json = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
        // Either verdict on presentation will do, as only the advice is tested here; status 2
        // would mean that the display failed.
        EXPECT_TRUE(tool.exitCode() == 0 || tool.exitCode() == 1) << errors.toStdString();
        bool warned = false;
        for (const QJsonValue& advice : json.value(QStringLiteral("Advice")).toArray())
            warned |= advice.toString().contains(QStringLiteral("CPU は 1 つだけ"));
        // Tests both directions: the warning must appear on one CPU and must be absent on several.
        EXPECT_EQ(warned, oneCpu);
        EXPECT_FALSE(errors.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << errors.toStdString();
    }
}

} // namespace
} // namespace owle2e
