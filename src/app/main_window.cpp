/*
 * Runs the main window from start to exit: it loads the settings, builds the menu, graphs, panel
 * and buttons, and sends their input through command(). The graphs and the panel get the shown
 * result through m_context, which points at m_state, m_record and m_shownTiming, so those pointers
 * must be renewed whenever the data behind them changes. Problems met while loading collect in
 * m_loadProblems until the splash and the test-site dialog are over. Closing ends a run first,
 * then shutDown saves the settings once, and only after that may a box report what could not be
 * saved.
 */
#include "app/main_window.h"

#include "app/accelerator_filter.h"
#include "app/app_dialogs.h"
#include "app/keep_awake.h"
#include "app/main_layout.h"
#include "app/result_file_commands.h"
#include "app/status_line.h"
#include "dialogs/program_emblem.h"
#include "results/run_timing_check.h"
#include "results/run_timing_summary.h"
#include "session/session_record.h"
#include "stimulus/sound_player.h"
#include "stimulus/stimulus_window.h"
#include "views/graph_view.h"
#include "views/result_panel.h"
#include "wintools/diagnostics.h"
#include "wintools/modal_runner.h"
#include "wintools/system_beep.h"
#include "wintools/text_button.h"
#include "wintools/tool_fonts.h"
#include "wintools/window_placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <ctime>

