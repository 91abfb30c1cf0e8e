/*
 * Drives a real MainWindow over a temporary program folder and checks what the examiner would see
 * of it. The fixture writes settings and figures, open() builds the window, and the tests send it
 * Command values; dialogs are answered by actions queued in ModalRunner, and addresses opened
 * through Qt land in UrlCatcher. Settings must be written before open(), and an answer queued
 * before the command that shows its dialog. A run closes through the event loop, so tests wait for
 * stimulusWindow() to become null before they judge the outcome. URL handlers, queued answers and
 * the viewer check outlive a test, so TearDown resets them.
 */
#include "app/main_layout.h"
#include "app/main_window.h"

#include "app/manual_opener.h"
#include "app/status_line.h"
#include "dialogs/manual_browser.h"
#include "session/scheduler.h"
#include "stimulus/stimulus_window.h"
#include "support/figure_files.h"
#include "views/graph_view.h"
#include "views/result_panel.h"
#include "wintools/colour_label.h"
#include "wintools/modal_runner.h"
#include "wintools/text_button.h"
#include "wintools/window_placement.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QtTest/qtestspontaneevent.h>

namespace owl {
namespace {

// QDesktopServices finds its handler slot by name at run time, so the class needs Q_OBJECT, and
// the moc output has to be included at the end of this source.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// Replaces the whole file and creates missing folders first. The ASSERT inside leaves just this
// helper: a caller carries on after a failed open, though the test is marked as failed. The data
// reaches the disk when the QFile goes out of scope, so a window opened afterwards reads it
// complete.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test gets a fresh folder and a fresh fixture object. The folder lives until the fixture is
// destroyed, which is after the windows held as locals in the test body are gone.
struct MainWindowFixture : ::testing::Test {
    void SetUp() override
    {
        // The smallest settings the tests start from. Tests that need other keys overwrite this
        // file before they call open().
        writeFile(path("COND/OWLSTEST.INI"), "[INITIAL]\r\nMeasType=2\r\n[OWLSINFO]\r\nCondType=0\r\n");
        writeFile(path("COND/PATIENT.INF"), "[BASE]\r\nID=T-1\r\n");
        writeImages();
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &urls, "open");
        // The machine's own PDF viewer, or its absence, decides nothing here.
        ManualOpener::setViewerCheckForTests([] { return true; });
    }
    void TearDown() override
    {
        // The handlers must go before the fixture does: QDesktopServices keeps a bare pointer to
        // urls, which dies with the fixture.
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        // An answer left in the queue would otherwise be given to the first dialog of a later
        // test.
        ModalRunner::clearTestActions();
        ManualOpener::setViewerCheckForTests({});
    }
    QString path(const char* relative) const { return dir.filePath(QString::fromLatin1(relative)); }
    // The blank cell, the other figure and the target: what a run draws.
    void writeImages() { test::writeRunFigures(dir.path()); }
    // The measurement type is handed over in the startup keys, separately from the MeasType line
    // in the settings file. The caller owns the window, so letting the pointer go out of scope
    // closes that session of the program; a bare open()->command(...) does so at the end of the
    // statement.
    std::unique_ptr<MainWindow> open(int measType = 2)
    {
        StartupKeys keys;
        keys.MeasType = static_cast<std::uint16_t>(measType);
        auto window = std::make_unique<MainWindow>(ProgramFolder(dir.path().toStdString()), keys);
        window->show();
        return window;
    }
    // Returns the raw bytes, so tests can search for the exact "key=value" text as it stands on
    // disk.
    std::string settings() const
    {
        QFile file(path("COND/OWLSTEST.INI"));
        file.open(QIODevice::ReadOnly);
        return file.readAll().toStdString();
    }

