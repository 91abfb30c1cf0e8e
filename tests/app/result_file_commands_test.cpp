/*
 * Opens saved result files in the main window by the file menu, by a direct call and from the
 * recent list, and checks what is shown, what is refused and how the mask folder is opened. Each
 * test works in a temporary program folder, where save() puts a simulated record, and drives a
 * real MainWindow whose dialogs are answered by actions queued beforehand. The state of a window
 * is taken by shown() as pictures and panel texts, so that two windows can be compared after one
 * of them is gone. Folder opening is caught by a URL handler or by a script put in place of
 * xdg-open through PATH.
 */
#include "app/main_window.h"
#include "app/result_file_commands.h"
#include "app/status_line.h"
#include "results/result_open.h"
#include "results/save_result.h"
#include "results/statistics.h"
#include "session/run_simulation.h"
#include "session/scripted_responder.h"
#include "session/session_record_ops.h"
#include "settings/profile_file.h"
#include "support/figure_files.h"
#include "views/graph_view.h"
#include "views/result_panel.h"
#include "wintools/modal_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

namespace owl {
namespace {

// QDesktopServices calls its handler by slot name through the meta-object, hence Q_OBJECT and a
// real slot. As the class lives in a .cpp file, the .moc include at the end of the file brings in
// its meta-object code.
class FolderCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// A simulated 5-minute run of a reversed figure task, with its statistics, as the end of a run
// leaves it in the main window.
std::unique_ptr<SessionRecord> simulatedRecord()
{
    TaskConditions c;
    c.CondType = 0;
    c.PositionNum = 3;
    c.TargetAppear = 500;
    c.TargetInterval = 1000;
    c.TargetRandom = 50;
    c.TargetRate = 30;
    c.TotalTaskTime = 300;
    c.ReverseTarget = 1;
    c.ReverseWaitTime = 5;
    c.ShowRespMean = 1;
    SubjectInfo subject;
    subject.ID = "SIM-1";
    subject.AgeYear = 9;
    subject.AgeMonth = 4;
    subject.Sex = "F";
    // A fixed start stamp here and a fixed seed below give each call the same inputs.
    auto record = createSessionRecord(c, subject, StartStamp{2026, 3, 4, 10, 20, 30});
    SimulationOptions options;
    // The simulation gets the same conditions the record was created with; the two must agree, or
    // the log would not fit the record's own description of the task.
    options.Setup.Conditions = c;
    options.Setup.Seed = 11;
    ScriptedResponder responder(ResponderProfile{});
    simulateRun(options, record.get(), responder);
    // Comes after simulateRun(), since the statistics are taken from the responses it has logged.
    computeStatistics(*record);
    return record;
}

QImage picture(QWidget* widget)
{
    // One fixed format without alpha, so that == on two pictures compares just the visible pixels.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Holds values and no pointers into the window, so a snapshot stays good after its window is
// destroyed.
struct Shown {
    QImage correct, response, panel;
    std::map<int, QString> fields;
};

// The ids that shown() reads. The first test looks each of its expected ids up with at(), which
// throws for an id not listed here.
const int kPanelFields[] = {ResultPanel::kTitle,     ResultPanel::kTaskName,    ResultPanel::kRange,
                            ResultPanel::kCondition, ResultPanel::kCorrectRate, ResultPanel::kCorrectRateSd,
                            ResultPanel::kRtMean,    ResultPanel::kRtSd,        ResultPanel::kCv,
                            ResultPanel::kOeRate,    ResultPanel::kCeRate,      ResultPanel::kTotalError};

Shown shown(MainWindow& window)
{
    // Lets pending layout and paint events through first, so the pictures show the finished state.
    QCoreApplication::processEvents();
    Shown s{
        picture(window.correctGraph()), picture(window.responseGraph()), picture(window.resultPanel()), {}};
    for (int id : kPanelFields)
        s.fields[id] = window.resultPanel()->fieldText(id);
    return s;
}

// Windows opened one after another in a test share the same folder, so settings written by one are
// found by the next.
struct ResultFileFixture : ::testing::Test {
    void SetUp() override
    {
        QDir().mkpath(path("COND"));
        writeText("COND/OWLSTEST.INI",
                  "[INITIAL]\r\nMeasType=2\r\n[OWLSINFO]\r\nCondType=0\r\nShowRespMean=1\r\n");
        writeText("COND/PATIENT.INF", "[BASE]\r\nID=T-1\r\n");
        test::writeRunFigures(dir.path());
        // The handler is process-wide and points at a member of this fixture, so TearDown() has to
        // take it away before the member dies.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &folders, "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // An action left over, for instance after an assertion ended the test early, would
        // otherwise answer a dialog of the next test.
        ModalRunner::clearTestActions();
    }
    QString path(const char* relative) const { return dir.filePath(QString::fromLatin1(relative)); }
    void writeText(const char* relative, const QByteArray& bytes)
    {
        QFile file(path(relative));
        // ASSERT leaves only this helper, not the calling test; the file is closed by its
        // destructor on return.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::unique_ptr<MainWindow> open()
    {
        auto window =
            std::make_unique<MainWindow>(ProgramFolder(dir.path().toStdString()), StartupKeys{1, 0, 2});
        window->show();
        // One size for every window, whatever placement the previous one left in the settings file.
        window->resize(1100, 800);
        // Lets the new size reach the layouts before anything is measured or grabbed.
        QCoreApplication::processEvents();
        return window;
    }
    // Saves the record into the mask folder as the end of a run does; returns the file.
    QString save(const SessionRecord& record)
    {
        // saveResult() takes a pointer it may write through; the copy keeps the caller's record as
        // it was.
        SessionRecord copy = record;
        bool hasResult = true;
        SaveResultRequest request;
        request.maskFolder = path("MASKDATA/").toStdString();
        request.maskTopName = "SIM";
        request.id = "SIM-1";
        // The full planned time, 300 for simulatedRecord(), so the record is saved as a run that
        // reached its end.
        request.latestElapsed = record.Conditions.TotalTaskTime;
        const SaveResultReport report = saveResult(&copy, hasResult, request);
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(report.outcome, SaveOutcome::Written) << report.reason;
        return QString::fromStdString(report.path);
    }
    std::string settings() const
    {
        // Read from disk at each call, so it shows what a window has written by then.
        QFile file(path("COND/OWLSTEST.INI"));
        file.open(QIODevice::ReadOnly);
        return file.readAll().toStdString();
    }

    QTemporaryDir dir;
    FolderCatcher folders;
};

TEST_F(ResultFileFixture, AnOpenedFileShowsWhatTheRunShowedAndWhatReportPrints)
{
    const auto record = simulatedRecord();
    // Makes sure there is enough in the log for the graph comparison to mean something.
    ASSERT_GT(record->logCount(), 100);
    const QString file = save(*record);

    Shown afterRun;
    {
        auto window = open();
        // The window gets its own copy. The empty file name says the record does not come from a
        // file.
        ASSERT_TRUE(window->showRecord(std::make_unique<SessionRecord>(*record), QString()));
        afterRun = shown(*window);
    }
    // Reads the same file without any window, which gives the panel texts to expect.
    const OpenedResult report = openResultFile(file.toStdString());
    ASSERT_TRUE(report.ok()) << report.read.message();
    const PanelTexts& texts = report.analysis->panel;
    const std::map<int, std::string> expected = {{ResultPanel::kTitle, texts.Title},
                                                 {ResultPanel::kTaskName, texts.TaskName.value_or("")},
                                                 {ResultPanel::kRange, texts.Range},
                                                 {ResultPanel::kCondition, texts.Condition},
                                                 {ResultPanel::kCorrectRate, texts.CorrectRate},
                                                 {ResultPanel::kCorrectRateSd, texts.CorrectRateSd},
                                                 {ResultPanel::kRtMean, texts.RtMean},
                                                 {ResultPanel::kRtSd, texts.RtSd},
                                                 {ResultPanel::kCv, texts.Cv},
                                                 {ResultPanel::kOeRate, texts.OeRate},
                                                 {ResultPanel::kCeRate, texts.CeRate},
                                                 {ResultPanel::kTotalError, texts.TotalError}};

    // A way of opening the file; each one has to end in the same window contents.
    struct Way {
        const char* name;
        std::function<void(MainWindow&)> open;
    };
    const Way ways[] = {
        {"file menu",
         [&](MainWindow& w) {
             ModalRunner::queueTestAction([&](QDialog& d) {
                 // The reference cast throws if some other dialog comes up instead of the file
                 // chooser.
                 auto& chooser = dynamic_cast<QFileDialog&>(d);
                 // absolutePath() on both sides drops differences such as a trailing slash.
                 EXPECT_EQ(QDir(chooser.directory()).absolutePath(), QDir(path("MASKDATA")).absolutePath())
                     << "the chooser starts in the mask folder";
                 chooser.selectFile(file);
                 d.accept(); // QFileDialog::accept, as its open button does
             });
             w.findChild<QAction*>(QStringLiteral("openResult"))->trigger();
         }},
        {"command line", [&](MainWindow& w) { EXPECT_TRUE(w.resultFiles()->openFile(file)); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        auto window = open();
        way.open(*window);
        EXPECT_TRUE(window->windowTitle().startsWith(QFileInfo(file).fileName()))
            << window->windowTitle().toStdString();
        // A file of the program's folder by its place there, read whole on the status line.
        EXPECT_EQ(window->statusLine()->messageText(),
                  QStringLiteral("結果ファイル MASKDATA/%1 を開きました").arg(QFileInfo(file).fileName()));
        EXPECT_EQ(window->shownFile(), QFileInfo(file).absoluteFilePath());
        const Shown opened = shown(*window);
        for (const auto& [id, text] : expected)
            EXPECT_EQ(opened.fields.at(id).toStdString(), text) << "field " << id;
        EXPECT_EQ(opened.fields, afterRun.fields);
        // Guards against texts that agree only because both are empty.
        EXPECT_FALSE(opened.fields.at(ResultPanel::kRtMean).isEmpty());
        // With the variable set, the graph pictures are also saved there for looking at; the
        // checks are the same either way.
        if (const QString pictures = qEnvironmentVariable("OWLWATCH_TEST_PICTURES"); !pictures.isEmpty()) {
            opened.correct.save(pictures + QStringLiteral("/opened-correct.png"));
            afterRun.correct.save(pictures + QStringLiteral("/run-correct.png"));
            opened.response.save(pictures + QStringLiteral("/opened-response.png"));
            afterRun.response.save(pictures + QStringLiteral("/run-response.png"));
        }
        // Compared inside EXPECT_TRUE, so a failure prints the short label and not the contents of
        // two images.
        EXPECT_TRUE(opened.correct == afterRun.correct) << "accuracy graph";
        EXPECT_TRUE(opened.response == afterRun.response) << "reaction-time graph";
        EXPECT_TRUE(opened.panel == afterRun.panel) << "panel and minute table";
        EXPECT_NE(window->statusLine()->messageText().indexOf(QFileInfo(file).fileName()), -1);
    }
}

TEST_F(ResultFileFixture, ARefusedFileSaysWhyAndKeepsWhatIsShown)
{
    const QString good = save(*simulatedRecord());
    QFile::copy(good, path("MASKDATA/CUT.OWL"));
    QFile cut(path("MASKDATA/CUT.OWL"));
    // Half the file keeps its beginning, so it is still known as a result file and is refused for
    // its missing end, unlike TEXT.OWL below.
    cut.resize(cut.size() / 2);
    writeText("MASKDATA/TEXT.OWL", "not a result file\n");
    // Opening a pipe for reading normally blocks until someone writes, and nobody does here; the
    // file has to be refused by its kind, or the test would hang.
    ASSERT_EQ(::mkfifo(path("MASKDATA/PIPE.OWL").toLocal8Bit().constData(), 0600), 0);

    auto window = open();
    // A good file goes on show first, so that each refusal has something to preserve.
    ASSERT_TRUE(window->resultFiles()->openFile(good));
    const Shown before = shown(*window);
    struct Case {
        const char* name;
        QString file;
        const char* reason; // the reason, in the examiner's language
    };
    const Case cases[] = {{"cut short", path("MASKDATA/CUT.OWL"), "理由: ファイルが途中で切れています"},
                          {"other file", path("MASKDATA/TEXT.OWL"), "理由: 結果ファイルではありません"},
                          {"missing", path("MASKDATA/NONE.OWL"), "理由: ファイルがありません"},
                          {"named pipe", path("MASKDATA/PIPE.OWL"), "理由: 名前付きパイプ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        ModalRunner::queueTestAction([&](QDialog& d) {
            message = dynamic_cast<QMessageBox&>(d).text();
            d.accept();
        });
        EXPECT_FALSE(window->resultFiles()->openFile(c.file));
        EXPECT_NE(message.indexOf(QFileInfo(c.file).fileName()), -1) << message.toStdString();
        EXPECT_NE(message.indexOf(QString::fromUtf8(c.reason)), -1) << message.toStdString();
        // The status line carries the first line of the box's text: section() with 0, 0 returns
        // what stands before the first line break.
        EXPECT_EQ(window->statusLine()->messageText(), message.section(QLatin1Char('\n'), 0, 0));
        EXPECT_EQ(window->shownFile(), good);
        EXPECT_TRUE(shown(*window).response == before.response);
    }
    // The missing file never entered the list; the damaged ones did not either.
    EXPECT_EQ(window->resultFiles()->recentFiles(), QStringList{good});
}

TEST_F(ResultFileFixture, TheLastEightFilesAreRememberedNewestFirstInTheSettingsFile)
{
    const QString first = save(*simulatedRecord());
    QStringList files{first};
    // Eight copies, R2.OWL to R9.OWL, and the original make nine files, one more than the list
    // holds.
    for (int i = 2; i <= 9; ++i) {
        const QString copy = path("MASKDATA/").append(QStringLiteral("R%1.OWL").arg(i));
        ASSERT_TRUE(QFile::copy(first, copy));
        files << copy;
    }
    {
        auto window = open();
        for (const QString& file : files)
            ASSERT_TRUE(window->resultFiles()->openFile(file));
        // Opening an older one again brings it to the head without a second entry.
        ASSERT_TRUE(window->resultFiles()->openFile(files[3]));
    }
    // After nine openings the list holds files 8 down to 1, and file 0 has dropped out. Opening
    // file 3 again moves it to the front, which gives 3, 8, 7, 6, 5, 4, 2, 1.
    QStringList expected{files[3], files[8], files[7], files[6], files[5], files[4], files[2], files[1]};
    // The first window is gone by now, so this one can know the list only from the settings file.
    auto again = open();
    EXPECT_EQ(again->resultFiles()->recentFiles(), expected);
    EXPECT_NE(settings().find("[RECENT]"), std::string::npos);
    EXPECT_EQ(settings().find(QFileInfo(first).fileName().toStdString()), std::string::npos)
        << "the ninth-newest is gone";

    // The menu lists them and opens the one chosen; a file removed since leaves the list.
    QMenu* recent = again->findChild<QMenu*>(QStringLiteral("recentResults"));
    ASSERT_NE(recent, nullptr);
    // Emitted by hand to fill the menu without showing it.
    Q_EMIT recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), 8);
    EXPECT_TRUE(recent->actions()[0]->text().endsWith(QFileInfo(files[3]).fileName()));
    // Entry 1 is file 8. Opening it moves it to the front, so the list now begins 8, 3, 7.
    recent->actions()[1]->trigger();
    EXPECT_EQ(again->shownFile(), files[8]);
    QFile::remove(files[7]);
    // Answers the message box that reports the missing file.
    ModalRunner::queueTestAction([](QDialog& d) { d.accept(); });
    // The menu still has its old entries; filled again, entry 2 is file 7, the one just removed
    // from disk.
    Q_EMIT recent->aboutToShow();
    recent->actions()[2]->trigger();
    EXPECT_FALSE(again->resultFiles()->recentFiles().contains(files[7]));
    // Eight less the missing one; the file that dropped out earlier does not come back.
    EXPECT_EQ(again->resultFiles()->recentFiles().size(), 7);
}

TEST_F(ResultFileFixture, OpeningIsInertDuringARunAndTheMaskFolderOpensInTheFileManager)
{
    const QString file = save(*simulatedRecord());
    auto window = open();
    window->command(Command::StartPractice);
    ASSERT_NE(window->stimulusWindow(), nullptr);
    EXPECT_FALSE(window->resultFiles()->openFile(file));
    // Refused for a record handed over directly as well, not only for a file.
    EXPECT_FALSE(window->showRecord(simulatedRecord(), file));
    EXPECT_TRUE(window->shownFile().isEmpty());
    EXPECT_NE(window->statusLine()->messageText().indexOf(QStringLiteral("検査中")), -1);
    window->command(Command::EndRun);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->stimulusWindow() == nullptr; }, 2000));