namespace owl {

namespace {

const QString kTitle = QStringLiteral("みみずく（検査専用フリープログラム）");

} // namespace

MainWindow::MainWindow(const ProgramFolder& folder, const StartupKeys& keys, QWidget* parent)
    : QMainWindow(parent), m_folder(folder), m_keys(keys)
{
    setObjectName(QStringLiteral("OWLWATCHMAIN"));
    setWindowTitle(kTitle);
    // Icon 101, the owl, for this window and every box the program opens.
    setWindowIcon(ProgramEmblem::windowIcon(ProgramEmblem::kOwl));
    QApplication::setWindowIcon(windowIcon());
    // The first-start placement. The restore further down may replace it, and placeWithFrame
    // corrects whichever of the two applied once the frame is known.
    WindowPlacement::placeOuter(*this, firstOuter());

    if (keys.Debug != 0)
        Diagnostics::start();
    // Done before loadSettings reads the same file. A failed write is kept here and reported with
    // the load's own messages at the end.
    const RefCountResult counted = bumpRefCount(folder.settingsFile());

    // With any other MeasType m_splash stays null, and the end of the constructor queues the
    // report of load problems itself.
    if (keys.MeasType == 0 || keys.MeasType == 1)
        m_splash = AppDialogs::createSplashBox(this, keys.MeasType);

    m_screenHeight = screen() ? screen()->geometry().height() : 768;

    // The folder and both paths go in before loadSettings, which is given nothing but m_state to
    // work from.
    m_state.setProgramFolder(folder.root());
    m_state.SettingsPath = folder.settingsFile();
    m_state.SubjectPath = folder.subjectFile();
    const SettingsLoadResult loaded = loadSettings(m_state);
    // Set after loading, so the startup keys win over whatever the load left in these two fields.
    m_state.Language = keys.Language;
    m_state.Debug = keys.Debug;
    m_context.State = &m_state;

    m_sound = new SoundPlayer(QString::fromStdString(m_state.SoundFolder), this);
    // The handler is global and could be called when the player is already gone: the guarded
    // pointer then falls back to Qt's own beep. shutDown takes the handler away again.
    SystemBeep::setHandler([sound = QPointer<SoundPlayer>(m_sound)] {
        if (sound)
            sound->beep();
        else
            QApplication::beep();
    });
    m_keepAwake = new KeepAwake(this);

    buildMenu();
    buildChildren();
    loadImages();

    m_clockTimer.setInterval(1000);
    connect(&m_clockTimer, &QTimer::timeout, this, &MainWindow::everySecond);
    m_clockTimer.start();
    m_instructionTimer.setSingleShot(true);
    m_instructionTimer.setInterval(1000);
    // The stimulus window may have closed during the second's wait, hence the check. The call is
    // queued, so it runs from the event loop after this handler has returned, and Qt drops it if
    // the window is deleted before then.
    connect(&m_instructionTimer, &QTimer::timeout, this, [this] {
        m_instructionTimer.stop();
        if (m_stim)
            QMetaObject::invokeMethod(m_stim.data(), &StimulusWindow::showInstructionScreen,
                                      Qt::QueuedConnection);
    });
    m_splashTimer.setSingleShot(true);
    m_splashTimer.setInterval(2500);
    connect(&m_splashTimer, &QTimer::timeout, this, &MainWindow::splashDone);

    // The result is remembered because placeWithFrame treats a restored placement differently from
    // a first one.
    m_placementRestored = WindowPlacement::restore(*this, m_state.SettingsPath);

    m_accelerators = new AcceleratorFilter([this](Command c, std::uint64_t ts) { command(c, ts); }, this);
    // Installed on the application, so it sees keys whichever widget has the focus. It calls back
    // into this window, so shutDown removes it.
    qApp->installEventFilter(m_accelerators);

    for (const std::string& message : loaded.messages)
        m_loadProblems << QString::fromStdString(message);
    if (!counted.write.ok && loaded.settingsFound) // a file that cannot be read is reported above
        m_loadProblems << QStringLiteral("設定ファイルを保存できません: %1 (%2)")
                              .arg(QString::fromStdString(japaneseErrorText(counted.write.error)),
                                   QString::fromStdString(folder.settingsFile()));
    // The status line says it at once; the box that lists every problem waits for the splash and the
    // test-site dialog, so it never opens under them.
    if (!m_loadProblems.isEmpty())
        showStatusText(StatusLine::Warning, loadProblemsSummary());
    // With a splash the load problems wait for splashDone. Without one the report is queued, so
    // its box opens from the event loop and not inside the constructor.
    if (m_splash)
        postCommand(Command::SplashShown);
    else
        QMetaObject::invokeMethod(this, &MainWindow::reportLoadProblems, Qt::QueuedConnection);
    setFocus();
}

MainWindow::~MainWindow()
{
    // Covers a window destroyed without being closed; after a close this call does nothing.
    shutDown();
}

void MainWindow::buildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->addAction(QStringLiteral("練習の開始(&P)"), this, [this] { command(Command::StartPractice); });
    file->addSeparator();
    file->addAction(QStringLiteral("検査の開始(&S)"), this, [this] { command(Command::StartTest); });
    file->addSeparator();
    m_resultFiles = new ResultFileCommands(*this);
    m_resultFiles->addTo(*file);
    file->addSeparator();
    buildReportCommands(*file);
    file->addSeparator();
    file->addAction(QStringLiteral("自由条件の設定(&E)..."), this, &MainWindow::editFreeCondition)
        ->setObjectName(QStringLiteral("freeCondition"));
    QAction* compare = file->addAction(QStringLiteral("前回との比較(&L)..."), this,
                                       [this] { command(Command::CompareRuns); });
    compare->setObjectName(QStringLiteral("compareRuns"));
    QAction* norms = file->addAction(QStringLiteral("参照群での位置(&N)..."), this,
                                     [this] { command(Command::ReferenceGroup); });
    norms->setObjectName(QStringLiteral("referenceGroup"));
    // Looked up each time the menu opens, so setShownFile need not know these two actions. Both
    // stay grey while the shown result has no file.
    connect(file, &QMenu::aboutToShow, this, [this, compare, norms] {
        compare->setEnabled(!m_shownFile.isEmpty());
        norms->setEnabled(!m_shownFile.isEmpty());
    });
    file->addSeparator();
    file->addAction(QStringLiteral("ﾌﾟﾛｸﾞﾗﾑ終了(&X)"), this, [this] { command(Command::Exit); });
    QMenu* help = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    help->addAction(QStringLiteral("ﾍﾙﾌﾟを表示(&H)"), this, [this] { command(Command::Help); });
    help->addSeparator();
    help->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)..."), this, [this] { command(Command::About); });
}