    QTemporaryDir dir;
    UrlCatcher urls;
};

// Three windows in turn stand for three starts of the program. The inner scopes matter: the
// settings are examined after the window of that start has been destroyed, and the next window
// reads what the previous one left.
TEST_F(MainWindowFixture, TheResponseScaleChosenIsKeptForTheNextStart)
{
    {
        // The settings default asks for no scale: the graph takes it from the run (1.0 s without one).
        auto window = open();
        EXPECT_TRUE(window->responseGraph()->scaleFromRun());
        EXPECT_EQ(window->responseGraph()->option(GraphView::kOptionResponseScale), 1000);
        // The fifth entry of the scale menu, counted from kScaleFirstId, is 2000 ms: the same
        // number appears in the settings and in the option of the next window.
        window->responseGraph()->menuCommand(GraphView::kScaleFirstId + 4);
    }
    EXPECT_NE(settings().find("RespMaxScale=2000"), std::string::npos);
    EXPECT_NE(settings().find("RefCount=1"), std::string::npos);
    {
        auto again = open();
        EXPECT_FALSE(again->responseGraph()->scaleFromRun()) << "the scale the settings ask for is kept";
        EXPECT_EQ(again->responseGraph()->option(GraphView::kOptionResponseScale), 2000);
        // The count has already gone up while the second window is still open, so it does not wait
        // for the close.
        EXPECT_NE(settings().find("RefCount=2"), std::string::npos);
        again->responseGraph()->menuCommand(GraphView::kScaleFromRunId);
    }
    // "Scale from the run" is stored as 5000, and the next start reads that value back as the same
    // choice and not as a fixed scale of 5000 ms.
    EXPECT_NE(settings().find("RespMaxScale=5000"), std::string::npos);
    EXPECT_TRUE(open()->responseGraph()->scaleFromRun());
}

// The letter after a single '&' (an "&&" is a plain ampersand), upper-cased; none when there is none.
QChar accessKey(const QString& text)
{
    // Stopping one short of the end keeps text[i + 1] in range, so a lone '&' as the last
    // character gives no key.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toUpper();
        // Steps over the second half of the pair, or it would be taken for a marker itself: "A&&B"
        // gives no key, "A&&B &C" gives C.
        ++i;
    }
    return {};
}

// A key shared by two items of one menu only moves between them: neither is chosen by it.
void expectOwnAccessKeys(const QList<QAction*>& actions, const QString& where)
{
    // The map belongs to one menu level. The recursion below starts with an empty one, so the same
    // letter may be used again in a submenu or in a neighbouring menu.
    QMap<QChar, QString> seen;
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        const QChar key = accessKey(action->text());
        // Items without a key are passed over; what is reported is a clash between two items, with
        // both texts.
        if (!key.isNull()) {
            EXPECT_FALSE(seen.contains(key)) << where.toStdString() << ": " << seen.value(key).toStdString()
                                             << " / " << action->text().toStdString();
            seen.insert(key, action->text());
        }
        if (action->menu() != nullptr)
            expectOwnAccessKeys(action->menu()->actions(), action->text());
    }
}

TEST_F(MainWindowFixture, EveryMenuItemHasAnAccessKeyOfItsOwn)
{
    auto window = open();
    expectOwnAccessKeys(window->menuBar()->actions(), QStringLiteral("menu bar"));
}

// Type 2 has no splash box, type 0 has one as soon as the window is open, before the event loop
// has run.
TEST_F(MainWindowFixture, SplashOnlyForTheTwoEditions)
{
    EXPECT_EQ(open(2)->splashBox(), nullptr);
    auto standard = open(0);
    EXPECT_NE(standard->splashBox(), nullptr);
}

