#include "app/main_window.h"

#include "app/status_line.h"
#include "images/bmp_encoder.h"
#include "stimulus/stimulus_window.h"
#include "views/graph_view.h"
#include "wintools/modal_runner.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtTest/qtestspontaneevent.h>

namespace owl {
namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct MainWindowFixture : ::testing::Test {
    void SetUp() override
    {
        writeFile(path("COND/OWLSTEST.INI"), "[INITIAL]\r\nMeasType=2\r\n[OWLSINFO]\r\nCondType=0\r\n");
        writeFile(path("COND/PATIENT.INF"), "[BASE]\r\nID=T-1\r\n");
        writeImages();
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &urls, "open");
    }
    void TearDown() override
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        ModalRunner::clearTestActions();
    }
    QString path(const char* relative) const { return dir.filePath(QString::fromLatin1(relative)); }
    // The blank cell, the other figure and the target: what a run draws.
    void writeImages()
    {
        Image picture;
        picture.width = picture.height = 4;
        picture.rgb.assign(16, 0x123456);
        const std::vector<std::uint8_t> bmp = encodeBmp(picture, {}).bytes;
        for (const char* name : {"COND/DEFAULT00.BMP", "COND/DEFAULT10.BMP", "COND/DEFAULT20.BMP"})
            writeFile(path(name), QByteArray(reinterpret_cast<const char*>(bmp.data()), static_cast<int>(bmp.size())));
    }
    std::unique_ptr<MainWindow> open(int measType = 2)
    {
        StartupKeys keys;
        keys.MeasType = static_cast<std::uint16_t>(measType);
        auto window = std::make_unique<MainWindow>(ProgramFolder(dir.path().toStdString()), keys);
        window->show();
        return window;
    }
    std::string settings() const
    {
        QFile file(path("COND/OWLSTEST.INI"));
        file.open(QIODevice::ReadOnly);
        return file.readAll().toStdString();
    }

    QTemporaryDir dir;
    UrlCatcher urls;
};

TEST_F(MainWindowFixture, TheResponseScaleChosenIsKeptForTheNextStart)
{
    {
        auto window = open();
        EXPECT_EQ(window->responseGraph()->option(GraphView::kOptionResponseScale), 5000);
        window->responseGraph()->setOption(GraphView::kOptionResponseScale, 2000);
    }
    EXPECT_NE(settings().find("RespMaxScale=2000"), std::string::npos);
    EXPECT_NE(settings().find("RefCount=1"), std::string::npos);
    auto again = open();
    EXPECT_EQ(again->responseGraph()->option(GraphView::kOptionResponseScale), 2000);
    EXPECT_NE(settings().find("RefCount=2"), std::string::npos);
}

TEST_F(MainWindowFixture, EveryMenuItemHasAKeyOfItsOwn)
{
    // Two items with one key in a menu only take turns being selected: neither is carried out.
    auto window = open();
    for (const QMenu* menu : window->findChildren<QMenu*>()) {
        QStringList keys;
        for (const QAction* action : menu->actions()) {
            const QKeySequence key = QKeySequence::mnemonic(action->text());
            if (action->isSeparator() || key.isEmpty())
                continue;
            EXPECT_FALSE(keys.contains(key.toString()))
                << menu->title().toStdString() << ": " << action->text().toStdString();
            keys << key.toString();
        }
    }
}

TEST_F(MainWindowFixture, SplashOnlyForTheTwoEditions)
{
    EXPECT_EQ(open(2)->splashBox(), nullptr);
    auto standard = open(0);
    EXPECT_NE(standard->splashBox(), nullptr);
}

TEST_F(MainWindowFixture, PageDownEndsARunLikeEscAndDoesNothingAtIdle)
{
    auto window = open();
    window->command(Command::PageDown);
    window->command(Command::Press);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->sessionPhase(), 0);

    window->command(Command::StartPractice);
    ASSERT_NE(window->stimulusWindow(), nullptr);
    EXPECT_EQ(window->sessionPhase(), 1);
    window->command(Command::PageDown);
    QTRY_VERIFY_WITH_TIMEOUT(window->stimulusWindow() == nullptr, 2000);
    EXPECT_EQ(window->state().PracticeRun, 0);
    EXPECT_TRUE(QDir(path("MASKDATA")).entryList(QDir::Files).isEmpty());
}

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
    EXPECT_TRUE(ModalRunner::hasTestActions()) << "no dialog was opened";
    EXPECT_TRUE(urls.opened.isEmpty()) << "no help, no support page";
    QCloseEvent closeBox; // from the window's close box
    QSpontaneKeyEvent::setSpontaneous(&closeBox);
    QCoreApplication::instance()->notify(window.get(), &closeBox); // as delivered, spontaneous
    EXPECT_FALSE(closeBox.isAccepted());
    EXPECT_EQ(window->stimulusWindow(), stim);

    // A later start keeps the stimulus window and tells the examiner after the run.
    window->comeForward();
    window->command(Command::EndRun);
    QTRY_VERIFY_WITH_TIMEOUT(window->stimulusWindow() == nullptr, 2000);
    EXPECT_TRUE(window->statusLine()->messageText().contains(QStringLiteral("もう一度起動")))
        << window->statusLine()->messageText().toStdString();
}