void MainWindow::buildChildren()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    m_status = new StatusLine(client);
    m_status->resize(client->width(), m_status->sizeHint().height());

    m_correct = new GraphView(client);
    m_response = new GraphView(client);
    // The id is used three times: as the object name, as the number given to setNotify, and to
    // choose the family, 0 for 1101 and 1 for 1102.
    const std::pair<GraphView*, int> graphs[] = {{m_correct, 1101}, {m_response, 1102}};
    for (const auto& [graph, id] : graphs) {
        graph->setObjectName(QString::number(id));
        graph->setGraphFont(ToolFonts::font(ToolFonts::kFontSmall));
        graph->setNotify(this, id);
        graph->attachState(&m_context);
        graph->setOption(GraphView::kOptionFamily, id == 1101 ? 0 : 1);
        graph->setOption(GraphView::kOptionAccepted, 0);
    }
    // A scale the settings file asks for is kept; the default asks for none, so the graph takes its
    // scale from each run's own reaction times.
    m_response->setOption(GraphView::kOptionResponseScale, static_cast<int>(m_state.Conditions.RespMaxScale));
    m_response->setScaleFromRun(GraphView::asksForNoScale(m_state.Conditions.RespMaxScale));

    m_panel = new ResultPanel(&m_context, ResultPanel::templateForScreenHeight(m_screenHeight), client);
    m_panel->setObjectName(QStringLiteral("1100"));

    // These ids are the values of Command::PracticeButton and Command::TestButton, which is what
    // lets the handler below cast a control id straight to a Command.
    const std::pair<TextButton**, int> buttons[] = {{&m_practice, 1106}, {&m_test, 1105}};
    for (const auto& [slot, id] : buttons) {
        auto* button = new TextButton(QString(), client);
        button->setObjectName(QString::number(id));
        button->setControlId(id);
        button->setFont(ToolFonts::font(ToolFonts::kFontLarge));
        button->setColour(0, QColor(160, 200, 240));
        button->setColour(1, QColor(255, 255, 0));
        connect(button, &TextButton::commandIssued, this,
                [this](int controlId) { command(static_cast<Command>(controlId)); });
        *slot = button;
    }
    QString practice, test;
    // The first captions are never the kana ones; splashDone sets those through setButtonCaptions
    // once the test-site dialog has closed.
    buttonCaptions(m_keys.Language, false, &practice, &test);
    m_practice->setText(practice);
    m_test->setText(test);
}

void MainWindow::loadImages()
{
    m_images.load(m_state.BmpPath);
    // Asks only about the task type in force, so trouble with images for other tasks is not
    // reported here.
    const QString problem = m_images.problemFor(m_state.Conditions.TaskType);
    if (!problem.isEmpty())
        showStatusText(StatusLine::Warning, problem);
}

// A language other than 0 or 1 leaves both strings untouched, so the caller's own values stand.
// The kana flag matters for language 1 only.
void MainWindow::buttonCaptions(int language, bool kana, QString* practice, QString* test)
{
    if (language == 0) {
        *practice = QStringLiteral("Practice..");
        *test = QStringLiteral("Test..");
    } else if (language == 1) {
        *practice = kana ? QStringLiteral("れんしゅう") : QStringLiteral("練習..");
        *test = kana ? QStringLiteral("はじめる！") : QStringLiteral("検査開始..");
    }
}

void MainWindow::setButtonCaptions()
{
    // Only language 1 has a second set of captions; for the others those set by buildChildren
    // stay.
    if (m_keys.Language != 1)
        return;
    QString practice, test;
    buttonCaptions(1, m_state.KanaMode != 0, &practice, &test);
    m_practice->setText(practice);
    m_test->setText(test);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    placeWithFrame();
    // A frame that leaves the client where it was sends no move: the placement is looked at again.
    QTimer::singleShot(500, this, [this] { placeWithFrame(); });
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        placeWithFrame();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    placeWithFrame();
}

// Called from show, move and activation events and from a 500 ms timer, because there is no
// telling which comes first after the frame appears. The first call that finds frameGeometry()
// different from geometry() does the work, and the later ones do nothing.
void MainWindow::placeWithFrame()
{
    // A window manager's frame is known only once the window is up: the placement is made again with
    // it, so the outer size is the default one and nothing lies off the screen.
    if (m_framePending && isVisible() && frameGeometry() != geometry()) {
        // Cleared before the window is moved: the move raises moveEvent, which calls this method
        // again.
        m_framePending = false;
        if (m_placementRestored)
            WindowPlacement::fitToScreen(*this);
        else
            WindowPlacement::placeOuter(*this, firstOuter());
        // The splash was centred on the old position, so it follows the window.
        if (m_splash && m_splash->isVisible()) {
            AppDialogs::centerOver(*m_splash, *this);
            m_splash->raise();
        }
    }
}

