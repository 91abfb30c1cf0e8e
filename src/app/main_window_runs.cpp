// The main window's commands: starting and ending runs, help, the support page.
#include "app/accelerator_filter.h"
#include "app/app_dialogs.h"
#include "app/main_window.h"
#include "app/reference_group_dialog.h"
#include "app/report_commands.h"
#include "app/run_comparison_dialog.h"
#include "app/status_line.h"
#include "app/unsynchronised_question.h"
#include "results/run_timing_summary.h"
#include "results/save_result.h"
#include "results/statistics.h"
#include "session/scheduler.h"
#include "session/sequence_builder.h"
#include "session/session_record.h"
#include "session/session_record_ops.h"
#include "settings/profile_file.h"
#include "settings/recent_files.h"
#include "stimulus/run_guard.h"
#include "stimulus/sound_player.h"
#include "stimulus/stimulus_window.h"
#include "stimulus/timing_audit.h"
#include "views/graph_view.h"
#include "wintools/diagnostics.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QScreen>
#include <QUrl>

#include <ctime>

namespace owl {

void MainWindow::postCommand(Command c)
{
    QMetaObject::invokeMethod(
        this, [this, c] { command(c); }, Qt::QueuedConnection);
}

int MainWindow::sessionPhase() const
{
    if (!m_stim)
        return 0;
    return static_cast<int>(m_stim->scheduler().state().Phase);
}

bool MainWindow::allowedDuringRun(Command c) const
{
    switch (c) {
    case Command::RunEnded:
    case Command::RefreshResults:
    case Command::Press:
    case Command::EndRun:
    case Command::PageUp:
    case Command::PageDown:
    case Command::Delete:
    case Command::Insert:
        return true;
    default:
        return false;
    }
}

void MainWindow::command(Command c, std::uint64_t eventTimestamp)
{
    // While a run exists only its own keys act: a menu item or button reached some other way (the
    // keyboard, a window that came up over the run) must not start, end or cover it.
    if (m_stim && !allowedDuringRun(c))
        return;
    switch (c) {
    case Command::SplashShown:
        if (m_splash) {
            AppDialogs::centerOver(*m_splash, *this);
            m_splash->raise();
        }
        setButtonCaptions();
        repaint();
        // Half a second before the splash's own 2.5 s, without holding up the loop.
        QTimer::singleShot(500, this, [this] {
            repaint();
            m_splashTimer.start();
        });
        setFocus();
        return;
    case Command::RunEnded:
        runEndedCommand();
        return;
    case Command::RefreshResults:
        refreshResults();
        return;
    case Command::TestButton:
    case Command::StartTest:
        startTest();
        return;
    case Command::PracticeButton:
    case Command::StartPractice:
        startPractice();
        return;
    case Command::CompareRuns:
        if (!m_stim) { // never over a run
            RunComparisonDialog::open(this, currentResultPath(), m_state.MaskFolder);
            activateWindow(); // without a window manager nothing else gives the keyboard back
        }
        return;
    case Command::ReferenceGroup:
        if (!m_stim) {
            ReferenceGroupDialog::open(this, m_state, currentResultPath());
            activateWindow();
        }
        return;
    case Command::Exit:
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    case Command::Help:
        if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
            Diagnostics::start();
            showStatusText(StatusLine::Notice,
                           QStringLiteral("タイミング記録を開始しました（次の検査から）"));
        } else {
            openHelp();
        }
        return;
    case Command::About:
        aboutBox();
        return;
    case Command::Press:
        if (m_stim)
            m_stim->press(eventTimestamp);
        return;
    case Command::EndRun:
        endRunCommand();
        return;
    case Command::SupportPage:
        openSupportPage();
        return;
    case Command::PageUp:
    case Command::PageDown:
        if (sessionPhase() != 0)
            postCommand(Command::EndRun);
        return;
    case Command::Delete:
    case Command::Insert:
        return;
    }
}