TEST_F(MainWindowFixture, PageDownEndsARunLikeEscAndDoesNothingAtIdle)
{
    auto window = open();
    // Neither key may start anything at idle: the phase has to stay 0 even after the events they
    // might have posted are handled.
    window->command(Command::PageDown);
    window->command(Command::Press);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->sessionPhase(), 0);

    window->command(Command::StartPractice);
    ASSERT_NE(window->stimulusWindow(), nullptr);
    EXPECT_EQ(window->sessionPhase(), 1);
    window->command(Command::PageDown);
    // The stimulus window is released later, from the event loop, hence the wait and not an
    // immediate check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->stimulusWindow() == nullptr; }, 2000));
    EXPECT_EQ(window->state().PracticeRun, 0);
    // entryList is also empty for a folder that does not exist, so this holds whether or not
    // MASKDATA was created.
    EXPECT_TRUE(QDir(path("MASKDATA")).entryList(QDir::Files).isEmpty());
}

// Sends each command that is not meant for a run and checks that the same stimulus window object
// survives. Comparing the pointer also catches a run that was ended and started again.
TEST_F(MainWindowFixture, DuringARunOnlyItsKeysActAndTheCloseBoxIsRefused)
{
    auto window = open();
    window->command(Command::StartPractice);
    StimulusWindow* stim = window->stimulusWindow();
    ASSERT_NE(stim, nullptr);
    // A queued dialog answer would start a test if the command were obeyed.
    ModalRunner::queueTestAction([](QDialog& d) { d.done(1); });
    for (Command c :
         {Command::StartTest, Command::TestButton, Command::StartPractice, Command::PracticeButton,
          Command::Exit, Command::Help, Command::About, Command::SupportPage}) {
        window->command(c);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->stimulusWindow(), stim) << static_cast<int>(c);
        EXPECT_TRUE(window->isVisible()) << static_cast<int>(c);
    }
    // The queued answer doubles as a detector: a dialog would have used it up, so its presence
    // shows that none came.
    EXPECT_TRUE(ModalRunner::hasTestActions()) << "no dialog was opened";
    EXPECT_TRUE(urls.opened.isEmpty()) << "no help, no support page";
    QCloseEvent closeBox; // from the window's close box
    // A window system's close request differs from a close() in code by the spontaneous flag. An
    // event built by hand lacks it, and the Qt test helper sets it.
    QSpontaneKeyEvent::setSpontaneous(&closeBox);
    // notify is called directly because sendEvent would clear the spontaneous flag before
    // delivery.
    QCoreApplication::instance()->notify(window.get(), &closeBox); // as delivered, spontaneous
    EXPECT_FALSE(closeBox.isAccepted());
    EXPECT_EQ(window->stimulusWindow(), stim);

    // A later start keeps the stimulus window and tells the examiner after the run.
    window->comeForward();
    window->command(Command::EndRun);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->stimulusWindow() == nullptr; }, 2000));
    EXPECT_TRUE(window->statusLine()->messageText().contains(QStringLiteral("もう一度起動")))
        << window->statusLine()->messageText().toStdString();
}

TEST_F(MainWindowFixture, AClosedStimulusWindowEndsTheRunAsEscAndSaysWhy)
{
    auto window = open();
    window->command(Command::StartPractice);
    StimulusWindow* stim = window->stimulusWindow();
    ASSERT_NE(stim, nullptr);
    // Closes the window in the middle of a run, once the instruction screen is up, and not during
    // its first second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stim->instructionShown(); }, 3000));
    stim->close(); // what the window manager's close request comes to
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->stimulusWindow() == nullptr; }, 2000));
    EXPECT_TRUE(window->statusLine()->messageText().contains(QStringLiteral("検査画面が閉じられたため")))
        << window->statusLine()->messageText().toStdString();
    EXPECT_EQ(window->statusLine()->messageBackground(), QColor(255, 0, 0));
    // The box does not block: the test reaches this line with the box open and finds it by object
    // name among the window's children. It has to be dismissed by hand below.
    auto* notice = window->findChild<QDialog*>(QStringLiteral("notice"));
    ASSERT_NE(notice, nullptr) << "a box says so too";
    notice->accept();
    EXPECT_EQ(window->state().PracticeRun, 0);
}