// On an available area of 1920 x 1080 the height becomes 85 percent, 918, and the width 918 * 1022
// / 766 = 1224, placed at 348, 81. With no screen at all the classic size at the origin is used.
QRect MainWindow::firstOuter() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return MainLayout::firstOuter(s ? s->availableGeometry()
                                    : QRect(QPoint(0, 0), MainLayout::kClassicOuter));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutChildren();
}

void MainWindow::layoutChildren()
{
    QWidget* client = centralWidget();
    // There is nothing to lay out until buildChildren has made the central widget and the status
    // line.
    if (!client || !m_status)
        return;
    const int statusHeight = m_status->sizeHint().height();
    const int buttonRow = 3 * ToolFonts::charHeight(ToolFonts::kFontLarge);
    // The panel's own width goes in and comes back unchanged; only its place and height are
    // computed. For a client 1000 wide and a panel of 300, the panel starts at 698 and the graphs
    // are 695 wide. Without a panel, -1 gives the graphs the full width less 2.
    const MainLayout l = MainLayout::compute(client->width(), client->height(), statusHeight, buttonRow,
                                             m_panel ? m_panel->width() : -1);
    m_status->setGeometry(l.statusBar);
    if (m_panel)
        m_panel->setGeometry(l.panel);
    m_correct->setGeometry(l.correctGraph);
    m_response->setGeometry(l.responseGraph);
    m_practice->setGeometry(l.practiceButton);
    m_test->setGeometry(l.testButton);
}

void MainWindow::showStatusText(int kind, const QString& text)
{
    if (m_status)
        m_status->showText(kind, text);
}

void MainWindow::refreshResults()
{
    if (m_panel)
        m_panel->refresh();
    m_correct->refresh(GraphView::kRefreshLayout);
    m_response->refresh(GraphView::kRefreshLayout);
}

bool MainWindow::showRecord(std::unique_ptr<SessionRecord> record, const QString& sourceFile)
{
    // Refused while a run has its stimulus window. The record was passed by value, so it is freed
    // on this return.
    if (m_stim)
        return false;
    // The order matters: the old record is let go, the new one is put into m_record and m_context,
    // then setShownFile checks the timing against m_record, and the views are refreshed last, when
    // everything they read is in place.
    releaseRecord();
    m_record = std::move(record);
    m_context.Record = m_record.get();
    m_state.HasResult = m_record ? 1 : 0;
    setShownFile(sourceFile);
    m_shownFromFile = true;
    refreshResults();
    return true;
}

void MainWindow::setShownFile(const QString& path)
{
    m_shownFile = path;
    m_shownTiming.reset();
    if (!path.isEmpty() && m_record)
        m_shownTiming = checkTimingSummaryFor(path.toStdString(), *m_record);
    // Points into m_shownTiming, so it is set again with every change of file; null means there is
    // no timing check to show.
    m_context.Timing = m_shownTiming ? &*m_shownTiming : nullptr;
    setWindowTitle(path.isEmpty() ? kTitle : QFileInfo(path).fileName() + QStringLiteral(" - ") + kTitle);
}

void MainWindow::everySecond()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    showStatusText(StatusLine::Clock,
                   QString::asprintf("%02i:%02i:%02i", local.tm_hour, local.tm_min, local.tm_sec));
    m_keepAwake->poke();
    // The run is supervised from this clock, once a second and only in phase 2.
    if (m_stim && sessionPhase() == 2)
        m_stim->supervise();
}

void MainWindow::splashDone()
{
    m_splashTimer.stop();
    if (m_splash) {
        m_splash->close();
        m_splash->deleteLater();
    }
    // A run started before the splash was over: the test-site dialog waits until it has ended.
    if (m_stim) {
        // Everything below waits with the dialog, the report of load problems included.
        m_siteDialogPending = true;
        return;
    }
    AppDialogs::runTestSiteDialog(this, m_state);
    // Saved at once, as the dialog may have changed the state. The captions follow the dialog too,
    // because they depend on KanaMode.
    keepSettings();
    setButtonCaptions();
    update();
    // A notice of what loading met takes the keyboard itself.
    if (reportLoadProblems())
        return;
    activateWindow();
    setFocus();
}

void MainWindow::addLoadProblem(const QString& text)
{
    m_loadProblems << text;
    showStatusText(StatusLine::Warning, loadProblemsSummary());
}

