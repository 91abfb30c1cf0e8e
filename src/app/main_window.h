#pragma once

#include "app/command.h"
#include "app/manual_opener.h"
#include "app/run_keeper.h"
#include "app/stimulus_images.h"
#include "results/run_timing_check.h"
#include "session/event_sink.h"
#include "session/system_clock.h"
#include "settings/app_state.h"
#include "settings/program_folder.h"
#include "settings/settings_store.h"
#include "stimulus/stimulus_canvas.h"
#include "stimulus/stimulus_window.h"
#include "views/view_context.h"

#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace owl {

class AcceleratorFilter;
class RunGuard;
enum class WindowLoss;
class GraphView;
class KeepAwake;
class ManualBrowser;
class ReportCommands;
class ResultFileCommands;
class ResultPanel;
class SoundPlayer;
class StatusLine;
class StimulusWindow;
class TextButton;
struct SessionRecord;

// The main window: owns the program's state and the last run's record, lays out the result
// displays, the start buttons and the status line, and turns menu items, keys and buttons into
// commands. Each command and screen lives in its own unit; this class is the wiring.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The outer rectangle, frame included, of a window with no stored placement, on the screen it is
    // on (MainLayout::firstOuter).
    QRect firstOuter() const;

    MainWindow(const ProgramFolder& folder, const StartupKeys& keys, QWidget* parent = nullptr);
    ~MainWindow() override;

    void command(Command command, std::uint64_t eventTimestamp = 0);
    // Posted: runs after the current handler returns, in posting order.
    void postCommand(Command command);
    void showStatusText(int kind, const QString& text);
    // A problem met while starting, before the event loop runs: shown with those of loading the
    // settings, on the status line and in their box, so a later one does not hide it.
    void addLoadProblem(const QString& text);
    // A later start of the program asks this copy to come forward. During a run the stimulus window
    // stays on top; the examiner is told after the run.
    void comeForward();

    // Shows a finished run's record (statistics computed) in the panel, the minute table and both
    // graphs, as the end of a run does, with `sourceFile` (when given) in the window title. Refused,
    // returning false, while a run exists.
    bool showRecord(std::unique_ptr<SessionRecord> record, const QString& sourceFile);
    // The result file of the record shown: opened, or written at the end of the run; empty otherwise.
    const QString& shownFile() const { return m_shownFile; }
    ResultFileCommands* resultFiles() const { return m_resultFiles; }
    // "自由条件の設定", while no run exists.
    void editFreeCondition();
    // SIGTERM, SIGHUP or SIGINT: a run in progress ends as Esc ends it, then the program quits as
    // it always does. No question is put, as no one may be there to answer it.
    void quitBySignal(int signalNumber);

    AppState& state() { return m_state; }
    SessionRecord* record() const { return m_record.get(); }
    StimulusWindow* stimulusWindow() const { return m_stim; }
    // The timing summary of the run on show, as read and checked; null before a file is shown.
    const TimingSummaryCheck* shownTiming() const { return m_shownTiming ? &*m_shownTiming : nullptr; }
    StatusLine* statusLine() const { return m_status; }
    GraphView* correctGraph() const { return m_correct; }
    GraphView* responseGraph() const { return m_response; }
    ResultPanel* resultPanel() const { return m_panel; }
    ReportCommands* reportCommands() const { return m_reports; }
    TextButton* practiceButton() const { return m_practice; }
    TextButton* testButton() const { return m_test; }
    QWidget* splashBox() const { return m_splash; }
    // The manual shown inside the program, while it is open.
    ManualBrowser* manualBrowser() const { return m_manual.browser(); }
    // 0 no run, 1 waiting for the start, 2 running.
    int sessionPhase() const;
    // The result file of the result shown, empty when there is none.
    std::string currentResultPath() const { return m_shownFile.toStdString(); }

    // The captions of the two start buttons for Language and KanaMode.
    static void buttonCaptions(int language, bool kana, QString* practice, QString* test);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void buildChildren();
    void loadImages();
    void layoutChildren();
    void placeWithFrame();
    void setButtonCaptions();
    void refreshResults();
    void setShownFile(const QString& path);
    void everySecond(); // timer 800
    void splashDone();  // timer 802
    // True when a notice was opened (it holds the keyboard).
    bool reportLoadProblems();
    QString loadProblemsSummary() const; // one line for the status line
    void startTest();
    void startPractice();
    bool imagesReadyForRun(); // tells the examiner when a figure the task draws is missing
    void openRun();
    void releaseRecord();
    void endRunCommand();
    void onRunEnded(EndReason reason);
    void closeRun();
    void runEndedCommand(); // command 1001
    bool allowedDuringRun(Command command) const;
    void onWindowLost(WindowLoss why);
    // A timing summary that could not be written beside the result file is joined to the status text.
    void reportRunTimingError(const std::string& error, int* statusKind, QString* statusText);
    void reportRunInterruptions(QString* statusText);
    void openHelp();
    void openSupportPage();
    void aboutBox();
    void buildReportCommands(QMenu& file);
    void shutDown();
    // Writes the settings and subject files as the state now is (a file that would not change is left).
    void keepSettings();
    void reportExitSaveFailures();

    const ProgramFolder m_folder;
    const StartupKeys m_keys;
    AppState m_state;
    ViewContext m_context;
    std::unique_ptr<SessionRecord> m_record;
    StimulusImages m_images;
    SystemClock m_clock;
    SoundPlayer* m_sound = nullptr;
    KeepAwake* m_keepAwake = nullptr;
    AcceleratorFilter* m_accelerators = nullptr;
    ResultFileCommands* m_resultFiles = nullptr;
    QString m_shownFile;
    std::optional<TimingSummaryCheck> m_shownTiming; // the timing summary beside the shown file, checked
    StatusLine* m_status = nullptr;
    GraphView* m_correct = nullptr;
    GraphView* m_response = nullptr;
    ResultPanel* m_panel = nullptr;
    ReportCommands* m_reports = nullptr;
    bool m_shownFromFile = false; // the record on show was opened from a file, not run here
    TextButton* m_practice = nullptr;
    TextButton* m_test = nullptr;
    QPointer<QWidget> m_splash;
    QPointer<StimulusWindow> m_stim;
    QPointer<RunGuard> m_guard;
    std::optional<WindowLoss> m_windowLoss; // why the stimulus window was lost during the run
    bool m_comeForwardAsked = false;        // a later start asked during the run
    bool m_siteDialogPending = false;
    QStringList m_loadProblems; // what loading the settings met, shown once the window is up
    QTimer m_clockTimer;        // 800
    QTimer m_instructionTimer;  // 801
    QTimer m_splashTimer;       // 802
    int m_screenHeight = 0;
    bool m_shutDown = false;
    bool m_practiceRun = false;
    bool m_quitBySignal = false;
    RunKeeper m_keeper;
    std::vector<std::string> m_exitSaveFailures;
    ManualOpener m_manual{this};
    bool m_placementRestored = false;
    bool m_framePending = true;                // the window manager's frame is not known yet
    EndReason m_endReason = EndReason::EndKey; // of the run that ended last
};

} // namespace owl