// Puts four bad values in one file: a letter for a number, two numbers the messages reject, and
// 4294967295, which is 2^32 - 1 and has to be quoted as written, not wrapped to -1. A message that
// replaced the previous one would leave three keys out.
TEST_F(MainWindowFixture, EveryProblemWithTheSettingsIsShownNotOnlyTheLast)
{
    writeFile(path("COND/OWLSTEST.INI"),
              "[INITIAL]\r\nMeasType=2\r\nKanaMode=x\r\n[OWLSINFO]\r\nCondType=0\r\n"
              "PositionNum=9\r\nTargetRate=300\r\nCommissionTime=4294967295\r\n");
    auto window = open();
    // The notice appears once the event loop runs, so that problems found during the start can
    // still join it.
    QCoreApplication::processEvents();
    const QString status = window->statusLine()->messageText();
    auto* notice = window->findChild<QDialog*>(QStringLiteral("notice"));
    ASSERT_NE(notice, nullptr);
    // "qt_msgbox_label" is the object name Qt gives the text label inside a QMessageBox.
    const QString listed = notice->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
    // Each in the editor's words, with the key for whoever edits the file.
    for (const char* key :
         {"KanaMode", "「分割数」（PositionNum）の 9 ", "「標的の割合」（TargetRate）の 300 ",
          "「お手つきとする反応」（CommissionTime）の 4294967295 "}) {
        EXPECT_TRUE(status.contains(QString::fromUtf8(key))) << key << ": " << status.toStdString();
        EXPECT_TRUE(listed.contains(QString::fromUtf8(key))) << key << ": " << listed.toStdString();
    }
    notice->accept();
}

TEST_F(MainWindowFixture, ProblemsOfTheStartAreListedWithThoseOfLoading)
{
    writeFile(path("COND/OWLSTEST.INI"),
              "[INITIAL]\r\nMeasType=2\r\nKanaMode=x\r\n[OWLSINFO]\r\nCondType=0\r\n");
    auto window = open();
    // As the start reports a default it could not copy, before the event loop runs.
    window->addLoadProblem(QStringLiteral("copy-one"));
    // Two problems are added to the one from loading. All three must end up in one box and in the
    // status line, which shows that adding neither replaces the list nor opens a box of its own.
    window->addLoadProblem(QStringLiteral("copy-two"));
    QCoreApplication::processEvents();
    const QString status = window->statusLine()->messageText();
    auto* notice = window->findChild<QDialog*>(QStringLiteral("notice"));
    ASSERT_NE(notice, nullptr);
    const QString listed = notice->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
    for (const char* part : {"KanaMode", "copy-one", "copy-two"}) {
        EXPECT_TRUE(status.contains(QString::fromLatin1(part))) << part << ": " << status.toStdString();
        EXPECT_TRUE(listed.contains(QString::fromLatin1(part))) << part << ": " << listed.toStdString();
    }
    notice->accept();
}

// The number passed to done() decides: 1 starts the test, 6 a practice run, and 2 leaves the
// window idle.
TEST_F(MainWindowFixture, TheSubjectDialogStartsATestAPracticeOrNothing)
{
    struct Case {
        const char* name;
        int answer;
        bool run;
        int practice;
    };
    const Case cases[] = {{"start", 1, true, 0}, {"practice", 6, true, 1}, {"cancel", 2, false, 0}};
    for (const Case& c : cases) {
        auto window = open();
        ModalRunner::queueTestAction([answer = c.answer](QDialog& d) { d.done(answer); });
        window->command(Command::TestButton);
        EXPECT_EQ(window->stimulusWindow() != nullptr, c.run) << c.name;
        EXPECT_EQ(window->state().PracticeRun, c.practice) << c.name;
        // On the cancelled row there is no run to end; the command then does nothing and the wait
        // returns at once.
        window->command(Command::EndRun);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->stimulusWindow() == nullptr; }, 2000));
        EXPECT_EQ(window->state().PracticeRun, 0) << c.name;
    }
    EXPECT_TRUE(QDir(path("MASKDATA")).entryList(QDir::Files).isEmpty()) << "nothing logged, nothing saved";
}