bool MainWindow::imagesReadyForRun()
{
    // A run whose figures cannot be shown would be scored against a screen the subject never saw.
    const QString problem = m_images.problemFor(m_state.Conditions.TaskType);
    if (problem.isEmpty())
        return true;
    showStatusText(StatusLine::Warning, QStringLiteral("検査を開始できません。%1").arg(problem));
    return false;
}

void MainWindow::startTest()
{
    if (m_stim)
        return; // one run at a time
    if (!imagesReadyForRun())
        return;
    const int answer = AppDialogs::runSubjectDialog(this, m_state);
    keepSettings();
    if (answer != 1 && answer != 6)
        return;
    setFocus();
    if (m_state.HasResult != 0)
        releaseRecord();
    m_practiceRun = answer == 6;
    openRun();
}

void MainWindow::startPractice()
{
    if (m_stim)
        return;
    if (!imagesReadyForRun())
        return;
    setFocus();
    if (m_state.HasResult != 0)
        releaseRecord();
    m_practiceRun = true;
    openRun();
}

void MainWindow::releaseRecord()
{
    if (m_stim)
        m_stim->releaseRecord();
    m_context.Record = nullptr;
    freeSessionRecord(m_record);
    m_state.HasResult = 0;
    setShownFile(QString());
}

void MainWindow::openRun()
{
    m_state.PracticeRun = m_practiceRun ? 1 : 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    StartStamp start;
    start.StartYear = static_cast<std::uint16_t>(local.tm_year + 1900);
    start.StartMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
    start.StartDay = static_cast<std::uint16_t>(local.tm_mday);
    start.StartHour = static_cast<std::uint16_t>(local.tm_hour);
    start.StartMinute = static_cast<std::uint16_t>(local.tm_min);
    start.StartSecond = static_cast<std::uint16_t>(local.tm_sec);

    // Create session record: the previous one goes; the exposure-mode rule is applied to the conditions.
    m_context.Record = nullptr;
    freeSessionRecord(m_record);
    setShownFile(QString());
    m_shownFromFile = false;
    m_record = createSessionRecord(m_state.Conditions, m_state.Subject, start);
    m_context.Record = m_record.get();
    m_state.HasResult = 0;
    m_state.AutoSave = 1;
    if (!m_practiceRun && m_record && !m_keeper.begin(this, m_state, *m_record)) {
        releaseRecord();
        m_practiceRun = false;
        m_state.PracticeRun = 0;
        refreshResults();
        activateWindow();
        setFocus();
        return;
    }

    StimulusSetup setup;
    setup.Conditions = m_state.Conditions;
    setup.PracticeRun = m_practiceRun;
    setup.KanaMode = m_state.KanaMode != 0;
    setup.Seed = sequenceSeed(static_cast<std::int64_t>(now));
    setup.Sources = m_images.sources();
    QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    setup.Screen = shown->geometry();
    setup.Audit = Diagnostics::enabled();

    // Owned by the main window, as a window of its own above it.
    m_stim = new StimulusWindow(setup, m_record.get(), *m_sound, m_clock, nullptr, this);
    connect(m_stim.data(), &StimulusWindow::ended, this, &MainWindow::onRunEnded);
    m_windowLoss.reset();
    m_comeForwardAsked = false;
    const int grace = RunGuard::graceFor(setup.Conditions);
    auto guardRun = [this, grace] {
        m_guard = new RunGuard(*m_stim, grace, m_stim);
        connect(m_guard.data(), &RunGuard::lost, this, &MainWindow::onWindowLost);
    };
    guardRun();
    m_stim->setUnsynchronisedQuestion([this, guardRun](const PresentationVerdict& verdict) {
        // The question lies over the run's window, which its guard would take for a covered run.
        if (m_guard) {
            m_guard->disarm();
            m_guard->deleteLater();
        }
        const bool goOn = UnsynchronisedQuestion::ask(m_stim, verdict);
        if (goOn && m_stim)
            guardRun();
        return goOn;
    });
    if (m_keeper.journalling())
        m_stim->scheduler().setLogListener([this](const TrialEntry& entry) {
            // Known once the run's window decided how it presents: by its first presentation.
            if (!m_keeper.hasTimingContext())
                m_keeper.setTimingContext(m_stim->timingSummary());
            m_keeper.append(entry, m_stim->scheduler().timingIntegrity());
        });
    connect(m_stim.data(), &StimulusWindow::unsynchronised, this, [this](const QString& reason) {
        if (m_keeper.hasTimingContext())
            m_keeper.setTimingContext(m_stim->timingSummary());
        showStatusText(
            StatusLine::Warning,
            QStringLiteral("unsynchronised: 図形は画面の更新に同期せずに提示されます（%1）").arg(reason));
    });
    connect(m_stim.data(), &StimulusWindow::synchronisedAgain, this, [this](int fromPresentation) {
        if (m_keeper.hasTimingContext())
            m_keeper.setTimingContext(m_stim->timingSummary());
        showStatusText(StatusLine::Notice,
                       QStringLiteral("frame-locked: 第 %1 提示から再び画面の更新に同期して提示しています")
                           .arg(fromPresentation));
    });
    m_stim->showFullScreen();
    m_stim->raise();
    m_stim->activateWindow();
    m_stim->setFocus();
    m_instructionTimer.start();
}

