// Measures the program's timing from outside, idle and with every core of its CPU set loaded, side by
// side: a robot polls the screen for each figure, presses space a known delay after it appears, and
// the logged reaction times, the onsets the program stamped and the exposures are compared with what
// the robot did and saw.
//
//   owlwatch-timing-bench [presentations] [robot delay ms] [run cpus] [robot cpus] [display cpus] [hogs]
//
// The program runs on the run cpus (default 10-15), the X server on the display cpus (default 7) and
// the robot on its own (default 8,9), so that loading the program's cores loads the program and
// nothing that measures it. Each condition is
// one run of the given number of presentations (default 100) on a 1 x 1 grid, 500-ms exposure,
// 1500 ms onset to onset, 1280 x 720. Set OWLWATCH_UNSYNCHRONISED=1 to measure the fallback, and
// OWLWATCH_BENCH_SESSION=wayland to run the program in a Wayland session (weston's x11 back end on the
// Xvfb, the program on its XWayland with its run in a native Wayland window), and
// OWLWATCH_BENCH_ORDINARY_DISPLAY=1 to leave the X server at ordinary priority (give it the run cpus to
// load it with the program).
#include "wayland_session.h"
#include "x_session.h"

#include "results/error_summary.h"
#include "results/result_file_reader.h"
#include "results/run_timing_summary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace owle2e;

namespace {

constexpr int kExposureMs = 500;
constexpr int kIntervalMs = 1500;

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void spinUntil(double t)
{
    while (nowMs() < t - 2.0)
        QThread::usleep(500);
    while (nowMs() < t) {
    }
}

cpu_set_t parseCpus(const std::string& text)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find(',', i);
        const std::string part = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        const std::size_t dash = part.find('-');
        const int a = std::atoi(part.c_str());
        const int b = dash == std::string::npos ? a : std::atoi(part.c_str() + dash + 1);
        for (int c = a; c <= b; ++c)
            CPU_SET(c, &set);
        if (end == std::string::npos)
            break;
        i = end + 1;
    }
    return set;
}

// Busy loops pinned to the run's cpus, at ordinary priority; gone when the object goes.
class Hogs {
public:
    Hogs(int count, const cpu_set_t& cpus)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                sched_setaffinity(0, sizeof cpus, &cpus);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~Hogs()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_pids;
};

struct Figures {
    owl::ErrorSummary stampMinusPixels, rtError, exposureFramesError, onsetLag, intervalError;
    double drift = 0; // the last onset seen against the first one's plus the planned intervals
    std::size_t seen = 0, logged = 0, audited = 0;
    std::size_t exposureExact = 0, exposureCounted = 0;
    std::size_t onsetFirstFrame = 0, onsetCounted = 0, onsetWithinFrame = 0;
    std::size_t shownLate = 0, lateQueues = 0;
    std::string presentation, ticks, summary;
    bool apparatusRealtime = false;
    double periodMs = 0;
};

// One audit row: the columns the bench needs.
struct AuditRow {
    double onsetMs = 0, offsetMs = 0, plannedMs = 0, trueOnsetMs = 0;
    long long targetFrame = 0, shownFrame = 0;
    int requestedFrames = 0, shownFrames = 0, lateQueue = 0;
};

struct Cpus {
    cpu_set_t run, robot, display;
};