// KanaMode=1 would call for the kana captions of buttonCaptions, but type 2 shows no splash, and
// the buttons are expected to keep the plain Japanese ones they were created with.
TEST_F(MainWindowFixture, WithoutASplashTheButtonsKeepTheirCreationCaptions)
{
    writeFile(path("COND/OWLSTEST.INI"),
              "[INITIAL]\r\nMeasType=2\r\nKanaMode=1\r\n[OWLSINFO]\r\nCondType=0\r\n");
    auto window = open();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->practiceButton()->text(), QStringLiteral("練習.."));
    EXPECT_EQ(window->testButton()->text(), QStringLiteral("検査開始.."));
}

// Covers two ends of a practice run. Ended by the examiner after a logged presentation, it fills
// the title, condition and task lines and leaves dots for the rates; ended by its time limit, it
// leaves the panel alone.
TEST_F(MainWindowFixture, APracticeRunEndedByEscShowsItsLinesButNoFigures)
{
    // Short presentations, so the first one is logged soon after the start.
    writeFile(path("COND/OWLSTEST.INI"), "[INITIAL]\r\nMeasType=2\r\n[OWLSINFO]\r\nCondType=0\r\n"
                                         "TargetAppear=100\r\nTargetInterval=200\r\n");
    auto window = open();
    ResultPanel* panel = window->resultPanel();
    window->command(Command::StartPractice);
    ASSERT_NE(window->stimulusWindow(), nullptr);
    // A Press sent before the instruction screen is up would not count as the start, so the wait
    // is a little longer than that second.
    QTest::qWait(1200);              // the instruction screen comes a second after the window
    window->command(Command::Press); // the start; the first figure follows a second later
    // HasResult is the sign that a presentation was logged. Ending earlier would test a run with
    // nothing to show.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->stimulusWindow()->scheduler().state().HasResult != 0; }, 5000));
    window->command(Command::EndRun);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->stimulusWindow() == nullptr; }, 2000));
    QCoreApplication::processEvents();

    EXPECT_TRUE(panel->fieldText(ResultPanel::kTitle).contains(QStringLiteral("年齢")))
        << panel->fieldText(ResultPanel::kTitle).toStdString();
    EXPECT_FALSE(panel->fieldText(ResultPanel::kCondition).isEmpty());
    EXPECT_FALSE(panel->fieldText(ResultPanel::kTaskName).isEmpty());
    EXPECT_EQ(panel->fieldText(ResultPanel::kCorrectRate), QStringLiteral("...."));
    EXPECT_EQ(panel->fieldText(ResultPanel::kOeRate), QStringLiteral("...."));
    EXPECT_EQ(window->record(), nullptr) << "the practice record is released at the close";

    // A practice run that reaches its minute refreshes nothing: the lines stay as they were.
    panel->field(ResultPanel::kTitle)->setText(QStringLiteral("kept"));
    window->command(Command::StartPractice);
    ASSERT_NE(window->stimulusWindow(), nullptr);
    // Emitting the signal by hand takes the same path as the real limit without waiting a minute.
    Q_EMIT window->stimulusWindow()->ended(EndReason::PracticeLimit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->stimulusWindow() == nullptr; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->fieldText(ResultPanel::kTitle), QStringLiteral("kept"));
    EXPECT_EQ(window->statusLine()->messageText(),
              QStringLiteral("練習（１分）が終わりました。練習の結果は保存されません。"));
}