void MainWindow::reportRunTimingError(const std::string& error, int* statusKind, QString* statusText)
{
    if (error.empty())
        return;
    // Joined to the save's text: a message of its own would be replaced by it at once.
    *statusKind = StatusLine::Warning;
    *statusText +=
        QStringLiteral("　タイミングの要約を保存できません: %1").arg(QString::fromStdString(error));
}

void MainWindow::onWindowLost(WindowLoss why)
{
    // The subject can no longer see the run: it ends exactly as Esc would end it.
    m_windowLoss = why;
    const int phase = sessionPhase();
    if (phase == 1 || phase == 2)
        m_stim->endByKey();
}

void MainWindow::comeForward()
{
    if (m_stim) {
        m_comeForwardAsked = true;
        m_stim->raise();
        return;
    }
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // A question still open (the save's, the subject's) stays in front of the window it blocks:
    // without a window manager nothing else would keep it there, and the window would look hung.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

void MainWindow::reportRunInterruptions(QString* statusText)
{
    QString reason;
    if (m_windowLoss) {
        switch (*m_windowLoss) {
        case WindowLoss::Closed:
            reason = QStringLiteral("検査画面が閉じられたため、検査を終了しました。");
            break;
        case WindowLoss::Hidden:
            reason = QStringLiteral("検査画面が隠されたため、検査を終了しました。");
            break;
        case WindowLoss::Covered:
            reason = QStringLiteral("検査画面がほかのウィンドウに覆われたため、検査を終了しました。");
            break;
        }
    }
    const QString secondStart =
        m_comeForwardAsked
            ? QStringLiteral("検査中にみみずくがもう一度起動されました（検査画面はそのままにしました）。")
            : QString();
    m_windowLoss.reset();
    m_comeForwardAsked = false;
    const QString asEsc = QStringLiteral("（ESCキーで終了したときと同じ扱いです）");
    if (!reason.isEmpty()) {
        AppDialogs::showNotice(this, reason + QStringLiteral("\n") + asEsc);
        reason += asEsc;
    }
    const QString extra = reason + secondStart;
    if (!extra.isEmpty())
        // The save's own text first: it is the one a narrow window must not cut off; the box says why.
        *statusText = statusText->isEmpty() ? extra : *statusText + QStringLiteral("　") + extra;
}

void MainWindow::endRunCommand()
{
    const int phase = sessionPhase();
    if (phase == 1 || phase == 2)
        m_stim->endByKey();
}

void MainWindow::onRunEnded(EndReason reason)
{
    if (m_guard)
        m_guard->disarm();
    m_endReason = reason;
    // A practice run leaves no figures, but its title, task and condition lines stay on show; its
    // record goes at the close, so the panel reads it now. Its one-minute limit refreshes nothing.
    if (m_practiceRun && reason != EndReason::PracticeLimit && m_stim) {
        m_state.HasResult = m_stim->scheduler().state().HasResult;
        refreshResults();
    }
    // Statistics of a test run, then the window closes, then the main window takes over again:
    // posted in this order so each step finds the previous one done.
    if (!m_practiceRun && m_record)
        computeStatistics(*m_record);
    QMetaObject::invokeMethod(this, &MainWindow::closeRun, Qt::QueuedConnection);
    postCommand(Command::RunEnded);
}

void MainWindow::closeRun()
{
    if (!m_stim)
        return;
    StimulusWindow* stim = m_stim;
    m_stim = nullptr;
    if (m_guard)
        m_guard->disarm();
    const RunState& s = stim->scheduler().state();
    m_state.HasResult = s.HasResult;
    int statusKind = StatusLine::Notice;
    QString statusText;
    // Out of the way first: a question about the save must not open behind the run's window.
    stim->hide();
    if (m_state.AutoSave != 0 && m_state.HasResult != 0) {
        if (m_practiceRun) {
            releaseRecord();
        } else {
            const RunTimingSummary timing = stim->timingSummary();
            std::string timingError;
            const SaveResultReport report = m_keeper.finish(this, m_state, m_record.get(), s.Elapsed,
                                                            !m_quitBySignal, timing, &timingError);
            statusKind = report.statusKind;
            statusText = QString::fromStdString(report.statusText);
            if (report.outcome == SaveOutcome::Written)
                reportRunTimingError(timingError, &statusKind, &statusText);
            if (timingNeedsNotice(timing)) {
                statusKind = StatusLine::Warning;
                // The short line: the save's text before it leaves a narrow window little room.
                statusText += QStringLiteral("　") + QString::fromStdString(timingPanelLine(timing));
            }
            if (report.outcome == SaveOutcome::Written) {
                setShownFile(QString::fromStdString(report.path));
                // The run just saved is the file an examiner looks for first.
                const RecentFilesUpdate recent = rememberRecentFile(m_state.SettingsPath, report.path);
                if (!recent.message.empty()) {
                    statusKind = StatusLine::Warning;
                    statusText += QStringLiteral("　") + QString::fromStdString(recent.message);
                }
            }
            if (report.outcome == SaveOutcome::Written && Diagnostics::enabled()) {
                stim->finishAudit();
                QString error;
                const QString auditPath = TimingAudit::pathFor(QString::fromStdString(report.path));
                if (!stim->audit().write(auditPath, &error)) {
                    // Joined to the save's text: a message of its own would be replaced by it at once.
                    statusKind = StatusLine::Warning;
                    statusText += QStringLiteral("　タイミング記録を保存できません: %1").arg(error);
                }
            }
        }
    }
    if (m_windowLoss)
        statusKind = StatusLine::Warning;
    // Otherwise the main window just comes back, and the examiner wonders whether something failed.
    if (m_practiceRun && m_endReason == EndReason::PracticeLimit && statusText.isEmpty())
        statusText = QStringLiteral("練習（１分）が終わりました。練習の結果は保存されません。");
    reportRunInterruptions(&statusText);
    if (!statusText.isEmpty())
        showStatusText(statusKind, statusText);
    m_keeper.discard(); // nothing was kept of this run (a no-op once the run is saved)
    m_state.PracticeRun = 0;
    stim->deleteLater();
}

void MainWindow::runEndedCommand()
{
    activateWindow();
    setFocus();
    const bool practice = m_practiceRun;
    if (!practice && m_record)
        computeStatistics(*m_record);
    m_practiceRun = false;
    m_state.PracticeRun = 0;
    // After the close, which may have declared the run invalid, so the displays show what was kept.
    if (!practice && m_endReason != EndReason::PracticeLimit)
        refreshResults();
    if (m_siteDialogPending) {
        m_siteDialogPending = false;
        splashDone();
    }
}

void MainWindow::editFreeCondition()
{
    if (m_stim) {
        showStatusText(StatusLine::Warning, QStringLiteral("検査中は自由条件を設定できません"));
        return;
    }
    std::vector<std::string> notes;
    const bool saved = AppDialogs::runFreeConditionDialog(this, m_state, &notes);
    // Without a window manager nothing else gives the keyboard back.
    activateWindow();
    if (!saved)
        return;
    showStatusText(
        StatusLine::Notice,
        QStringLiteral("自由条件を %1 に保存しました").arg(QString::fromStdString(m_state.SettingsPath)));
    for (const std::string& note : notes)
        showStatusText(StatusLine::Warning, QString::fromStdString(note));
    // Without a record the displays follow the conditions in force (the run's length).
    refreshResults();
    activateWindow();
    setFocus();
}

void MainWindow::openHelp()
{
    const QString pdf = QString::fromStdString(m_folder.helpDocument());
    const QString source =
        QString::fromStdString(ProgramFolder::resolveCase(m_folder.root() + "/HELP/manual/owlwatch.md"));
    const QString inProgram =
        QStringLiteral("PDF を開くプログラムがないため、使用説明書をプログラムの中で表示しました");
    if (pdf.size() >= 4) {
        switch (m_manual.open(pdf, source)) {
        case ManualOpener::Result::Viewer:
            return;
        case ManualOpener::Result::InProgram:
            showStatusText(StatusLine::Notice, inProgram);
            return;
        case ManualOpener::Result::Missing:
            showStatusText(StatusLine::Warning,
                           QStringLiteral("PDF を開くプログラムがありません（HELP/OWLWATCH.PDF）"));
            return;
        }
    }
    const QString helpFile = QString::fromStdString(ProgramFolder::resolveCase(m_folder.helpFile()));
    if (QFileInfo(helpFile).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile)))
        return;
    if (m_manual.open(QString(), source) == ManualOpener::Result::InProgram) {
        showStatusText(StatusLine::Notice, QStringLiteral("使用説明書をプログラムの中で表示しました"));
        return;
    }
    showStatusText(StatusLine::Warning, QStringLiteral("ヘルプファイルがありません（HELP/OWLWATCH.PDF）"));
}

