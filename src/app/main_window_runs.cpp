// The main window's commands: starting and ending runs, help, the support page.
#include "app/accelerator_filter.h"
#include "app/app_dialogs.h"
#include "app/main_window.h"
#include "app/status_line.h"
#include "results/save_result.h"
#include "results/session_record.h"
#include "results/session_record_ops.h"
#include "results/statistics.h"
#include "session/scheduler.h"
#include "session/sequence_builder.h"
#include "settings/profile_file.h"
#include "stimulus/sound_player.h"
#include "stimulus/stimulus_window.h"
#include "stimulus/timing_audit.h"
#include "wintools/diagnostics.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QScreen>
#include <QUrl>

#include <ctime>

namespace owl {

namespace {
// The maker's support page, opened when the support settings name none.
} // namespace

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

void MainWindow::command(Command c, std::uint64_t eventTimestamp)
{
    switch (c) {
    case Command::SplashShown:
        if (m_splash)
            AppDialogs::centerOver(*m_splash, *this);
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

void MainWindow::startTest()
{
    if (m_stim)
        return; // one run at a time
    const int answer = AppDialogs::runSubjectDialog(this, m_state);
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
    m_record = createSessionRecord(m_state.Conditions, m_state.Subject, start);
    m_context.Record = m_record.get();
    m_state.HasResult = 0;
    m_state.AutoSave = 1;

    StimulusSetup setup;
    setup.Conditions = m_state.Conditions;
    setup.PracticeRun = m_practiceRun;
    setup.KanaMode = m_state.KanaMode != 0;
    setup.Seed = sequenceSeed(static_cast<std::int64_t>(now));
    setup.Sources = m_sources;
    QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    setup.Screen = shown->geometry();
    setup.Audit = Diagnostics::enabled();

    m_stim = new StimulusWindow(setup, m_record.get(), *m_sound, m_clock);
    connect(m_stim.data(), &StimulusWindow::ended, this, &MainWindow::onRunEnded);
    connect(m_stim.data(), &StimulusWindow::unsynchronised, this, [this](const QString& reason) {
        showStatusText(StatusLine::Warning,
                       QStringLiteral("unsynchronised: 図形は画面の更新に同期せずに提示されます（%1）").arg(reason));
    });
    m_stim->showFullScreen();
    m_stim->raise();
    m_stim->activateWindow();
    m_stim->setFocus();
    m_instructionTimer.start();
}

void MainWindow::endRunCommand()
{
    const int phase = sessionPhase();
    if (phase == 1 || phase == 2)
        m_stim->endByKey();
}

void MainWindow::onRunEnded(EndReason)
{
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
    const RunState& s = stim->scheduler().state();
    m_state.HasResult = s.HasResult;
    if (m_state.AutoSave != 0 && m_state.HasResult != 0) {
        if (m_practiceRun) {
            releaseRecord();
        } else {
            const SaveResultReport report = saveResult(m_state, m_record.get(), s.Elapsed);
            if (!report.statusText.empty())
                showStatusText(report.statusKind, QString::fromStdString(report.statusText));
            if (report.outcome == SaveOutcome::Written && Diagnostics::enabled()) {
                stim->finishAudit();
                QString error;
                const QString auditPath = TimingAudit::pathFor(QString::fromStdString(report.path));
                if (!stim->audit().write(auditPath, &error))
                    showStatusText(StatusLine::Warning,
                                   QStringLiteral("タイミング記録を保存できません: %1").arg(error));
            }
        }
    }
    m_state.PracticeRun = 0;
    stim->hide();
    stim->deleteLater();
}

void MainWindow::runEndedCommand()
{
    activateWindow();
    setFocus();
    if (!m_practiceRun && m_record)
        computeStatistics(*m_record);
    m_practiceRun = false;
    m_state.PracticeRun = 0;
    // After the close, which may have declared the run invalid, so the displays show what was kept.
    refreshResults();
}

void MainWindow::openHelp()
{
    const std::string document = m_folder.helpDocument();
    if (document.size() >= 4) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(document)));
        return;
    }
    const QString helpFile = QString::fromStdString(ProgramFolder::resolveCase(m_folder.helpFile()));
    if (QFileInfo(helpFile).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile)))
        return;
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

void MainWindow::aboutBox()
{
    if (m_keys.MeasType == 0 || m_keys.MeasType == 1)
        AppDialogs::runAboutBox(this, m_keys.MeasType);
}

} // namespace owl