// The frame, not just the client area, has to lie inside the available geometry, so title bar and
// borders count too.
TEST_F(MainWindowFixture, TheWindowFitsTheScreenItOpensOn)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        const char* placement;
    };
    const Case cases[] = {
        {"no placement stored", ""},
        {"saved on a larger screen",
         "WindowLeft=300\r\nWindowTop=200\r\nWindowWidth=1900\r\nWindowHeight=1000\r\n"},
        {"saved partly off the right edge",
         "WindowLeft=700\r\nWindowTop=20\r\nWindowWidth=400\r\nWindowHeight=300\r\n"},
    };
    for (const Case& c : cases) {
        // Written afresh for each row, so a row does not depend on what the window before it
        // saved.
        writeFile(path("COND/OWLSTEST.INI"),
                  QByteArray("[INITIAL]\r\nMeasType=2\r\n") + c.placement + "[OWLSINFO]\r\nCondType=0\r\n");
        auto window = open();
        QCoreApplication::processEvents();
        EXPECT_TRUE(area.contains(window->frameGeometry())) << c.name;
        EXPECT_FALSE(window->windowIcon().isNull()) << c.name << ": icon 101";
    }
    // With nothing stored: where the first placement of the screen's area puts it, all on the screen.
    writeFile(path("COND/OWLSTEST.INI"), "[INITIAL]\r\nMeasType=2\r\n");
    auto window = open();
    const QRect first = MainLayout::firstOuter(area);
    EXPECT_EQ(window->frameGeometry().topLeft(), first.topLeft());
    // boundedTo takes the smaller of each dimension: on an 800 x 800 area, 1022 x 766 becomes 800
    // x 766, cut in width alone.
    EXPECT_EQ(window->frameGeometry().size(), first.size().boundedTo(area.size()));
}

TEST_F(MainWindowFixture, TheSplashStaysAboveTheMainWindowCentredOverIt)
{
    auto window = open(0);
    QWidget* splash = window->splashBox();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    QCoreApplication::processEvents(); // the posted start of the splash sequence
    EXPECT_TRUE(splash->isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred on the main window's frame first and then pushed back onto the screen, so on a small
    // screen the expected corner may differ from the exact centre.
    const QRect expected = WindowPlacement::fitFrame(
        QRect(window->frameGeometry().center() - QPoint(splash->width() / 2, splash->height() / 2),
              splash->size()),
        area);
    EXPECT_EQ(splash->frameGeometry().topLeft(), expected.topLeft());
}

TEST_F(MainWindowFixture, TheStimulusWindowIsOwnedByTheMainWindow)
{
    auto window = open();
    window->command(Command::StartPractice);
    StimulusWindow* stim = window->stimulusWindow();
    ASSERT_NE(stim, nullptr);
    // A parent together with the window flag makes it a top-level window owned by the main one: it
    // is deleted with its parent, yet has a frame of its own.
    EXPECT_EQ(stim->parentWidget(), window.get());
    EXPECT_TRUE(stim->isWindow());
    window->command(Command::EndRun);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->stimulusWindow() == nullptr; }, 2000));
}

// Goes through the order of preference: with no manual there is a red message, with the HLP file
// alone that one opens, and once a PDF lies beside it the PDF wins. urls keeps growing, hence the
// counts 1 and 2.
TEST_F(MainWindowFixture, HelpOpensTheManualOrSaysItIsMissing)
{
    {
        auto window = open();
        window->command(Command::Help);
        ASSERT_TRUE(urls.opened.isEmpty());
        EXPECT_FALSE(window->statusLine()->messageText().isEmpty());
        EXPECT_EQ(window->statusLine()->messageBackground(), QColor(255, 0, 0));
    }
    writeFile(path("HELP/OWLWATCH.HLP"), "help");
    open()->command(Command::Help);
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_TRUE(urls.opened[0].path().endsWith(QStringLiteral("HELP/OWLWATCH.HLP")));
    writeFile(path("HELP/OWLWATCH.PDF"), "%PDF");
    open()->command(Command::Help);
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_TRUE(urls.opened[1].path().endsWith(QStringLiteral("HELP/OWLWATCH.PDF")));
}