    // Without xdg-open the desktop services are asked.
    const QByteArray searchPath = qgetenv("PATH");
    // This bin folder does not exist in this test, so no xdg-open can be found. PATH belongs to
    // the whole process and is put back at the end.
    qputenv("PATH", path("bin").toLocal8Bit());
    // The folder is removed first, to show that the command makes it again.
    QDir(path("MASKDATA")).removeRecursively();
    window->findChild<QAction*>(QStringLiteral("openMaskFolder"))->trigger();
    ASSERT_EQ(folders.opened.size(), 1);
    EXPECT_EQ(QDir(folders.opened[0].toLocalFile()).absolutePath(), QDir(path("MASKDATA")).absolutePath());
    EXPECT_TRUE(QDir(path("MASKDATA")).exists()) << "made when missing, so there is something to open";
    qputenv("PATH", searchPath);
}

// xdg-open that starts but cannot open the folder (exit 3: no file manager) must not pass for success.
TEST_F(ResultFileFixture, WhenNothingCanOpenTheMaskFolderItsPathIsShownToCopy)
{
    auto window = open();
    const QString folder = QString::fromStdString(window->state().MaskFolder);
    const QByteArray searchPath = qgetenv("PATH");
    QDir().mkpath(path("bin"));
    qputenv("PATH", path("bin").toLocal8Bit());
    for (const int exitCode : {0, 3}) {
        QFile::remove(path("bin/xdg-open"));
        // The script writes its first argument, without a line break, to bin/asked and ends with
        // the given code. It gets by with the short PATH because /bin/sh is named in full and
        // printf is built into the shell. arg() fills %1 and %2 and leaves printf's %s alone.
        writeText("bin/xdg-open", QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                                      .arg(path("bin/asked"))
                                      .arg(exitCode)
                                      .toLocal8Bit());
        QFile::setPermissions(path("bin/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Removed before each pass, so the wait below sees the file of this pass and not of the
        // one before.
        QFile::remove(path("bin/asked"));
        QString shown;
        bool boxShown = false;
        // Queued in both passes: with exit code 0 it must stay unused, with 3 it has to run.
        ModalRunner::queueTestAction([&](QDialog& box) {
            boxShown = true;
            EXPECT_EQ(box.objectName(), QStringLiteral("folderNotOpened"));
            if (auto* field = box.findChild<QLineEdit*>(QStringLiteral("folderPath")))
                shown = field->text();
            if (auto* copy = box.findChild<QPushButton*>(QStringLiteral("copyFolderPath")))
                copy->click();
            box.accept();
        });
        window->findChild<QAction*>(QStringLiteral("openMaskFolder"))->trigger();
        // xdg-open runs as a process of its own, so its trace is waited for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path("bin/asked")); })) << exitCode;
        std::ifstream asked(path("bin/asked").toStdString());
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(asked), {}), folder.toStdString());
        if (exitCode == 0) {
            // Success says nothing: once xdg-open's end is handled its process is gone.
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChildren<QProcess*>().isEmpty(); }));
            EXPECT_FALSE(boxShown);
            // Drops the unused action, so that the second pass starts with an empty queue.
            ModalRunner::clearTestActions();
            continue;
        }
        // The box comes up only once the event loop has handled the end of the process with code
        // 3.
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxShown; }));
        EXPECT_EQ(shown, QDir::cleanPath(folder)) << "without a trailing slash";
        // The clipboard was filled by the click on the copy button in the queued action.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QDir::cleanPath(folder));
        EXPECT_TRUE(window->statusLine()->messageText().contains(QDir::cleanPath(folder)))
            << window->statusLine()->messageText().toStdString();
    }
    qputenv("PATH", searchPath);
}

} // namespace
} // namespace owl

#include "result_file_commands_test.moc"