QString MainWindow::loadProblemsSummary() const
{
    // One problem is shown as it stands. Two, A and B, give the count 2 followed by "A / B".
    return m_loadProblems.size() == 1 ? m_loadProblems.front()
                                      : QStringLiteral("設定の読み込みで %1 件の問題がありました: %2")
                                            .arg(m_loadProblems.size())
                                            .arg(m_loadProblems.join(QStringLiteral(" / ")));
}

bool MainWindow::reportLoadProblems()
{
    // Every problem at once: one status line would show only the last of them.
    if (m_loadProblems.isEmpty())
        return false;
    // Again: a later message may have taken the status line since.
    showStatusText(StatusLine::Warning, loadProblemsSummary());
    // Copied and cleared before the notice opens, so a second call finds nothing and returns false
    // instead of showing the same list again.
    const QStringList problems = m_loadProblems;
    m_loadProblems.clear();
    AppDialogs::showNotice(
        this, QStringLiteral("設定ファイルと被験者ファイルを読み込んで、次のことがありました。\n\n・") +
                  problems.join(QStringLiteral("\n・")));
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The close box (or the window manager) during a run does nothing: the run is ended with Esc.
    // The program's own close, as at a signal, still ends the run first.
    if (m_stim && event->spontaneous()) {
        event->ignore();
        return;
    }
    // A run in progress ends first, so its record is kept or released as at any other end.
    if (m_stim) {
        m_stim->endByKey();
        closeRun();
    }
    // This fills m_exitSaveFailures, so it comes before the report below. At a signal the box is
    // left out, since it would hold up the exit until somebody answered it.
    shutDown();
    event->accept();
    if (!m_quitBySignal)
        reportExitSaveFailures();
    QApplication::quit();
}

void MainWindow::quitBySignal(int signalNumber)
{
    // A second signal during the shutdown changes nothing.
    if (m_quitBySignal)
        return;
    std::fprintf(stderr, "owlwatch: signal %d, ending\n", signalNumber);
    // Set before close(), because closeEvent reads it to decide whether the box may open.
    m_quitBySignal = true;
    m_keeper.setQuitting();
    // A close() made by the program is not spontaneous, so closeEvent ends a run in progress
    // instead of ignoring the event.
    close();
}

void MainWindow::reportExitSaveFailures()
{
    if (m_exitSaveFailures.empty())
        return;
    QStringList lines;
    for (const std::string& message : m_exitSaveFailures)
        lines << QString::fromStdString(message);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("設定を保存できません"),
                    QStringLiteral("終了時に次のファイルを保存できませんでした。今回の変更は次の起動に"
                                   "引き継がれません。\n\n") +
                        lines.join(QLatin1Char('\n')),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("exitSaveFailures"));
    ModalRunner::runDialogBox(box);
}

void MainWindow::keepSettings()
{
    // Written as they change, not only at exit, so a kill or a crash keeps what the examiner set.
    const SettingsSaveResult saved = saveSettings(m_state);
    // A save that succeeded can still bring messages; those are shown as notices, and as warnings
    // only when it failed.
    for (const std::string& message : saved.messages)
        showStatusText(saved.ok() ? StatusLine::Notice : StatusLine::Warning,
                       QString::fromStdString(message));
}

void MainWindow::shutDown()
{
    // Reached from closeEvent and again from the destructor; the flag lets only the first call
    // save.
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_clockTimer.stop();
    if (m_accelerators)
        qApp->removeEventFilter(m_accelerators);
    // Must come before the save. A scale the graph took from a run is not stored: the default goes
    // in its place, so the next start again takes the scale from each run. A scale that was asked
    // for is stored as it is.
    if (m_response)
        m_state.Conditions.RespMaxScale =
            m_response->scaleFromRun()
                ? static_cast<std::uint32_t>(GraphView::kSettingsDefaultScale)
                : static_cast<std::uint32_t>(m_response->option(GraphView::kOptionResponseScale));
    const SettingsSaveResult saved = saveSettings(m_state);
    if (!saved.ok()) {
        for (const std::string& message : saved.messages)
            qWarning("%s", message.c_str());
        // Kept for reportExitSaveFailures and not shown here, because this method also runs from
        // the destructor, where no box should open.
        m_exitSaveFailures = saved.messages;
    }
    WindowPlacement::save(*this, m_state.SettingsPath);
    m_images.clear();
    // The handler refers to this window's sound player, so it must not stay behind after the
    // window.
    SystemBeep::setHandler({});
}

} // namespace owl