// Here the PDF exists but nothing can show it, so the markdown source is shown in a window of the
// program. The PDF stays in place throughout, which proves that the viewer check makes the
// difference.
TEST_F(MainWindowFixture, WithoutAPdfViewerTheManualOpensInsideTheProgram)
{
    ManualOpener::setViewerCheckForTests([] { return false; });
    writeFile(path("HELP/OWLWATCH.PDF"), "%PDF-1.4\n");
    std::string manualText = "# みみずく\n\n本文。\n\n![起動画面](splash.png)\n\n";
    // The text must be longer than the window, or the scroll bar would have no range and Page Down
    // could not move it.
    for (int i = 0; i < 200; ++i)
        manualText += "段落 " + std::to_string(i) + "。\n\n";
    writeFile(path("HELP/manual/owlwatch.md"), QByteArray::fromStdString(manualText));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path("HELP/manual/splash.png")));
    auto window = open();
    window->command(Command::Help);
    EXPECT_TRUE(urls.opened.isEmpty()) << "no viewer is asked";
    ManualBrowser* manual = window->manualBrowser();
    ASSERT_NE(manual, nullptr);
    EXPECT_TRUE(manual->isVisible());
    EXPECT_TRUE(manual->browser()->toPlainText().contains(QStringLiteral("本文。")));
    const QImage shown = manual->browser()
                             ->document()
                             ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("splash.png")))
                             .value<QImage>();
    EXPECT_EQ(shown.size(), QSize(40, 30)) << "the pictures come from beside the source";
    EXPECT_FALSE(window->statusLine()->messageText().isEmpty()) << "the status line says so";
    // Grey and not red: falling back to the built-in window is information, not a warning.
    EXPECT_EQ(window->statusLine()->messageBackground(), QColor(192, 192, 192));

    // A second help command raises the same window.
    window->command(Command::Help);
    EXPECT_EQ(window->manualBrowser(), manual);

    // The manual keeps its keys from the main window's accelerators: the page keys page the text,
    // Esc closes it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(manual));
    manual->browser()->setFocus();
    const int before = manual->browser()->verticalScrollBar()->value();
    QTest::keyClick(manual->browser(), Qt::Key_PageDown);
    EXPECT_GT(manual->browser()->verticalScrollBar()->value(), before);
    QTest::keyClick(manual->browser(), Qt::Key_Escape);
    // The order of the two tests matters: once manualBrowser() is null the manual may have been
    // deleted, and the pointer must not be followed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->manualBrowser() == nullptr || !manual->isVisible(); }));

    // Neither a viewer nor the source: a warning, nothing opened.
    QFile::remove(path("HELP/manual/owlwatch.md"));
    auto bare = open();
    bare->command(Command::Help);
    EXPECT_EQ(bare->manualBrowser(), nullptr);
    EXPECT_EQ(bare->statusLine()->messageBackground(), QColor(255, 0, 0));
}

