// Measures the program's timing from outside: a robot polls the framebuffer for each figure, presses
// space a known delay after it appears, and the logged reaction times, the shown exposures and the
// onset-to-onset times are compared with what the robot did and saw.
#include "x_session.h"

#include "results/error_summary.h"
#include "results/result_file_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace owle2e;

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

using Figures = owl::ErrorSummary;

void print(const char* what, const Figures& f)
{
    std::printf("%-34s n=%4zu  median %+7.3f  mean %+7.3f  |p99| %6.3f  |max| %6.3f  SD %6.3f  (ms)\n", what,
                f.n, f.median, f.mean, f.p99, f.max, f.sd);
}

void spinUntil(double t)
{
    while (nowMs() < t - 2.0)
        QThread::usleep(500);
    while (nowMs() < t) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 200;
    // Half a millisecond past a whole one, so the whole milliseconds a perfect clock logs are certain.
    const double delayMs = (argc > 2 ? std::atoi(argv[2]) : 180) + 0.5;
    const int gridSize = argc > 3 ? std::atoi(argv[3]) : 3;
    const int exposure = 300;

    XSession x(1024, 768);
    if (!x.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 2;
    }
    // Every presentation a target, in the usual 3 x 3 grid; the robot reads one pixel column through
    // each column of cells per look.
    const std::string ini =
        "[INITIAL]\r\nLanguage=1\r\nMeasType=2\r\nDebug=1\r\n[OWLSINFO]\r\nCondType=0\r\n"
        "TaskType=0\r\nPositionNum=" +
        std::to_string(gridSize) +
        "\r\nShowTaskInfoSw=0\r\nAudioIndicateSw=0\r\nTargetAppear=" + std::to_string(exposure) +
        "\r\nTargetInterval=450\r\nTargetRandom=25\r\nTargetRate=100\r\nTotalTaskTime=" +
        std::to_string(seconds) + "\r\n";
    ProgramFolderCopy folder(ini);
    {
        QFile subject(folder.path(QStringLiteral("COND/PATIENT.INF")));
        subject.open(QIODevice::WriteOnly);
        subject.write("[BASE]\r\nID=BENCH\r\nSex=M\r\n");
    }
    ProgramProcess program(folder, x);
    if (!waitFor([&] { return x.mappedWindows() >= 1; }, 10000)) {
        std::fprintf(stderr, "the program did not start\n");
        return 2;
    }
    QThread::msleep(800);
    // Cell centres of the grid area (2 .. size - 2 on each axis without the status strip).
    std::vector<int> xs, ys;
    for (int i = 0; i < gridSize; ++i) {
        xs.push_back(2 + (2 * i + 1) * (x.width() - 3) / (2 * gridSize));
        ys.push_back(2 + (2 * i + 1) * (x.height() - 3) / (2 * gridSize));
    }
    // What the grid shows: 1 a target somewhere, 0 blank cells, -1 no grid at all (the window has gone).
    // Text over a cell (the instruction screen) is neither and is passed over.
    auto look = [&]() {
        bool target = false, grid = false;
        for (int column : xs) {
            const std::vector<std::uint32_t> pixels = x.column(column);
            for (int row : ys) {
                if (pixels.empty())
                    break;
                const std::uint32_t p = pixels[static_cast<std::size_t>(row)];
                target = target || p == ProgramFolderCopy::kTarget;
                grid = grid || p == ProgramFolderCopy::kTarget || p == ProgramFolderCopy::kBlank;
            }
        }
        return target ? 1 : grid ? 0 : -1;
    };
    x.key(XK_f, XK_Alt_L);
    QThread::msleep(300);
    x.key(XK_p); // a practice run first warms everything up and is ended at once
    waitFor([&] { return look() == 1; }, 5000);
    x.key(XK_Escape);
    QThread::msleep(800);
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
        return 2;
    }
    QThread::msleep(300);
    x.key(XK_space);
    QThread::msleep(300);

    std::vector<double> onsets, offsets, delays;
    double previousMid = nowMs();
    bool shown = false;
    double pressAt = 0;
    bool pending = false;
    const double deadline = nowMs() + (seconds + 20) * 1000.0;
    while (nowMs() < deadline) {
        const double t0 = nowMs();
        const int seen = look();
        const double t1 = nowMs();
        const double mid = (t0 + t1) / 2;
        if (seen < 0)
            break; // the run window has gone
        const bool target = seen == 1;
        if (target && !shown) {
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
    program.waitForExit(10000);

    const QStringList results = folder.resultFiles();
    if (results.isEmpty()) {
        std::fprintf(stderr, "no result file was written\n%s\n", program.output().toLocal8Bit().constData());
        return 1;
    }
    const auto read = owl::readResultFile(results.front().toStdString());
    if (!read.ok) {
        std::fprintf(stderr, "result file: %s\n", read.message().c_str());
        return 1;
    }
    const auto& log = read.content.record.TrialLog;
    std::vector<double> rtError, rtWholeError;
    for (std::size_t i = 0; i < log.size() && i < delays.size(); ++i)
        if (log[i].Outcome == 2 && log[i].ReactionTime > 0) {
            rtError.push_back(log[i].ReactionTime - delays[i]);
            rtWholeError.push_back(log[i].ReactionTime - std::floor(delays[i]));
        }

    std::vector<double> exposureError;
    for (std::size_t i = 0; i < onsets.size() && i < offsets.size(); ++i)
        exposureError.push_back(offsets[i] - onsets[i] - exposure);

    // The sequence's onset-to-onset times, from the timing audit written beside the result.
    std::vector<int> intervals;
    QString auditPath = results.front();
    auditPath.replace(QStringLiteral(".OWL"), QStringLiteral(".timing.csv"), Qt::CaseInsensitive);
    QFile::remove(QDir::temp().filePath(QStringLiteral("owlwatch-timing-audit.csv")));
    QFile::copy(auditPath, QDir::temp().filePath(QStringLiteral("owlwatch-timing-audit.csv")));
    QFile audit(auditPath);
    if (audit.open(QIODevice::ReadOnly)) {
        audit.readLine();
        while (!audit.atEnd()) {
            const QList<QByteArray> cells = audit.readLine().split(',');
            if (cells.size() > 8 && !cells[0].startsWith('#'))
                intervals.push_back(cells[8].toInt());
        }
    }
    std::vector<double> onsetError;
    for (std::size_t i = 0; i + 1 < onsets.size() && i < intervals.size(); ++i)
        onsetError.push_back(onsets[i + 1] - onsets[i] - intervals[i]);

    std::printf("grid %d x %d, screen %d x %d, robot delay %.1f ms, exposure %d ms\n", gridSize, gridSize,
                x.width(), x.height(), delayMs, exposure);
    std::printf("presentations seen %zu, logged %zu, presses %zu, audit rows %zu\n", onsets.size(),
                log.size(), delays.size(), intervals.size());
    print("reaction time (logged - robot)", owl::summariseErrors(rtError));
    print("reaction time (logged - whole ms)", owl::summariseErrors(rtWholeError));
    print("exposure (shown - set)", owl::summariseErrors(exposureError));
    print("onset to onset (shown - sequence)", owl::summariseErrors(onsetError));
    if (audit.exists()) {
        QFile again(auditPath);
        again.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = again.readAll().split('\n');
        for (const QByteArray& line : lines)
            if (line.startsWith('#'))
                std::printf("tick thread: %s\n", line.mid(2).constData());
    }
    return 0;
}