TEST_F(MainWindowFixture, AClosedStimulusWindowEndsTheRunAsEscAndSaysWhy)
{
    auto window = open();
    window->command(Command::StartPractice);
    StimulusWindow* stim = window->stimulusWindow();
    ASSERT_NE(stim, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(stim->instructionShown(), 3000);
    stim->close(); // what the window manager's close request comes to
    QTRY_VERIFY_WITH_TIMEOUT(window->stimulusWindow() == nullptr, 2000);
    EXPECT_TRUE(window->statusLine()->messageText().contains(QStringLiteral("検査画面が閉じられたため")))
        << window->statusLine()->messageText().toStdString();
    EXPECT_EQ(window->statusLine()->messageBackground(), QColor(255, 0, 0));
    auto* notice = window->findChild<QDialog*>(QStringLiteral("notice"));
    ASSERT_NE(notice, nullptr) << "a box says so too";
    notice->accept();
    EXPECT_EQ(window->state().PracticeRun, 0);
}

TEST_F(MainWindowFixture, EveryProblemWithTheSettingsIsShownNotOnlyTheLast)
{
    writeFile(path("COND/OWLSTEST.INI"),
              "[INITIAL]\r\nMeasType=2\r\nKanaMode=x\r\n[OWLSINFO]\r\nCondType=0\r\n"
              "PositionNum=9\r\nTargetRate=300\r\nCommissionTime=4294967295\r\n");
    auto window = open();
    QCoreApplication::processEvents();
    const QString status = window->statusLine()->messageText();
    auto* notice = window->findChild<QDialog*>(QStringLiteral("notice"));
    ASSERT_NE(notice, nullptr);
    const QString listed = notice->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
    for (const char* key : {"KanaMode", "PositionNum=9", "TargetRate=300", "CommissionTime=4294967295"}) {
        EXPECT_TRUE(status.contains(QString::fromLatin1(key))) << key << ": " << status.toStdString();
        EXPECT_TRUE(listed.contains(QString::fromLatin1(key))) << key << ": " << listed.toStdString();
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
        window->command(Command::EndRun);
        QTRY_VERIFY_WITH_TIMEOUT(window->stimulusWindow() == nullptr, 2000);
        EXPECT_EQ(window->state().PracticeRun, 0) << c.name;
    }
    EXPECT_TRUE(QDir(path("MASKDATA")).entryList(QDir::Files).isEmpty()) << "nothing logged, nothing saved";
}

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
        ModalRunner::clearTestActions();
    }
}

TEST_F(MainWindowFixture, NoRunStartsWithoutEveryImageItsTaskDraws)
{
    struct Case {
        const char* file;
        QByteArray bytes; // written in place of the file; a null array removes it
        int taskType;
        bool starts;
    };
    const Case cases[] = {
        {"COND/DEFAULT20.BMP", QByteArray(), 0, false},        // no target
        {"COND/DEFAULT00.BMP", QByteArray(""), 1, false},      // an empty blank cell
        {"COND/DEFAULT10.BMP", QByteArray("BM\x01\x02"), 0, false}, // a broken other figure
        {"COND/DEFAULT10.BMP", QByteArray("BM\x01\x02"), 1, true},  // the place task does not draw it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeImages();
        QFile::remove(path(c.file));
        if (!c.bytes.isNull())
            writeFile(path(c.file), c.bytes);
        writeFile(path("COND/OWLSTEST.INI"), QStringLiteral("[INITIAL]\r\nMeasType=2\r\n[OWLSINFO]\r\nCondType=0\r\n"
                                                             "TaskType=%1\r\n")
                                                  .arg(c.taskType)
                                                  .toLatin1());
        auto window = open();
        ASSERT_EQ(window->state().Conditions.TaskType, c.taskType);
        for (Command start : {Command::StartPractice, Command::TestButton}) {
            ModalRunner::queueTestAction([](QDialog& d) { d.done(1); });
            window->command(start);
            EXPECT_EQ(window->stimulusWindow() != nullptr, c.starts);
            if (!c.starts) {
                const QString said = window->statusLine()->messageText();
                EXPECT_TRUE(said.startsWith(QStringLiteral("検査を開始できません。"))) << said.toStdString();
                EXPECT_TRUE(said.contains(QFileInfo(path(c.file)).fileName() + QStringLiteral(" を読めません")))
                    << said.toStdString();
            }
            window->command(Command::EndRun);
            QTRY_VERIFY_WITH_TIMEOUT(window->stimulusWindow() == nullptr, 2000);
            ModalRunner::clearTestActions();
        }
    }
    EXPECT_TRUE(QDir(path("MASKDATA")).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace owl

#include "main_window_test.moc"