bool runOnce(int presentations, double delayMs, const Cpus& cpus, int hogs, Figures& out)
{
    // The server and the program inherit the cpus set when they start; the robot then moves to its own.
    sched_setaffinity(0, sizeof cpus.display, &cpus.display);
    const bool wayland = qEnvironmentVariable("OWLWATCH_BENCH_SESSION") == QLatin1String("wayland");
    std::optional<XSession> plain;
    std::optional<WestonSession> weston;
    if (wayland)
        weston.emplace(1280, 720);
    else
        plain.emplace(1280, 720);
    XSession& x = wayland ? weston->screen() : *plain;
    // The robot and the X server stand in for a photodiode and a monitor: on a shared machine they
    // go ahead of other work (when permitted), so what is measured is the program.
    sched_param measuring{};
    measuring.sched_priority = 30;
    // OWLWATCH_BENCH_ORDINARY_DISPLAY=1 leaves the X server at ordinary priority, as on a lab's machine:
    // on loaded cpus its simulated vertical blank then comes late, and wanders.
    out.apparatusRealtime =
        qEnvironmentVariableIntValue("OWLWATCH_BENCH_ORDINARY_DISPLAY") == 0 &&
        sched_setscheduler(static_cast<pid_t>(x.serverPid()), SCHED_FIFO, &measuring) == 0;
    const int seconds = presentations * kIntervalMs / 1000 + 1;
    const std::string ini =
        "[INITIAL]\r\nLanguage=1\r\nMeasType=2\r\nDebug=1\r\n[OWLSINFO]\r\nCondType=0\r\n"
        "TaskType=0\r\nPositionNum=1\r\nShowTaskInfoSw=0\r\nAudioIndicateSw=0\r\nTargetAppear=" +
        std::to_string(kExposureMs) + "\r\nTargetInterval=" + std::to_string(kIntervalMs - kExposureMs) +
        "\r\nTargetRandom=0\r\nTargetRate=100\r\nTotalTaskTime=" + std::to_string(seconds) + "\r\n";
    ProgramFolderCopy folder(ini);
    {
        QFile subject(folder.path(QStringLiteral("COND/PATIENT.INF")));
        subject.open(QIODevice::WriteOnly);
        subject.write("[BASE]\r\nID=BENCH\r\nSex=M\r\n");
    }
    if (!x.ok() || (weston && !weston->ok())) {
        std::fprintf(stderr, "Xvfb (or weston) did not start\n");
        return false;
    }
    if (weston)
        out.apparatusRealtime =
            sched_setscheduler(static_cast<pid_t>(weston->compositorPid()), SCHED_FIFO, &measuring) == 0 &&
            out.apparatusRealtime;
    sched_setaffinity(0, sizeof cpus.run, &cpus.run);
    // At ordinary priority: the program asks for its own.
    std::optional<ProgramProcess> onX;
    std::optional<WaylandProgram> onWayland;
    if (weston)
        onWayland.emplace(folder, *weston);
    else
        onX.emplace(folder, x);
    sched_setaffinity(0, sizeof cpus.robot, &cpus.robot);
    out.apparatusRealtime = sched_setscheduler(0, SCHED_FIFO, &measuring) == 0 && out.apparatusRealtime;
    auto programWindows = [&] { return weston ? weston->mappedWindows() : x.mappedWindows(); };
    if (!waitFor([&] { return programWindows() >= 1; }, 10000)) {
        std::fprintf(stderr, "the program did not start\n");
        return false;
    }
    QThread::msleep(800);
    const int cx = x.width() / 2, cy = x.height() / 2;
    // 1 the target, 0 the blank cell, -1 anything else (text, the window gone).
    auto look = [&]() {
        const std::uint32_t p = x.pixel(cx, cy);
        return p == ProgramFolderCopy::kTarget ? 1 : p == ProgramFolderCopy::kBlank ? 0 : -1;
    };
    x.key(XK_f, XK_Alt_L);
    QThread::msleep(300);
    x.key(XK_s);
    QThread::msleep(800);
    for (int i = 0; i < 13; ++i) {
        x.key(XK_Tab);
        QThread::msleep(60);
    }
    x.key(XK_Return);
    if (!waitFor([&] { return look() == 1; }, 5000)) {
        std::fprintf(stderr, "no instruction screen\n");
        return false;
    }
    // The busy loops are the program's competition, at ordinary priority like the subject's machine
    // would give it; they must not inherit the robot's.
    sched_param ordinary{};
    sched_setscheduler(0, SCHED_OTHER, &ordinary);
    Hogs load(hogs, cpus.run);
    sched_setscheduler(0, SCHED_FIFO, &measuring);
    QThread::msleep(300);
    x.key(XK_space);
    QThread::msleep(300);

    std::vector<double> onsets, offsets, delays;
    double previousMid = nowMs();
    bool shown = false;
    double pressAt = 0;
    bool pending = false;
    bool started = false;
    const double deadline = nowMs() + (seconds + 20) * 1000.0;
    while (nowMs() < deadline) {
        const double t0 = nowMs();
        const int seen = look();
        const double t1 = nowMs();
        const double mid = (t0 + t1) / 2;
        if (seen == 0)
            started = true;
        if (seen < 0 && started)
            break; // the run window has gone
        const bool target = seen == 1 && started;
        if (target && !shown) {
            // The pixels changed between the two looks; the robot's looks take ~0.1 ms.
            const double appeared = (previousMid + mid) / 2;
            onsets.push_back(appeared);
            pressAt = appeared + delayMs;
            pending = true;
        } else if (!target && shown) {
            offsets.push_back((previousMid + mid) / 2);
        }
        shown = target;
        previousMid = mid;
        if (pending && nowMs() >= pressAt - 3.0) {
            spinUntil(pressAt);
            const double sent = nowMs();
            x.keyDown(XK_space);
            delays.push_back(sent - onsets.back());
            pending = false;
            QThread::msleep(20);
            x.keyUp(XK_space);
            previousMid = nowMs();
        }
    }
    QThread::msleep(1500);
    x.key(XK_f, XK_Alt_L);
    QThread::msleep(300);
    x.key(XK_x);
    if (onX)
        onX->waitForExit(10000);
    else
        onWayland->waitForExit(10000);

    const QStringList results = folder.resultFiles();
    if (results.isEmpty()) {
        std::fprintf(stderr, "no result file was written\n%s\n",
                     (onX ? onX->output() : onWayland->output()).toLocal8Bit().constData());
        return false;
    }
    const auto read = owl::readResultFile(results.front().toStdString());
    if (!read.ok) {
        std::fprintf(stderr, "result file: %s\n", read.message().c_str());
        return false;
    }
    {
        // The run's timing summary: its session and, in a Wayland session, the compositor's feedback.
        QFile summary(QString::fromStdString(owl::timingSummaryPathFor(results.front().toStdString())));
        if (summary.open(QIODevice::ReadOnly)) {
            const QByteArray text = summary.readAll();
            for (const char* member : {"\"Session\"", "\"OnsetTimes\"", "\"Feedback\""}) {
                const int at = text.indexOf(member);
                if (at >= 0)
                    out.summary += text.mid(at, text.indexOf(member[1] == 'F' ? '}' : ',', at) - at + 1)
                                       .simplified()
                                       .toStdString() +
                                   " ";
            }
        }
    }
    QString auditPath = results.front();
    auditPath.replace(QStringLiteral(".OWL"), QStringLiteral(".timing.csv"), Qt::CaseInsensitive);
    const QString kept = QDir::temp().filePath(QStringLiteral("owlwatch-timing-audit-%1.csv").arg(hogs));
    QFile::remove(kept);
    QFile::copy(auditPath, kept);
    std::vector<AuditRow> rows;
    QFile audit(auditPath);
    if (audit.open(QIODevice::ReadOnly)) {
        audit.readLine();
        while (!audit.atEnd()) {
            const QByteArray line = audit.readLine().trimmed();
            if (line.startsWith("# presentation"))
                out.presentation = line.mid(2).toStdString();
            else if (line.startsWith("# ticks"))
                out.ticks = line.mid(2).toStdString();
            if (line.startsWith('#'))
                continue;
            const QList<QByteArray> c = line.split(',');
            if (c.size() < 22 || c[5].toDouble() == 0)
                continue;
            AuditRow r;
            r.onsetMs = c[5].toDouble();
            r.offsetMs = c[7].toDouble();
            r.plannedMs = c[14].toDouble();
            r.targetFrame = c[15].toLongLong();
            r.shownFrame = c[16].toLongLong();
            r.requestedFrames = c[17].toInt();
            r.shownFrames = c[18].toInt();
            r.trueOnsetMs = c[19].toDouble();
            r.lateQueue = c[21].toInt();
            rows.push_back(r);
        }
    }
    if (const auto at = out.presentation.find("refresh_period_ms="); at != std::string::npos)
        out.periodMs = std::atof(out.presentation.c_str() + at + 18);
    const double period = out.periodMs > 0 ? out.periodMs : 1000.0 / 60;

    const auto& log = read.content.record.TrialLog;
    out.seen = onsets.size();
    out.logged = log.size();
    out.audited = rows.size();
    std::vector<double> stamp, rt, exposure, lag;
    for (std::size_t i = 0; i < onsets.size() && i < rows.size(); ++i)
        stamp.push_back(rows[i].onsetMs - onsets[i]);
    for (std::size_t i = 0; i < log.size() && i < delays.size(); ++i)
        if (log[i].Outcome == 2 && log[i].ReactionTime > 0)
            rt.push_back(log[i].ReactionTime - delays[i]);
    for (std::size_t i = 0; i < onsets.size() && i < offsets.size() && i < rows.size(); ++i) {
        const double frames = (offsets[i] - onsets[i]) / period;
        const int intended = rows[i].requestedFrames > 0
                                 ? rows[i].requestedFrames
                                 : static_cast<int>(std::lround(kExposureMs / period));
        exposure.push_back(frames - intended);
        ++out.exposureCounted;
        out.exposureExact += std::lround(frames) == intended ? 1 : 0;
    }
    // The server's frame clock over the run: the period fitted to the shown frames and their times, the
    // frame starts on the least late of them (a simulated vertical blank fires late, never early).
    double slope = period, intercept = 0;
    {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double f0 = rows.empty() ? 0 : static_cast<double>(rows[0].shownFrame);
        const double t0 = rows.empty() ? 0 : rows[0].trueOnsetMs;
        for (const AuditRow& r : rows) {
            if (r.shownFrame == 0)
                continue;
            const double fx = static_cast<double>(r.shownFrame) - f0, ty = r.trueOnsetMs - t0;
            n += 1;
            sx += fx;
            sy += ty;
            sxx += fx * fx;
            sxy += fx * ty;
        }
        if (n > 2 && n * sxx - sx * sx > 0)
            slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        intercept = 1e300;
        for (const AuditRow& r : rows)
            if (r.shownFrame != 0)
                intercept =
                    std::min(intercept, r.trueOnsetMs - (static_cast<double>(r.shownFrame) - f0) * slope);
        intercept -= f0 * slope; // frame m starts at intercept + m * slope
    }
    for (std::size_t i = 0; i < onsets.size() && i < rows.size(); ++i) {
        if (rows[i].plannedMs == 0)
            continue;
        const double l = onsets[i] - rows[i].plannedMs;
        lag.push_back(l);
        ++out.onsetCounted;
        out.onsetWithinFrame += (l >= -0.2 && l < period + 2.0) ? 1 : 0;
        const double start = intercept + static_cast<double>(rows[i].shownFrame) * slope;
        const bool first = start >= rows[i].plannedMs - 0.05 && start - slope < rows[i].plannedMs;
        out.onsetFirstFrame += first ? 1 : 0;
        out.shownLate += rows[i].shownFrame > rows[i].targetFrame ? 1 : 0;
        out.lateQueues += static_cast<std::size_t>(rows[i].lateQueue);
    }
    // Onset to onset as the robot saw them: a schedule planned from the plan keeps its intervals.
    std::vector<double> intervals;
    for (std::size_t i = 1; i < onsets.size(); ++i)
        intervals.push_back(onsets[i] - onsets[i - 1] - kIntervalMs);
    if (onsets.size() > 1)
        out.drift = onsets.back() - onsets.front() - static_cast<double>(onsets.size() - 1) * kIntervalMs;
    out.intervalError = owl::summariseErrors(intervals);
    out.stampMinusPixels = owl::summariseErrors(stamp);
    out.rtError = owl::summariseErrors(rt);
    out.exposureFramesError = owl::summariseErrors(exposure);
    out.onsetLag = owl::summariseErrors(lag);
    sched_setscheduler(0, SCHED_OTHER, &ordinary);
    return true;
}