// Each row gives the content of the support settings, the answer to an expected dialog and what
// should be opened. Refused addresses open nothing and show no dialog; the dialog is for an
// address that is too short or absent, and its OK leads to the manual.
TEST_F(MainWindowFixture, TheSupportPageOpensOnlyWebAddresses)
{
    struct Case {
        const char* name;
        const char* ini;
        int dialogAnswer; // -1: no dialog expected
        int opened;
        const char* scheme;
    };
    const Case cases[] = {
        {"address set", "[OWLWATCHMAIN]\r\nHPURL=https://support.example.org/owl\r\n", -1, 1, "https"},
        {"a local file is refused", "[OWLWATCHMAIN]\r\nHPURL=file:///etc/passwd\r\n", -1, 0, ""},
        {"a program is refused", "[OWLWATCHMAIN]\r\nHPURL=/usr/bin/xterm\r\n", -1, 0, ""},
        {"too short: dialog, cancelled", "[OWLWATCHMAIN]\r\nHPURL=abc\r\n", 2, 0, ""},
        {"missing: dialog, OK opens the manual", "", 1, 1, "file"},
    };
    writeFile(path("HELP/OWLWATCH.PDF"), "%PDF-1.4\n");
    for (const Case& c : cases) {
        urls.opened.clear();
        writeFile(path("COND/qsupport.ini"), c.ini);
        bool dialogShown = false;
        if (c.dialogAnswer >= 0)
            ModalRunner::queueTestAction([&, answer = c.dialogAnswer](QDialog& d) {
                dialogShown = true;
                d.done(answer);
            });
        auto window = open();
        window->command(Command::SupportPage);
        EXPECT_EQ(dialogShown, c.dialogAnswer >= 0) << c.name;
        ASSERT_EQ(urls.opened.size(), c.opened) << c.name;
        if (c.opened) {
            EXPECT_EQ(urls.opened[0].scheme(), QString::fromLatin1(c.scheme)) << c.name;
        }
        // Drops an action that was not used, which would otherwise keep a reference to a
        // dialogShown that no longer exists.
        ModalRunner::clearTestActions();
    }
}

// A figure may be missing, empty or damaged, and the same damage may matter for one task and not
// for another: the broken DEFAULT10.BMP stops task 0 but not task 1.
TEST_F(MainWindowFixture, NoRunStartsWithoutEveryImageItsTaskDraws)
{
    struct Case {
        const char* file;
        QByteArray bytes; // written in place of the file; a null array removes it
        int taskType;
        bool starts;
    };
    const Case cases[] = {
        {"COND/DEFAULT20.BMP", QByteArray(), 0, false},             // no target
        {"COND/DEFAULT00.BMP", QByteArray(""), 1, false},           // an empty blank cell
        {"COND/DEFAULT10.BMP", QByteArray("BM\x01\x02"), 0, false}, // a broken other figure
        {"COND/DEFAULT10.BMP", QByteArray("BM\x01\x02"), 1, true},  // the place task does not draw it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeImages();
        QFile::remove(path(c.file));
        // QByteArray() is null and means "leave it removed"; QByteArray("") is empty but not null
        // and writes a file of zero bytes.
        if (!c.bytes.isNull())
            writeFile(path(c.file), c.bytes);
        writeFile(path("COND/OWLSTEST.INI"),
                  QStringLiteral("[INITIAL]\r\nMeasType=2\r\n[OWLSINFO]\r\nCondType=0\r\n"
                                 "TaskType=%1\r\n")
                      .arg(c.taskType)
                      .toLatin1());
        auto window = open();
        // Makes sure the settings were read as meant, since the expected result depends on the
        // task type.
        ASSERT_EQ(window->state().Conditions.TaskType, c.taskType);
        for (Command start : {Command::StartPractice, Command::TestButton}) {
            // Queued for both commands, though it is the test button that asks for an answer. What
            // remains is cleared at the end of the pass.
            ModalRunner::queueTestAction([](QDialog& d) { d.done(1); });
            window->command(start);
            EXPECT_EQ(window->stimulusWindow() != nullptr, c.starts);
            if (!c.starts) {
                const QString said = window->statusLine()->messageText();
                EXPECT_TRUE(said.startsWith(QStringLiteral("検査を開始できません。"))) << said.toStdString();
                // The message has to name the file that could not be read, without its folder.
                EXPECT_TRUE(
                    said.contains(QFileInfo(path(c.file)).fileName() + QStringLiteral(" を読めません")))
                    << said.toStdString();
            }
            window->command(Command::EndRun);
            EXPECT_TRUE(QTest::qWaitFor([&] { return window->stimulusWindow() == nullptr; }, 2000));
            ModalRunner::clearTestActions();
        }
    }
    EXPECT_TRUE(QDir(path("MASKDATA")).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace owl

#include "main_window_test.moc"