void MainWindow::openSupportPage()
{
    ProfileFile support(ProgramFolder::resolveCase(m_folder.supportFile()));
    support.load();
    QString address =
        QString::fromStdString(support.readString("OWLWATCHMAIN", "HPURL", "")).left(255).trimmed();
    if (address.size() < 5) {
        // The program's own support is its manual, which ships with every copy.
        if (AppDialogs::runNoSupportDialog(this) == 1)
            openHelp();
        return;
    }
    // The address comes from a file anyone may edit: only a web address is handed on, never a
    // local file or a program.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        showStatusText(StatusLine::Warning, QStringLiteral("サポートHPのアドレスが正しくありません"));
        return;
    }
    QDesktopServices::openUrl(url);
    showMinimized();
}

void MainWindow::buildReportCommands(QMenu& file)
{
    // The record on show: none during a run, before the first one and after one declared invalid.
    auto source = [this]() -> std::optional<ReportCommands::Source> {
        if (m_stim || !m_record || m_state.HasResult == 0 || m_record->Conditions.TotalTaskTime <= 0)
            return std::nullopt;
        ReportCommands::Source s;
        s.record = m_record.get();
        s.filePath = m_shownFile;
        // A run of this program is saved masked; an opened file shows its names only when it holds them.
        s.showIdentity = m_shownFromFile && !m_record->SubjectBlock.ID.empty();
        s.graphs.AccuracyKind = m_correct->data().AccuracyKind;
        s.graphs.ResponseKind = m_response->data().ResponseKind;
        s.normsPath = m_state.normsFilePath();
        return s;
    };
    m_reports = new ReportCommands(this, source,
                                   [this](int kind, const QString& text) { showStatusText(kind, text); });
    m_reports->addTo(file);
}

void MainWindow::aboutBox()
{
    if (m_keys.MeasType == 0 || m_keys.MeasType == 1)
        AppDialogs::runAboutBox(this, m_keys.MeasType);
}

} // namespace owl