void printRow(const char* what, const owl::ErrorSummary& a, const owl::ErrorSummary& b)
{
    std::printf("%-36s %+8.3f %8.3f %7.3f %5zu | %+8.3f %8.3f %7.3f %5zu\n", what, a.median, a.p99, a.sd, a.n,
                b.median, b.p99, b.sd, b.n);
}

void printCount(const char* what, std::size_t a, std::size_t an, std::size_t b, std::size_t bn)
{
    std::printf("%-36s %12zu / %-12zu | %12zu / %-12zu\n", what, a, an, b, bn);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int presentations = argc > 1 ? std::atoi(argv[1]) : 100;
    // Half a millisecond past a whole one, so the whole milliseconds a perfect clock logs are certain.
    const double delayMs = (argc > 2 ? std::atoi(argv[2]) : 300) + 0.5;
    const std::string runText = argc > 3 ? argv[3] : "10-15";
    const std::string robotText = argc > 4 ? argv[4] : "8,9";
    const std::string displayText = argc > 5 ? argv[5] : "7";
    const Cpus cpus{parseCpus(runText), parseCpus(robotText), parseCpus(displayText)};
    const int hogs = argc > 6 ? std::atoi(argv[6]) : 2 * CPU_COUNT(&cpus.run);

    Figures idle, loaded;
    if (!runOnce(presentations, delayMs, cpus, 0, idle))
        return 1;
    if (!runOnce(presentations, delayMs, cpus, hogs, loaded))
        return 1;

    std::printf("1 x 1 grid, 1280 x 720, exposure %d ms, onset to onset %d ms, robot delay %.1f ms\n",
                kExposureMs, kIntervalMs, delayMs);
    std::printf("program on cpus %s, X server on %s, robot on %s; loaded: %d busy loops on cpus %s\n",
                runText.c_str(), displayText.c_str(), robotText.c_str(), hogs, runText.c_str());
    std::printf("robot and X server at real-time priority: %s\n",
                idle.apparatusRealtime && loaded.apparatusRealtime ? "yes" : "no");
    std::printf("idle:   %s\n        %s\n", idle.presentation.c_str(), idle.ticks.c_str());
    std::printf("loaded: %s\n        %s\n", loaded.presentation.c_str(), loaded.ticks.c_str());
    std::printf("summary idle:   %s\nsummary loaded: %s\n", idle.summary.c_str(), loaded.summary.c_str());
    std::printf("%-36s %8s %8s %7s %5s | %8s %8s %7s %5s\n", "(ms unless said)", "median", "p99", "SD", "n",
                "median", "p99", "SD", "n");
    std::printf("%-36s %-30s | %-30s\n", "", "idle", "loaded");
    printRow("onset stamp - pixels changed", idle.stampMinusPixels, loaded.stampMinusPixels);
    printRow("reaction time: logged - true", idle.rtError, loaded.rtError);
    printRow("exposure seen - intended (frames)", idle.exposureFramesError, loaded.exposureFramesError);
    printRow("onset seen - planned", idle.onsetLag, loaded.onsetLag);
    printRow("onset to onset seen - planned", idle.intervalError, loaded.intervalError);
    std::printf("%-36s %+8.1f %31s %+8.1f\n", "last onset - first - planned (drift)", idle.drift, "|",
                loaded.drift);
    printCount("exposure exactly the intended frames", idle.exposureExact, idle.exposureCounted,
               loaded.exposureExact, loaded.exposureCounted);
    printCount("onset: first frame at/after plan", idle.onsetFirstFrame, idle.onsetCounted,
               loaded.onsetFirstFrame, loaded.onsetCounted);
    printCount("onset seen 0 .. period+2 ms after plan", idle.onsetWithinFrame, idle.onsetCounted,
               loaded.onsetWithinFrame, loaded.onsetCounted);
    printCount("shown a frame late (of audited)", idle.shownLate, idle.audited, loaded.shownLate,
               loaded.audited);
    printCount("late queues in the audit", idle.lateQueues, idle.audited, loaded.lateQueues, loaded.audited);
    printCount("presentations seen / logged", idle.seen, idle.logged, loaded.seen, loaded.logged);
    return 0;
}
